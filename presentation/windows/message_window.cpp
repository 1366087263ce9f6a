// The message window: taking the pending message, the delay, the reveal with
// pauses and key waits, the wait cursor, and closing by the player's keys.
#include "presentation/windows/message_window.h"

#include <algorithm>
#include <cmath>

#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "interpreter/event_context.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "presentation/system_state.h"
#include "presentation/windows/window_images.h"
#include "presentation/windows/window_input.h"
#include "presentation/windows/window_text.h"
#include "services/game_globals.h"
#include "services/game_ini.h"

// Runs a message through one cycle per text: Update takes the pending text from g_RuntimeState,
// lays it out, waits out the delay, reveals it and then holds it. Close ends the cycle by clearing
// the text block and the shared message fields and letting the waiting context go on. Draw changes
// none of this state; it only shows what the last Update left. While a message carries choices,
// the keys do not close it.
MessageWindow* g_MessageWindow = nullptr;

namespace {

// System variables the window reads.
constexpr int32_t kSysMessageX = 1, kSysMessageY = 2;
constexpr int32_t kSysCursorCentreX = 5, kSysCursorOffsetY = 6;
// System database type 10 (window images), data 0: the wait cursor.
// Wait-cursor frames advance every 5 game frames.
constexpr int32_t kMessageWaitMode = 1;
// From this editor version the delay is the one the message command kept.
constexpr int32_t kDelayAtCommandVersion = 315;
// Default places: the text at 1/40 of the screen across and 9.5 fifteenths
// down, the wait cursor 14.2 fifteenths down, never below 14.5 fifteenths.
constexpr int32_t kTextXDivisor = 40;
constexpr double kTextYFifteenths = 9.5;
constexpr double kCursorYFifteenths = 14.2;
constexpr double kCursorMaxYFifteenths = 14.5;
// In software mode the cursor is drawn just short of opaque, as the kit
// drew it there.
constexpr int32_t kSoftModeCursorAlpha = 254;

int32_t MessageSys(int32_t n) { return g_SystemState.Value(n); }

// Multiplied before dividing: 480 x (9.5 / 15) rounds to just below 304.
int32_t ScreenFifteenths(double fifteenths) {
  return static_cast<int32_t>(std::trunc(g_ScreenHeight * fifteenths / 15.0));
}

}  // namespace

MessageWindow::~MessageWindow() {
  ReleaseLoadedGraphic(cursorGraphic);
}

void MessageWindow::LoadCursorImage() {
  ReleaseLoadedGraphic(cursorGraphic);
  cursorGraphic = Platform::kNoHandle;
  active = cursorShown = false;
  placed = delayFrames = 0;
  using namespace window_images;
  const std::string file = g_SystemDatabase.GetString(kType, kWaitCursorRow, kFileField);
  // At least 1, because Update takes a remainder by a multiple of this count and Draw divides by
  // it.
  cursorFrameCount =
      std::clamp(g_SystemDatabase.GetNumber(kType, kWaitCursorRow, kFrameCountField), 1, kMaxCursorFrames);
  cursorGraphic = LoadDividedGraphic(1, 1, nullptr, false, file);
  cursorLoaded = cursorGraphic != Platform::kNoHandle;
  cursorWidth = cursorHeight = 0;
  if (cursorLoaded) Platform::GetImageSize(cursorGraphic, &cursorWidth, &cursorHeight);
  cursorTick = 0;
}

// A coordinate of -1 picks the default, already in screen pixels (640 / 40 = 16 across, 304 down
// at height 480); other values are game pixels, so 10 at scale 2 gives 20.
void MessageWindow::PlaceText() {
  const int32_t x = MessageSys(kSysMessageX), y = MessageSys(kSysMessageY);
  textBlock.originX = static_cast<float>(x == -1 ? g_ScreenWidth / kTextXDivisor : x * g_ScreenScale);
  textBlock.originY = static_cast<float>(y == -1 ? ScreenFifteenths(kTextYFifteenths) : y * g_ScreenScale);
  placed = 1;
}

void MessageWindow::Update() {
  RuntimeState& state = g_RuntimeState;
  state.messageFullyShown = 0;
  state.messageWindowActive = active ? 1 : 0;
  // With 4 cursor frames the tick runs 0 to 19, so Draw's division by 5 stays within frames 0 to
  // 3.
  cursorTick = (cursorTick + 1) % (cursorFrameCount * window_images::kTicksPerCursorFrame);
  if (delayFrames > 0) {
    // The position is read again as the delay ends, so a change to the system variables meanwhile
    // still counts. The reveal starts on the next Update; until then neither keys nor a forced
    // close are looked at.
    if (--delayFrames == 0) PlaceText();
    return;
  }
  AdvanceTextReveal(textBlock, g_FrameRatio);
  if (active) {
    // Tested before the key wait and the reveal check, so a forced close also ends a half-shown
    // message.
    if (!state.messageCarriesChoices && state.forceCloseMessage) {
      Close();
      return;
    }
    if (textBlock.waitingForKey) {
      cursorShown = true;
      // The press that ends a key wait never also closes the window.
      if (WindowKeyPressed(WindowKey::Decide) || WindowKeyPressed(WindowKey::Cancel) || WindowMouseDecides())
        textBlock.waitingForKey = false;
      return;
    }
    if (!TextRevealComplete(textBlock)) return;
    state.messageFullyShown = 1;
    cursorShown = true;
    if (!state.messageCarriesChoices) {
      if (WindowKeyPressed(WindowKey::Decide) || WindowKeyPressed(WindowKey::Cancel) || WindowMouseDecides()) Close();
      // Needs no key. If the press above has closed already, messageWaiter is null by now and no
      // context is released twice.
      if (textBlock.autoClose) Close();
      return;
    }
    cursorShown = false;
    // A message with choices stays up, fully shown, until this flag is set.
    if (state.messageCarriesChoicesCopy) Close();
    return;
  }
  if (!state.pendingMessageText.empty()) {
    active = true;
    state.messageShowing = 1;
    const float speed = static_cast<float>(g_SystemState.Value(kSysMessageSpeed));
    textBlock.speed = textBlock.baseSpeed = static_cast<double>(speed);
    TakeWindowText(textBlock, state.pendingMessageText);
    delayFrames = g_DataVersion < kDelayAtCommandVersion ? g_SystemState.Value(kSysMessageSetting10)
                                                         : state.keptMessageSetting10;
    LayOutWindowText(textBlock);
    PlaceText();
    return;
  }
  // Runs once after a message, on the first idle Update with no new text.
  if (placed) {
    placed = 0;
    state.messageShowing = 0;
  }
}

void MessageWindow::Close() {
  RuntimeState& state = g_RuntimeState;
  cursorShown = false;
  ClearWindowText(textBlock);
  active = false;
  // Must come before the mode and the pointer are reset below; in other modes the waiter is
  // dropped with its waitMessage untouched.
  if (state.messageWaiterMode == kMessageWaitMode && state.messageWaiter) state.messageWaiter->waitMessage = 0;
  state.forceCloseMessage = 0;
  // Otherwise the next Update would take the same message again.
  state.pendingMessageText.clear();
  state.messageWaiterMode = -1;
  state.messageWaiter = nullptr;
  state.messageShowing = 0;
  state.messageCarriesChoices = 0;
  state.messageCarriesChoicesCopy = 0;
}

void MessageWindow::Draw() {
  if (cursorLoaded && cursorShown && cursorGraphic != Platform::kNoHandle) {
    if (g_GameIni.softModeFlag)
      Platform::SetBlendMode(Platform::kBlendAlpha, kSoftModeCursorAlpha);
    else
      Platform::SetBlendMode(Platform::kBlendNone, 255);
    // An image 96 high with 4 frames has cells of 24; tick 12 gives frame 2, cut from y 48.
    const int32_t frame = cursorTick / window_images::kTicksPerCursorFrame;
    const int32_t h = cursorHeight / cursorFrameCount, w = cursorWidth;
    const int32_t centre = MessageSys(kSysCursorCentreX), left = centre - w / 2;
    const int32_t y = MessageSys(kSysMessageY);
    const bool defaultPlace = y == -1;
    // At height 480 the default is 454, and a set position is held between 0 and 464.
    const int32_t top = defaultPlace ? ScreenFifteenths(kCursorYFifteenths)
                                     : std::max(0, std::min(y + MessageSys(kSysCursorOffsetY), ScreenFifteenths(kCursorMaxYFifteenths)));
    const int32_t s = g_ScreenScale;
    if (s <= 1) {
      Platform::DrawImageRegion(left, top, 0, frame * h, w, h, cursorGraphic, true);
    } else {
      const Platform::Handle cell = Platform::CreateSubImage(0, frame * h, w, h, cursorGraphic);
      const int32_t t = defaultPlace ? top : top * s;
      // Using w - w / 2 keeps odd widths whole: 25 spans 12 left and 13 right of the centre.
      Platform::DrawImageStretched(left * s, t, (centre + w - w / 2) * s, t + cursorHeight * s / cursorFrameCount,
                                   cell, true);
      if (cell != Platform::kNoHandle) Platform::ReleaseHandle(cell);
    }
  }
  if (delayFrames > 0) return;
  // Undoes the blend the cursor may have set, so the text is drawn at full opacity.
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  DrawWindowText(textBlock);
}
