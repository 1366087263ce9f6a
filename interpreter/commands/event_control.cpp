// Event control and movement commands: stopping and erasing events, return to
// title, end of game, screen freeze, waits and move routes.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

namespace {

// Stop event: the context's list ends.
bool ExecStopEvent(EventContext& context, const EventCommandLine&) {
  context.Stop();
  return true;
}

}  // namespace

void RegisterEventControlCommands() {
  RegisterCommand(EventCommandCode::StopEvent, HandlerKind::Return, ExecStopEvent);
  RegisterNotBuiltYet(EventCommandCode::EraseEvent, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::ReturnToTitle, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::EndGame, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::FreezeScreen, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::UnfreezeScreen, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::Wait, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::MoveRoute, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::WaitForMoves, HandlerKind::Return);
}
