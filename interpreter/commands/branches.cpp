// Variable and string branch commands: the number of the first condition
// that holds is left for the case lines that follow.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "services/text/escaped_text.h"

namespace {

// Both handlers walk their conditions in stored order, stop at the first that holds and hand its
// 1-based number, or 0 when none holds, to StoreResult. They differ in how a condition is packed:
// three argument words each for variables, one packed word plus a separate right operand for
// strings.
constexpr int32_t kConditionCountBits = 4;
constexpr uint32_t kRightIsConstant = 0x10;
constexpr int32_t kLeftIdBits = 24;
constexpr int32_t kRightSourceShift = 24;
constexpr int32_t kStringOpShift = 28;

namespace StringCompareOp {
constexpr int32_t Equal = 0;
constexpr int32_t NotEqual = 1;
constexpr int32_t Contains = 2;
constexpr int32_t StartsWith = 3;
}  // namespace StringCompareOp

// Without a slot from BranchSlot the result is dropped.
void StoreResult(EventContext& context, const EventCommandLine& line, int32_t result) {
  if (int32_t* slot = BranchSlot(context, line)) *slot = result;
}

bool ExecVariableBranch(EventContext& context, const EventCommandLine& line) {
  const int32_t count = Field(Arg(line, 1), 0, kConditionCountBits);
  int32_t result = 0;
  for (int32_t k = 0; k < count; ++k) {
    // Each condition takes left, right and flags from argument 2 on: for k = 1 they are arguments
    // 5, 6 and 7.
    const size_t base = 2 + 3 * static_cast<size_t>(k);
    const int32_t flags = Arg(line, base + 2);
    const int32_t a = ArgValue(context, line, base);
    const int32_t b = Flag(flags, kRightIsConstant) ? Arg(line, base + 1) : ArgValue(context, line, base + 1);
    if (CompareValues(Field(flags, 0, 4), a, b)) {
      result = k + 1;
      break;
    }
  }
  // Stored even when nothing held, so a 0 replaces the result of an earlier run.
  StoreResult(context, line, result);
  return true;
}

bool StringConditionHolds(int32_t op, const std::string& left, const std::string& right) {
  switch (op) {
    case StringCompareOp::Equal: return left == right;
    case StringCompareOp::NotEqual: return left != right;
    case StringCompareOp::Contains: return FindInEscapedText(left, right, 0) != -1;
    // Only a match at position 0 counts; one found further in fails here but satisfies Contains.
    case StringCompareOp::StartsWith: return FindInEscapedText(left, right, 0) == 0;
    // An unknown operator never holds, so the next condition is tried.
    default: return false;
  }
}

bool ExecStringBranch(EventContext& context, const EventCommandLine& line) {
  const int32_t count = Field(Arg(line, 1), 0, kConditionCountBits);
  int32_t result = 0;
  for (int32_t k = 0; k < count; ++k) {
    // 0x21000005 means left id 5, right source 1 and operator 2 (Contains). Right ids follow all
    // the condition words: with count 3, k = 1 has its word in argument 3 and its right id in
    // argument 6. Source 0 takes the line's string k instead.
    const int32_t word = Arg(line, 2 + static_cast<size_t>(k));
    const std::string left = context.GetString(Field(word, 0, kLeftIdBits));
    // The right text is expanded (values put in); the left one is compared as stored.
    const std::string right = context.ExpandText(
        Field(word, kRightSourceShift, 4) != 0 ? context.GetString(Arg(line, 2 + static_cast<size_t>(count + k)))
                                               : StringArg(line, static_cast<size_t>(k)));
    if (StringConditionHolds(Field(word, kStringOpShift, 4), left, right)) {
      result = k + 1;
      break;
    }
  }
  StoreResult(context, line, result);
  return true;
}

}  // namespace

void RegisterBranchCommands() {
  RegisterCommand(EventCommandCode::VariableBranch, HandlerKind::Continue, ExecVariableBranch);
  RegisterCommand(EventCommandCode::StringBranch, HandlerKind::Continue, ExecStringBranch);
}
