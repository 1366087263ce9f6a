// File operation command: copying, moving and deleting files and folders.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterFileOperationCommands() {
  RegisterNotBuiltYet(EventCommandCode::FileOperation, HandlerKind::Continue);
}
