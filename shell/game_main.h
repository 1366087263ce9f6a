// The program shell: the entry point, the start-up sequence, the title
// start, the main loop and the orderly shutdown.
//
// Exit codes: 0 after an orderly shutdown (the player quit, the window was
// closed, the game ended itself); 1 after a start that failed (missing or
// refused game data, a platform that cannot start, a fatal data-file error).
//
// The program's version is the constant kRunnerVersion (g_ExeVersion): the
// version of the editor's player whose game data this runner plays, major x
// 100 + minor / 10 (324 for "3.24"). Game data saved by a newer editor gets
// the newer-data warning.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

inline constexpr int32_t kRunnerVersion = 324;

// The entry point: runs the game with argv[1..] as the command line's
// tokens, each taken as given (a folder name may hold spaces); returns the
// exit code. May be called again in the same
// process (tests): every run starts from fresh shell state.
int GameMainEntry(int argc, char** argv);

// The command line split as the start-up reads it.
struct CommandLine {
  std::vector<std::string> tokens;  // at most 50, each cut to 255 characters
  bool testPlay = false;            // "Test_Of_Main"
  std::string dataFolder = "Data/";  // "-f" <folder> + "/"
  bool useDebugWindow = false;      // "Use_Debug_Window"
};
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Runs the start-up, the title start and the main loop. Returns -1 after a
// start-up failure it reported itself, else 0 once the main loop ends.
int GameMain(const std::vector<std::string>& arguments);

// The orderly end: pending save writes are flushed (once, also when the
// shutdown is entered again), then the download is aborted, archives,
// graphics and fonts are released, Game.ini is written with Start=0 and the
// frame-skip level in force, the private fonts are removed and the platform
// is shut down. Never returns: it unwinds to GameMainEntry, which returns
// the exit code (0, or the code of a fatal-shutdown request).
[[noreturn]] void ShutdownGame();
// True while (or after) ShutdownGame runs in this run.
bool ShutdownInProgress();

// The graphics-restore callback of the platform (mode 0) and the same
// rebuild after the program changed the window mode or the screen (mode 1).
void OnGraphicsRestored();
void ReloadAllGraphics();

// Set by the graphics rebuild: the next frame step reloads the tile images.
extern uint8_t g_TileRendererReloadRequested;
// Set once the title start has run its course in this run (tests).
extern int32_t g_TitleStartCount;
// Microseconds the last drawing took.
extern int64_t g_DrawTimeUs;
