// Message and choice commands: the expanded text handed to the runtime state
// with the context that waits for the windows, choices with their result
// slot, and the forced closing of both windows.
#include <algorithm>
#include <array>

#include "gamedata/runtime_state.h"
#include "gamedata/string_budget.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "presentation/system_state.h"
#include "presentation/text/text_expansion.h"
#include "presentation/windows/message_window.h"
#include "presentation/windows/window_text.h"
#include "services/game_ini.h"
#include "services/path_utils.h"
#include "services/text/escaped_text.h"

namespace {

// Wait mode of the message waiter while a message is pending.
constexpr int32_t kMessageWaitMode = 1;
// A choice result is the selected row + 2, so the cancel code is stored - 2.
constexpr int32_t kChoiceResultOffset = 2;

void SetPendingMessage(EventContext& context, const std::string& text) {
  context.waitMessage = 1;
  g_RuntimeState.messageWaiter = &context;
  g_RuntimeState.messageWaiterMode = kMessageWaitMode;
  g_RuntimeState.pendingMessageText = text;
}

// Sets up the choice of a choice line; false when no row is visible (the
// result is then set at once and the context does not wait).
bool BeginMessageOrChoice(EventContext& context, const EventCommandLine& line) {
  RuntimeState& state = g_RuntimeState;
  const int32_t word = Arg(line, 1);
  state.forceCloseChoice = 0;
  state.choiceCount = Field(word, 0, 4);
  for (std::string& row : state.choiceRowTexts) row.clear();
  state.pendingChoiceText.clear();
  // The window has 10 rows: strings beyond them used to overrun the row
  // texts and are ignored.
  const size_t rows = std::min(line.strings.size(), static_cast<size_t>(kMaxChoiceRows));
  std::array<std::string, kMaxChoiceRows> texts;
  std::string pendingText;
  // The rows join the strings' budget while they are shown; rows past it
  // are not shown (the choice ends as one without visible rows). Mended:
  // ten rows of 64 MiB were all expanded and joined (~1.3 GB) before the
  // check refused them; the rows stop once what they would be charged
  // passes what the strings have left, and the check below refuses what
  // was built. Each row adds its charge and its line break's: a text ending
  // in a line break and the next row share one line's metrics.
  int64_t charged = ShownWindowTextBytes(pendingText);
  int64_t left = StringBytesLeft(0);
  for (size_t k = 0; k < rows; ++k) {
    texts[k] = context.ExpandText(line.strings[k]);
    pendingText.append(texts[k]).push_back('\n');
    charged += ShownWindowTextBytes(texts[k]) + kShownTextCopies;
    if (charged > left && (left = StringBytesLeft(charged)) < charged) break;
  }
  bool anyVisible = false;
  if (MayHoldStringBytes(0, static_cast<size_t>(ShownWindowTextBytes(pendingText)))) {
    state.pendingChoiceText = std::move(pendingText);
    for (size_t k = 0; k < rows; ++k) {
      anyVisible = anyVisible || !texts[k].empty();
      state.choiceRowTexts[k] = std::move(texts[k]);
    }
  }
  context.waitMessage = 1;
  state.choiceCancelCode = Field(word, 4, 4) - kChoiceResultOffset;
  state.choiceOptions = Field(word, 8, 4);
  state.choiceWaiter = &context;
  state.choiceWaiterSlot = line.indent;
  if (anyVisible) return true;
  state.forceCloseChoice = 1;
  state.forceCloseMessage = 0;
  state.pendingChoiceText.clear();
  if (int32_t* slot = BranchSlot(context, line)) *slot = state.choiceCancelCode + kChoiceResultOffset;
  context.waitMessage = 0;
  return false;
}

bool ExecMessage(EventContext& context, const EventCommandLine& line) {
  RuntimeState& state = g_RuntimeState;
  if (state.MessageOrChoicePending()) return false;
  ExpansionOptions options;
  options.wrap = true;
  const SystemVariableRecord& record = LiveSystemRecord();
  options.prefix = record.messageTextSettings[0];
  options.suffix = record.messageTextSettings[1];
  options.atLine = true;
  bool stopped = false;
  options.stopped = &stopped;
  std::string text = ExpandControlCodes(StringArg(line, 0), context.ExpansionWhere(), options);
  // A text whose expansion stopped (at the budget of one string) is not
  // shown, and neither is one that the strings' budget cannot hold while
  // it is shown; the event goes on.
  if (stopped) return true;
  if (text.empty()) text = " ";
  if (!MayHoldStringBytes(state.lastMessageText.size(), static_cast<size_t>(ShownWindowTextBytes(text))))
    return true;
  SetPendingMessage(context, text);
  // The window's own reports (a missing inline image) name this line.
  if (g_MessageWindow) {
    TextBlock& block = g_MessageWindow->textBlock;
    block.errorMapEvent = g_CurrentEventId;
    block.errorCommonEvent = g_CurrentCommonEventId;
    block.errorLine = g_CurrentLine;
  }
  state.lastMessageText = text;
  state.keptMessageSetting10 = record.values[kSysMessageSetting10];
  if (g_GameIni.clipBoardUse >= 1 && g_GameIni.mainTextToClipBoard >= 1) SetClipboardText(StripTextEscapes(text));
  state.forceCloseMessage = 0;

  // A choice line right after the message is shown with it and not run on
  // its own.
  const std::vector<EventCommandLine>& lines = context.Lines();
  const size_t next = static_cast<size_t>(context.line) + 1;
  if (context.line >= 0 && next < lines.size() && lines[next].Code() == EventCommandCode::Choices) {
    context.line = static_cast<int32_t>(next);
    state.messageCarriesChoices = 1;
    state.messageCarriesChoicesCopy = 0;
    if (!BeginMessageOrChoice(context, lines[next])) state.messageCarriesChoices = 0;
  }
  return true;
}

bool ExecChoices(EventContext& context, const EventCommandLine& line) {
  RuntimeState& state = g_RuntimeState;
  if (state.MessageOrChoicePending()) return false;
  state.messageCarriesChoices = state.messageCarriesChoicesCopy = 0;
  BeginMessageOrChoice(context, line);
  return true;
}

bool ExecForceCloseChoice(EventContext&, const EventCommandLine&) {
  g_RuntimeState.forceCloseChoice = 1;
  return true;
}

bool ExecForceCloseMessage(EventContext&, const EventCommandLine&) {
  g_RuntimeState.forceCloseMessage = 1;
  return true;
}

}  // namespace

void RegisterMessageCommands() {
  RegisterCommand(EventCommandCode::Message, HandlerKind::Return, ExecMessage);
  RegisterCommand(EventCommandCode::Choices, HandlerKind::Return, ExecChoices);
  RegisterCommand(EventCommandCode::ForceCloseChoice, HandlerKind::Return, ExecForceCloseChoice);
  RegisterCommand(EventCommandCode::ForceCloseMessage, HandlerKind::Return, ExecForceCloseMessage);
}
