// Branch, loop and label commands: case lines and branch ends, loops with
// break and continue, labels and the jump to a label.
#include <algorithm>
#include <deque>

#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

namespace {

namespace C = EventCommandCode;

// Codes of the prepared loop lines the label scan also recognises.
constexpr int32_t kLoopJump = 179000;
constexpr int32_t kLoopEndJump = 498000;
constexpr int32_t kLoopTimesEnd = 498001;
constexpr int32_t kPreparedLoopEndFirst = 498000;
constexpr int32_t kPreparedLoopEndLast = 498999;

bool IsLoopStart(int32_t code) { return code == C::Loop || code == C::LoopTimes || code == kLoopJump; }
bool IsLoopEndForScan(int32_t code) { return code == C::LoopEnd || code == kLoopEndJump || code == kLoopTimesEnd; }
bool IsLoopEndForExit(int32_t code) {
  return code == C::LoopEnd || (code >= kPreparedLoopEndFirst && code <= kPreparedLoopEndLast);
}

int32_t WrapDecrement(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) - 1u); }

// Mended: pops of an empty stack were undefined; both stacks are popped
// together and only when they hold an entry.
void PopLoop(EventContext& context) {
  if (!context.loopIndents.empty()) context.loopIndents.pop_back();
  if (!context.loopCounts.empty()) context.loopCounts.pop_back();
}

void PushLoop(EventContext& context, int32_t indent, int32_t count) {
  context.loopIndents.push_back(indent);
  context.loopCounts.push_back(count);
}

// The nearest earlier line (before the current one) with the indent, or -1.
int32_t FindBackward(const EventContext& context, int32_t indent) {
  const auto& lines = context.Lines();
  const int32_t from = std::min<int32_t>(context.line - 1, static_cast<int32_t>(lines.size()) - 1);
  for (int32_t i = from; i >= 0; --i)
    if (lines[static_cast<size_t>(i)].indent == indent) return i;
  return -1;
}

// Next pass of the innermost loop: back to its start line (its body runs next).
void LoopBack(EventContext& context) {
  if (context.loopIndents.empty()) return;
  if (!context.loopCounts.empty()) context.loopCounts.back() = WrapDecrement(context.loopCounts.back());
  const int32_t start = FindBackward(context, context.loopIndents.back());
  if (start >= 0) context.line = start;
}

// Leaves the innermost loop: the line after its end line runs next.
void LoopExit(EventContext& context) {
  if (context.loopIndents.empty()) return;
  const auto& lines = context.Lines();
  const int32_t indent = context.loopIndents.back();
  const size_t last = lines.empty() ? 0 : lines.size() - 1;
  for (size_t i = static_cast<size_t>(std::max(context.line + 1, 0)); i < last; ++i) {
    if (IsLoopEndForExit(lines[i].Code()) && lines[i].indent == indent) {
      PopLoop(context);
      context.line = static_cast<int32_t>(i);
      return;
    }
  }
}

bool ExecBranchCase(EventContext& context, const EventCommandLine& line) {
  int32_t* slot = BranchSlot(context, line);
  if (slot && *slot == Arg(line, 1)) {
    *slot = kNoBranchResult;
    return true;
  }
  context.SkipToNextSameIndent();
  return true;
}

bool ExecChoiceCase(EventContext& context, const EventCommandLine& line) { return ExecBranchCase(context, line); }

bool ExecBranchEnd(EventContext& context, const EventCommandLine& line) {
  if (int32_t* slot = BranchSlot(context, line)) *slot = kNoBranchResult;
  return true;
}

bool ExecLoop(EventContext& context, const EventCommandLine& line) {
  PushLoop(context, line.indent, kEndlessLoopRounds);
  return true;
}

bool ExecLoopTimes(EventContext& context, const EventCommandLine& line) {
  // The count is read twice (a random-number id gives two draws), as the
  // games written for this behaviour expect.
  PushLoop(context, line.indent, WrapDecrement(ArgValue(context, line, 1)));
  if (ArgValue(context, line, 1) <= 0) LoopExit(context);
  return true;
}

bool ExecLoopBreak(EventContext& context, const EventCommandLine&) {
  LoopExit(context);
  return true;
}

bool ExecLoopContinue(EventContext& context, const EventCommandLine&) {
  if (!context.loopCounts.empty() && context.loopCounts.back() <= 0)
    LoopExit(context);
  else
    LoopBack(context);
  return true;
}

bool ExecLoopEnd(EventContext& context, const EventCommandLine& line) {
  if (context.loopCounts.empty()) return true;
  if (context.loopCounts.back() <= 0) {
    PopLoop(context);
    return true;
  }
  context.loopCounts.back() = WrapDecrement(context.loopCounts.back());
  const int32_t start = FindBackward(context, line.indent);
  if (start >= 0)
    context.line = start;
  else
    PopLoop(context);  // no start line (damaged list): the loop ends here
  return true;
}

// The jump to a label: the label is searched first before the jump line,
// then after it; the loops entered and left on the way are applied to the
// loop stacks.
bool ExecJumpToLabel(EventContext& context, const EventCommandLine& line) {
  const auto& lines = context.Lines();
  const std::string name = context.ExpandText(StringArg(line, 0));
  auto isLabel = [&](const EventCommandLine& l) {
    return l.Code() == C::Label && context.ExpandText(StringArg(l, 0)) == name;
  };
  struct OpenLoop {
    int32_t indent;
    bool counted;
  };
  struct Operation {
    bool enter;
    OpenLoop loop;
  };
  enum class Mode { Searching, Forward, Backward };
  std::vector<OpenLoop> open;
  std::deque<Operation> operations;
  Mode mode = Mode::Searching;
  int32_t labelLine = -1;
  const int32_t jumpLine = context.line;
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    const EventCommandLine& l = lines[i];
    const int32_t code = l.Code();
    const OpenLoop loop{l.indent, code != C::Loop};
    switch (mode) {
      case Mode::Searching:
        if (static_cast<int32_t>(i) == jumpLine) {
          mode = Mode::Forward;
        } else if (IsLoopStart(code)) {
          open.push_back(loop);
        } else if (IsLoopEndForScan(code)) {
          if (!open.empty()) open.pop_back();
        } else if (isLabel(l)) {
          labelLine = static_cast<int32_t>(i);
          mode = Mode::Backward;
        }
        break;
      case Mode::Forward:
        if (IsLoopStart(code)) {
          open.push_back(loop);
          operations.push_back({true, loop});
        } else if (IsLoopEndForScan(code)) {
          if (!open.empty()) open.pop_back();
          operations.push_back({false, loop});
        } else if (isLabel(l)) {
          labelLine = static_cast<int32_t>(i);
          done = true;
        }
        break;
      case Mode::Backward:
        if (static_cast<int32_t>(i) == jumpLine) {
          done = true;
        } else if (IsLoopStart(code)) {
          open.push_back(loop);
          operations.push_front({false, loop});
        } else if (IsLoopEndForScan(code) && !open.empty()) {
          operations.push_front({true, open.back()});
          open.pop_back();
        }
        break;
    }
  }
  if (labelLine < 0) return true;
  for (const Operation& op : operations) {
    if (op.enter)
      PushLoop(context, op.loop.indent, op.loop.counted ? 0 : kEndlessLoopRounds);
    else
      PopLoop(context);
  }
  context.line = labelLine;
  return true;
}

}  // namespace

void RegisterBranchLoopLabelCommands() {
  RegisterCommand(C::BranchCase, HandlerKind::Continue, ExecBranchCase);
  RegisterCommand(C::BranchElse, HandlerKind::Continue, ExecBranchCase);
  RegisterCommand(C::ChoiceCase, HandlerKind::Continue, ExecChoiceCase);
  RegisterCommand(C::ChoiceElse, HandlerKind::Continue, ExecChoiceCase);
  RegisterCommand(C::BranchEnd, HandlerKind::Continue, ExecBranchEnd);
  RegisterCommand(C::Loop, HandlerKind::Continue, ExecLoop);
  RegisterCommand(C::LoopTimes, HandlerKind::Continue, ExecLoopTimes);
  RegisterCommand(C::LoopBreak, HandlerKind::Continue, ExecLoopBreak);
  RegisterCommand(C::LoopContinue, HandlerKind::Continue, ExecLoopContinue);
  RegisterCommand(C::LoopEnd, HandlerKind::Continue, ExecLoopEnd);
  RegisterCommand(C::JumpToLabel, HandlerKind::Continue, ExecJumpToLabel);
  RegisterCommand(C::Label, HandlerKind::NoEffect, nullptr);
}
