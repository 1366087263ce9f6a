// The precompiler's list rules as they were before each list was indexed
// once (a search from each line): kept only as the reference the indexed
// rules are compared with on generated lists.
#include "tests/support/precompile_reference.h"

#include <string>

#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "interpreter/precompile/prepared_forms.h"
#include "interpreter/variable_arithmetic.h"

namespace precompile_reference {

namespace {

namespace C = EventCommandCode;

constexpr uint32_t kBranchRightConstant = 0x10;
// Flag bits of the variable operation that only its plain form handles:
// clamps, real numbers, constants, indirection (bits 0-7) and ranges.
constexpr uint32_t kVariablePlainOnlyFlags = 0xFFu | 0x10000u;
constexpr int32_t kVariableDatabaseTarget = 1100000000;
constexpr int32_t kPreparedOperandLimit = 1000000000;
constexpr int32_t kBranchLeftLimit = 1100000000;
// Database line flags.
constexpr uint32_t kDbTypeByName = 1u << 16;
constexpr uint32_t kDbDataByName = 1u << 17;
constexpr uint32_t kDbFieldByName = 1u << 18;
constexpr size_t kDbNameStrings = 4;
constexpr size_t kDbPreparedArgs = 6;
constexpr int32_t kDbNameLevel = -3;
constexpr int32_t kDbAddressLimit = 1000000;
constexpr int32_t kDbChangeable = 0, kDbSystem = 1, kDbUser = 2;
constexpr int32_t kDbWrite = 0, kDbRead = 1;

Database* PreparedDatabaseOf(int32_t which) {
  switch (which) {
    case kDbChangeable: return &g_ChangeableDatabase;
    case kDbSystem: return &g_SystemDatabase;
    case kDbUser: return &g_UserDatabase;
    default: return nullptr;
  }
}

// The storage of the value id args[i]; a literal (or a constant operand) is
// the argument itself. Slots of literals are only read, never written.
int32_t* OperandLocation(const EventCommandLine& line, size_t i, bool constant, int32_t commonEvent) {
  if (i >= line.args.size()) return nullptr;
  const int32_t id = line.args[i];
  if (constant || id < ValueId::kLiteralLimit) return const_cast<int32_t*>(&line.args[i]);
  return g_Variables.FindNumberSlot(id, commonEvent);
}

// The storage of a value id that must be a variable or cell (no literal).
int32_t* CellLocation(const EventCommandLine& line, size_t i, int32_t commonEvent) {
  if (i >= line.args.size() || line.args[i] < ValueId::kLiteralLimit) return nullptr;
  return g_Variables.FindNumberSlot(line.args[i], commonEvent);
}

bool ResolveBranchSlots(const EventCommandLine& line, int32_t commonEvent) {
  const int32_t count = line.targets[PreparedBranch::kCount];
  line.slots.assign(2 * static_cast<size_t>(count), nullptr);
  for (int32_t k = 0; k < count; ++k) {
    const size_t base = 2 + 3 * static_cast<size_t>(k);
    const bool constant = Flag(Arg(line, base + 2), kBranchRightConstant);
    int32_t* left = Arg(line, base) < kBranchLeftLimit ? CellLocation(line, base, commonEvent) : nullptr;
    int32_t* right = OperandLocation(line, base + 1, constant, commonEvent);
    if (!left || !right) return false;
    line.slots[2 * static_cast<size_t>(k)] = left;
    line.slots[2 * static_cast<size_t>(k) + 1] = right;
  }
  return true;
}

bool ResolveVariableSlots(const EventCommandLine& line, int32_t commonEvent) {
  using namespace PreparedVariable;
  line.slots.assign(3, nullptr);
  line.slots[kTarget] = CellLocation(line, 1, commonEvent);
  line.slots[kLeft] = OperandLocation(line, 2, false, commonEvent);
  line.slots[kRight] = OperandLocation(line, 3, false, commonEvent);
  return line.slots[kTarget] && line.slots[kLeft] && line.slots[kRight];
}

bool ResolveDatabaseSlots(const EventCommandLine& line, int32_t commonEvent) {
  using namespace PreparedDatabase;
  line.slots.assign(kSlotCount, nullptr);
  line.slots[kDataSlot] = OperandLocation(line, 2, false, commonEvent);
  // Mended: a read into a literal target wrote the number into the line's
  // own argument; such a read has no target storage and stays plain.
  line.slots[kValueSlot] = line.targets[kDirection] == kDbRead ? CellLocation(line, 5, commonEvent)
                                                                : OperandLocation(line, 5, false, commonEvent);
  return line.slots[kDataSlot] && line.slots[kValueSlot];
}

bool IsPreparedBranch(const EventCommandLine& line) {
  const int32_t code = line.Code();
  return (code == C::VariableBranch || (code >= PreparedCode::CompareJumpFirst && code <= PreparedCode::CompareJumpLast)) &&
         line.targets.size() == PreparedBranch::kSize;
}

bool IsPreparedVariable(const EventCommandLine& line) {
  const int32_t code = line.Code();
  return (code == C::VariableOperation ||
          (code >= PreparedCode::FastVariableFirst && code <= PreparedCode::FastVariableLast)) &&
         line.targets.size() == PreparedVariable::kSize;
}

bool IsPreparedDatabase(const EventCommandLine& line) {
  const int32_t code = line.Code();
  return (code == PreparedCode::FastDbWrite || code == PreparedCode::FastDbRead) &&
         line.targets.size() == PreparedDatabase::kSize;
}

// Unprepares a line whose operands have no storage (its slots stay empty).
void LeavePlain(EventCommandLine& line) {
  line.targets.clear();
  line.slots.clear();
  line.slotStamp = PreparedSlotStamp();
}

void Stamp(const EventCommandLine& line, int32_t commonEvent) {
  line.slotStamp.commonEvent = commonEvent;
  line.slotStamp.generation = PreparedSlotGeneration();
}

// The case lines of a branch at `index`, scanning lines of its indent only:
// each 401 and 420 line is counted, 401 lines recorded; the first 499 line
// ends the scan. False when a sixth case line is met or no 499 line follows.
// Also false (a guard: the prepared jumps assume the editor's layout) when
// case line c does not stand for condition c + 1, an else line does not
// stand for 0, or a condition has no case line.
bool ScanCaseLines(const std::vector<EventCommandLine>& lines, size_t index, int32_t conditions,
                   std::vector<int32_t>& targets, std::vector<size_t>& caseLines, size_t& endLine) {
  const int8_t indent = lines[index].indent;
  int32_t counted = 0;
  for (size_t i = index + 1; i < lines.size(); ++i) {
    const EventCommandLine& l = lines[i];
    if (l.indent != indent) continue;
    const int32_t code = l.Code();
    if (code == C::BranchEnd) {
      endLine = i;
      return counted >= conditions;
    }
    if (code != C::BranchCase && code != C::BranchElse) continue;
    if (counted >= PreparedBranch::kMaxCaseLines) return false;
    if (code == C::BranchCase) {
      if (Arg(l, 1) != counted + 1) return false;
      targets[PreparedBranch::kCaseLines + static_cast<size_t>(counted)] = static_cast<int32_t>(i);
    } else if (Arg(l, 1) != 0 || counted < conditions) {
      return false;
    }
    caseLines.push_back(i);
    ++counted;
  }
  return false;
}

}  // namespace

bool ResolvePreparedSlots(const EventCommandLine& line) {
  const int32_t commonEvent = line.slotStamp.commonEvent;
  bool ok = false;
  if (IsPreparedBranch(line))
    ok = ResolveBranchSlots(line, commonEvent);
  else if (IsPreparedVariable(line))
    ok = ResolveVariableSlots(line, commonEvent);
  else if (IsPreparedDatabase(line))
    ok = ResolveDatabaseSlots(line, commonEvent);
  if (!ok) line.slots.clear();
  Stamp(line, commonEvent);
  return ok;
}

void PrepareVariableBranch(std::vector<EventCommandLine>& lines, size_t index, int32_t commonEvent) {
  using namespace PreparedBranch;
  EventCommandLine& line = lines[index];
  const int32_t count = Field(Arg(line, 1), 0, 4);
  if (count > kMaxConditions) return;
  std::vector<int32_t> targets(kSize, 0);
  targets[0] = PreparedKind::Branch;
  targets[kCount] = count;
  for (int32_t k = 0; k < count; ++k) targets[kOps + static_cast<size_t>(k)] = Field(Arg(line, 4 + 3 * static_cast<size_t>(k)), 0, 4);
  // Mended: a single comparison whose operation is 7..15 (never true) made
  // a code the dispatch does not know, which skipped every case where the
  // plain form runs the else case; such a line stays plain.
  if (count == 1 && targets[kOps] > CompareOp::AllBitsSet) return;
  line.targets = targets;
  if (!ResolveBranchSlots(line, commonEvent)) {
    LeavePlain(line);
    return;
  }
  std::vector<size_t> caseLines;
  size_t endLine = 0;
  if (!ScanCaseLines(lines, index, count, line.targets, caseLines, endLine)) {
    LeavePlain(line);
    return;
  }
  for (size_t c : caseLines) {
    lines[c].targets = {PreparedKind::BranchEnd, static_cast<int32_t>(endLine)};
    if (lines[c].Code() == PreparedCode::FastCase) lines[c].args[0] = C::BranchElse;
  }
  const int8_t indent = line.indent;
  for (size_t i = index + 1; i < lines.size(); ++i) {
    if (lines[i].indent != indent) continue;
    if (lines[i].Code() == C::BranchElse || lines[i].Code() == C::BranchEnd) {
      line.targets[kElseOrEnd] = static_cast<int32_t>(i);
      break;
    }
  }
  Stamp(line, commonEvent);
  if (count == 1) line.args[0] = PreparedCode::CompareJumpFirst + line.targets[kOps];
}

void PrepareVariableOperation(EventCommandLine& line, int32_t commonEvent) {
  using namespace PreparedVariable;
  const int32_t flags = Arg(line, 4);
  const int32_t a = Arg(line, 2), b = Arg(line, 3);
  if (line.args.size() < 5 || Arg(line, 1) == kVariableDatabaseTarget) return;
  if ((static_cast<uint32_t>(flags) & kVariablePlainOnlyFlags) != 0) return;
  if (!IsNumericVariableId(a) || !IsNumericVariableId(b)) return;
  if (a >= kPreparedOperandLimit || b >= kPreparedOperandLimit) return;
  if (!ResolveVariableSlots(line, commonEvent)) {
    LeavePlain(line);
    return;
  }
  const int32_t assign = Field(flags, 8, 4), calc = Field(flags, 12, 4);
  line.targets.assign(kSize, 0);
  line.targets[kAssign] = assign;
  line.targets[kCalc] = calc;
  const bool sumOrDifference = calc == VariableCalcOp::Add || calc == VariableCalcOp::Subtract;
  line.targets[kForm] = sumOrDifference && b == 0 ? kOneOperand : kTwoOperands;
  Stamp(line, commonEvent);
  if (assign <= VariableAssignOp::Multiply && calc <= VariableCalcOp::Multiply) {
    line.args[0] = PreparedCode::FastVariableFirst + 10 * assign + calc;
  } else if (assign == VariableAssignOp::Divide && a < ValueId::kLiteralLimit && b < ValueId::kLiteralLimit) {
    // Division by a literal sum or difference that is not 0.
    if (calc == VariableCalcOp::Add && WrapAdd(a, b) != 0) line.args[0] = PreparedCode::FastDivSum;
    if (calc == VariableCalcOp::Subtract && WrapAdd(a, -b) != 0) line.args[0] = PreparedCode::FastDivDiff;
  }
}

void PrepareDatabaseAccess(EventCommandLine& line, int32_t commonEvent) {
  using namespace PreparedDatabase;
  if (line.args.size() < 5) return;
  int32_t flags = line.args[4];
  const int32_t which = Field(flags, 8, 4);
  Database* db = PreparedDatabaseOf(which);
  if (!db) return;
  const size_t w = static_cast<size_t>(which);
  // Names are resolved into numbers once; the numbers stay in the line
  // (the plain command then works with them too).
  if ((static_cast<uint32_t>(flags) & (kDbTypeByName | kDbDataByName | kDbFieldByName)) != 0 &&
      line.strings.size() >= kDbNameStrings) {
    auto clearUnlessNameLevel = [&](uint32_t bit, bool nameLevel) {
      if (!nameLevel) flags = static_cast<int32_t>(static_cast<uint32_t>(flags) & ~bit);
      line.args[4] = flags;
    };
    if (Flag(flags, kDbTypeByName)) {
      const int32_t* found = g_DatabaseTypeNameIndex[w].Find(line.strings[1]);
      if (!found) return;
      line.args[1] = *found;
      clearUnlessNameLevel(kDbTypeByName, Arg(line, 2) == kDbNameLevel || Arg(line, 3) == kDbNameLevel);
    }
    const int32_t type = line.args[1];
    const bool typeAddress = type >= 0 && type < kDbAddressLimit;
    // Mended: a name was also resolved into an argument that holds the
    // name-level mark, which turned a read of a number by name into a read
    // of a cell, and the next run then cleared a flag the first had kept
    // (two runs gave other lines). The mark stays; the line reads by name.
    const bool dataIsMark = Arg(line, 2) == kDbNameLevel, fieldIsMark = Arg(line, 3) == kDbNameLevel;
    if (typeAddress && which != kDbChangeable && !dataIsMark && Flag(flags, kDbDataByName) &&
        static_cast<size_t>(type) < g_DatabaseDataNameIndex[w].size()) {
      const auto& index = g_DatabaseDataNameIndex[w][static_cast<size_t>(type)];
      const int32_t* found = index.Find(line.strings[2]);
      if (!found) return;
      line.args[2] = *found;
      clearUnlessNameLevel(kDbDataByName, Arg(line, 3) == kDbNameLevel);
    }
    if (typeAddress && !fieldIsMark && Flag(flags, kDbFieldByName) &&
        static_cast<size_t>(type) < g_DatabaseFieldNameIndex[w].size()) {
      const auto& index = g_DatabaseFieldNameIndex[w][static_cast<size_t>(type)];
      const int32_t* found = index.Find(line.strings[3]);
      if (!found) return;
      line.args[3] = *found;
      clearUnlessNameLevel(kDbFieldByName, Arg(line, 2) == kDbNameLevel);
    }
  }
  if (line.args.size() < kDbPreparedArgs) return;
  const int32_t type = line.args[1], data = line.args[2], field = line.args[3], value = line.args[5];
  const int32_t direction = Field(flags, 12, 4);
  if (!IsNumericVariableId(value) || value >= kPreparedOperandLimit) return;
  if (type < 0 || type >= kDbAddressLimit || field < 0 || field >= kDbAddressLimit || data < 0) return;
  if (Field(flags, 0, 4) != 0 || Flag(flags, kDbDataByName)) return;
  // Only the two directions have prepared codes (others do nothing plain).
  if (direction != kDbWrite && direction != kDbRead) return;
  if (type >= db->TypeCount() || field >= db->FieldCount(type)) return;
  const int32_t slot = db->types[static_cast<size_t>(type)].fieldSlots[static_cast<size_t>(field)];
  if (!IsNumberSlot(slot)) return;
  line.targets.assign(kSize, 0);
  line.targets[0] = 1;
  line.targets[kNumberIndex] = slot - 1000;
  line.targets[kOperator] = Field(flags, 4, 4);
  line.targets[kDirection] = direction;
  line.targets[kRowKnown] = which != kDbChangeable && data < db->DataCount(type) ? 1 : 0;
  line.targets[kDatabase] = which;
  if (!ResolveDatabaseSlots(line, commonEvent)) {
    LeavePlain(line);
    return;
  }
  Stamp(line, commonEvent);
  line.args[0] = direction == kDbWrite ? PreparedCode::FastDbWrite : PreparedCode::FastDbRead;
}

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

}  // namespace precompile_reference
