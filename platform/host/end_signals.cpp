// SIGTERM and SIGINT turned into close requests of the window.
#include "platform/host/end_signals.h"

#include <signal.h>

#include "platform/window.h"

namespace Platform::Host {

namespace {

volatile sig_atomic_t g_endSignalPending = 0;
bool g_endHandlersInstalled = false;
struct sigaction g_previousTermAction {};
struct sigaction g_previousIntAction {};

extern "C" void OnEndSignal(int number) {
  if (g_endSignalPending != 0) {
    // Asked twice: the game did not close after the first, or the player
    // means it; the signal's own action follows.
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
  g_endSignalPending = number;
}

}  // namespace

void InstallEndSignalHandlers() {
  if (g_endHandlersInstalled) return;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // File writes and waits go on after the handler: the game closes at its
  // next look for a close request.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &g_previousTermAction);
  sigaction(SIGINT, &action, &g_previousIntAction);
  g_endSignalPending = 0;
  g_endHandlersInstalled = true;
}

void RestoreEndSignalHandlers() {
  if (!g_endHandlersInstalled) return;
  sigaction(SIGTERM, &g_previousTermAction, nullptr);
  sigaction(SIGINT, &g_previousIntAction, nullptr);
  g_endHandlersInstalled = false;
  // A signal caught belongs to the run that ends here: one that started
  // again later (a test after a test that raised one) would close at once.
  g_endSignalPending = 0;
}

bool EndSignalCaught() { return g_endSignalPending != 0; }

}  // namespace Platform::Host

namespace Platform {

void CatchEndSignals() { Host::InstallEndSignalHandlers(); }

}  // namespace Platform
