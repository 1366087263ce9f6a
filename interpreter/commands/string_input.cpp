// String input: the text entry that the string operation command opens,
// served each frame by the frame run until it is confirmed or cancelled.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "input/input_manager.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "platform/graphics.h"
#include "platform/text.h"
#include "platform/text_entry.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "services/text/control_codes.h"
#include "services/text/text_utils.h"

namespace {

// System variable that shows the text-input state (1 open, 0 confirmed,
// -1 cancelled).
constexpr size_t kSysTextInputState = 39;
constexpr int32_t kInputOpen = 1;
constexpr int32_t kInputConfirmed = 0;
constexpr int32_t kInputCancelled = -1;

// Flag word (args[2]) bits of the typing source.
constexpr uint32_t kCancelAllowed = 0x1000;
constexpr uint32_t kStartWithTarget = 0x2000;

// Maximum length (args[3]): limits, and the widening of limits that older
// or non-UTF-8 games gave for 2-byte characters.
constexpr int32_t kMinInputLength = 4;
constexpr int32_t kMaxInputLength = 5000;
constexpr int32_t kUtf8LengthsFromVersion = 230;
constexpr int32_t kLastVersionEscapeAlwaysCancels = 202;


// Colours of the entry: System Database type 12, rows 10 to 12.
constexpr int32_t kColorType = 12;
constexpr int32_t kTextColorRow = 10;
constexpr int32_t kCaretColorRow = 11;
constexpr int32_t kCompositionColorRow = 12;
// Brightness at or below which the edge is the text colour lightened.
constexpr double kDarkBrightness = 70.0;
constexpr int kEdgeLightening = 70;

constexpr int kScanEscape = 1;

// The game's text rendering setting that asks for anti-aliased text.
constexpr int32_t kRenderAntialiased = 0;

// The platform font style of each text-entry style setting 0..3: plain,
// anti-aliased, edged, anti-aliased and edged.
constexpr int kEntryStyles[] = {Platform::kFontStyleNormal, Platform::kFontStyleAntialias8x8, Platform::kFontStyleEdge,
                                Platform::kFontStyleAntialias8x8Edge};

struct Rgb {
  int r = 0, g = 0, b = 0;
};

Rgb ColorRow(int32_t row) {
  auto cell = [row](int32_t field) { return std::max(0, g_SystemDatabase.GetNumber(kColorType, row, field)); };
  return Rgb{cell(0), cell(1), cell(2)};
}

int64_t Packed(const Rgb& c) { return Platform::PackColor(c.r, c.g, c.b); }

bool DataIsUtf8() { return g_BasicGameData.isUtf8 == 1; }

int32_t& TextInputState() { return g_SystemState.variables.values[kSysTextInputState]; }

// The typed text as a stored text: 0x01 bytes removed (they would start a
// display-code marker), each "\" as the literal-backslash marker.
std::string StoredForm(const std::string& typed) {
  std::string out;
  for (char c : typed) {
    if (c == kMarkerStart) continue;
    if (c == '\\') {
      out += kLiteralBackslashMarker;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Releases the platform entry of a context, if the context holds one.
void DestroyEntry(EventContext& context) {
  if (context.textInputHandle != 0) Platform::DestroyTextEntry(context.textInputHandle);
}

}  // namespace

bool OpenTextInput(EventContext& context, const EventCommandLine& line, int32_t target, const std::string& cur,
                   std::string* keep) {
  if (g_RuntimeState.textEntryOpen) return false;  // one entry at a time: wait for the other
  const int32_t flags = Arg(line, 2);
  Platform::SetDefaultFontSize(g_ScreenScale * g_SystemState.DefaultFontSize());
  g_RuntimeState.textEntryOpen = 1;
  TextInputState() = kInputOpen;
  Platform::SetDefaultFontFace(g_SystemState.currentFontName, Platform::kCharsetDefault);
  Platform::SetDefaultFontWeight(g_SystemState.Value(kSysFontThickness));
  Platform::SetDefaultFontStyle(g_BasicGameData.TextRendering() == kRenderAntialiased ? Platform::kFontStyleAntialias
                                                                                    : Platform::kFontStyleNormal);
  Platform::SetTextEntryByteLimit(1);
  Platform::EnableIme(1);

  int64_t length = ArgValue(context, line, 3);
  if (g_BasicGameData.DataVersion() < kUtf8LengthsFromVersion || !DataIsUtf8()) length = length * 3 / 2;
  context.textInputMaxLength = static_cast<int32_t>(std::clamp<int64_t>(length, kMinInputLength, kMaxInputLength));

  const bool cancelAllowed = Flag(flags, kCancelAllowed);
  const Platform::Handle handle =
      Platform::CreateTextEntry(context.textInputMaxLength, cancelAllowed ? 1 : 0, 0, 0, 0, 0);
  context.textInputHandle = handle > 0 ? handle : 0;
  context.textInputNoCancel = cancelAllowed ? 0 : 1;
  if (context.textInputHandle == 0) {
    // The platform refused another entry: the input ends as cancelled, and
    // a cancelled input keeps the target's text (an Append target used to
    // be emptied by the command's store).
    g_RuntimeState.textEntryOpen = 0;
    TextInputState() = kInputCancelled;
    if (keep != &cur) *keep = cur;
    return true;
  }
  Platform::FocusTextEntry(handle);
  if (Flag(flags, kStartWithTarget))
    Platform::SetTextEntryString(handle, RestoreBackslashMarkers(context.GetString(target)));
  context.textInputTargetId = target;
  context.textInputText = cur;
  keep->clear();  // the target reads empty while the player types
  context.TakeTextEntryOwnership();
  return true;
}

void CloseTextInput(EventContext& context) {
  if (context.textInputHandle == 0) return;
  DestroyEntry(context);
  g_RuntimeState.textEntryOpen = 0;
  TextInputState() = kInputCancelled;
  context.SetString(context.textInputTargetId, context.textInputText);
  context.textInputHandle = 0;
  context.textInputNoCancel = 0;
}

bool ServeTextInput(EventContext& context) {
  const bool escape = g_Input.keys[kScanEscape] != 0 && g_Input.prevKeys[kScanEscape] == 0;
  const bool escapeEnds = escape && (g_BasicGameData.DataVersion() <= kLastVersionEscapeAlwaysCancels ||
                                     context.textInputNoCancel == 0);
  // Enter pressed by the auto-input command confirms the entry as typed:
  // the platform's entry never sees that key, so without this a game that
  // finishes a name entry by auto input waited for ever.
  const bool autoEnter = g_Input.autoEnter != 0;
  const int state = Platform::TextEntryState(context.textInputHandle);
  if (!escapeEnds && !autoEnter && state == Platform::kTextEntryEditing) return true;
  g_RuntimeState.textEntryOpen = 0;
  // Escape pressed in the frame the entry ends cancels it, also on an entry
  // that Escape alone cannot end (Enter and Escape in one frame used to
  // count as confirmed there).
  const bool cancelled = escape || state == Platform::kTextEntryCancelled ||
                         (!autoEnter && state != Platform::kTextEntryConfirmed);
  if (cancelled) {
    CloseTextInput(context);
    return false;
  }
  TextInputState() = kInputConfirmed;
  const std::string typed = Platform::GetTextEntryString(context.textInputHandle);
  DestroyEntry(context);
  context.textInputText += StoredForm(typed);
  context.textInputHandle = 0;
  context.SetString(context.textInputTargetId, context.textInputText);
  return false;
}

void EventContext::DrawTextInput() {
  EventContext* context = this;
  while (!context->children.empty()) context = &context->children.front();
  if (context->textInputHandle == 0) return;
  const Rgb text = ColorRow(kTextColorRow);
  const Rgb caret = ColorRow(kCaretColorRow);
  const Rgb composition = ColorRow(kCompositionColorRow);
  Rgb edge;
  if (0.299 * text.r + 0.587 * text.g + 0.114 * text.b <= kDarkBrightness)
    edge = Rgb{text.r + kEdgeLightening, text.g + kEdgeLightening, text.b + kEdgeLightening};
  int64_t colors[Platform::kTextEntryColorSlots];
  std::fill(std::begin(colors), std::end(colors), Platform::kTextEntryColorUnchanged);
  colors[0] = Packed(text);
  colors[1] = Packed(text);
  colors[2] = Packed(caret);
  colors[3] = Packed(text);
  colors[4] = Packed(composition);
  colors[5] = Platform::PackColor(255, 255, 255);
  colors[6] = Packed(composition);
  colors[7] = colors[8] = colors[9] = 0;
  colors[11] = Packed(edge);
  Platform::SetTextEntryColors(colors);
  const int32_t style = g_SystemState.Value(kSysTextInputStyle);
  if (style >= 0 && style < static_cast<int32_t>(std::size(kEntryStyles)))
    Platform::SetDefaultFontStyle(kEntryStyles[style]);
  Platform::DrawTextEntry(g_SystemState.Value(kSysTextInputX) * g_ScreenScale,
                          g_SystemState.Value(kSysTextInputY) * g_ScreenScale, context->textInputHandle, 1);
}
