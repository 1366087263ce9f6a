// Pieces of the program shell shared between its own source files.
#pragma once

#include <cstdint>

class MapScene;

// The title start followed by the main loop (returns when the game quits).
int RunTitleAndMainLoop(MapScene& scene);
// Every piece of shell state back to that of a fresh process.
void ResetShellState();
// True once the start-up found the game data in this run: only then does the
// program write Game.ini (a folder that holds no game gets no file).
bool GameDataLocated();
// True once the start-up found the game's data folder or archive in this
// run, even where it then found no Game.dat there: the folder holds a game,
// so its error log is written.
bool GameFolderFound();
void ResetStartUpState();
// Between the steps of the start and of a title start: where the player
// asked to end (Ctrl+C, SIGTERM, the window's close), the start goes no
// further and the program ends in order, as a quit does (Game.ini back to
// Start=0; no box where no window was opened). A start the player ended is
// no failed start for the next one to warn about.
void EndStartIfAsked();
// The exit code the shutdown ends with: 1 after a fatal request, else 0.
int32_t ShutdownExitCode();
// The end after an allocation failed (a game's data asked for more memory
// than the machine gives): the game's large stores released first, then the
// out-of-memory line and the orderly shutdown with exit code 1.
[[noreturn]] void EndAfterAllocationFailure();
// Releases what a game can grow to hundreds of megabytes (its strings, the
// map's layers, the pictures), so that the end has memory to work with.
void ReleaseLargeStoresForExit();

// Thrown by ShutdownGame and caught by GameMainEntry.
struct ProgramExit {
  int code = 0;
};
