// Loading a save into the running game: the owners of the save parts and
// the steps around the reading of the parts that belong to the shell's
// subsystems (sound, graphics, fonts, fresh live records, input switches,
// transition rule, window title).
#include "shell/live_load.h"

#include <list>

#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/saves/save_snapshot.h"
#include "input/input_manager.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "mapworld/map/map_save.h"
#include "platform/graphics.h"
#include "presentation/effects/screen_transition.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_save.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "presentation/system_state_save.h"
#include "presentation/text/font_cache.h"
#include "services/game_globals.h"
#include "shell/frame_loop.h"

namespace {

constexpr int32_t kBgmKind = 0, kBgsKind = 1;
constexpr int32_t kSysPartyExtraGraphic = 36;
// titleBarMode that makes the title bar write the window title afresh.
constexpr int32_t kTitleBarRewrite = -10;

// The foreground context of the game that was running. The load command
// runs inside it (or inside a common event it called): its lines and child
// contexts stay alive until the frame ends, while the fresh record takes
// its place.
std::list<EventContext> g_retiredContexts;

void PrepareLiveLoad() {
  g_SoundManager.Play(kBgmKind, -1, 0, 0, -1);
  g_SoundManager.Play(kBgsKind, -1, 0, 0, -1);
  ClearGraphicCache();
  // The capture of a prepared or running transition goes with the screens
  // made anew here; the load's own transition captures the screen as it is
  // (a prepared capture used to come back blank and fade out as black).
  CancelScreenTransition();
  CreateTransitionScreens();
  // The next frame step rebuilds the map scene, replays the music, reads the
  // common events again and takes the tile layers from the map file when
  // the save held none.
  g_RuntimeState.reloadPending = 1;
  g_Map.Reset();
  SelectDefaultFonts();
  g_FontCache.Clear();
  LoadIcons();
  // The effect screen belongs to the record replaced below; the loaded
  // record makes its own when its effects are in force (one render target
  // used to be lost with every load while effects were on).
  if (g_SystemState.effectScreen != -1) Platform::ReleaseHandle(g_SystemState.effectScreen);
  g_retiredContexts.push_back(std::move(g_SystemState.foregroundContext));
  g_SystemState = Game_SystemState();
  g_Player = Game_Player();
  g_PictureList.Clear(true);
  g_PictureDrawOrderInUse = 0;
  SetFrameSkipLevel(g_SystemState.frameSkipLevel);
  // The sound effects waiting to play belong to the game that ran.
  g_SoundManager.seQueue = SoundManager::SeQueue();
  // The interpreter's record of the line running names a context and an
  // event of the old game.
  g_RunningContext = nullptr;
  g_CurrentEventId = g_CurrentCommonEventId = -1;
  g_CurrentLine = 0;
}

void ReloadDatabasesForLoad() {
  LoadDatabases(g_GameDataPath, false);
  LinkDatabases();
}

void FinishLiveLoad() {
  // The rows of the loaded music and background sound are loaded afresh
  // from their files when the next frame step plays them again (the
  // databases were read again, so a row may name another file now).
  g_SoundManager.ReleaseSystemSound(kBgmKind, g_SystemState.bgmId);
  g_SoundManager.ReleaseSystemSound(kBgsKind, g_SystemState.bgsId);
  RestoreInputEnablesFromSystemState(g_SystemState);
  g_Player.extraGraphic[0] = static_cast<uint8_t>(g_SystemState.Value(kSysPartyExtraGraphic) & 0xFF);
  g_Map.eventsDirty = 1;
  LoadTransitionRule(g_SystemState.transitionType, g_SystemState.transitionFrames, g_SystemState.transitionHold);
  // SelectDefaultFonts gave every slot its default face; the faces the game
  // asked for come back.
  const auto faces = g_SystemState.variables.faceNames;
  for (size_t slot = 0; slot < faces.size(); ++slot) {
    if (!faces[slot].empty()) g_FontCache.SetFace(static_cast<int32_t>(slot), faces[slot]);
  }
  if (!g_TestPlay) g_RuntimeState.titleBarMode = kTitleBarRewrite;
}

}  // namespace

void InstallSaveParts() {
  RegisterMapWorldSaveParts();
  RegisterSystemStateSavePart();
  RegisterPictureSavePart();
  LiveLoadHooks hooks;
  hooks.prepare = PrepareLiveLoad;
  hooks.reloadDatabases = ReloadDatabasesForLoad;
  hooks.finish = FinishLiveLoad;
  SetLiveLoadHooks(hooks);
}

void ReleaseRetiredContexts() { g_retiredContexts.clear(); }

void ReleaseEveryTextEntryForExit() {
  ForegroundContext().ReleaseTextEntryForExit();
  for (ParallelCommonEvent& slot : g_ParallelCommonEvents)
    for (EventContext& context : slot.contexts) context.ReleaseTextEntryForExit();
  for (Game_Event& event : g_Map.events)
    for (EventContext& context : event.parallelContexts) context.ReleaseTextEntryForExit();
  for (EventContext& context : g_retiredContexts) context.ReleaseTextEntryForExit();
}
