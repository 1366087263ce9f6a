// Debug text commands: writing to and clearing the debug window's text.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterDebugTextCommands() {
  RegisterNotBuiltYet(EventCommandCode::DebugText, HandlerKind::Continue);
  RegisterNotBuiltYet(EventCommandCode::ClearDebugText, HandlerKind::Continue);
}
