// Party change command.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterPartyCommands() {
  RegisterNotBuiltYet(EventCommandCode::PartyChange, HandlerKind::Return);
}
