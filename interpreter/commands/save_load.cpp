// Save and load commands: saving, loading, and values read from or written to save files.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterSaveLoadCommands() {
  RegisterNotBuiltYet(EventCommandCode::SaveLoad, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::ReadSaveFileValue, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::WriteSaveFileValue, HandlerKind::Return);
}
