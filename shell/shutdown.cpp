// The orderly end of the process and the rebuilding of graphics after the
// graphics device was reset.
#include "gamedata/saves/save_manager.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "presentation/graphic_cache.h"
#include "presentation/midi_player.h"
#include "presentation/picture_list.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "presentation/windows/choice_window.h"
#include "presentation/windows/message_window.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "services/text/text_encoding.h"
#include "shell/data_location.h"
#include "shell/debug/debug_window.h"
#include "shell/game_main.h"
#include "shell/live_load.h"
#include "shell/shell_internal.h"

namespace {
bool g_shuttingDown = false;
bool g_savesFlushed = false;

// Every context's open text entry goes while the platform still runs; the
// contexts themselves are destroyed at process exit, and from then on they
// leave the game data and the platform alone.
void ReleaseTextEntriesForExit() {
  ReleaseEveryTextEntryForExit();
  g_RuntimeState.textEntryOpen = 0;
  SetContextsReleasedForExit(true);
}
}  // namespace

// Only the running game's own copies go: the pending saves are written from
// their files' snapshots.
void ReleaseLargeStoresForExit() {
  std::vector<std::string>().swap(g_Variables.stringVariables);
  std::vector<std::vector<std::string>>().swap(g_Variables.commonSelfStrings);
  for (std::vector<int32_t>& layer : g_Map.mapData.layers) std::vector<int32_t>().swap(layer);
  g_PictureList.Clear(true);
}

bool ShutdownInProgress() { return g_shuttingDown; }

int32_t ShutdownExitCode() { return FatalShutdownRequested() ? FatalShutdownExitCode() : 0; }

void ResetShutdownState() {
  g_shuttingDown = false;
  g_savesFlushed = false;
  SetContextsReleasedForExit(false);
}

void ShutdownGame() {
  // Entered again (from a report shown while shutting down): end at once.
  if (g_shuttingDown) throw ProgramExit{ShutdownExitCode()};
  g_shuttingDown = true;
  // Save writes the last frame asked for reach their files before anything
  // is released, whichever way the program ends.
  if (!g_savesFlushed) {
    g_savesFlushed = true;
    FlushPendingSaves();
  }
  ReleaseTextEntriesForExit();
  CloseDebugWindow();
  Downloader::Abort();
  ReleasePreloadedArchives();
  Platform::DestroyMaskLayer();
  Platform::ReleaseAllImages();
  Platform::ReleaseAllCpuImages();
  Platform::ReleaseAllFonts();
  Platform::ReleaseAllSounds();
  if (g_MidiAvailable == 1) MidiPlayer::ClearList();
  if (GameDataLocated()) WriteGameIni(0, g_SystemState.frameSkipLevel);
  // A start that ended before it cleared the last run's log: in a game's
  // folder (its data folder or archive found, or a log of an earlier run
  // there) its lines replace that log; where no game was found they are
  // dropped, so a mistaken start leaves no file behind, as it leaves no
  // Game.ini.
  if (ErrorLogLinesHeld()) {
    if (GameFolderFound() || ErrorLogPresent())
      BeginErrorLogOfRun();
    else
      DropHeldErrorLogLines();
  }
  Platform::SleepThread(100);
  if (!g_ExeFolder.empty()) Platform::ChangeCurrentFolder(g_ExeFolder);
  for (const std::u16string& font : g_PrivateFontFiles) Platform::RemoveFontFile(g_ExeFolder + WideToUtf8(font));
  g_PrivateFontFiles.clear();
  Platform::ShutDown();
  throw ProgramExit{ShutdownExitCode()};
}

namespace {
void RebuildGraphics(int32_t mode) {
  if (!g_ExeFolder.empty()) Platform::ChangeCurrentFolder(g_ExeFolder);
  if (g_ChoiceWindow) g_ChoiceWindow->LoadImages();
  if (g_MessageWindow) g_MessageWindow->LoadCursorImage();
  ReLoadGraphic(mode);
  LoadIcons();
  ReloadPictureGraphics(mode);
  CreateTransitionScreens();
  LoadTransitionRule(-2, 0, 0);
  g_TileRendererReloadRequested = 1;
}
}  // namespace

uint8_t g_TileRendererReloadRequested = 0;

void OnGraphicsRestored() { RebuildGraphics(0); }
void ReloadAllGraphics() { RebuildGraphics(1); }
