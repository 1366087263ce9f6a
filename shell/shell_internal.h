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
void ResetStartUpState();
// The exit code the shutdown ends with: 1 after a fatal request, else 0.
int32_t ShutdownExitCode();

// Thrown by ShutdownGame and caught by GameMainEntry.
struct ProgramExit {
  int code = 0;
};
