// Download command.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterDownloadCommands() {
  RegisterNotBuiltYet(EventCommandCode::Download, HandlerKind::Return);
}
