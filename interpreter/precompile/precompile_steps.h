// The steps of the common-event precompiler, one list at a time (used by
// PrecompileCommonEvents and by the tests of each step).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/event_command.h"

// What step D looks up on one list, worked out once per list (on the walks
// of steps B and C, which step D does not undo), so that preparing a line
// costs O(1) and what it stores. Mended: each jump to a label searched the list from
// its first line and each variable branch searched forward to its end line,
// so preparing grew with the square of the list (12,000 lines of label
// jumps across loops took 2 s and 390 MB; 40,000 branches 3.7 s).
struct PreparedListIndex {
  // A loop line (start or end) as the label scan sees it.
  struct LoopLine {
    int32_t line;
    bool start;
    int32_t indent;  // of a start line
    bool counted;    // of a start line: not an endless loop
    // Of an end line: whether the scan from the first line had a loop open
    // when it met it, and that loop's indent and kind (the loop it closes).
    bool closesOpen;
    int32_t openIndent;
    bool openCounted;
  };
  // The label lines by name and line (names point into the lines): the
  // first of a name is a name's first label line.
  std::vector<std::pair<const std::string*, int32_t>> labels;
  std::vector<LoopLine> loopLines;  // in line order
  // Per line: the next line of its indent, and the next case, else or
  // branch-end line (401, 420, 499) of its indent, or -1.
  std::vector<int32_t> nextSameIndent;
  std::vector<int32_t> nextBranchLine;
};

// Most loop-stack changes a prepared jump to a label carries (about 2 KB of
// targets); a jump passing more loop lines stays plain and runs its own scan.
inline constexpr size_t kMaxPreparedJumpPairs = 255;

// Bytes the prepared lines of a list hold beside what their reading counted
// (their targets and slots), as the event-command budget counts them.
uint64_t PreparedBytes(const std::vector<EventCommandLine>& lines);
// Bytes a line's prepared targets and slots take, as the budget counts them.
constexpr uint64_t PreparedRoomBytes(size_t targets, size_t slots) {
  return HeapBlockBytes(targets * sizeof(int32_t)) + HeapBlockBytes(slots * sizeof(int32_t*));
}
// Counts on the command meter a line's prepared targets and slots before
// they are made; false when the budget has no room: the line stays plain
// (the plain form runs the same).
bool ChargePreparedRoom(size_t targets, size_t slots);

// Gives every prepared line of the list its plain code back and frees its
// targets and slots (arguments rewritten by an earlier run stay).
void ReturnToPlainForm(std::vector<EventCommandLine>& lines);
// Step A: runs of two or more comment-like lines become one skip.
void PrepareCommentRuns(std::vector<EventCommandLine>& lines, bool testPlay);
// Steps B and C: loop ends, breaks, continues and counted loops of the
// literal count 0 jump straight to their lines. Their two walks over the list
// also gather its index for step D (what the index reads, steps A to C never
// change); the index is valid until the next list is prepared.
const PreparedListIndex& PrepareLoopJumps(std::vector<EventCommandLine>& lines);
// Step D, the structural rules: a jump to a label (213) knows its label and
// the loop-stack changes on the way; case lines (401, 420) know the next
// line of their indent.
void PrepareLabelJump(std::vector<EventCommandLine>& lines, size_t index, const PreparedListIndex& list);
void PrepareCaseLine(std::vector<EventCommandLine>& lines, size_t index, const PreparedListIndex& list);
// Step D, the value rules: a variable branch (111), a variable operation
// (121) and a database cell access (250) keep their operands' storage.
void PrepareVariableBranch(std::vector<EventCommandLine>& lines, size_t index, int32_t commonEvent,
                           const PreparedListIndex& list);
void PrepareVariableOperation(EventCommandLine& line, int32_t commonEvent);
void PrepareDatabaseAccess(EventCommandLine& line, int32_t commonEvent);

// Every step on one list, in order (A, B and C, then D line by line). False
// when a value-watch debug text ends the whole run (test play only). A
// request to end the program met on the way leaves the list plain. What it
// makes is charged on the command meter counting now (none: not counted).
bool PrepareCommandList(std::vector<EventCommandLine>& lines, int32_t commonEvent, bool testPlay);
