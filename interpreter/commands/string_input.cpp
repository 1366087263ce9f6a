// String input: the text entry that the string operation command opens,
// served each frame by the frame run until it is confirmed or cancelled.
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "presentation/runtime_state.h"
#include "presentation/system_state.h"

namespace {
// System variable that shows the text-input state (-1 cancelled, 0 confirmed).
constexpr size_t kSysTextInputState = 39;
}  // namespace

void CloseTextInput(EventContext& context) {
  if (context.textInputHandle == 0) return;
  g_RuntimeState.textEntryOpen = 0;
  g_SystemState.variables.values[kSysTextInputState] = -1;
  context.SetString(context.textInputTargetId, context.textInputText);
  context.textInputHandle = 0;
  context.textInputNoCancel = 0;
}

// The text entry itself arrives with the string input; until then an open
// input cannot be edited and is closed as cancelled.
bool ServeTextInput(EventContext& context) {
  CloseTextInput(context);
  return false;
}
