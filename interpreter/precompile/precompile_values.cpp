// The value rules of the precompiler: variable branches, variable operations
// and database cell accesses keep the storage of their operands, and the
// slots of such lines are resolved again when the storage moved.
#include <array>
#include <string>

#include "gamedata/value_ids.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/precompile/precompile_steps.h"
#include "interpreter/precompile/prepared_forms.h"
#include "interpreter/variable_arithmetic.h"

namespace {

namespace C = EventCommandCode;

constexpr uint32_t kBranchRightConstant = 0x10;
// Flag bits of the variable operation that only its plain form handles:
// clamps, real numbers, constants, indirection (bits 0-7) and ranges.
constexpr uint32_t kVariablePlainOnlyFlags = 0xFFu | 0x10000u;
constexpr int32_t kVariableDatabaseTarget = ValueId::kChangeableDatabaseFirst;
constexpr int32_t kPreparedOperandLimit = ValueId::kUserDatabaseFirst;
constexpr int32_t kBranchLeftLimit = ValueId::kChangeableDatabaseFirst;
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

// Unprepares a line whose operands have no storage; its targets and slots
// are freed (clear() kept their blocks, 32 B and more a plain line).
void LeavePlain(EventCommandLine& line) {
  std::vector<int32_t>().swap(line.targets);
  std::vector<int32_t*>().swap(line.slots);
  line.slotStamp = PreparedSlotStamp();
}

void Stamp(const EventCommandLine& line, int32_t commonEvent) {
  line.slotStamp.commonEvent = commonEvent;
  line.slotStamp.generation = PreparedSlotGeneration();
}

// The case lines of a branch at `index`, scanning the case, else and end
// lines of its indent only (other lines never stop the scan): each 401 and
// 420 line is counted, 401 lines recorded; the first 499 line ends the scan. False when a sixth case line is met or no 499 line follows.
// Also false (a guard: the prepared jumps assume the editor's layout) when
// case line c does not stand for condition c + 1, an else line does not
// stand for 0, or a condition has no case line.
// The case lines of one branch, held on the stack (a vector of them took
// and freed two blocks for each branch).
struct BranchCaseLines {
  std::array<size_t, PreparedBranch::kMaxCaseLines> at{};
  size_t count = 0;
};

bool ScanCaseLines(const std::vector<EventCommandLine>& lines, size_t index, int32_t conditions,
                   const PreparedListIndex& list, std::array<int32_t, PreparedBranch::kSize>& targets,
                   BranchCaseLines& caseLines, size_t& endLine) {
  int32_t counted = 0;
  for (int32_t at = list.nextBranchLine[index]; at >= 0; at = list.nextBranchLine[static_cast<size_t>(at)]) {
    const size_t i = static_cast<size_t>(at);
    const EventCommandLine& l = lines[i];
    const int32_t code = l.Code();
    if (code == C::BranchEnd) {
      endLine = i;
      return counted >= conditions;
    }
    if (counted >= PreparedBranch::kMaxCaseLines) return false;
    if (code == C::BranchCase) {
      if (Arg(l, 1) != counted + 1) return false;
      targets[PreparedBranch::kCaseLines + static_cast<size_t>(counted)] = static_cast<int32_t>(i);
    } else if (Arg(l, 1) != 0 || counted < conditions) {
      return false;
    }
    caseLines.at[caseLines.count++] = i;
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

void PrepareVariableBranch(std::vector<EventCommandLine>& lines, size_t index, int32_t commonEvent,
                           const PreparedListIndex& list) {
  using namespace PreparedBranch;
  EventCommandLine& line = lines[index];
  const int32_t count = Field(Arg(line, 1), 0, 4);
  if (count > kMaxConditions) return;
  std::array<int32_t, kSize> targets{};
  targets[0] = PreparedKind::Branch;
  targets[kCount] = count;
  for (int32_t k = 0; k < count; ++k) targets[kOps + static_cast<size_t>(k)] = Field(Arg(line, 4 + 3 * static_cast<size_t>(k)), 0, 4);
  // Mended: a single comparison whose operation is 7..15 (never true) made
  // a code the dispatch does not know, which skipped every case where the
  // plain form runs the else case; such a line stays plain.
  if (count == 1 && targets[kOps] > CompareOp::AllBitsSet) return;
  BranchCaseLines caseLines;
  size_t endLine = 0;
  if (!ScanCaseLines(lines, index, count, list, targets, caseLines, endLine)) return;
  // The branch, its slots and its case lines' targets are counted together:
  // a branch whose case lines stayed plain would not find its end.
  constexpr size_t kCaseTargets = 2;
  const size_t slotCount = 2 * static_cast<size_t>(count);
  if (!ChargeCommandBytes(PreparedRoomBytes(kSize, slotCount) + caseLines.count * PreparedRoomBytes(kCaseTargets, 0)))
    return;
  line.targets.assign(targets.begin(), targets.end());
  if (!ResolveBranchSlots(line, commonEvent)) {
    LeavePlain(line);
    return;
  }
  for (size_t k = 0; k < caseLines.count; ++k) {
    const size_t c = caseLines.at[k];
    lines[c].targets = {PreparedKind::BranchEnd, static_cast<int32_t>(endLine)};
    if (lines[c].Code() == PreparedCode::FastCase) lines[c].args[0] = C::BranchElse;
  }
  // The first else or end line of the branch (the scan met it: at most six
  // links away).
  for (int32_t at = list.nextBranchLine[index]; at >= 0; at = list.nextBranchLine[static_cast<size_t>(at)]) {
    const int32_t code = lines[static_cast<size_t>(at)].Code();
    if (code == C::BranchElse || code == C::BranchEnd) {
      line.targets[kElseOrEnd] = at;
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
  constexpr size_t kVariableSlots = 3;
  if (!ChargePreparedRoom(kSize, kVariableSlots)) return;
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
  if (!ChargePreparedRoom(kSize, kSlotCount)) return;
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
