// Picture command: showing, moving, erasing and effects of numbered pictures.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterPictureCommands() {
  RegisterNotBuiltYet(EventCommandCode::Picture, HandlerKind::Continue);
}
