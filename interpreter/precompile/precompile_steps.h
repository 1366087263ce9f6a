// The steps of the common-event precompiler, one list at a time (used by
// PrecompileCommonEvents and by the tests of each step).
#pragma once

#include <cstdint>
#include <vector>

#include "gamedata/event_command.h"

// Gives every prepared line of the list its plain code back and empties its
// targets and slots (arguments rewritten by an earlier run stay).
void ReturnToPlainForm(std::vector<EventCommandLine>& lines);
// Step A: runs of two or more comment-like lines become one skip.
void PrepareCommentRuns(std::vector<EventCommandLine>& lines, bool testPlay);
// Steps B and C: loop ends, breaks, continues and counted loops of the
// literal count 0 jump straight to their lines.
void PrepareLoopJumps(std::vector<EventCommandLine>& lines);
// Step D, the structural rules: a jump to a label (213) knows its label and
// the loop-stack changes on the way; case lines (401, 420) know the next
// line of their indent.
void PrepareLabelJump(std::vector<EventCommandLine>& lines, size_t index);
void PrepareCaseLine(std::vector<EventCommandLine>& lines, size_t index);
// Step D, the value rules: a variable branch (111), a variable operation
// (121) and a database cell access (250) keep their operands' storage.
void PrepareVariableBranch(std::vector<EventCommandLine>& lines, size_t index, int32_t commonEvent);
void PrepareVariableOperation(EventCommandLine& line, int32_t commonEvent);
void PrepareDatabaseAccess(EventCommandLine& line, int32_t commonEvent);

// Every step on one list, in order (A, B and C, then D line by line). False
// when a value-watch debug text ends the whole run (test play only).
bool PrepareCommandList(std::vector<EventCommandLine>& lines, int32_t commonEvent, bool testPlay);
