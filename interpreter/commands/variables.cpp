// Variable operation command: a value from one or two operands, combined
// into one variable or a range of them, in integer or real arithmetic; texts
// when the target names a string.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/database/database.h"
#include "gamedata/value_ids.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/string_files.h"
#include "interpreter/event_context.h"
#include "interpreter/variable_arithmetic.h"
#include "mapworld/game_map.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/game_random.h"

namespace {

// The flag word of the command (args[4]).
namespace VariableOperationFlag {
constexpr uint32_t ClampSixDigits = 0x1;
constexpr uint32_t RealNumber = 0x2;
constexpr uint32_t LeftConstant = 0x4;
constexpr uint32_t RightConstant = 0x8;
constexpr uint32_t TargetIndirect = 0x10;
constexpr uint32_t LeftIndirect = 0x20;
constexpr uint32_t RightIndirect = 0x40;
constexpr uint32_t Range = 0x10000;
constexpr int AssignShift = 8;
constexpr int CalcShift = 12;
}  // namespace VariableOperationFlag

// The first id of the database cells (the User database's).
constexpr int32_t kDatabaseIdFirst = ValueId::kUserDatabaseFirst;
// args[1] naming a Changeable DB cell given by args[5..7].
constexpr int32_t kDatabaseTarget = ValueId::kChangeableDatabaseFirst;
constexpr int64_t kDatabaseTypeStride = ValueId::kDatabaseTypeStride;
constexpr int64_t kDatabaseDataStride = ValueId::kDatabaseDataStride;
// Repeats of the database form with the range flag, whose count is the
// type argument: the 100 that the types a database id names (0..99) give.
// A value id there (a million and more) repeated one cell for minutes.
constexpr int64_t kDatabaseFormRepeats = 100;
// The work of one target of a range, counted for the look for a close: a
// target costs about what walking 64 bytes of text does.
constexpr size_t kWorkPerTarget = 64;

uint32_t DrawRandom() { return GameRandom(RandomMode::Next); }

struct Operands {
  int32_t a = 0, b = 0;
};

// Reads one operand; false after reporting an indirect read below the
// variable ids (the command ends).
bool ReadOperand(EventContext& context, int32_t arg, bool constant, bool indirect, const char* errorKey,
                 int32_t& value) {
  value = constant ? arg : ReadNumberOrTextValue(context, arg);
  if (!indirect) return true;
  if (value < ValueId::kLiteralLimit) {
    ShowErrorBox(true, FormatCatalogText(TranslateText(errorKey), value), DescribeErrorLocation(), "");
    return false;
  }
  value = ReadNumberOrTextValue(context, value);
  return true;
}

bool ReadOperands(EventContext& context, const EventCommandLine& line, int32_t flags, Operands& out) {
  using namespace VariableOperationFlag;
  return ReadOperand(context, Arg(line, 2), Flag(flags, LeftConstant), Flag(flags, LeftIndirect),
                     "変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d", out.a) &&
         ReadOperand(context, Arg(line, 3), Flag(flags, RightConstant), Flag(flags, RightIndirect),
                     "変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d", out.b);
}

int32_t DatabaseTargetId(EventContext& context, const EventCommandLine& line) {
  const int64_t id = kDatabaseTarget + int64_t{ArgValue(context, line, 5)} * kDatabaseTypeStride +
                     int64_t{ArgValue(context, line, 6)} * kDatabaseDataStride + ArgValue(context, line, 7);
  return static_cast<int32_t>(static_cast<uint32_t>(id));
}

// The target names a text: the texts of A and B (B only with Add) become
// its new text or are appended to it.
void AssignText(EventContext& context, const EventCommandLine& line, int32_t flags, int32_t target) {
  using namespace VariableOperationFlag;
  const int32_t a = IdArg(context, line, 2, Flag(flags, LeftIndirect));
  const int32_t b = IdArg(context, line, 3, Flag(flags, RightIndirect));
  std::string text;
  if (a != 0) {
    if (IsNumericVariableId(a) || Flag(flags, LeftConstant)) {
      ShowErrorBox(true, TranslateText("エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"),
                   TranslateText("格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"), DescribeErrorLocation());
      return;
    }
    std::string left = context.GetString(a);
    if (left != kErrorText) text = std::move(left);
  }
  if (Field(flags, CalcShift, 4) == VariableCalcOp::Add && b != 0) {
    const std::string right = context.GetString(b);
    if (right != kErrorText) text += right;
  }
  // A text whose expansion stopped (at the budget of one string) is not stored.
  bool stopped = false;
  text = context.ExpandText(text, &stopped);
  if (stopped) return;
  if (Field(flags, AssignShift, 4) == VariableAssignOp::Add) text = context.GetString(target) + text;
  context.SetString(target, text);
}

// The value a target takes from its old one t and the operands; none for
// the assignment codes that store nothing. An integer random calculation
// draws its number here.
std::optional<int32_t> ValueFor(int32_t flags, int32_t t, const Operands& operands) {
  using namespace VariableOperationFlag;
  const int32_t assign = Field(flags, AssignShift, 4);
  const int32_t calc = Field(flags, CalcShift, 4);
  std::optional<int32_t> value =
      Flag(flags, RealNumber)
          ? AssignReal(assign, t, CalculateReal(calc, operands.a, operands.b), operands.a, operands.b)
          : AssignInteger(assign, t, CalculateInteger(calc, operands.a, operands.b, DrawRandom), operands.a, operands.b);
  if (value && Flag(flags, ClampSixDigits) && assign != VariableAssignOp::Angle) value = ClampSixDigitValue(*value);
  return value;
}

// One target, read and written through its id: all a lone target does, and
// what a range does for each target it does not walk in place (inRange).
// afterTargetRead runs once the target's old value was read, before the
// operands are. False when a report ends the command, and after a lone
// target's text assignment.
template <typename AfterTargetRead>
bool OperateOnTarget(EventContext& context, const EventCommandLine& line, int32_t flags, int32_t baseId, bool inRange,
                     AfterTargetRead&& afterTargetRead) {
  using namespace VariableOperationFlag;
  const int32_t id = Flag(flags, TargetIndirect) ? context.GetNumber(baseId) : baseId;
  if (!IsNumericVariableId(id)) {
    if (inRange) return true;
    AssignText(context, line, flags, id);
    return false;
  }
  int32_t target = context.GetNumber(baseId);
  afterTargetRead();
  Operands operands;
  if (!ReadOperands(context, line, flags, operands)) return false;
  int32_t writeId = baseId;
  if (Flag(flags, TargetIndirect)) {
    if (target < ValueId::kLiteralLimit) {
      ShowErrorBox(true, FormatCatalogText(TranslateText("変数操作エラーD：999999以下の場所に格納しようとしました > %d"),
                                           target),
                   DescribeErrorLocation(), "");
      return false;
    }
    writeId = target;
    target = context.GetNumber(writeId);
  }
  g_Map.eventsDirty = 1;
  const std::optional<int32_t> value = ValueFor(flags, target, operands);
  if (value) context.SetNumber(writeId, *value);
  return true;
}

// A line without a range: its one target on the direct path. Measured: the
// range walk's set-up for one target cost a loop of variable operations and
// a branch an eighth more instructions a line (docs/performance.md).
void OperateOnLoneTarget(EventContext& context, const EventCommandLine& line) {
  const int32_t baseId = Arg(line, 1) == kDatabaseTarget ? DatabaseTargetId(context, line) : Arg(line, 1);
  OperateOnTarget(context, line, Arg(line, 4), baseId, false, [] {});
}

// Works through the targets of the line (ends early where a report ends the
// command). A range gathers its reports in `gathering`.
void OperateOnTargets(EventContext& context, const EventCommandLine& line, ReportGathering* gathering,
                      bool heldRowsInPlace) {
  using namespace VariableOperationFlag;
  const int32_t flags = Arg(line, 4);
  const bool databaseForm = Arg(line, 1) == kDatabaseTarget;
  const int32_t count = Flag(flags, Range) ? RangeCount(Arg(line, 5)) : 0;
  const int32_t assign = Field(flags, AssignShift, 4);
  const int32_t calc = Field(flags, CalcShift, 4);
  // The targets: the ids first..first + count, which end at INT32_MAX; the
  // database form repeats its one cell count + 1 times, at most
  // kDatabaseFormRepeats times.
  const int64_t first = databaseForm ? 0 : Arg(line, 1);
  const int64_t last = databaseForm ? std::min<int64_t>(count, kDatabaseFormRepeats - 1)
                                    : std::min<int64_t>(first + count, INT32_MAX);
  // A range passes over the ids no store holds; a single target and an
  // indirect one are processed (the indirect one reports and ends there).
  const bool skipsEmptyIds = count > 0 && !databaseForm && !Flag(flags, TargetIndirect);
  const bool clampsSixDigits = Flag(flags, ClampSixDigits) && assign != VariableAssignOp::Angle;
  // How the walk of a held database row in place reads an operand. Read
  // directly, constants, normal variables and the number cells a database
  // holds outside the range are alike for every target of a row (the walk
  // writes no variable and no cell outside the range, and such reads report
  // and grow nothing): read once a row. A held cell inside the range is read
  // again for every target. Any other operand takes the lone target's path.
  enum class OperandRead { OncePerRow, EachTarget, Plain };
  auto readOf = [&](int32_t arg, bool constant, bool indirect) {
    if (indirect) return OperandRead::Plain;
    if (constant || (arg >= ValueId::kNormalVariableFirst && arg <= ValueId::kNormalVariableLast))
      return OperandRead::OncePerRow;
    if (arg < kDatabaseIdFirst || g_Variables.FindNumberSlot(arg, -1) == nullptr) return OperandRead::Plain;
    return arg < first || arg > last ? OperandRead::OncePerRow : OperandRead::EachTarget;
  };
  const OperandRead leftRead = readOf(Arg(line, 2), Flag(flags, LeftConstant), Flag(flags, LeftIndirect));
  const OperandRead rightRead = readOf(Arg(line, 3), Flag(flags, RightConstant), Flag(flags, RightIndirect));
  const bool invariant = leftRead != OperandRead::Plain && rightRead != OperandRead::Plain;
  const bool readsEachTarget = leftRead == OperandRead::EachTarget || rightRead == OperandRead::EachTarget;
  // The integer random number is drawn for every target, as a lone target
  // draws it.
  const bool drawsEachTarget = !Flag(flags, RealNumber) && calc == VariableCalcOp::Random;
  const bool watching = EventContext::WatchesAnyValue();
  const bool storesNothing = !AssignmentStores(assign);
  // One target through its id; false when a report ends the command. The
  // rows a range writes past its type's last one are made at once, after the
  // first of them was read (assignment codes past Cosine store nothing): that
  // read reports the missing row as a lone target's does, and each further
  // row made holds targets whose reads the target-by-target walk reported
  // alike, counted in the range's one report.
  auto operate = [&](int32_t baseId) {
    const bool grows = skipsEmptyIds && !storesNothing && IsPastTypesLastRow(baseId);
    const size_t before = gathering ? gathering->Count() : 0;
    return OperateOnTarget(context, line, flags, baseId, count > 0, [&] {
      if (!grows) return;
      const int32_t rowsAfter = GrowDatabaseTypeForRange(baseId, static_cast<int32_t>(last));
      if (rowsAfter > 0 && gathering)
        gathering->AddCount((gathering->Count() - before) * static_cast<size_t>(rowsAfter));
    });
  };
  // One target that is a number cell of a held database row, read and
  // written in place: what operate does for it without finding the cell
  // through the id twice. The cell is found again (through the id) when the
  // operands' reads changed the rows of a database or the debug window
  // watches the id.
  auto operateHeldCell = [&](int32_t id, int32_t* cell, uint64_t generation) {
    context.SelectMapForNumberAccess();
    const int32_t target = *cell;
    Operands operands;
    if (!ReadOperands(context, line, flags, operands)) return false;
    g_Map.eventsDirty = 1;
    const std::optional<int32_t> value = ValueFor(flags, target, operands);
    if (!value) return true;
    if (generation != g_DatabaseStructureGeneration || EventContext::WatchesValue(id)) {
      context.SetNumber(id, *value);
    } else {
      context.SelectMapForNumberAccess();
      *cell = *value;
    }
    return true;
  };
  for (int64_t at = first; at <= last; ++at) {
    // A range over every cell of a database at its budget writes a hundred
    // million targets, seconds of work: a close is looked for on the way.
    if (count > 0 && EndRequestedDuringWork(kWorkPerTarget)) return;
    const int32_t baseId = databaseForm ? DatabaseTargetId(context, line) : static_cast<int32_t>(at);
    if (!skipsEmptyIds) {
      if (!operate(baseId)) return;
      continue;
    }
    // The fields of a held database row are walked in place: a range over
    // every cell of a database at its budget is a hundred million targets.
    HeldDatabaseRow row;
    if (heldRowsInPlace && invariant && HeldDatabaseRowAt(baseId, static_cast<int32_t>(last), &row)) {
      // Nothing here changes the rows of a database: the row's cells stay
      // where they are.
      DatabaseTypeValues& values = row.database->types[static_cast<size_t>(row.type)];
      const std::vector<int32_t>& slots = values.fieldSlots;
      std::vector<int32_t>& numbers = values.data[static_cast<size_t>(row.data)].numbers;
      // Read at the first number target, where a lone target reads them.
      bool operandsRead = false;
      Operands rowOperands;
      int32_t rowResult = 0;
      double rowRealResult = 0.0;
      for (int32_t field = row.firstField;; ++field) {
        const int32_t id = baseId + (field - row.firstField);
        if (field > row.firstField && EndRequestedDuringWork(kWorkPerTarget)) return;
        const int32_t slot = slots[static_cast<size_t>(field)];
        const size_t k = static_cast<size_t>(slot - 1000);
        if (IsNumberSlot(slot) && k < numbers.size()) {
          if (!operandsRead) {
            // The map chosen for the target's read, taken by a variable's
            // read, and chosen again for the write: as every target leaves it.
            context.SelectMapForNumberAccess();
            ReadOperands(context, line, flags, rowOperands);  // direct reads: nothing to refuse
            if (!storesNothing) context.SelectMapForNumberAccess();
          } else if (readsEachTarget) {
            if (leftRead == OperandRead::EachTarget) rowOperands.a = *g_Variables.FindNumberSlot(Arg(line, 2), -1);
            if (rightRead == OperandRead::EachTarget) rowOperands.b = *g_Variables.FindNumberSlot(Arg(line, 3), -1);
          }
          if (!operandsRead || readsEachTarget || drawsEachTarget) {
            if (Flag(flags, RealNumber)) rowRealResult = CalculateReal(calc, rowOperands.a, rowOperands.b);
            else rowResult = CalculateInteger(calc, rowOperands.a, rowOperands.b, DrawRandom);
          }
          operandsRead = true;
          g_Map.eventsDirty = 1;
          if (!storesNothing) {
            const int32_t t = numbers[k];
            int32_t value = Flag(flags, RealNumber)
                                ? AssignedReal(assign, t, rowRealResult, rowOperands.a, rowOperands.b)
                                : AssignedInteger(assign, t, rowResult, rowOperands.a, rowOperands.b);
            if (clampsSixDigits) value = ClampSixDigitValue(value);
            if (watching && EventContext::WatchesValue(id)) context.SetNumber(id, value);
            else numbers[k] = value;
          }
        } else if (IsNumberSlot(slot)) {
          // A number field its row lacks: reported on the plain path.
          if (!operate(id)) return;
        }
        at = id;
        if (field == row.lastField) break;
      }
      continue;
    }
    if (heldRowsInPlace && HeldDatabaseRowAt(baseId, static_cast<int32_t>(last), &row)) {
      for (int32_t field = row.firstField;; ++field) {
        const int32_t id = baseId + (field - row.firstField);
        if (field > row.firstField && EndRequestedDuringWork(kWorkPerTarget)) return;
        const uint64_t generation = g_DatabaseStructureGeneration;
        int32_t* cell = row.database->FindNumberCell(row.type, row.data, field);
        // Text fields and number fields the row lacks (a report) take the
        // plain path.
        if (!(cell ? operateHeldCell(id, cell, generation) : operate(id))) return;
        at = id;
        if (field == row.lastField || generation != g_DatabaseStructureGeneration) break;
      }
      continue;
    }
    const int32_t lastEmpty = LastIdHoldingNothing(baseId);
    if (lastEmpty >= baseId) {
      at = lastEmpty;
      continue;
    }
    // A run of targets that all refuse alike (variables past their set's
    // size, the old common self ids, the rows past a type's last one, a map
    // event's self variables outside one): when the first gave reports, they
    // are counted once more for each of the others, which are passed over.
    const size_t before = gathering ? gathering->Count() : 0;
    if (!operate(baseId)) return;
    const size_t reports = gathering ? gathering->Count() - before : 0;
    if (reports == 0) continue;
    RefusedRun run = RefusedAlikeFrom(baseId, static_cast<int32_t>(last));
    if (context.mapEventId < 0 && baseId >= ValueId::kThisEventSelfFirst && baseId <= ValueId::kThisEventSelfLast) {
      run.last = static_cast<int32_t>(std::min<int64_t>(ValueId::kThisEventSelfLast, last));
      run.targetsAfter = int64_t{run.last} - baseId;
    }
    if (run.targetsAfter <= 0) continue;
    gathering->AddCount(reports * static_cast<size_t>(run.targetsAfter));
    at = run.last;
  }
}

// Whether the line works on one target: no range, or an empty one.
bool HasLoneTarget(const EventCommandLine& line) {
  return !Flag(Arg(line, 4), VariableOperationFlag::Range) || RangeCount(Arg(line, 5)) == 0;
}

// A line with a range. Deviation: a range reports once, with the number of
// reports its targets gave (a range over a million refused targets showed a
// million reports, each waiting for the player).
void OperateOnRange(EventContext& context, const EventCommandLine& line, bool heldRowsInPlace) {
  ReportOnceFor([&](ReportGathering& gathering) { OperateOnTargets(context, line, &gathering, heldRowsInPlace); });
}

// The game's handler takes the default walk with nothing chosen on the way:
// the walk passed as a parameter, through a call of its own, cost 3.5
// instructions a line (measured with callgrind, 0.65% of a loop of lone
// targets and a branch).
bool ExecVariableOperation(EventContext& context, const EventCommandLine& line) {
  if (HasLoneTarget(line)) OperateOnLoneTarget(context, line);
  else OperateOnRange(context, line, true);
  return true;
}

}  // namespace

void OperateOnVariables(EventContext& context, const EventCommandLine& line, VariableOperationWalk walk) {
  if (!HasLoneTarget(line)) OperateOnRange(context, line, walk.heldRowsInPlace);
  else if (walk.loneTargetsDirect) OperateOnLoneTarget(context, line);
  else OperateOnTargets(context, line, nullptr, walk.heldRowsInPlace);
}

void RegisterVariableCommands() {
  RegisterCommand(EventCommandCode::VariableOperation, HandlerKind::Continue, ExecVariableOperation);
}
