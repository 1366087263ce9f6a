// Running the prepared forms of common-event lines inside the dispatch loop.
// The hottest forms (simple variable operations, single comparisons, loop
// ends and comment runs) run inline here; the others in
// prepared_execution.cpp.
//
// A prepared line behaves as its plain form, except where the prepared
// arithmetic differs on purpose: variable operations wrap in 32 bits instead
// of clamping, write without the side effects of the plain write (the value
// watch, the page refresh request), and database accesses read a missing row
// without a report.
#pragma once

#include <cstdint>

#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "interpreter/precompile/prepared_forms.h"

// The prepared forms that are not inlined below; false when the line carries
// no prepared form the interpreter knows (the plain dispatch runs it then).
bool RunOtherPreparedLine(EventContext& context, const EventCommandLine& line);

namespace prepared_detail {
inline int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
}  // namespace prepared_detail

// Runs the prepared form of a line that carries one (its targets are not
// empty). False: not a prepared form; the plain dispatch runs the line.
inline bool RunPreparedLine(EventContext& context, const EventCommandLine& line) {
  using namespace prepared_detail;
  const int32_t code = line.Code();
  if (code >= PreparedCode::FastVariableFirst && code <= PreparedCode::FastVariableFirst + 32 &&
      PreparedSlotsReady(line)) {
    int32_t* const* s = line.slots.data();
    const int32_t a = *s[PreparedVariable::kLeft], b = *s[PreparedVariable::kRight];
    int32_t r = 0;
    switch ((code - PreparedCode::FastVariableFirst) % 10) {
      case 0: r = Wrap(U(a) + U(b)); break;
      case 1: r = Wrap(U(a) - U(b)); break;
      case 2: r = Wrap(U(a) * U(b)); break;
      default: return RunOtherPreparedLine(context, line);
    }
    int32_t& t = *s[PreparedVariable::kTarget];
    switch ((code - PreparedCode::FastVariableFirst) / 10) {
      case 0: t = r; return true;
      case 1: t = Wrap(U(t) + U(r)); return true;
      case 2: t = Wrap(U(t) - U(r)); return true;
      case 3: t = Wrap(U(t) * U(r)); return true;
      default: return RunOtherPreparedLine(context, line);
    }
  }
  switch (code) {
    case PreparedCode::SkipRun:
    case PreparedCode::LoopJump:
    case PreparedCode::LoopEndJump:
      context.line = line.targets[0];
      return true;
    default:
      break;
  }
  if (code >= PreparedCode::CompareJumpFirst && code <= PreparedCode::CompareJumpLast && PreparedSlotsReady(line)) {
    if (line.indent >= 0) context.branchResult[static_cast<size_t>(line.indent)] = kNoBranchResult;
    const bool holds = CompareValues(code - PreparedCode::CompareJumpFirst, *line.slots[0], *line.slots[1]);
    context.line = line.targets[holds ? PreparedBranch::kCaseLines : PreparedBranch::kElseOrEnd];
    return true;
  }
  return RunOtherPreparedLine(context, line);
}
