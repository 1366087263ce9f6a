// Database commands: cell operations, CSV import and export, inserting and removing data.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterDatabaseCommands() {
  RegisterNotBuiltYet(EventCommandCode::DbOperation, HandlerKind::Continue);
  RegisterNotBuiltYet(EventCommandCode::DbCsv, HandlerKind::Continue);
  RegisterNotBuiltYet(EventCommandCode::DbInsertRemove, HandlerKind::Continue);
}
