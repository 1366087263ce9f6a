// The title start (every game state built fresh), the main loop, the return
// to the title and the quit path.
#include "catalogue/ui_language.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/saves/input_replay.h"
#include "gamedata/saves/save_manager.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "interpreter/commands/common_events.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "mapworld/map_scene.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "services/fatal_error.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "services/game_random.h"
#include "shell/boot_screen.h"
#include "shell/frame_loop.h"
#include "shell/game_main.h"
#include "shell/shell_internal.h"

int32_t g_TitleStartCount = 0;

namespace {

bool g_firstDataLoad = true;

// Between the title start's steps: a fatal report, or the player's end
// (the title start of a large game reads for seconds before its first frame).
void EndIfFatal() {
  if (FatalShutdownRequested()) ShutdownGame();
  EndStartIfAsked();
}

// The first spare row of a system-database sound type (10 spare rows).
int32_t FirstSpareRow(int32_t type) {
  int32_t rows = g_SystemDatabase.DataCount(type);
  return rows < 0 ? -11 : rows - 10;
}

void TitleStart(MapScene& scene) {
  // 1-4.
  DrawBootScreen(20);
  CreateTransitionScreens();
  g_PictureList.Clear(true);
  g_PictureDrawOrderInUse = 0;
  scene.ResetWindowsAndMask();
  if (!g_BasicGameData.Load(g_ExeFolder + g_DataFolder + "BasicData/Game.dat", false, g_ExeVersion))
    g_BasicGameData.Load(g_ExeFolder + "Game.dat", true, g_ExeVersion);
  EndIfFatal();
  if (!g_SystemLanguageName.empty() && g_SystemLanguageName != "Japanese")
    g_UiLanguage = static_cast<int32_t>(UiLanguage::English);
  g_SamplingMode = static_cast<int8_t>(g_BasicGameData.byteSettings[18]);
  // 5-8: common events.
  DrawBootScreen(30);
  Platform::SetRunInBackground(g_BasicGameData.byteSettings[19] != 0);
  Platform::SetCursorVisible(g_SystemState.MouseCursorVisible());
  g_CommonEvents.clear();
  DrawBootScreen(33);
  if (!LoadCommonEvents(g_GameDataPath, "BasicData/CommonEvent.dat")) {
    RequestFatalShutdown(1);
    ShutdownGame();
  }
  DrawBootScreen(37);
  EndIfFatal();
  // 9-10: sound.
  DrawBootScreen(40);
  UpdateWindowTitle(2);
  for (int32_t kind = 0; kind < 3; ++kind) g_SoundManager.Play(kind, -1, 0, 0, -1);
  for (int i = 0; i < 3; ++i) g_SoundManager.Update();
  DrawBootScreen(45);
  Platform::ReleaseAllSounds();
  // The sounds kept by file name went with the rest (a replay's end restarts
  // the title with them still listed, and music came back silent).
  g_MusicFileCache.clear();
  g_SeFileCache.clear();
  g_SoundManager.CopyFrom(SoundManager());
  g_SoundManager.SizeSoundTables();
  g_SoundManager.Update();
  // 11: replay and random seed.
  DrawBootScreen(50);
  g_LoadedThisFrame = 0;
  if (g_ReplayActive && !g_InputReplay.values.empty())
    GameRandom(RandomMode::Set, static_cast<uint32_t>(g_InputReplay.values[0]));
  else
    g_InputReplay = InputReplay();
  // 12: databases (loaded by the start-up the first time outside test play).
  if (!(g_firstDataLoad && !g_TestPlay)) LoadDatabases(g_GameDataPath, false);
  g_firstDataLoad = false;
  EndIfFatal();
  // 13-14.
  DrawBootScreen(55);
  SelectDefaultFonts();
  DrawBootScreen(63);
  LoadIcons();
  CreateTransitionScreens();
  DrawBootScreen(67);
  g_RuntimeState = RuntimeState();
  for (int32_t type = 1; type <= 3; ++type) {
    g_RuntimeState.firstSpareSoundRow[type - 1] = FirstSpareRow(type);
    g_RuntimeState.spareSoundRowsInUse[type - 1] = 0;
  }
  // 15-17: changeable database, variables, system state, player, map.
  DrawBootScreen(71);
  {
    Database fresh;
    g_ChangeableDatabase.MoveFrom(fresh);
  }
  g_ChangeableDatabase.kind = DatabaseKind::Changeable;
  g_ChangeableDatabase.Load(g_GameDataPath, "BasicData/CDataBase");
  EndIfFatal();
  g_SystemState = Game_SystemState();
  g_Variables = Game_Variables();
  g_Player = Game_Player();
  if (g_BasicGameData.strings.size() > 7) g_Player.SetGraphic(g_BasicGameData.strings[7]);
  g_Map = Game_Map();
  g_PictureList = Game_PictureList();
  g_Input.ResetDefaults();
  g_Variables.systemState = &g_SystemState.variables;
  SetLiveSystemRecord(&g_SystemState.variables);
  DrawBootScreen(77);
  for (int32_t n = 1; n <= 4; ++n) g_Variables.SetSystemVariable(n, -1);
  g_Player.ApplyMovementSettings();
  // 18-20: frame skip, save manager, the game runs.
  g_SystemState.frameSkipLevel = g_GameIni.frameSkip;
  SetFrameSkipLevel(g_GameIni.frameSkip);
  {
    SaveManager fresh;
    g_SaveManager.MoveFrom(fresh);
  }
  DrawBootScreen(80);
  g_RuntimeState.sceneState = SceneState::Running;
  g_Map.mapId = -1;
  g_RuntimeState.transferPending = 0;
  g_RuntimeState.transferMap = g_SystemDatabase.GetNumber(7, 0, 0);
  g_RuntimeState.transferX = g_SystemDatabase.GetNumber(7, 0, 1) * 2;
  g_RuntimeState.transferY = g_SystemDatabase.GetNumber(7, 0, 2) * 2;
  // 21-23: tile sets, title bar, precompile.
  CreateTransitionScreens();
  LoadTilesets(g_Map.tilesets, g_GameDataPath);
  EndIfFatal();
  DrawBootScreen(85);
  if (g_TestPlay) {
    LinkDatabases();
    g_RuntimeState.titleBarMode = 1;
  } else {
    g_RuntimeState.titleBarMode = -10;
  }
  UpdateWindowTitle(3);
  DrawBootScreen(90);
  RebuildCommonEventNames();
  PrecompileCommonEvents();
  EndIfFatal();
  DrawBootScreen(100);
  UpdateWindowTitle(4);
  // 24-26.
  ForegroundContext().Reset(true);
  LinkDatabases();
  for (int32_t s = 100; s <= 190; s += 30) {
    DrawBootScreen(s);
    Platform::WaitMilliseconds(16);
  }
  DrawBootScreen(kBootReleaseImages);
  ++g_TitleStartCount;
}

void ReturnToTitle(MapScene& scene) {
  Platform::SetDrawTarget(Platform::kBackBuffer);
  DrawBootScreen(kBootReleaseImages);
  ClearGraphicCache();
  Platform::ReleaseAllImages();
  Platform::ReleaseAllCpuImages();
  g_MaskScreen.Clear();
  scene.ResetSprites();
  DrawBootScreen(kBootLoadImages);
  for (int32_t s : {-100, -67, -34, -1}) {
    DrawBootScreen(s);
    Platform::WaitMilliseconds(16);
  }
}

}  // namespace

void ResetTitleStartState() { g_firstDataLoad = true; }

int RunTitleAndMainLoop(MapScene& scene) {
  for (;;) {
    TitleStart(scene);
    for (;;) {
      if (Platform::PumpMessages() != 0) break;
      if (g_RuntimeState.sceneState == SceneState::Running) scene.RunScene();
      if (FatalShutdownRequested()) g_RuntimeState.sceneState = SceneState::Quit;
      if (g_RuntimeState.sceneState != SceneState::Running) break;
    }
    if (g_RuntimeState.sceneState == SceneState::ReturnToTitle && !Platform::IsClosing()) {
      ReturnToTitle(scene);
      continue;
    }
    break;
  }
  // Quit path: pending saves are written, then the orderly shutdown (at once
  // when the window asked to close).
  FlushPendingSaves();
  if (Platform::PollCloseRequest(false)) ShutdownGame();
  return 0;
}
