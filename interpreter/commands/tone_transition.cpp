// Colour tone and transition commands.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterToneTransitionCommands() {
  RegisterNotBuiltYet(EventCommandCode::ColorTone, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::Transition, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::PrepareTransition, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::RunTransition, HandlerKind::Return);
}
