// Effect command: screen, picture and character effects.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterEffectCommands() {
  RegisterNotBuiltYet(EventCommandCode::Effect, HandlerKind::Return);
}
