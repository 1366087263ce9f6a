// The prepared forms of common-event lines: their codes, the layout of their
// targets and slots, and the resolving of their cached storage addresses.
//
// A prepared line keeps its arguments; its code, `targets` and `slots`
// change. Line indices in `targets` index the same list. Slots cache the
// address of each operand's int32 storage (a variable, a common event's self
// number, a database cell) or of the argument itself for a literal; they are
// resolved again whenever the variable store or any database changed shape,
// so a line never reads storage that moved or was freed.
#pragma once

#include <cstdint>

#include "gamedata/database/database.h"
#include "gamedata/event_command.h"
#include "gamedata/variables/variables.h"

namespace PreparedCode {
inline constexpr int32_t SkipRun = 103000;
inline constexpr int32_t CompareJumpFirst = 111000;  // + CompareOp 0..6
inline constexpr int32_t CompareJumpLast = 111006;
inline constexpr int32_t BreakJump = 171000;
inline constexpr int32_t ContinueJump = 176000;
inline constexpr int32_t LoopJump = 179000;
inline constexpr int32_t FastVariableFirst = 210000;  // + 10 x assignment + calculation
inline constexpr int32_t FastVariableLast = 210043;
inline constexpr int32_t FastDivSum = 210040;
inline constexpr int32_t FastDivDiff = 210041;
inline constexpr int32_t FastDbWrite = 250100;
inline constexpr int32_t FastDbRead = 250101;
inline constexpr int32_t FastCase = 420000;
inline constexpr int32_t LoopEndJump = 498000;
inline constexpr int32_t LoopTimesEnd = 498001;
}  // namespace PreparedCode

// targets[0] of the lines whose plain code stays (213, 401, 420, 111, 121):
// the kind of prepared data they carry.
namespace PreparedKind {
inline constexpr int32_t Jump = 1;       // 213, 401, 420: [1, line, ...]
inline constexpr int32_t BranchEnd = 2;  // 401, 420 claimed by a prepared branch: [2, end line]
inline constexpr int32_t Branch = 1;     // 111: 12 elements
}  // namespace PreparedKind

// Layout of a prepared variable branch (111, 111000..111006).
namespace PreparedBranch {
inline constexpr size_t kSize = 12;
inline constexpr size_t kCount = 1;       // conditions, 1..4
inline constexpr size_t kOps = 2;         // + k: CompareOp of condition k
inline constexpr size_t kCaseLines = 6;   // + k: the case line of condition k
inline constexpr size_t kElseOrEnd = 10;  // the first 420 or 499 line of the branch
inline constexpr int32_t kMaxConditions = 4;
inline constexpr int32_t kMaxCaseLines = 5;
}  // namespace PreparedBranch

// Layout of a prepared variable operation (121, 210000..210043).
namespace PreparedVariable {
inline constexpr size_t kSize = 8;
inline constexpr size_t kForm = 0;  // TwoOperands or OneOperand
inline constexpr size_t kAssign = 1;
inline constexpr size_t kCalc = 2;
inline constexpr int32_t kTwoOperands = 1;
inline constexpr int32_t kOneOperand = 2;  // B is the literal 0 with Add or Subtract
inline constexpr size_t kTarget = 0, kLeft = 1, kRight = 2;  // slots
}  // namespace PreparedVariable

// Layout of a prepared database cell access (250100, 250101). The database
// itself and the value of a missing row are looked up when the line runs
// (rows, types and definitions move as the game changes them), so slots 0
// and 3 stay null; targets[5] names the database (0 changeable, 1 system,
// 2 user).
namespace PreparedDatabase {
inline constexpr size_t kSize = 6;
inline constexpr size_t kNumberIndex = 1;  // the field's number cell
inline constexpr size_t kOperator = 2;
inline constexpr size_t kDirection = 3;
inline constexpr size_t kRowKnown = 4;
inline constexpr size_t kDatabase = 5;
inline constexpr size_t kSlotCount = 4;
inline constexpr size_t kDataSlot = 1, kValueSlot = 2;  // slots
}  // namespace PreparedDatabase

// The storage generation prepared slots are valid for: it changes whenever
// the variable store's containers or the rows or fields of any database
// changed (both counters only grow, so their sum never repeats).
inline uint64_t PreparedSlotGeneration() {
  return Game_Variables::SlotGeneration() + g_DatabaseStructureGeneration;
}

// Resolves the slots of a prepared line (111, 121 and 250 forms) from its
// arguments for the common event it was prepared for, and stamps it. False
// when an operand has no storage now (its row was removed, say): the line
// then runs with plain reads and writes until the storage changes again.
bool ResolvePreparedSlots(const EventCommandLine& line);

// Slots that are valid now (resolved again when the storage changed since).
inline bool PreparedSlotsReady(const EventCommandLine& line) {
  if (line.slotStamp.generation == PreparedSlotGeneration()) return !line.slots.empty();
  return ResolvePreparedSlots(line);
}
