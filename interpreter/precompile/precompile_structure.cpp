// The structural rules of the precompiler: the return to the plain form,
// comment runs, loop jumps, jumps to labels and case lines, and the order in
// which every rule is applied to one list.
#include <string>

#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "interpreter/precompile/precompile_steps.h"
#include "interpreter/precompile/prepared_forms.h"

namespace {

namespace C = EventCommandCode;
namespace P = PreparedCode;

constexpr const char* kMessageBoxPrefix = "MessageBox:";
constexpr const char* kValueWatchPrefix = "ValWatch:";
// The bottom entry of the loop stacks of steps B and C.
constexpr int32_t kNoLoop = -1;
// Pairs of a prepared label jump: leaving a loop, or entering one with its
// rounds (a counted loop entered by a jump ends at its next end line).
constexpr int32_t kLeaveLoop = -1;
constexpr int32_t kEnteredCountedRounds = 0;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool FirstTextStartsWith(const EventCommandLine& line, const char* prefix) {
  return !line.strings.empty() && StartsWith(line.strings[0], prefix);
}

int32_t PlainCode(int32_t code) {
  if (code == P::SkipRun) return C::Comment;
  if (code >= P::CompareJumpFirst && code <= P::CompareJumpLast) return C::VariableBranch;
  if (code == P::BreakJump) return C::LoopBreak;
  if (code == P::ContinueJump) return C::LoopContinue;
  if (code == P::LoopJump) return C::LoopTimes;
  if (code >= P::FastVariableFirst && code <= P::FastVariableLast) return C::VariableOperation;
  if (code == P::FastDbWrite || code == P::FastDbRead) return C::DbOperation;
  if (code == P::FastCase) return C::BranchElse;
  if (code == P::LoopEndJump || code == P::LoopTimesEnd) return C::LoopEnd;
  return code;
}

bool IsCommentLike(const EventCommandLine& line, bool testPlay) {
  const int32_t code = line.Code();
  if (code == C::Comment) return true;
  if (testPlay) return false;
  if (code == C::ClearDebugText) return true;
  return code == C::DebugText && !FirstTextStartsWith(line, kMessageBoxPrefix);
}

bool IsScanLoopStart(int32_t code) { return code == C::Loop || code == C::LoopTimes || code == P::LoopJump; }
bool IsScanLoopEnd(int32_t code) { return code == C::LoopEnd || code == P::LoopEndJump || code == P::LoopTimesEnd; }

// The next line after `index` with its indent, or -1.
int32_t NextSameIndent(const std::vector<EventCommandLine>& lines, size_t index) {
  for (size_t i = index + 1; i < lines.size(); ++i)
    if (lines[i].indent == lines[index].indent) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

void ReturnToPlainForm(std::vector<EventCommandLine>& lines) {
  for (EventCommandLine& line : lines) {
    if (!line.args.empty()) line.args[0] = PlainCode(line.args[0]);
    line.targets.clear();
    line.slots.clear();
    line.slotStamp = PreparedSlotStamp();
  }
}

void PrepareCommentRuns(std::vector<EventCommandLine>& lines, bool testPlay) {
  size_t i = 0;
  while (i < lines.size()) {
    size_t end = i;
    while (end < lines.size() && IsCommentLike(lines[end], testPlay)) ++end;
    if (end - i >= 2) {
      lines[i].args[0] = P::SkipRun;
      lines[i].targets = {static_cast<int32_t>(end - 1)};
    }
    i = end > i ? end : i + 1;
  }
}

void PrepareLoopJumps(std::vector<EventCommandLine>& lines) {
  // Step B, forward: a continue knows its loop's start line.
  std::vector<int32_t> starts{kNoLoop};
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t code = lines[i].Code();
    if (code == C::Loop || code == C::LoopTimes) {
      starts.push_back(static_cast<int32_t>(i));
    } else if (code == C::LoopEnd) {
      if (starts.size() > 1) starts.pop_back();
    } else if (code == C::LoopContinue && starts.back() != kNoLoop) {
      lines[i].args[0] = P::ContinueJump;
      lines[i].targets = {starts.back(), 0};
    }
  }
  // Step C, backward: breaks, continues and loop starts know the end line.
  std::vector<int32_t> ends{kNoLoop};
  auto popEnd = [&]() {
    const int32_t e = ends.back();
    if (ends.size() > 1) ends.pop_back();
    return e;
  };
  for (size_t n = lines.size(); n-- > 0;) {
    EventCommandLine& line = lines[n];
    const int32_t self = static_cast<int32_t>(n);
    switch (line.Code()) {
      case C::LoopEnd: ends.push_back(self); break;
      case C::LoopBreak:
        if (ends.back() != kNoLoop) {
          line.args[0] = P::BreakJump;
          line.targets = {ends.back()};
        }
        break;
      case P::ContinueJump:
        if (ends.back() != kNoLoop) {
          line.targets[1] = ends.back();
        } else {
          line.args[0] = C::LoopContinue;
          line.targets.clear();
        }
        break;
      case C::Loop: {
        const int32_t e = popEnd();
        if (e != kNoLoop) {
          lines[static_cast<size_t>(e)].args[0] = P::LoopEndJump;
          lines[static_cast<size_t>(e)].targets = {self};
        }
        break;
      }
      case C::LoopTimes: {
        if (Arg(line, 1) == 0 && ends.back() != kNoLoop) {
          line.args[0] = P::LoopJump;
          line.targets = {ends.back()};
        }
        const int32_t e = popEnd();
        if (e != kNoLoop) {
          lines[static_cast<size_t>(e)].args[0] = P::LoopTimesEnd;
          lines[static_cast<size_t>(e)].targets = {self};
        }
        break;
      }
      default: break;
    }
  }
}

void PrepareLabelJump(std::vector<EventCommandLine>& lines, size_t index) {
  const std::string& name = StringArg(lines[index], 0);
  // A name with control codes is compared as expanded when the jump runs.
  if (name.find('\\') != std::string::npos) return;
  struct OpenLoop {
    int32_t indent;
    bool counted;
  };
  enum class Mode { Searching, Forward, Backward };
  std::vector<OpenLoop> open;
  std::vector<std::pair<int32_t, int32_t>> pairs;  // in the order they apply
  std::vector<std::pair<int32_t, int32_t>> reversed;  // backward: put in front
  Mode mode = Mode::Searching;
  int32_t labelLine = -1;
  auto entered = [](const OpenLoop& loop) {
    return std::make_pair(loop.indent, loop.counted ? kEnteredCountedRounds : kEndlessLoopRounds);
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const EventCommandLine& l = lines[i];
    const int32_t code = l.Code();
    const OpenLoop loop{l.indent, code != C::Loop};
    const bool isLabel = code == C::Label && StringArg(l, 0) == name;
    if (mode == Mode::Searching) {
      if (i == index) {
        mode = Mode::Forward;
      } else if (IsScanLoopStart(code)) {
        open.push_back(loop);
      } else if (IsScanLoopEnd(code)) {
        if (!open.empty()) open.pop_back();
      } else if (isLabel) {
        labelLine = static_cast<int32_t>(i);
        mode = Mode::Backward;
      }
    } else if (mode == Mode::Forward) {
      if (IsScanLoopStart(code)) {
        open.push_back(loop);
        pairs.push_back(entered(loop));
      } else if (IsScanLoopEnd(code)) {
        if (!open.empty()) open.pop_back();
        pairs.emplace_back(kLeaveLoop, kLeaveLoop);
      } else if (isLabel) {
        labelLine = static_cast<int32_t>(i);
        break;
      }
    } else {
      if (i == index) break;
      if (IsScanLoopStart(code)) {
        open.push_back(loop);
        reversed.emplace_back(kLeaveLoop, kLeaveLoop);
      } else if (IsScanLoopEnd(code) && !open.empty()) {
        reversed.push_back(entered(open.back()));
        open.pop_back();
      }
    }
  }
  if (labelLine < 0) return;
  if (mode == Mode::Backward) pairs.assign(reversed.rbegin(), reversed.rend());
  std::vector<int32_t> targets{PreparedKind::Jump, labelLine, static_cast<int32_t>(pairs.size())};
  for (const auto& [first, second] : pairs) {
    targets.push_back(first);
    targets.push_back(second);
  }
  lines[index].targets = std::move(targets);
}

void PrepareCaseLine(std::vector<EventCommandLine>& lines, size_t index) {
  EventCommandLine& line = lines[index];
  if (!line.targets.empty()) return;  // claimed by a prepared branch
  const int32_t next = NextSameIndent(lines, index);
  if (next < 0) return;
  line.targets = {PreparedKind::Jump, next};
  if (line.Code() == C::BranchElse) line.args[0] = P::FastCase;
}

bool PrepareCommandList(std::vector<EventCommandLine>& lines, int32_t commonEvent, bool testPlay) {
  PrepareCommentRuns(lines, testPlay);
  PrepareLoopJumps(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    EventCommandLine& line = lines[i];
    switch (line.Code()) {
      case C::DebugText:
        if (!testPlay && !line.strings.empty() && !FirstTextStartsWith(line, kMessageBoxPrefix))
          line.args[0] = C::Comment;
        // The value watch sees only the plain writes, which the prepared
        // forms pass by: a game that watches values runs unprepared.
        if (testPlay && FirstTextStartsWith(line, kValueWatchPrefix)) return false;
        break;
      case C::JumpToLabel: PrepareLabelJump(lines, i); break;
      case C::BranchCase:
      case C::BranchElse: PrepareCaseLine(lines, i); break;
      case C::VariableBranch: PrepareVariableBranch(lines, i, commonEvent); break;
      case C::VariableOperation: PrepareVariableOperation(line, commonEvent); break;
      case C::DbOperation: PrepareDatabaseAccess(line, commonEvent); break;
      default: break;
    }
  }
  return true;
}
