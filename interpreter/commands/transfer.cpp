// Transfer command: moving the player or an event to another place or map.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterTransferCommands() {
  RegisterNotBuiltYet(EventCommandCode::Transfer, HandlerKind::Return);
}
