// Key input, auto input and input control commands.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterInputCommands() {
  RegisterNotBuiltYet(EventCommandCode::KeyInput, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::AutoInput, HandlerKind::Continue);
  RegisterNotBuiltYet(EventCommandCode::InputControl, HandlerKind::Continue);
}

// The key-input wait arrives with the key-input command; until then a wait
// that was set ends at once.
void PollKeyInputWait(EventContext& context) { context.waitKey = 0; }
