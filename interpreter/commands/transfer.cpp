// Transfer command: the player to a place on any map (through the pending
// transfer that the frame step carries out), or an event or follower to a
// place on this map at once; either with a screen transition.
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "mapworld/characters/game_player.h"
#include "mapworld/game_map.h"
#include "platform/graphics.h"
#include "platform/handles.h"
#include "presentation/effects/screen_transition.h"
#include "services/game_globals.h"
#include "services/saturating_math.h"

namespace {

// Literal targets of args[1] (the reverse of the character ids) and the
// stored-location form.
constexpr int32_t kTargetPlayer = -1;
constexpr int32_t kTargetThisEvent = -2;
constexpr int32_t kTargetStoredLocation = -10001;
// The character id of this event.
constexpr int32_t kThisEventId = -1;
// Character ids at or below this name nobody: the command does nothing.
constexpr int32_t kNoTargetLimit = -1000;
// args[4]: the current map.
constexpr int32_t kCurrentMap = -1;
// Options word (args[5]): half-tile coordinates, and the transition kind.
constexpr uint32_t kHalfTiles = 0x1;
constexpr int32_t kSingleTransition = 1;
constexpr int32_t kTwoPassTransition = 2;
// Stored locations: System Database type 7, fields map, x, y (tiles).
constexpr int32_t kLocationType = 7;
constexpr int32_t kLocationMapField = 0, kLocationXField = 1, kLocationYField = 2;

bool HasOptions(const EventCommandLine& line) { return line.args.size() > 5; }

// A cell of a stored location; the cell may hold a value id.
int32_t LocationValue(EventContext& context, int32_t row, int32_t field) {
  return context.GetNumber(g_SystemDatabase.GetNumber(kLocationType, row, field));
}

// The transition of a transfer: the screen as drawn before this frame's
// changes is captured and the transition starts with the stored settings.
void RunTransitionStep(const EventCommandLine& line) {
  if (!HasOptions(line)) return;
  const int32_t kind = Field(Arg(line, 5), 4, 4);
  if (kind == kTwoPassTransition) g_RuntimeState.captureRequest = 1;
  if (kind != kSingleTransition && kind != kTwoPassTransition) return;
  if (g_RuntimeState.messageShowing || g_RuntimeState.transitionActive) return;
  Platform::CopyTargetToImage(0, 0, g_ScreenWidth, g_ScreenHeight, g_RuntimeState.captureGraph);
  StartScreenTransition();
}

// A character moved at once on this map (events and followers).
bool PlaceCharacter(EventContext& context, const EventCommandLine& line, int32_t characterId) {
  if (characterId == kThisEventId) characterId = context.mapEventId >= 0 ? context.mapEventId : kNoTargetLimit;
  Game_Character* c = FindCharacter(characterId);
  if (!c) return true;
  c->SetPosition(ArgValue(context, line, 2), ArgValue(context, line, 3),
                 HasOptions(line) && Flag(Arg(line, 5), kHalfTiles));
  RunTransitionStep(line);
  return true;
}

bool ExecTransfer(EventContext& context, const EventCommandLine& line) {
  const int32_t target = Arg(line, 1);
  const bool storedLocation = target == kTargetStoredLocation;
  const bool literalPlayer = target == kTargetPlayer;
  if (target == kTargetThisEvent) return PlaceCharacter(context, line, kThisEventId);
  if (!storedLocation && !literalPlayer) {
    // A value id names a character id; the player through it stays on this map.
    const int32_t value = context.GetNumber(target);
    if (value <= kNoTargetLimit) return true;
    if (value != kPlayerCharacterId) return PlaceCharacter(context, line, value);
  }

  // The player: one transfer at a time, never during a transition.
  if (g_RuntimeState.transferPending || g_RuntimeState.transitionActive) return false;
  g_RuntimeState.transferPending = 1;
  if (storedLocation) {
    const int32_t row = ArgValue(context, line, 2);
    g_RuntimeState.transferMap = LocationValue(context, row, kLocationMapField);
    g_RuntimeState.transferX = BoundedHalfTile(SaturatingMultiply(2, LocationValue(context, row, kLocationXField)));
    g_RuntimeState.transferY = BoundedHalfTile(SaturatingMultiply(2, LocationValue(context, row, kLocationYField)));
  } else {
    const int32_t map = literalPlayer && Arg(line, 4) != kCurrentMap ? ArgValue(context, line, 4) : g_Map.mapId;
    g_RuntimeState.transferMap = map;
    const int32_t scale = HasOptions(line) && Flag(Arg(line, 5), kHalfTiles) ? 1 : 2;
    // The transfer puts a place outside the map inside it (with a report);
    // the doubling of the largest numbers, and the view centred on the
    // place before that, must not overflow.
    g_RuntimeState.transferX = BoundedHalfTile(SaturatingMultiply(ArgValue(context, line, 2), scale));
    g_RuntimeState.transferY = BoundedHalfTile(SaturatingMultiply(ArgValue(context, line, 3), scale));
  }
  // The context resumes once the frame step has carried the transfer out.
  context.waitFrames = 1;
  RunTransitionStep(line);
  return true;
}

}  // namespace

void RegisterTransferCommands() { RegisterCommand(EventCommandCode::Transfer, HandlerKind::Return, ExecTransfer); }
