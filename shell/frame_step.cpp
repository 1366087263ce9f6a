// One game frame: the first map, a pending reload, the updates of every
// subsystem in their fixed order, the save flush and, on a drawn frame, the
// whole screen.
#include <algorithm>

#include "gamedata/basic_game_data.h"
#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/saves/save_manager.h"
#include "gamedata/variables/variables.h"
#include "interpreter/commands/common_events.h"
#include "interpreter/event_context.h"
#include "mapworld/drawing/map_view_source.h"
#include "mapworld/game_map.h"
#include "mapworld/map_scene.h"
#include "platform/graphics.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "presentation/effects/screen_transition.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "services/fatal_error.h"
#include "services/game_globals.h"
#include "shell/debug/title_bar.h"
#include "shell/frame_loop.h"
#include "shell/game_main.h"
#include "shell/live_load.h"
#include "shell/system_keys.h"

int64_t g_DrawTimeUs = 0;

namespace {

constexpr int32_t kFrameCounterWrap = 10000000;

void RunParallelCommonEvents() {
  for (ParallelCommonEvent& slot : g_ParallelCommonEvents) {
    if (slot.contexts.empty()) continue;
    EventContext& context = slot.contexts.front();
    if (context.IsIdle() && slot.number >= 0 && static_cast<size_t>(slot.number) < g_CommonEvents.size())
      context.Start(g_CommonEvents[static_cast<size_t>(slot.number)].commands, -1, slot.number);
    context.RunFrame();
  }
}

bool StepEndsEarly() {
  return g_LoadedThisFrame || g_RuntimeState.reloadPending || g_RuntimeState.sceneState == SceneState::Quit ||
         FatalShutdownRequested();
}

// The background music or sound that played, started again after a reload
// (kind 0 music with system type 1, kind 1 sound with type 2).
int32_t ReplayNumber(int32_t kind) {
  const int32_t type = kind + 1;
  int32_t& current = kind == 0 ? g_SystemState.bgmId : g_SystemState.bgsId;
  const std::string& file = kind == 0 ? g_SystemState.variables.bgmFile : g_SystemState.variables.bgsFile;
  int32_t number = current;
  current = -100;
  const int32_t firstSpare = g_RuntimeState.firstSpareSoundRow[kind];
  if (number == -3 || (number >= firstSpare && firstSpare >= 0)) {
    if (file.empty()) return -1;
    const int32_t row = firstSpare;
    g_SystemDatabase.SetString(type, row, 0, file);
    const std::array<int32_t, 3>& settings = kind == 0 ? g_SystemState.bgmSettings : g_SystemState.bgsSettings;
    for (int32_t field = 1; field <= 3; ++field)
      g_SystemDatabase.SetNumber(type, row, field, settings[static_cast<size_t>(field - 1)]);
    g_SoundManager.LoadSoundFile(0, row, file);
    g_SoundManager.AdoptFileSound(kind, row, file);
    ++g_RuntimeState.spareSoundRowsInUse[kind];
    number = row;
  }
  return number;
}

void PerformReload(MapScene& scene) {
  g_RuntimeState.textEntryOpen = 0;
  g_SystemState.variables.values[39] = -1;
  scene.choiceWindow.Close();
  ClearGraphicCache();
  scene.ResetSprites();
  scene.choiceWindow.LoadImages();
  scene.messageWindow.Close();
  scene.messageWindow.LoadCursorImage();
  g_RuntimeState.reloadPending = 0;
  g_LoadedThisFrame = 0;
  ReleaseRetiredContexts();
  const int32_t music = ReplayNumber(0), sound = ReplayNumber(1);
  g_SoundManager.Play(0, music, 20, 0, -1);
  g_SoundManager.Play(1, sound, 20, 0, -1);
  LinkDatabases();
  LoadCommonEvents(g_GameDataPath, "BasicData/CommonEvent.dat");
  // A damaged file ends the game: nothing runs on a half-loaded list.
  if (FatalShutdownRequested()) {
    g_RuntimeState.sceneState = SceneState::Quit;
    return;
  }
  RestoreCommonEventsAfterReload();
  PrecompileCommonEvents();
  if (g_Map.tileLayersNeedReload) g_Map.ReloadTileLayers(g_Map.mapId);
  ForegroundContext().Reset(true);
  // The events select their pages for the loaded variables but keep the
  // looks the save gave them (a page chosen anew used to put its own
  // graphic, opacity and movement settings over the loaded ones).
  g_ReloadingMapState = 1;
  g_Map.Update();
  g_ReloadingMapState = 0;
  if (g_ClearScreenRequest) {
    Platform::ClearWholeTarget();
    Platform::PresentFrame();
    g_ClearScreenRequest = 0;
  }
}

void DrawFrame(MapScene& scene) {
  scene.pacing.presentPending = 1;
  const int64_t drawStart = Platform::ReadMicroseconds();
  g_SystemState.ApplyScreenEffect(0);
  Platform::ClearTarget();
  scene.pacing.drawAccumulator = 0.0f;
  Platform::SetSamplingMode(0);
  if (!g_RuntimeState.transferScreen) {
    g_SystemState.ApplyColorTone(false, false, nullptr);
    if (g_SystemState.mapVisible) {
      scene.Draw();
    } else if (g_RuntimeState.frozenImage >= 0) {
      Platform::SetBlendMode(Platform::kBlendNone, 255);
      Platform::DrawImage(0, 0, g_RuntimeState.frozenImage, false);
    }
    g_SystemState.ApplyColorTone(true, false, nullptr);
    Platform::SetDrawTint(255, 255, 255);
    Platform::SetSamplingMode(g_SamplingMode);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    g_SystemState.ApplyScreenEffect(1);
    g_SystemState.CaptureScreenshot(1);
    DrawPictureBand(0);
    Platform::SetDrawTint(255, 255, 255);
    scene.messageWindow.Draw();
    scene.choiceWindow.Draw();
    DrawPictureBand(1);
    Platform::SetSamplingMode(0);
    g_SystemState.DrawFlash();
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    DrawTransition();
    ForegroundContext().DrawTextInput();
    // An entry opened by a parallel map event is drawn too: it takes the
    // player's keys like any other, and left undrawn the player typed blind.
    for (Game_Event& event : g_Map.events)
      if (!event.parallelContexts.empty()) event.parallelContexts.front().DrawTextInput();
    for (ParallelCommonEvent& slot : g_ParallelCommonEvents)
      if (!slot.contexts.empty()) slot.contexts.front().DrawTextInput();
  } else {
    DrawTransition();
  }
  UpdateTitleBar();
  g_SystemState.variables.values[32] = g_SystemState.framesDrawnPerSecond;
  g_SystemState.ApplyScreenEffect(2);
  g_DrawTimeUs = Platform::ReadMicroseconds() - drawStart;
  g_CharacterGraphicsChanged = 0;
  ++scene.drawnFrames;
}

}  // namespace

void MapScene::StepFrame() {
  if (g_Map.mapId == -1) PerformTransfer();
  if (g_RuntimeState.sceneState == SceneState::Quit) return;
  if (g_RuntimeState.reloadPending) {
    PerformReload(*this);
    if (g_RuntimeState.sceneState == SceneState::Quit) return;
  }
  int32_t& counter = g_SystemState.FrameCounter();
  // Widened: a loaded or written counter at the largest number overflowed.
  counter = static_cast<int32_t>((int64_t{counter} + 1) % kFrameCounterWrap);
  if (g_TileRendererReloadRequested) {
    g_TileRendererReloadRequested = 0;
    ReloadTileRenderer();
  }
  // A tileset switch or changed chip flags reload the tile renderer alone:
  // rebuilding the whole scene for them reset the panorama's and the fog's
  // scroll and every sprite's animation.
  if (g_TileRendererReloadRequest) {
    g_TileRendererReloadRequest = 0;
    renderer.Reload(mapdraw::CurrentTileMapView());
  }
  const bool currentOrder = g_DataVersion > 230;
  g_Map.Update();
  if (currentOrder) {
    g_Player.Update(false, true);
    UpdateMapLayers();
    Downloader::Poll();
  }
  ForegroundContext().RunFrame();
  RunParallelCommonEvents();
  if (!StepEndsEarly()) {
    g_Player.Update(true, !currentOrder);
    if (!currentOrder) UpdateMapLayers();
    if (g_RuntimeState.transferPending) PerformTransfer();
    choiceWindow.Update();
    messageWindow.Update();
    UpdateAllPictures();
    g_SoundManager.Update();
    StepTransitionCountdown();
    if (Platform::IsWindowActive()) ConfineMouse(-1);
    g_SystemState.UpdateTone();
    if (!currentOrder) Downloader::Poll();
    FlushPendingSaves();
    g_UpdateTimesUs[0] = Platform::ReadMicroseconds() - g_UpdateTimesUs[0];
    viewScrollX = g_Map.scrollX / 4;
    viewScrollY = g_Map.scrollY / 4;
    pacing.presentPending = 0;
    // While a capture waits for its transition the screen keeps showing the
    // captured moment.
    if (pacing.drawThisFrame && !g_RuntimeState.drawingHeld && !g_RuntimeState.screenCaptured) DrawFrame(*this);
  }
}

void MapScene::PerformTransfer() {
  g_RuntimeState.transferPending = 0;
  bool mapChanged = false;
  if (g_RuntimeState.transferMap != g_Map.mapId) {
    g_SoundManager.ReleaseSystemSounds(false);
    g_Map.Setup(g_RuntimeState.transferMap);
    if (g_RuntimeState.sceneState == SceneState::Quit) return;
    g_Map.PlayMapMusic();
    mapChanged = true;
  }
  g_Player.SetPosition(g_RuntimeState.transferX, g_RuntimeState.transferY, true);
  CenterViewOnTile(g_RuntimeState.transferX, g_RuntimeState.transferY);
  if (g_Player.walkAnim || g_Player.stepAnim) g_Player.pattern = g_Player.basePattern;
  g_Player.waitFrames = 0;
  g_Player.animTimer = 0;
  g_Player.lastMoveDirection = -1;
  g_Map.eventsDirty = 1;
  g_Map.Update();
  if (mapChanged) {
    ClearGraphicCache();
    ResetSprites();
  }
  g_Player.GatherFollowers();
}
