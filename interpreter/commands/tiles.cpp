// Tile and tileset commands: chip settings, tileset switch, tile rewrites, auto-move during events.
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"

void RegisterTileCommands() {
  RegisterNotBuiltYet(EventCommandCode::AutoMoveDuringEventsOn, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::AutoMoveDuringEventsOff, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::ChipSetting, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::SwitchTileset, HandlerKind::Return);
  RegisterNotBuiltYet(EventCommandCode::RewriteTiles, HandlerKind::Return);
}
