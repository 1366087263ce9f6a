// The debug window and the debug views in a real window (through SDL's
// off-screen video driver, tests/support/real_window.h). Each test writes a
// PNG of what the window showed into RUNNER_SHOT_DIR (default: the test
// folder) for a person to look at, and checks the pixels that must be there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "platform/graphics.h"
#include "platform/host/headless.h"
#include "platform/text.h"
#include "platform/tool_window.h"
#include "platform/window.h"
#include "presentation/picture_debug_access.h"
#include "presentation/system_state.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "shell/debug/debug_views.h"
#include "shell/debug/debug_window.h"
#include "tests/support/real_window.h"

namespace {

// Paints a simple game screen, runs the debug window or a debug view over it and checks both the
// recorded state and some pixels. The fixture opens the window and sets the globals the views
// read, and a poll hook presses the decide key so that a waiting view returns. The capture path
// goes into the environment before the platform starts, and the image is looked for only after the
// platform has shut down, so FinishCapture has to be the last step of a test.
std::string ShotPath(const std::string& name) {
  const char* dir = std::getenv("RUNNER_SHOT_DIR");
  return (dir ? std::string(dir) + "/" : std::string()) + name;
}

// Serves the picture view from a plain vector. ReadPicture copies the entry out and returns false
// for an index outside the list, leaving the record untouched.
class ListOfPictures : public PictureDebugAccess {
 public:
  std::vector<PictureDebugRecord> list;
  int32_t PictureCount() override { return static_cast<int32_t>(list.size()); }
  bool ReadPicture(int32_t i, PictureDebugRecord* r) override {
    if (i < 0 || i >= PictureCount()) return false;
    *r = list[static_cast<size_t>(i)];
    return true;
  }
};

// Leaves a view at its first wait by a press of the decide key.
void PressDecideAfterAFewPolls(int32_t poll) {
  // The key goes down at poll 3 and up at poll 5, so the view sees a fresh press made after it
  // opened, and the key is not left held.
  if (poll == 3) Platform::Headless::InjectKey(44, true);
  if (poll == 5) Platform::Headless::InjectKey(44, false);
}

class DebugToolsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    real_window::Use();
    // Names the image after the running test, for example debug_PictureViewOverTheGame.png, so
    // tests do not overwrite each other's capture.
    capture_ = ShotPath(std::string("debug_") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
    setenv("RUNNER_WINDOW_CAPTURE", capture_.c_str(), 1);
    Platform::ToolWindowTest::Reset();
    Platform::Headless::Reset();
    // An active headless mode would mean that no real window opened, and the rest of the test
    // would then check the wrong thing.
    ASSERT_FALSE(Platform::Headless::IsActive()) << "the window could not open";
    ASSERT_EQ(Platform::SetScreenMode(640, 480, 32, 60), 0);
    ASSERT_EQ(Platform::StartUp(), 0);
    g_ScreenWidth = 640;
    g_ScreenHeight = 480;
    g_ScreenScale = 1;
    g_TileSize = 16;
    // The views do nothing outside test play, so this must be set before one is shown.
    g_TestPlay = 1;
    g_Input = InputManager();
    g_RuntimeState = RuntimeState();
    g_RuntimeState.sceneState = SceneState::Running;
    g_SystemState = Game_SystemState();
    DrawGameScreen();
  }
  void TearDown() override {
    CloseDebugWindow();
    SetPictureDebugAccess(nullptr);
    SetDebugViewPollHook(nullptr);
    g_TestPlay = 0;
    g_RuntimeState = RuntimeState();
    // The variable view's test fills the system database, which is global, so it is emptied again
    // here.
    g_SystemDatabase.types.clear();
    g_SystemDatabase.typeDefs.clear();
    g_Variables.Reset();
    Platform::ToolWindowTest::Reset();
    Platform::Headless::Reset();
    unsetenv("RUNNER_WINDOW_CAPTURE");
    real_window::Leave();
  }

  // A stand-in game screen: sky, ground and a few boxes.
  static void DrawGameScreen() {
    Platform::SetDrawTarget(Platform::kBackBuffer);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::DrawRect(0, 0, 640, 300, Platform::PackColor(90, 150, 230), true);
    Platform::DrawRect(0, 300, 640, 480, Platform::PackColor(70, 160, 70), true);
    // Five boxes, 60 wide and 110 apart, standing on the ground line at y 300; the last spans x
    // 500 to 560 and stays inside the 640-pixel screen.
    for (int i = 0; i < 5; ++i)
      Platform::DrawRect(60 + 110 * i, 220, 120 + 110 * i, 300, Platform::PackColor(200, 120, 60), true);
    Platform::PresentFrame();
  }

  // Ends the platform so that the window capture is written; returns it.
  bool FinishCapture() {
    // Shutting down is what writes the capture, so nothing may be drawn after this call.
    Platform::ShutDown();
    return std::filesystem::exists(capture_);
  }

  std::string capture_;
};

TEST_F(DebugToolsWindowTest, DebugWindowBesideTheGame) {
  OpenDebugWindow();
  ASSERT_TRUE(Platform::IsToolWindowOpen());
  ASSERT_NE(Platform::GetToolWindow(), nullptr);
  for (int i = 0; i < 40; ++i) AppendDebugText("[" + std::to_string(i) + "] ピクチャ " + std::to_string(i * 7) + " を表示\r\n");
  AppendDebugText("エラー：ファイルが見つかりません Data/Picture/title.png\r\n");
  for (int i = 0; i < 10; ++i) {
    Platform::PumpMessages();
    ServiceDebugWindow();
    Platform::PresentFrame();
  }
  // Asks for a repaint after all the text has been added; the service call below handles it before
  // the image is saved.
  Platform::ToolWindowTest::InjectExpose();
  ServiceDebugWindow();
  ASSERT_TRUE(Platform::ToolWindowTest::WriteLastPresentPng(ShotPath("debug_window.png")));
  Platform::ToolWindowTest::Presented f;
  ASSERT_TRUE(Platform::ToolWindowTest::LastPresent(&f));
  ASSERT_EQ(f.width, DebugWindow::kWidth);
  // The button face and the white text area.
  const DebugWindow::Rect b = DebugWindow::ButtonRect();
  // Pixels are stored row by row, so the index is y * width + x. The point lies 3 pixels inside
  // the button's corner, and the mask drops the top byte, leaving only the colour.
  EXPECT_EQ(f.pixels[static_cast<size_t>(b.y + 3) * f.width + b.x + 3] & 0xFFFFFF, 0xF0F0F0u);
  EXPECT_EQ(f.pixels[static_cast<size_t>(DebugWindow::TextRect().y) * f.width + 5] & 0xFFFFFF, 0xFFFFFFu);
  // The text ends with a line break, which leaves an empty last line, so the error message is the
  // second from the end.
  EXPECT_EQ(TheDebugWindow().Lines()[TheDebugWindow().Lines().size() - 2],
            "エラー：ファイルが見つかりません Data/Picture/title.png");
  EXPECT_TRUE(FinishCapture());
}

TEST_F(DebugToolsWindowTest, PictureViewOverTheGame) {
  ListOfPictures pictures;
  for (int i = 0; i < 6; ++i) {
    PictureDebugRecord p;
    p.number = 10 + i;
    // Start and current position are equal, so the pictures are at rest; they step from (40, 60)
    // to (490, 160).
    p.x = p.startX = 40 + 90 * i;
    p.y = p.startY = 60 + 20 * i;
    p.cellWidth = 64;
    p.cellHeight = 48;
    p.fileName = "Picture/face" + std::to_string(i) + ".png";
    p.drawnX1 = p.x;
    p.drawnY1 = p.y;
    p.drawnX2 = p.x + 64;
    p.drawnY2 = p.y + 48;
    p.shownBy = {1, 4, -1, 12};
    pictures.list.push_back(p);
  }
  pictures.list[2].isText = 1;
  pictures.list[2].text = "こんにちは\n世界";
  pictures.list[5].fourCorners = 1;
  // The corners run top left, top right, bottom left, bottom right.
  const double xs[4] = {300, 420, 280, 440}, ys[4] = {100, 110, 220, 230};
  for (int i = 0; i < 4; ++i) {
    pictures.list[5].cornerX[i] = pictures.list[5].startCornerX[i] = xs[i];
    pictures.list[5].cornerY[i] = pictures.list[5].startCornerY[i] = ys[i];
  }
  SetPictureDebugAccess(&pictures);
  SetDebugViewPollHook(PressDecideAfterAFewPolls);
  ClearDebugViewPagesShown();
  ShowPictureDebugView();
  // Six pictures fit on one page, and the decide key on the last page leaves the view, so exactly
  // one page is recorded.
  ASSERT_EQ(DebugViewPagesShown().size(), 1u);
  EXPECT_EQ(DebugViewPagesShown()[0].pictures, (std::vector<int32_t>{10, 11, 12, 13, 14, 15}));
  EXPECT_TRUE(FinishCapture());
}

TEST_F(DebugToolsWindowTest, VariableViewOverTheGame) {
  Database& db = g_SystemDatabase;
  // 24 types give the indexes used below: 4 for string variables, 5 for system strings, 6 for
  // system variables and 14 for the first variable set.
  db.types.assign(24, DatabaseTypeValues{});
  db.typeDefs.assign(24, DatabaseTypeDef{});
  for (auto& t : db.types) t.data.clear();
  // Gives a type its rows and one name per row; the view needs both, the rows for the count and
  // the names for the labels.
  auto makeType = [&](int type, int rows, const std::string& prefix) {
    db.types[static_cast<size_t>(type)].data.assign(static_cast<size_t>(rows), DatabaseData{});
    auto& names = db.typeDefs[static_cast<size_t>(type)].dataNames;
    names.clear();
    for (int r = 0; r < rows; ++r) names.push_back(prefix + std::to_string(r));
  };
  makeType(14, 70, "所持金・変数");
  makeType(4, 6, "名前");
  makeType(6, 5, "sys");
  makeType(5, 3, "sysstr");
  g_Variables.Reset();
  // Number 2000000 + r is row r of the first variable set, so the rows show squares from 0 up to
  // 69 * 69 = 4761.
  for (int r = 0; r < 70; ++r) g_Variables.SetNumber(2000000 + r, r * r);
  g_Variables.SetString(3000000, nullptr, "勇者");
  SetDebugViewPollHook(PressDecideAfterAFewPolls);
  ClearDebugViewPagesShown();
  ShowVariableDebugView();
  ASSERT_EQ(DebugViewPagesShown().size(), 1u);
  // All rows of the four types are on the one page: 70 + 6 + 5 + 3 = 84.
  EXPECT_EQ(DebugViewPagesShown()[0].gaugeB, 84);
  EXPECT_TRUE(FinishCapture());
}

}  // namespace
