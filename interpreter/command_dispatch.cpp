// The command table, the dispatch loop and the argument decoding that
// handlers share.
#include "interpreter/command_dispatch.h"

#include <array>

#include "catalogue/text_catalogue.h"
#include "gamedata/common_event.h"
#include "gamedata/data_file.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "interpreter/precompile/prepared_execution.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/game_globals.h"

namespace {

// Codes -1..kDenseLast are looked up by index; the few larger codes by scan.
constexpr int32_t kDenseLast = 1023;
constexpr size_t kDenseSize = static_cast<size_t>(kDenseLast) + 2;

struct CommandTable {
  std::array<CommandEntry, kDenseSize> dense{};
  std::vector<std::pair<int32_t, CommandEntry>> sparse;
};

CommandTable& Table() {
  static CommandTable table;
  return table;
}

const CommandEntry kNoEffectEntry{};

// A frame can run for minutes (an endless loop of file writes stays under
// the step limit for that long), so the dispatch looks for a close of the
// window or an end signal as the message pump would, every sixteen plain
// lines (a clock read; the window is asked only every few milliseconds) and
// sooner after lines that did much work (texts of megabytes count their
// bytes). Long walks inside one line look as well, and a look they made
// that saw the end makes the next look here answer at once.
constexpr size_t kWorkPerLine = EndLook::kWorkPerLook / 16;

// True when the program was asked to end: every context's frame ends at
// once and the frame loop leaves for the orderly shutdown.
bool EndsFrameForClose() {
  if (!EndRequestedDuringWork(kWorkPerLine)) return false;
  g_StepCounter = kStepCounterLimit;
  g_RuntimeState.sceneState = SceneState::Quit;
  return true;
}

CommandEntry* Slot(int32_t code, bool create) {
  CommandTable& table = Table();
  if (code >= -1 && code <= kDenseLast) return &table.dense[static_cast<size_t>(code + 1)];
  for (auto& [c, entry] : table.sparse)
    if (c == code) return &entry;
  if (!create) return nullptr;
  table.sparse.emplace_back(code, CommandEntry{});
  return &table.sparse.back().second;
}

// The end-of-list line: the context's list ends.
bool EndOfList(EventContext& context, const EventCommandLine&) {
  context.Stop();
  return true;
}

bool InstallHandlers() {
  RegisterCommand(EventCommandCode::EndOfList, HandlerKind::EndList, EndOfList);
  RegisterMessageCommands();
  RegisterCommonEventCommands();
  RegisterDebugTextCommands();
  RegisterBranchCommands();
  RegisterVariableCommands();
  RegisterStringOperationCommands();
  RegisterVariableOperationPlusCommands();
  RegisterInputCommands();
  RegisterEventControlCommands();
  RegisterBranchLoopLabelCommands();
  RegisterTransferCommands();
  RegisterSoundCommands();
  RegisterPictureCommands();
  RegisterToneTransitionCommands();
  RegisterTileCommands();
  RegisterDatabaseCommands();
  RegisterPartyCommands();
  RegisterShakeScrollCommands();
  RegisterEffectCommands();
  RegisterSaveLoadCommands();
  RegisterDownloadCommands();
  RegisterFileOperationCommands();
  RegisterSystemCommands();
  return true;
}

void EnsureHandlers() {
  static const bool installed = InstallHandlers();
  (void)installed;
}

}  // namespace

const std::vector<int32_t>& DispatchedCommandCodes() {
  namespace C = EventCommandCode;
  static const std::vector<int32_t> codes = {
      C::EndOfList,
      C::Message,
      C::Choices,
      C::Comment,
      C::ForceCloseChoice,
      C::ForceCloseMessage,
      C::DebugText,
      C::ClearDebugText,
      C::VariableBranch,
      C::StringBranch,
      C::VariableOperation,
      C::StringOperation,
      C::KeyInput,
      C::VariableOperationPlus,
      C::AutoInput,
      C::InputControl,
      C::Transfer,
      C::Sound,
      C::SynthSpeech,
      C::Picture,
      C::ColorTone,
      C::Transition,
      C::PrepareTransition,
      C::RunTransition,
      C::Loop,
      C::LoopBreak,
      C::StopEvent,
      C::EraseEvent,
      C::ReturnToTitle,
      C::EndGame,
      C::LoopContinue,
      C::FreezeScreen,
      C::UnfreezeScreen,
      C::LoopTimes,
      C::Wait,
      C::MoveRoute,
      C::WaitForMoves,
      C::CallCommonEvent,
      C::ReserveEvent,
      C::Label,
      C::JumpToLabel,
      C::SaveLoad,
      C::ReadSaveFileValue,
      C::WriteSaveFileValue,
      C::AutoMoveDuringEventsOn,
      C::AutoMoveDuringEventsOff,
      C::ChipSetting,
      C::SwitchTileset,
      C::RewriteTiles,
      C::DbOperation,
      C::DbCsv,
      C::DbInsertRemove,
      C::Download,
      C::PartyChange,
      C::ShakeScreen,
      C::ScrollScreen,
      C::Effect,
      C::CallCommonEventByName,
      C::BranchCase,
      C::ChoiceCase,
      C::BranchElse,
      C::ChoiceElse,
      C::LoopEnd,
      C::BranchEnd,
      C::FileOperation,
      C::RestartGame,
      C::StopForegroundEvent,
      C::SystemCommand,
  };
  return codes;
}

void RegisterCommand(int32_t code, HandlerKind kind, CommandHandler handler) {
  CommandEntry* entry = Slot(code, true);
  entry->kind = handler ? kind : HandlerKind::NoEffect;
  entry->handler = handler;
}

const CommandEntry& FindCommand(int32_t code) {
  EnsureHandlers();
  const CommandEntry* entry = Slot(code, false);
  return entry ? *entry : kNoEffectEntry;
}


// ---- The dispatch loop ----

bool EventContext::ExecuteCommands() {
  EnsureHandlers();
  const CommandTable& table = Table();
  --line;
  for (;;) {
    if (g_StepCounter >= kStepCounterLimit || g_RuntimeState.reloadPending || EndsFrameForClose()) return true;
    ++line;
    g_CurrentLine = line;
    // A handler may have grown or reloaded the common events: their lines
    // are looked up again (one bounds check per line).
    if (listCommonEvent >= 0) {
      if (static_cast<size_t>(listCommonEvent) >= g_CommonEvents.size()) {
        Stop();
        return true;
      }
      commandList = &g_CommonEvents[static_cast<size_t>(listCommonEvent)].commands.List();
    }
    // Mended: a jump, a loop end or a return outside the list read past it;
    // such a line now ends the list.
    if (!commandList || line < 0 || static_cast<size_t>(line) >= commandList->size()) {
      Stop();
      return true;
    }
    const EventCommandLine& command = (*commandList)[static_cast<size_t>(line)];
    currentLine = &command;
    currentLineIndex = line;
    // Lines of common events the precompiler prepared carry targets; their
    // prepared forms run here without the table.
    if (!command.targets.empty() && RunPreparedLine(*this, command)) {
      if (++g_StepCounter >= kStepCounterLimit) return true;
      continue;
    }
    const int32_t code = command.Code();
    const CommandEntry* entry = &kNoEffectEntry;
    if (code >= -1 && code <= kDenseLast) {
      entry = &table.dense[static_cast<size_t>(code + 1)];
    } else {
      for (const auto& [c, e] : table.sparse)
        if (c == code) entry = &e;
    }
    switch (entry->kind) {
      case HandlerKind::NoEffect:
        break;
      case HandlerKind::Continue:
        entry->handler(*this, command);
        break;
      case HandlerKind::Return:
        return entry->handler(*this, command);
      case HandlerKind::EndList:
        entry->handler(*this, command);
        return true;
    }
    if (++g_StepCounter >= kStepCounterLimit) return true;
    if (!commandList) return true;  // a handler ended the list
  }
}

void ReportPathOutsideGame(const std::string& path) {
  ShowErrorBox(true, TranslateText("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), path,
               DescribeErrorLocation());
}

// ---- Shared argument decoding ----

const std::string& StringArg(const EventCommandLine& line, size_t i) {
  static const std::string empty;
  return i < line.strings.size() ? line.strings[i] : empty;
}

int32_t* BranchSlot(EventContext& context, const EventCommandLine& line) {
  static_assert(INT8_MAX < kBranchResultSlots, "every indent has a slot");
  if (line.indent < 0) return nullptr;
  return &context.branchResult[static_cast<size_t>(line.indent)];
}

int32_t ArgValue(EventContext& context, const EventCommandLine& line, size_t i) {
  return context.GetNumber(Arg(line, i));
}

int32_t IdArg(EventContext& context, const EventCommandLine& line, size_t i, bool indirect) {
  return indirect ? ArgValue(context, line, i) : Arg(line, i);
}

int32_t LeadingInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t ReadNumberOrTextValue(EventContext& context, int32_t id) {
  if (IsNumericVariableId(id)) return context.GetNumber(id);
  return LeadingInteger(context.GetString(id));
}

bool CompareValues(int32_t op, int32_t a, int32_t b) {
  switch (op) {
    case CompareOp::Greater: return a > b;
    case CompareOp::GreaterEqual: return a >= b;
    case CompareOp::Equal: return a == b;
    case CompareOp::LessEqual: return a <= b;
    case CompareOp::Less: return a < b;
    case CompareOp::NotEqual: return a != b;
    case CompareOp::AllBitsSet: return (a & b) == b;
    default: return false;
  }
}
