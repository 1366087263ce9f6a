// Loading a save into the running game: registration of the save parts'
// owners and of the live-load steps the shell's subsystems take.
#pragma once

// Registers the map, player, system-state and picture save parts and the
// steps around a load into the running game (called once at start-up).
void InstallSaveParts();
// Frees the contexts a load retired (the frame step, once no line runs).
void ReleaseRetiredContexts();
// The orderly shutdown: the text entry of every context (the foreground's,
// the parallel ones' and those a load retired) goes while the platform runs;
// the contexts stay: one may be running the line that ended the game.
void ReleaseEveryTextEntryForExit();
