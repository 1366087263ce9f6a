// The window's scale at start: the choices in order, the least scale, and the
// fit to the desktop's client area.
#include "shell/start_window_scale.h"

#include <gtest/gtest.h>

namespace {

struct StartScaleCase {
  const char* name;
  int32_t ini, game;      // Start_Window_Scale and the game's own, thousandths
  int32_t width, height;  // the game's screen
  int desktopW, desktopH; // the desktop's client area (0: unknown)
  float scale;
};

TEST(StartWindowScaleTest, ChoosesKeepsUsableAndFits) {
  const StartScaleCase cases[] = {
      {"nothing chosen", -1, 0, 640, 480, 1912, 1000, 1.0f},
      {"the game's own", -1, 2000, 640, 480, 1912, 1000, 2.0f},
      {"Game.ini before the game's own", 1500, 2000, 640, 480, 1912, 1000, 1.5f},
      {"Game.ini 0 keeps the game's own", 0, 1250, 320, 240, 1912, 1000, 1.25f},
      // Written as the label suggests: 1.5 meant, 0.015 asked for.
      {"15 thousandths start at the least", 15, 0, 640, 480, 1912, 1000, 0.5f},
      {"1 thousandth", 1, 0, 320, 240, 1912, 1000, 0.5f},
      // The least scale is Game.ini's only: the game's own smaller scales
      // are the author's and stay (mended: 400 and 250 opened at 500).
      {"the game's own 400", -1, 400, 640, 480, 1912, 1000, 0.4f},
      {"the game's own 250", 0, 250, 320, 240, 1912, 1000, 0.25f},
      {"a tiny scale of the game's own", -1, 20, 640, 480, 1912, 1000, 0.02f},
      {"a negative scale of the game's own", -1, -300, 640, 480, 1912, 1000, 1.0f},
      {"Game.ini's 15 over the game's own 400", 15, 400, 640, 480, 1912, 1000, 0.5f},
      {"just the least", 500, 0, 640, 480, 1912, 1000, 0.5f},
      {"just above the least", 501, 0, 640, 480, 1912, 1000, 0.501f},
      // The client area's height (title bar left out) decides: 3 x 480 does
      // not fit into 1000 rows.
      {"too large: fitted by height", 3000, 0, 640, 480, 1912, 1000, 1000.0f / 480.0f},
      {"too large: fitted by width", 3000, 0, 800, 200, 1912, 1000, 1912.0f / 800.0f},
      {"exactly fitting", 2000, 0, 320, 240, 640, 480, 2.0f},
      {"the fit below the least wins", 1000, 0, 640, 480, 200, 150, 200.0f / 640.0f},
      {"no desktop known", 3000, 0, 640, 480, 0, 0, 3.0f},
  };
  for (const StartScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const float scale = StartWindowScale(c.ini, c.game, c.width, c.height, c.desktopW, c.desktopH);
    EXPECT_FLOAT_EQ(scale, c.scale);
    // Never a window of a few pixels, never one larger than the desktop.
    if (c.desktopW > 0) {
      EXPECT_LE(scale * static_cast<float>(c.width), static_cast<float>(c.desktopW) + 0.01f);
      EXPECT_LE(scale * static_cast<float>(c.height), static_cast<float>(c.desktopH) + 0.01f);
    }
  }
}

}  // namespace
