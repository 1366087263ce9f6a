// Fixture of the window tests: a 320 x 240 game screen, the System database's
// window images (a two-frame wait cursor, a nine-colour skin, a choice
// cursor) and text colours, fresh windows and runtime state, a context that
// waits for them, frame stepping with scripted presses, and golden frames.
#pragma once

#include <stdlib.h>

#include <memory>

#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "interpreter/event_context.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "presentation/graphic_cache.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "presentation/windows/choice_window.h"
#include "presentation/windows/message_window.h"
#include "services/game_globals.h"
#include "shell/errors/error_box.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/presentation/screen_fixture.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/presentation/golden_frame.h"
#include "tests/support/database_writer.h"
#include "tests/support/image_writer.h"

namespace windowtest {

constexpr uint32_t kBlack = 0xFF000000u;
// The system variable that chooses how the windows take the mouse.
constexpr int32_t kSysMouse = 73;
// Wait cursor: 8 x 8 frames, red then green.
constexpr int kCursorSize = 8;
constexpr uint32_t kCursorFrame0 = 0xFFFF0000u, kCursorFrame1 = 0xFF00FF00u;
// Skin cells of 4 x 4, each its own colour (cell k has blue k + 1).
constexpr int kSkinCell = 4;
inline uint32_t SkinColour(int cell) { return 0xFF404000u + static_cast<uint32_t>(cell + 1); }
// Choice cursor cells of 2 x 2, all of one colour.
constexpr int kSelectCell = 2;
constexpr uint32_t kSelectColour = 0xFF0080FFu;

// Presses for one frame.
struct Presses {
  bool decide = false, cancel = false, left = false, right = false;
  int32_t upDown = 0;  // 8 or 2
  bool click = false, rightClick = false;
};

class WindowsTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    ResetGameScreen(folder_);
    g_Input = InputManager();
    SetErrorBoxShowsReports(true);
    PutImages();
    MakeSystemDatabase();
    g_FontCache.Clear();
    SelectDefaultFonts();
    message_ = std::make_unique<MessageWindow>();
    choice_ = std::make_unique<ChoiceWindow>();
    message_->LoadCursorImage();
    choice_->LoadImages();
  }
  void TearDown() override {
    message_.reset();
    choice_.reset();
    g_FontCache.Clear();
    g_RuntimeState = RuntimeState();
    g_Input = InputManager();
    Database empty;
    g_SystemDatabase.MoveFrom(empty);
    SetLiveSystemRecord(nullptr);
    SetErrorBoxShowsReports(false);
    ClearGraphicCache();
    Platform::ReleaseAllImages();
    GameDataTest::TearDown();
  }

  void PutImages() {
    Put("Data/Cursor.png", imagefiles::CellSheet(1, 2, kCursorSize, kCursorSize, {kCursorFrame0, kCursorFrame1}));
    std::vector<uint32_t> skin;
    for (int i = 0; i < 9; ++i) skin.push_back(SkinColour(i));
    Put("Data/Skin.png", imagefiles::CellSheet(3, 3, kSkinCell, kSkinCell, skin));
    Put("Data/Select.png",
        imagefiles::CellSheet(3, 3, kSelectCell, kSelectCell, std::vector<uint32_t>(9, kSelectColour)));
  }
  // Type 10 (window images) and type 12 (text colours: white, then red).
  static void MakeSystemDatabase(const std::string& cursor = "Cursor.png", int32_t cursorFrames = 2,
                                 const std::string& selectFrames = "Select.png", int32_t selectFrameCount = 1) {
    Database db;
    db.kind = DatabaseKind::System;
    db.types.clear();
    db.typeDefs.clear();
    for (int t = 0; t < 10; ++t) gamefiles::AddSimpleType(db, {"Unused", {1000}, {{0}}, {{}}, {}, {}, {}, 0});
    gamefiles::AddSimpleType(db, {"Windows",
                                  {2000, 1000},
                                  {{cursorFrames}, {0}, {selectFrameCount}},
                                  {{cursor}, {"Skin.png"}, {selectFrames}},
                                  {},
                                  {},
                                  {},
                                  0});
    gamefiles::AddSimpleType(db, {"Unused", {1000}, {{0}}, {{}}, {}, {}, {}, 0});
    gamefiles::AddSimpleType(db, {"Colours", {1000, 1001, 1002}, {{255, 255, 255}, {255, 64, 64}}, {{}, {}}, {}, {}, {}, 0});
    g_SystemDatabase.MoveFrom(db);
  }

  // What the message command leaves for the window.
  void ShowMessage(const std::string& text) {
    RuntimeState& s = g_RuntimeState;
    s.pendingMessageText = text;
    s.lastMessageText = text;
    s.messageWaiter = &waiter_;
    s.messageWaiterMode = 1;
    s.keptMessageSetting10 = g_SystemState.Value(kSysMessageSetting10);
    s.forceCloseMessage = 0;
    waiter_.waitMessage = 1;
  }
  // What the choice command leaves (slot: the choice line's indent).
  void ShowChoices(const std::vector<std::string>& rows, int32_t cancelCode = -1, int32_t options = 0,
                   bool withMessage = false) {
    RuntimeState& s = g_RuntimeState;
    s.forceCloseChoice = 0;
    s.choiceCount = static_cast<int32_t>(rows.size());
    s.pendingChoiceText.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
      s.pendingChoiceText += rows[i] + "\n";
      s.choiceRowTexts[i] = rows[i];
    }
    s.choiceCancelCode = cancelCode;
    s.choiceOptions = options;
    s.choiceWaiter = &waiter_;
    s.choiceWaiterSlot = kSlot;
    s.messageCarriesChoices = withMessage ? 1 : 0;
    s.messageCarriesChoicesCopy = 0;
    waiter_.waitMessage = 1;
    waiter_.branchResult[kSlot] = -7;
  }

  // One game frame of the windows (choice first, as the frame step runs
  // them) with the presses of this frame.
  void Step(const Presses& p = {}) {
    g_Input.buttonPressed[0] = p.decide;
    g_Input.buttonPressed[1] = p.cancel;
    g_Input.leftPressed = p.left;
    g_Input.rightPressed = p.right;
    g_Input.vertRepeat = p.upDown;
    g_Input.mousePressed[0] = p.click;
    g_Input.mousePressed[1] = p.rightClick;
    choice_->Update();
    message_->Update();
    g_Input = InputManager();
    g_Input.mouseX = mouseX_;
    g_Input.mouseY = mouseY_;
    ++frame_;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  void SetMouse(int32_t x, int32_t y) {
    mouseX_ = x;
    mouseY_ = y;
    g_Input.mouseX = x;
    g_Input.mouseY = y;
  }
  // The windows' part of a drawn frame on a black screen.
  void DrawFrame() {
    gfxtest::FillBack(kBlack);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    message_->Draw();
    choice_->Draw();
    Platform::SetBlendMode(Platform::kBlendNone, 255);
  }
  static uint32_t Pixel(int x, int y) { return gfxtest::Back(x, y) | 0xFF000000u; }
  // Whether any pixel of the rectangle differs from black.
  static bool AnyDrawn(int x1, int y1, int x2, int y2) {
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x)
        if (Pixel(x, y) != kBlack) return true;
    return false;
  }
  // The bounding box of everything drawn (x2, y2 exclusive); all -1 when
  // nothing is.
  struct Box {
    int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  };
  static Box Drawn() {
    Box b;
    for (int y = 0; y < kScreenH; ++y)
      for (int x = 0; x < kScreenW; ++x) {
        if (Pixel(x, y) == kBlack) continue;
        if (b.x1 < 0 || x < b.x1) b.x1 = x;
        if (b.y1 < 0) b.y1 = y;
        b.x2 = std::max(b.x2, x + 1);
        b.y2 = y + 1;
      }
    return b;
  }
  static int CountDrawn(int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) n += Pixel(x, y) != kBlack;
    return n;
  }

  // Compares a region of the screen with the golden frame
  // tests/presentation/golden/windows_<name>.png. Text is anti-aliased by
  // the font library: a channel may differ by a few levels and a few edge
  // pixels by more; skins and cursors are exact where no text is near.
  static void ExpectGolden(const std::string& name, int x, int y, int w, int h) {
    EXPECT_TRUE(golden::MatchesGolden("windows_" + name, x, y, w, h, kTextTolerance, kTextMismatches));
  }
  static constexpr int kTextTolerance = 8, kTextMismatches = 12;

  static constexpr int32_t kSlot = 2;
  EventContext waiter_;
  std::unique_ptr<MessageWindow> message_;
  std::unique_ptr<ChoiceWindow> choice_;
  int32_t mouseX_ = 0, mouseY_ = 0;
  int frame_ = 0;
};

}  // namespace windowtest
