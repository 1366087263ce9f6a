// Shake and scroll commands.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterShakeScrollCommands() {
  RegisterNotBuiltYet(EventCommandCode::ShakeScreen, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::ScrollScreen, HandlerKind::Return);
}
