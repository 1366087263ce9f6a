// System command, restarting the game and stopping the foreground event.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterSystemCommands() {
  RegisterNotBuiltYet(EventCommandCode::RestartGame, HandlerKind::Continue);
  RegisterNotBuiltYet(EventCommandCode::StopForegroundEvent, HandlerKind::EndList);
  RegisterNotBuiltYet(EventCommandCode::SystemCommand, HandlerKind::Return);
}
