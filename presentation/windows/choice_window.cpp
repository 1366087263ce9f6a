// The choice window: taking the pending choice, the opening delay and fade,
// the blinking cursor, the keys, the mouse and the special keys, and the
// result handed to the waiting context.
#include "presentation/windows/choice_window.h"

#include <algorithm>
#include <cstdlib>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "interpreter/event_context.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "presentation/windows/window_images.h"
#include "presentation/windows/window_input.h"
#include "presentation/windows/window_skin.h"
#include "presentation/windows/window_text.h"
#include "services/error_report.h"
#include "services/game_globals.h"

ChoiceWindow* g_ChoiceWindow = nullptr;

namespace {

// System variables the window reads.
constexpr int32_t kSysChoiceX = 3, kSysChoiceY = 4;
constexpr int32_t kSysDecideSound = 17, kSysCursorSound = 18, kSysCancelSound = 19;
constexpr int32_t kSysCursorBlend = 22;
constexpr int32_t kSysMarginX = kSysChoiceWindowSetting26, kSysMarginY = kSysChoiceWindowSetting27;
constexpr int32_t kSkinCells = 3;
constexpr size_t kNineCells = 9;
// The cursor's alpha runs 255 .. 185 .. 255 as the phase goes round.
constexpr int32_t kBlinkStep = 3, kBlinkPeriod = 140, kBlinkMiddle = 70, kBlinkFloor = 185;
// The frame fades in by 64 per frame and out by 60.
constexpr int32_t kFadeInStep = 64, kFadeOutStep = 60, kOpaque = 255;
// A lone choice waits this many frames before it draws its rows.
constexpr int32_t kLoneChoiceDelay = 4;
// Results of the special keys and of a forced close that asks for one.
constexpr int32_t kLeftKeyRow = 98, kRightKeyRow = 99, kForcedCloseRow = 100;
constexpr int32_t kOptionLeftKey = 1, kOptionRightKey = 2, kOptionForcedRow = 4;
constexpr int32_t kChoiceResultOffset = 2;
constexpr int32_t kDirectionUp = 8, kDirectionDown = 2;
// The window's default centre line is 10 tiles across; its default middle
// 170 game pixels down at scale 1.
constexpr int32_t kDefaultCentreTiles = 10, kDefaultMiddle = 170;
// Editor versions before this one laid the window out by tile size, with
// the rows area 26 pixels larger each way.
constexpr int32_t kMarginsVersion = 230;
constexpr int32_t kOldAreaGrowth = 26;
constexpr int32_t kOldFrameVersion = 228;
// The row highlight reaches at most 4 pixels past the rows' sides and 3
// above and below.
constexpr int32_t kRowOverhangX = 4, kRowOverhangY = 3;

// The place and the margins of the window are any number a game writes to
// their system variables; beyond a million pixels the window is off any
// screen, and the sums of the layout stay in range.
constexpr int32_t kMarginLimit = 1 << 20;
int32_t ChoiceSys(int32_t n) {
  const int32_t value = g_SystemState.Value(n);
  if (n == kSysMarginX || n == kSysMarginY || n == kSysChoiceX || n == kSysChoiceY)
    return std::clamp(value, -kMarginLimit, kMarginLimit);
  return value;
}

// Row and frame offsets of editor versions before 230, by tile size.
struct OldLayout {
  int32_t tileSize;
  int32_t rowLeft, rowRight, rowTop, rowBottom;
  int32_t frameLeft, frameRight, frameBottomOld, frameBottom228;
};
constexpr OldLayout kOldLayouts[] = {
    {16, 6, -15, 7, 9, -1, -8, -10, -10},
    {32, 10, -9, 12, 15, 0, 3, 2, 2},
    {40, 16, -3, 16, 19, 0, 13, 2, 8},
    {48, 15, 2, 19, 22, 0, 16, 12, 12},
};

const OldLayout& OldLayoutForTile() {
  for (const OldLayout& layout : kOldLayouts)
    if (layout.tileSize == g_TileSize) return layout;
  return kOldLayouts[1];  // the start-up takes 32 for any other tile size
}

int32_t Wrap(int32_t value, int32_t count) { return ((value % count) + count) % count; }

void PlaySound(int32_t slot) { PlaySystemSe(ChoiceSys(slot)); }

}  // namespace

ChoiceWindow::ChoiceWindow() { textBlock.choiceLayout = true; }

ChoiceWindow::~ChoiceWindow() { ReleaseImages(); }

void ChoiceWindow::ReleaseImages() {
  cursorLoaded = false;
  // The lists keep their length until the next load refills them; their
  // entries are marked released so a second release frees nothing twice.
  for (std::vector<Platform::Handle>* cells : {&windowCells, &cursorCells})
    for (Platform::Handle& h : *cells) {
      ReleaseLoadedGraphic(h);
      h = Platform::kNoHandle;
    }
  windowLoaded = false;
  cursorGraphic = Platform::kNoHandle;
}

void ChoiceWindow::LoadImages() {
  ReleaseImages();
  windowCells.clear();
  cursorCells.clear();
  using namespace window_images;
  const std::string skin = g_SystemDatabase.GetString(kType, kSkinRow, kFileField);
  const std::string cursor = g_SystemDatabase.GetString(kType, kChoiceCursorRow, kFileField);
  cursorFrameCount =
      std::clamp(g_SystemDatabase.GetNumber(kType, kChoiceCursorRow, kFrameCountField), 1, kMaxCursorFrames);

  windowCellWidth = windowCellHeight = 0;
  windowLoaded = LoadDividedGraphic(kSkinCells, kSkinCells, &windowCells, false, skin) != Platform::kNoHandle &&
                 windowCells.size() > kNineCells;
  if (windowLoaded) {
    int w = 0, h = 0;
    Platform::GetImageSize(windowCells[0], &w, &h);
    windowCellWidth = w / kSkinCells;
    windowCellHeight = h / kSkinCells;
  }

  cursorCellWidth = cursorCellHeight = 0;
  cursorGraphic = LoadDividedGraphic(kSkinCells, kSkinCells * cursorFrameCount, &cursorCells, false, cursor);
  cursorLoaded = cursorGraphic != Platform::kNoHandle;
  if (!cursorLoaded) return;
  int w = 0, h = 0;
  Platform::GetImageSize(cursorGraphic, &w, &h);
  cursorCellWidth = w / kSkinCells;
  cursorCellHeight = h / (kSkinCells * cursorFrameCount);
  if (cursorCellHeight == 0)
    ShowErrorBox(true, TranslateText("システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
                 TranslateText("選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
                 TranslateText("「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"));
}

bool ChoiceWindow::RowSelectable(int32_t row) const { return ChoiceRowHeight(textBlock, row) != 0; }

int32_t ChoiceWindow::FindSelectable(int32_t row, int32_t step) const {
  const int32_t count = g_RuntimeState.choiceCount;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t candidate = Wrap(row + step * i, count);
    if (RowSelectable(candidate)) return candidate;
  }
  return row;
}

void ChoiceWindow::Open() {
  RuntimeState& state = g_RuntimeState;
  selectedRow = g_SystemState.Value(kSysChoiceStartRow);
  g_SystemState.Value(kSysChoiceStartRow) = 0;
  selectedRow = std::max(std::min(selectedRow, state.choiceCount - 1), 0);
  if (state.messageCarriesChoices) delayFrames = g_SystemState.Value(kSysMessageSetting10);
  if (!state.pendingChoiceText.empty()) TakeWindowText(textBlock, state.pendingChoiceText);
  const bool showAtOnce = textBlock.showAtOnce;
  textBlock.showAtOnce = true;
  textBlock.choiceCount = state.choiceCount;
  LayOutWindowText(textBlock);
  if (textBlock.lineTops.empty()) {
    selectedRow = state.choiceCancelCode;
    Close();
    state.choiceCursorRow = selectedRow;
    return;
  }
  textBlock.showAtOnce = showAtOnce;
  selectedRow = FindSelectable(selectedRow, 1);

  width = -1;
  for (int32_t w : textBlock.lineWidths) width = std::max(width, w);
  // A row that breaks into several lines leaves more lines than rows, and
  // only the rows have heights: the window ends at the last line that has
  // one (reading the height of the very last line ran past the list).
  const size_t last = std::min(textBlock.lineTops.size(), textBlock.lineHeights.size());
  height = last == 0 ? 0 : textBlock.lineTops[last - 1] + textBlock.lineHeights[last - 1];
  if (g_DataVersion < kMarginsVersion) {
    width += kOldAreaGrowth;
    height += kOldAreaGrowth;
  }
}

void ChoiceWindow::Start() {
  RuntimeState& state = g_RuntimeState;
  active = true;
  state.messageShowing = 1;
  opened = 1;
  delayFrames = kLoneChoiceDelay;
  Open();
  const int32_t frame = g_SystemState.Value(kSysChoiceSetting);
  if (frame == 0) {
    fadeIn = 0;
    frameOpacity = 0;
  } else if (frame == 1) {
    fadeIn = 1;
  }
  const int32_t centre = ChoiceSys(kSysChoiceX) == -1 ? g_TileSize * kDefaultCentreTiles : ChoiceSys(kSysChoiceX);
  x = centre - width / 2;
  y = ChoiceSys(kSysChoiceY) == -1 ? kDefaultMiddle / g_ScreenScale - height / 2 : ChoiceSys(kSysChoiceY);
  const int32_t s = g_ScreenScale;
  if (g_DataVersion >= kMarginsVersion) {
    textBlock.originX = static_cast<float>(x * s);
    textBlock.originY = static_cast<float>((y + ChoiceSys(kSysMarginY)) * s);
  } else {
    const int32_t a = g_TileSize * 4 / 10;
    textBlock.originX = static_cast<float>((x + a + 2) * s);
    textBlock.originY = static_cast<float>((y + a + 2) * s);
  }
  opened = 1;
}

ChoiceWindow::Rect ChoiceWindow::RowRect(int32_t row) const {
  const int32_t l = ChoiceRowTop(textBlock, row), h = ChoiceRowHeight(textBlock, row);
  if (g_DataVersion >= kMarginsVersion) {
    const int32_t p = std::min(ChoiceSys(kSysMarginX), kRowOverhangX) / g_ScreenScale;
    const int32_t q = kRowOverhangY / g_ScreenScale;
    const int32_t top = y + ChoiceSys(kSysMarginY) + l;
    return {x - p, top - q, x + width + p, top + h + q};
  }
  const OldLayout& o = OldLayoutForTile();
  return {x + o.rowLeft, y + l + o.rowTop, x + width + o.rowRight, y + l + h + o.rowBottom};
}

ChoiceWindow::Rect ChoiceWindow::FrameRect() const {
  if (g_DataVersion >= kMarginsVersion)
    return {x - ChoiceSys(kSysMarginX), y, x + ChoiceSys(kSysMarginX) + width, y + 2 * ChoiceSys(kSysMarginY) + height};
  const OldLayout& o = OldLayoutForTile();
  const int32_t bottom = g_DataVersion < kOldFrameVersion ? o.frameBottomOld : o.frameBottom228;
  return {x + o.frameLeft, y, x + width + o.frameRight, y + height + bottom};
}

// Every check runs, whatever an earlier one did: the first Close delivers
// the result, a later one in the same frame only plays its sound (decide
// and cancel pressed together give the decided row, with both sounds).
void ChoiceWindow::TakeInput() {
  RuntimeState& state = g_RuntimeState;
  const int32_t count = state.choiceCount;
  const int32_t direction = WindowRepeatedUpDown();
  if (count > 0 && direction == kDirectionUp) {
    selectedRow = FindSelectable(Wrap(selectedRow - 1 + count, count), -1);
    PlaySound(kSysCursorSound);
  }
  if (count > 0 && direction == kDirectionDown) {
    selectedRow = FindSelectable(Wrap(selectedRow + 1, count), 1);
    PlaySound(kSysCursorSound);
  }
  if (WindowKeyPressed(WindowKey::Decide)) {
    Close();
    PlaySound(kSysDecideSound);
  }
  const int32_t cancelValue = state.choiceCancelCode;
  if (cancelValue != -1 && WindowKeyPressed(WindowKey::Cancel)) {
    selectedRow = cancelValue;
    Close();
    PlaySound(kSysCancelSound);
  }
  if ((state.choiceOptions & kOptionLeftKey) && WindowKeyPressed(WindowKey::Left)) {
    selectedRow = kLeftKeyRow;
    Close();
    PlaySound(kSysCancelSound);
  }
  if ((state.choiceOptions & kOptionRightKey) && WindowKeyPressed(WindowKey::Right)) {
    selectedRow = kRightKeyRow;
    Close();
    PlaySound(kSysCancelSound);
  }
  if (WindowMouseOperation()) {
    const int32_t mx = WindowMouseX(), my = WindowMouseY();
    for (int32_t row = 0; row < count; ++row) {
      if (!RowSelectable(row)) continue;
      const Rect r = RowRect(row);
      if (r.left < mx && mx < r.right && r.top < my && my < r.bottom) {
        selectedRow = row;
        break;
      }
    }
    if (WindowMouseDecides()) {
      Close();
      PlaySound(kSysDecideSound);
    }
    if (WindowMouseCancels() && cancelValue != -1) {
      selectedRow = cancelValue;
      Close();
      PlaySound(kSysCancelSound);
    }
  }
  state.choiceCursorRow = selectedRow;
}

void ChoiceWindow::Update() {
  RuntimeState& state = g_RuntimeState;
  blinkPhase = (blinkPhase + kBlinkStep) % kBlinkPeriod;
  cursorAlpha = std::abs(blinkPhase - kBlinkMiddle) + kBlinkFloor;
  cursorTick = (cursorTick + 1) % (cursorFrameCount * window_images::kTicksPerCursorFrame);
  // A choice shown with a message waits for the message's full reveal; a
  // lone choice waits while a fully revealed message still stands.
  if ((state.messageCarriesChoices != 0) != (state.messageFullyShown != 0)) {
    state.choiceCursorRow = -1;
    return;
  }
  if (delayFrames > 0) {
    --delayFrames;
    return;
  }
  AdvanceTextReveal(textBlock, g_FrameRatio);
  if (opened && fadeIn)
    frameOpacity = std::min(kOpaque, frameOpacity + kFadeInStep);
  else
    frameOpacity = std::max(0, frameOpacity - kFadeOutStep);
  if (active) {
    if (!TextRevealComplete(textBlock)) return;
    if (state.forceCloseChoice) {
      if (state.choiceOptions & kOptionForcedRow) selectedRow = kForcedCloseRow;
      Close();
      return;
    }
    TakeInput();
    return;
  }
  if (!state.pendingChoiceText.empty()) {
    Start();
    return;
  }
  if (opened) {
    opened = 0;
    state.messageShowing = 0;
  }
  state.choiceCursorRow = -1;
}

void ChoiceWindow::Draw() {
  if (!opened) return;
  const int32_t s = g_ScreenScale;
  if (frameOpacity > 0 && windowLoaded) {
    if (frameOpacity == kOpaque)
      Platform::SetBlendMode(Platform::kBlendNone, kOpaque);
    else
      Platform::SetBlendMode(Platform::kBlendAlpha, frameOpacity);
    const Rect f = FrameRect();
    DrawNineCellBlock(NineCells(windowCells.data() + 1, kNineCells), f.left, f.top, f.right, f.bottom,
                      windowCellWidth, windowCellHeight, s);
  }
  const int32_t frame = cursorTick / window_images::kTicksPerCursorFrame;
  const size_t firstCell = 1 + kNineCells * static_cast<size_t>(frame);
  if ((fadeIn == 0 || frameOpacity == kOpaque) && selectedRow >= 0 && cursorLoaded &&
      ChoiceRowLaidOut(textBlock, selectedRow) && firstCell + kNineCells <= cursorCells.size()) {
    // System variable 22 holds the blend code minus 1 (alpha, additive,
    // subtractive, multiplicative).
    Platform::SetBlendMode(ChoiceSys(kSysCursorBlend) + Platform::kBlendAlpha, cursorAlpha);
    const Rect r = RowRect(selectedRow);
    DrawNineCellBlock(NineCells(cursorCells.data() + firstCell, kNineCells), r.left, r.top, r.right, r.bottom,
                      cursorCellWidth, cursorCellHeight, s);
  }
  Platform::SetBlendMode(Platform::kBlendNone, kOpaque);
  if (delayFrames <= 0) DrawWindowText(textBlock);
}

void ChoiceWindow::Close() {
  RuntimeState& state = g_RuntimeState;
  ClearWindowText(textBlock);
  active = false;
  opened = 0;
  const int32_t slot = state.choiceWaiterSlot;
  if (slot != -1 && state.choiceWaiter) {
    if (slot >= 0 && slot < kBranchResultSlots)
      state.choiceWaiter->branchResult[static_cast<size_t>(slot)] = selectedRow + kChoiceResultOffset;
    state.choiceWaiter->waitMessage = 0;
  }
  state.pendingChoiceText.clear();
  state.choiceWaiterSlot = -1;
  state.choiceWaiter = nullptr;
  state.messageShowing = 0;
  state.forceCloseChoice = 0;
  state.forceCloseMessage = 0;
  frameOpacity = 0;
  state.messageCarriesChoicesCopy = state.messageCarriesChoices;
}
