// Common-event calls: by number, by name, and the reservation of a common event.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterCommonEventCommands() {
  RegisterNotBuiltYet(EventCommandCode::CallCommonEvent, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::ReserveEvent, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::CallCommonEventByName, HandlerKind::Return);
}
