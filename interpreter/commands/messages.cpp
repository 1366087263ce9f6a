// Message and choice commands: messages, choices and their forced closing.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterMessageCommands() {
  RegisterNotBuiltYet(EventCommandCode::Message, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::Choices, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::ForceCloseChoice, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::ForceCloseMessage, HandlerKind::Return);
}
