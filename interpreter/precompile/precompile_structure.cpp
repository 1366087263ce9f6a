// The structural rules of the precompiler: the return to the plain form,
// comment runs, loop jumps, jumps to labels and case lines, and the order in
// which every rule is applied to one list.
#include <algorithm>
#include <array>
#include <string>

#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "interpreter/precompile/precompile_steps.h"
#include "interpreter/precompile/prepared_forms.h"
#include "services/end_look.h"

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

// Work the end look counts for each line a step walks (its record's bytes).
constexpr size_t kLineWork = sizeof(EventCommandLine);
// Indents are int8_t: an array of every indent.
constexpr size_t kIndentCount = 256;
constexpr int32_t kIndentOffset = 128;

bool IsBranchPart(int32_t code) { return code == C::BranchCase || code == C::BranchElse || code == C::BranchEnd; }

// Frees a vector's block (clear() keeps it, and what the budget counted
// would then be held by a plain line).
template <typename T>
void Release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// The index of the list being prepared, kept from list to list (one list is
// prepared at a time): blocks of 64 KB and more taken and freed for each
// list made the allocator gather every small block freed before, and
// preparing an ordinary event took 1.7 times as long. An index with more
// than kKeptIndexLines entries in any of its lists is freed after its list
// (at most about 3 MB is kept; a list of a million loop lines without
// a branch kept their 24 MB after it).
PreparedListIndex g_listIndex;
constexpr size_t kKeptIndexLines = 65536;

// Gives the line the targets when the budget has room for them.
bool GiveTargets(EventCommandLine& line, std::vector<int32_t> targets) {
  if (!ChargePreparedRoom(targets.size(), 0)) return false;
  line.targets = std::move(targets);
  return true;
}

}  // namespace

void ReturnToPlainForm(std::vector<EventCommandLine>& lines) {
  for (EventCommandLine& line : lines) {
    if (!line.args.empty()) line.args[0] = PlainCode(line.args[0]);
    Release(line.targets);
    Release(line.slots);
    line.slotStamp = PreparedSlotStamp();
  }
}

uint64_t PreparedBytes(const std::vector<EventCommandLine>& lines) {
  uint64_t bytes = 0;
  for (const EventCommandLine& line : lines)
    bytes += HeapBlockBytes(line.targets.capacity() * sizeof(int32_t)) +
             HeapBlockBytes(line.slots.capacity() * sizeof(int32_t*));
  return bytes;
}

bool ChargePreparedRoom(size_t targets, size_t slots) { return ChargeCommandBytes(PreparedRoomBytes(targets, slots)); }

void PrepareCommentRuns(std::vector<EventCommandLine>& lines, bool testPlay) {
  size_t i = 0;
  while (i < lines.size()) {
    size_t end = i;
    while (end < lines.size() && IsCommentLike(lines[end], testPlay)) ++end;
    if (end - i >= 2 && GiveTargets(lines[i], {static_cast<int32_t>(end - 1)})) lines[i].args[0] = P::SkipRun;
    i = end > i ? end : i + 1;
  }
}

namespace {

// The index's view of one line on the forward walk: loop lines and labels
// are gathered, and whether the list has jumps to labels and branch lines.
// A loop line's kind is the same before and after step C prepares it.
void NoteIndexedLine(PreparedListIndex& list, const EventCommandLine& l, int32_t code, int32_t self, bool& jumps,
                     bool& branches) {
  jumps = jumps || code == C::JumpToLabel;
  branches = branches || code == C::VariableBranch || code == C::BranchCase || code == C::BranchElse;
  if (IsScanLoopStart(code)) {
    list.loopLines.push_back({self, true, l.indent, code != C::Loop, false, 0, false});
  } else if (IsScanLoopEnd(code)) {
    list.loopLines.push_back({self, false, l.indent, false, false, 0, false});
  } else if (code == C::Label) {
    list.labels.emplace_back(&StringArg(l, 0), self);
  }
}

// Sorts the labels by name (then line) and gives each loop end the loop the
// scan from the first line had open when it met it.
void LinkLoopEnds(PreparedListIndex& list) {
  std::sort(list.labels.begin(), list.labels.end(), [](const auto& a, const auto& b) {
    const int order = a.first->compare(*b.first);
    return order != 0 ? order < 0 : a.second < b.second;
  });
  // The scan's stack of open loops (pointers stay valid: the vector is done).
  std::vector<const PreparedListIndex::LoopLine*> open;
  for (PreparedListIndex::LoopLine& loop : list.loopLines) {
    if (loop.start) {
      open.push_back(&loop);
    } else if (!open.empty()) {
      loop.closesOpen = true;
      loop.openIndent = open.back()->indent;
      loop.openCounted = open.back()->counted;
      open.pop_back();
    }
  }
}

}  // namespace

const PreparedListIndex& PrepareLoopJumps(std::vector<EventCommandLine>& lines) {
  // The index is gathered on these two walks: its own two walks over the
  // list made preparing an ordinary event of 20,000 lines about 20% slower
  // than before the index (reading each line again costs more than the
  // index's work).
  PreparedListIndex& list = g_listIndex;
  list.labels.clear();
  list.loopLines.clear();
  bool jumps = false, branches = false;
  // Step B, forward: a continue knows its loop's start line.
  std::vector<int32_t> starts{kNoLoop};
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t code = lines[i].Code();
    NoteIndexedLine(list, lines[i], code, static_cast<int32_t>(i), jumps, branches);
    if (code == C::Loop || code == C::LoopTimes) {
      starts.push_back(static_cast<int32_t>(i));
    } else if (code == C::LoopEnd) {
      if (starts.size() > 1) starts.pop_back();
    } else if (code == C::LoopContinue && starts.back() != kNoLoop && GiveTargets(lines[i], {starts.back(), 0})) {
      lines[i].args[0] = P::ContinueJump;
    }
  }
  // Only what the list's lines look up is kept: the labels and loop lines
  // for its jumps, the next lines for its branches and case lines.
  if (jumps) {
    LinkLoopEnds(list);
  } else {
    list.labels.clear();
    list.loopLines.clear();
  }
  // Per indent, the line and the branch line met last on the walk back.
  std::array<int32_t, kIndentCount> nextLine, nextBranch;
  if (branches) {
    // Every entry is written on the walk below.
    list.nextSameIndent.resize(lines.size());
    list.nextBranchLine.resize(lines.size());
    nextLine.fill(-1);
    nextBranch.fill(-1);
  } else {
    list.nextSameIndent.clear();
    list.nextBranchLine.clear();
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
    const int32_t code = line.Code();
    if (branches) {
      const size_t slot = static_cast<size_t>(line.indent + kIndentOffset);
      list.nextSameIndent[n] = nextLine[slot];
      list.nextBranchLine[n] = nextBranch[slot];
      nextLine[slot] = self;
      if (IsBranchPart(code)) nextBranch[slot] = self;
    }
    switch (code) {
      case C::LoopEnd: ends.push_back(self); break;
      case C::LoopBreak:
        if (ends.back() != kNoLoop && GiveTargets(line, {ends.back()})) line.args[0] = P::BreakJump;
        break;
      case P::ContinueJump:
        if (ends.back() != kNoLoop) {
          line.targets[1] = ends.back();
        } else {
          line.args[0] = C::LoopContinue;
          Release(line.targets);
        }
        break;
      case C::Loop: {
        const int32_t e = popEnd();
        if (e != kNoLoop && GiveTargets(lines[static_cast<size_t>(e)], {self}))
          lines[static_cast<size_t>(e)].args[0] = P::LoopEndJump;
        break;
      }
      case C::LoopTimes: {
        if (Arg(line, 1) == 0 && ends.back() != kNoLoop && GiveTargets(line, {ends.back()}))
          line.args[0] = P::LoopJump;
        const int32_t e = popEnd();
        if (e != kNoLoop && GiveTargets(lines[static_cast<size_t>(e)], {self}))
          lines[static_cast<size_t>(e)].args[0] = P::LoopTimesEnd;
        break;
      }
      default: break;
    }
  }
  return list;
}

void PrepareLabelJump(std::vector<EventCommandLine>& lines, size_t index, const PreparedListIndex& list) {
  const std::string& name = StringArg(lines[index], 0);
  // A name with control codes is compared as expanded when the jump runs.
  if (name.find('\\') != std::string::npos) return;
  // The plain jump searches before its line first, then after it: the first
  // label of the name in the list is the one it finds either way.
  const auto found = std::lower_bound(list.labels.begin(), list.labels.end(), name,
                                     [](const auto& entry, const std::string& n) { return *entry.first < n; });
  if (found == list.labels.end() || *found->first != name) return;
  const int32_t self = static_cast<int32_t>(index), label = found->second;
  const auto from = [&](int32_t line) {
    return std::lower_bound(list.loopLines.begin(), list.loopLines.end(), line,
                            [](const PreparedListIndex::LoopLine& l, int32_t at) { return l.line < at; });
  };
  // The loop lines between the jump and its label.
  const auto first = from(std::min(self, label) + 1), last = from(std::max(self, label));
  if (static_cast<size_t>(last - first) > kMaxPreparedJumpPairs) return;
  std::vector<int32_t> targets{PreparedKind::Jump, label, 0};
  targets.reserve(3 + 2 * static_cast<size_t>(last - first));
  auto add = [&](int32_t a, int32_t b) {
    targets.push_back(a);
    targets.push_back(b);
  };
  auto enter = [&](int32_t indent, bool counted) { add(indent, counted ? kEnteredCountedRounds : kEndlessLoopRounds); };
  if (label > self) {
    // Forward: each start passed is entered, each end left, in line order.
    for (auto it = first; it != last; ++it) {
      if (it->start)
        enter(it->indent, it->counted);
      else
        add(kLeaveLoop, kLeaveLoop);
    }
  } else {
    // Backward, last line first: each start passed is left, each end enters
    // the loop it closes (an end that closes none is passed by).
    for (auto it = last; it != first;) {
      --it;
      if (it->start)
        add(kLeaveLoop, kLeaveLoop);
      else if (it->closesOpen)
        enter(it->openIndent, it->openCounted);
    }
  }
  targets[2] = static_cast<int32_t>((targets.size() - 3) / 2);
  targets.shrink_to_fit();
  GiveTargets(lines[index], std::move(targets));
}

void PrepareCaseLine(std::vector<EventCommandLine>& lines, size_t index, const PreparedListIndex& list) {
  EventCommandLine& line = lines[index];
  if (!line.targets.empty()) return;  // claimed by a prepared branch
  const int32_t next = list.nextSameIndent[index];
  if (next < 0 || !GiveTargets(line, {PreparedKind::Jump, next})) return;
  if (line.Code() == C::BranchElse) line.args[0] = P::FastCase;
}

namespace {

// Step D over the list with its index.
bool PrepareIndexedLines(std::vector<EventCommandLine>& lines, int32_t commonEvent, bool testPlay,
                         const PreparedListIndex& list) {
  for (size_t i = 0; i < lines.size(); ++i) {
    EventCommandLine& line = lines[i];
    // Preparing a list of a million lines takes a while: a close asked for
    // meanwhile is answered, and the list runs plain (as it would anyway).
    if (EndRequestedDuringWork(kLineWork)) {
      ReturnToPlainForm(lines);
      return true;
    }
    switch (line.Code()) {
      case C::DebugText:
        if (!testPlay && !line.strings.empty() && !FirstTextStartsWith(line, kMessageBoxPrefix))
          line.args[0] = C::Comment;
        // The value watch sees only the plain writes, which the prepared
        // forms pass by: a game that watches values runs unprepared.
        if (testPlay && FirstTextStartsWith(line, kValueWatchPrefix)) return false;
        break;
      case C::JumpToLabel: PrepareLabelJump(lines, i, list); break;
      case C::BranchCase:
      case C::BranchElse: PrepareCaseLine(lines, i, list); break;
      case C::VariableBranch: PrepareVariableBranch(lines, i, commonEvent, list); break;
      case C::VariableOperation: PrepareVariableOperation(line, commonEvent); break;
      case C::DbOperation: PrepareDatabaseAccess(line, commonEvent); break;
      default: break;
    }
  }
  return true;
}

}  // namespace

bool PrepareCommandList(std::vector<EventCommandLine>& lines, int32_t commonEvent, bool testPlay) {
  PrepareCommentRuns(lines, testPlay);
  const bool prepared = PrepareIndexedLines(lines, commonEvent, testPlay, PrepareLoopJumps(lines));
  if (g_listIndex.nextSameIndent.capacity() > kKeptIndexLines || g_listIndex.loopLines.capacity() > kKeptIndexLines ||
      g_listIndex.labels.capacity() > kKeptIndexLines)
    g_listIndex = PreparedListIndex();
  return prepared;
}
