// String operation command: text assignment, editing, files, folders and queries.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterStringOperationCommands() {
  RegisterNotBuiltYet(EventCommandCode::StringOperation, HandlerKind::Return);
}
