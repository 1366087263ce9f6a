// The settings that give a test a real SDL window in every build, without a
// display: SDL's off-screen video driver drawn by its software renderer, so
// the window's pixels are the same on every machine. With
// RUNNER_TEST_WINDOW=1 the display at hand is used instead (for instance
// under xvfb-run).
#pragma once

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

namespace real_window {

// The environment of a run with a real window (none with RUNNER_TEST_WINDOW).
// The off-screen window's surface is kept in memory: without the framebuffer
// setting SDL would back it with a GPU renderer through EGL, which loads
// slowly and differs from machine to machine.
inline std::vector<std::pair<std::string, std::string>> Settings() {
  if (getenv("RUNNER_TEST_WINDOW") != nullptr) return {};
  return {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_RENDER_DRIVER", "software"}, {"SDL_FRAMEBUFFER_ACCELERATION", "0"}};
}

// The platform opens a real window at its next start (after
// Platform::Headless::Reset) instead of running headless.
inline void Use() {
  unsetenv("RUNNER_HEADLESS");
  for (const auto& [name, value] : Settings()) setenv(name.c_str(), value.c_str(), 1);
}

// Back to headless starts.
inline void Leave() {
  for (const auto& [name, value] : Settings()) unsetenv(name.c_str());
  setenv("RUNNER_HEADLESS", "1", 1);
}

}  // namespace real_window
