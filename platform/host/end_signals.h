// SIGTERM and SIGINT as requests to close the window, so that a player's
// Ctrl+C or a system shutdown ends the game in order (saves flushed,
// Game.ini written) instead of cutting it off. Internal to platform/host.
#pragma once

namespace Platform::Host {

// Installs the handlers (from the program's first step, Platform::
// CatchEndSignals, or else from StartUp, to ShutDown). A second signal of
// the two ends the program at once, as the signal would without the handler.
void InstallEndSignalHandlers();
// Puts back the handlers that were there before.
void RestoreEndSignalHandlers();
// True once one of the two was caught since the handlers were installed.
bool EndSignalCaught();

}  // namespace Platform::Host
