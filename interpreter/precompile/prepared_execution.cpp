// The prepared forms that the dispatch loop does not run inline: general
// variable operations, multi-condition branches, loop exits, case lines,
// label jumps and database cell accesses, and the plain reads and writes a
// prepared line falls back on while its storage does not exist.
#include "interpreter/precompile/prepared_execution.h"

#include <algorithm>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "interpreter/variable_arithmetic.h"
#include "services/error_report.h"
#include "services/game_random.h"

namespace {

namespace C = EventCommandCode;
namespace P = PreparedCode;

constexpr uint32_t kPreparedRightConstant = 0x10;
constexpr int32_t kPreparedLeaveLoop = -1;
constexpr int32_t kPreparedDbRead = 1;

int32_t WrapOp(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t Bits(int32_t v) { return static_cast<uint32_t>(v); }

void PopBothLoopStacks(EventContext& context) {
  if (!context.loopIndents.empty()) context.loopIndents.pop_back();
  if (!context.loopCounts.empty()) context.loopCounts.pop_back();
}

void SetBranchResult(EventContext& context, const EventCommandLine& line, int32_t value) {
  if (int32_t* slot = BranchSlot(context, line)) *slot = value;
}

bool RunPlainHandler(EventContext& context, const EventCommandLine& line, int32_t plainCode) {
  const CommandEntry& entry = FindCommand(plainCode);
  if (entry.handler) entry.handler(context, line);
  return true;
}

// The calculation of a prepared operation: 32-bit arithmetic that wraps; a
// divisor of 0 leaves A, a remainder by 0 is 0.
int32_t PreparedCalculation(int32_t calc, int32_t a, int32_t b) {
  switch (calc) {
    case VariableCalcOp::Add: return WrapOp(Bits(a) + Bits(b));
    case VariableCalcOp::Subtract: return WrapOp(Bits(a) - Bits(b));
    case VariableCalcOp::Multiply: return WrapOp(Bits(a) * Bits(b));
    case VariableCalcOp::Divide: return SafeDivide(a, b);
    case VariableCalcOp::Remainder: return SafeRemainder(a, b);
    case VariableCalcOp::BitAnd: return a & b;
    case VariableCalcOp::Random: return RandomBetween(a, b, GameRandom(RandomMode::Next));
    default: return 0;
  }
}

bool RunPreparedVariable(EventContext& context, const EventCommandLine& line) {
  using namespace PreparedVariable;
  if (!PreparedSlotsReady(line)) return RunPlainHandler(context, line, C::VariableOperation);
  const int32_t a = *line.slots[kLeft], b = *line.slots[kRight];
  const int32_t r = line.targets[kForm] == kOneOperand ? a : PreparedCalculation(line.targets[kCalc], a, b);
  int32_t& t = *line.slots[kTarget];
  switch (line.targets[kAssign]) {
    case VariableAssignOp::Set: t = r; break;
    case VariableAssignOp::Add: t = WrapOp(Bits(t) + Bits(r)); break;
    case VariableAssignOp::Subtract: t = WrapOp(Bits(t) - Bits(r)); break;
    case VariableAssignOp::Multiply: t = WrapOp(Bits(t) * Bits(r)); break;
    case VariableAssignOp::Divide: t = SafeDivide(t, r); break;  // by 0: unchanged
    case VariableAssignOp::Remainder: t = SafeRemainder(t, r); break;
    case VariableAssignOp::AtLeast: t = std::max(t, r); break;
    case VariableAssignOp::AtMost: t = std::min(t, r); break;
    case VariableAssignOp::Absolute: t = WrapAbs(r); break;
    case VariableAssignOp::Angle: t = AngleOf(a, b); break;
    case VariableAssignOp::Sine: t = SineOf(r); break;
    case VariableAssignOp::Cosine: t = CosineOf(r); break;
    default: break;  // 12..15 store nothing
  }
  return true;
}

// A branch of one to four conditions: the first that holds enters its case
// body, none enters the else body or ends the branch.
bool RunPreparedBranch(EventContext& context, const EventCommandLine& line) {
  using namespace PreparedBranch;
  SetBranchResult(context, line, kNoBranchResult);
  const bool ready = PreparedSlotsReady(line);
  const int32_t count = line.targets[kCount];
  for (int32_t k = 0; k < count; ++k) {
    const size_t kk = static_cast<size_t>(k);
    int32_t a = 0, b = 0;
    if (ready) {
      a = *line.slots[2 * kk];
      b = *line.slots[2 * kk + 1];
    } else {
      const size_t base = 2 + 3 * kk;
      a = ArgValue(context, line, base);
      b = Flag(Arg(line, base + 2), kPreparedRightConstant) ? Arg(line, base + 1) : ArgValue(context, line, base + 1);
    }
    if (CompareValues(line.targets[kOps + kk], a, b)) {
      context.line = line.targets[kCaseLines + kk];
      return true;
    }
  }
  context.line = line.targets[kElseOrEnd];
  return true;
}

// 401 and 420 lines: [2, end] passes to the branch end after an earlier
// case's body; [1, next] enters on a match, else goes to the next case line.
bool RunPreparedCase(EventContext& context, const EventCommandLine& line) {
  if (line.targets.size() < 2) return false;
  if (line.targets[0] == PreparedKind::BranchEnd) {
    context.JumpTo(line.targets[1]);
    return true;
  }
  int32_t* slot = BranchSlot(context, line);
  if (slot && *slot == Arg(line, 1)) {
    *slot = kNoBranchResult;
    return true;
  }
  context.JumpTo(line.targets[1]);
  return true;
}

bool RunPreparedLabelJump(EventContext& context, const EventCommandLine& line) {
  const std::vector<int32_t>& t = line.targets;
  if (t.size() < 3) return false;
  const size_t pairs = static_cast<size_t>(std::max(t[2], 0));
  for (size_t i = 0; i < pairs && 4 + 2 * i < t.size(); ++i) {
    if (t[3 + 2 * i] == kPreparedLeaveLoop) {
      PopBothLoopStacks(context);
    } else {
      context.loopIndents.push_back(t[3 + 2 * i]);
      context.loopCounts.push_back(t[4 + 2 * i]);
    }
  }
  context.line = t[1];
  return true;
}

Database* DatabaseByIndex(int32_t which) {
  switch (which) {
    case 0: return &g_ChangeableDatabase;
    case 1: return &g_SystemDatabase;
    case 2: return &g_UserDatabase;
    default: return nullptr;
  }
}

// The operators of the prepared database forms, in wrapping 32-bit
// arithmetic: a divisor of 0 leaves the target, a remainder by 0 makes it 1.
void CombineInto(int32_t op, int32_t& target, int32_t value) {
  switch (op) {
    case 0: target = value; break;
    case 1: target = WrapOp(Bits(target) + Bits(value)); break;
    case 2: target = WrapOp(Bits(target) - Bits(value)); break;
    case 3: target = WrapOp(Bits(target) * Bits(value)); break;
    case 4: target = SafeDivide(target, value); break;
    case 5: target = value == 0 ? 1 : SafeRemainder(target, value); break;
    case 6: target = std::max(target, value); break;
    case 7: target = std::min(target, value); break;
    default: break;
  }
}

// The number a read of a missing type or row gives: the field's initial
// number, as the plain read returns it.
int32_t MissingRowValue(const Database& db, int32_t type, int32_t field) {
  if (type < 0 || static_cast<size_t>(type) >= db.typeDefs.size()) return 0;
  const auto& initials = db.typeDefs[static_cast<size_t>(type)].fieldInitialNumbers;
  return field >= 0 && static_cast<size_t>(field) < initials.size() ? initials[static_cast<size_t>(field)] : 0;
}

bool RunPreparedDatabase(EventContext& context, const EventCommandLine& line) {
  using namespace PreparedDatabase;
  Database* db = DatabaseByIndex(line.targets[kDatabase]);
  if (!db || !PreparedSlotsReady(line)) return RunPlainHandler(context, line, C::DbOperation);
  const int32_t data = *line.slots[kDataSlot];
  if (data < 0) {
    ShowErrorBox(true, FormatCatalogText(TranslateText("DB操作：データ番号がマイナスです！ => データ %d"), data),
                 DescribeErrorLocation(), "");
    return true;
  }
  // Rows beyond those a value id can address are the plain command's (a
  // variable holding a huge row number would otherwise grow the type to it).
  if (data >= kDatabaseAddressableRows) return RunPlainHandler(context, line, C::DbOperation);
  const int32_t type = Arg(line, 1), field = Arg(line, 3);
  // The field was a number field when the line was prepared; a save read
  // since may have given the type other fields: the plain command then.
  if (type >= db->TypeCount() || field >= db->FieldCount(type) ||
      !IsNumberSlot(db->types[static_cast<size_t>(type)].fieldSlots[static_cast<size_t>(field)]))
    return RunPlainHandler(context, line, C::DbOperation);
  const int32_t op = line.targets[kOperator];
  if (line.targets[kDirection] == kPreparedDbRead) {
    const int32_t* cell = db->FindNumberCell(type, data, field);
    CombineInto(op, *line.slots[kValueSlot], cell ? *cell : MissingRowValue(*db, type, field));
    return true;
  }
  // The value is taken before a resize moves the storage it may live in.
  const int32_t value = *line.slots[kValueSlot];
  if (db->DataCount(type) < data + 1) db->ResizeType(type, data + 1);
  if (int32_t* cell = db->FindNumberCell(type, data, field)) CombineInto(op, *cell, value);
  return true;
}

}  // namespace

bool RunOtherPreparedLine(EventContext& context, const EventCommandLine& line) {
  const int32_t code = line.Code();
  if (code == C::VariableOperation || (code >= P::FastVariableFirst && code <= P::FastVariableLast)) {
    if (line.targets.size() != PreparedVariable::kSize) return false;
    return RunPreparedVariable(context, line);
  }
  if (code == C::VariableBranch || (code >= P::CompareJumpFirst && code <= P::CompareJumpLast)) {
    if (line.targets.size() != PreparedBranch::kSize) return false;
    return RunPreparedBranch(context, line);
  }
  std::vector<int32_t>& loopCounts = context.loopCounts;
  switch (code) {
    case P::SkipRun:
    case P::LoopJump:
    case P::LoopEndJump: context.line = line.targets[0]; return true;
    case P::BreakJump:
      context.line = line.targets[0];
      PopBothLoopStacks(context);
      return true;
    case P::ContinueJump:
      if (loopCounts.empty() || line.targets.size() < 2) return true;
      if (loopCounts.back() <= 0) {
        context.line = line.targets[1];
        PopBothLoopStacks(context);
      } else {
        --loopCounts.back();
        context.line = line.targets[0];
      }
      return true;
    case P::LoopTimesEnd:
      if (loopCounts.empty()) return true;
      if (loopCounts.back() <= 0) {
        PopBothLoopStacks(context);
      } else {
        --loopCounts.back();
        context.line = line.targets[0];
      }
      return true;
    case C::BranchCase:
    case C::BranchElse:
    case P::FastCase: return RunPreparedCase(context, line);
    case C::JumpToLabel: return RunPreparedLabelJump(context, line);
    case P::FastDbWrite:
    case P::FastDbRead:
      if (line.targets.size() != PreparedDatabase::kSize) return false;
      return RunPreparedDatabase(context, line);
    default: return false;
  }
}
