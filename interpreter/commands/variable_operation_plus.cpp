// Variable operation plus command: character, position, picture and other values into variables.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterVariableOperationPlusCommands() {
  RegisterNotBuiltYet(EventCommandCode::VariableOperationPlus, HandlerKind::Continue);
}
