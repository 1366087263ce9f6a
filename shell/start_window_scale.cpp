// The window's scale at start.
#include "shell/start_window_scale.h"

#include <algorithm>

// Settles on one size in thousandths, turns it into a factor and caps that by the desktop, working
// from its arguments alone.
float StartWindowScale(int32_t iniThousandths, int32_t gameThousandths, int32_t screenWidth,
                       int32_t screenHeight, int desktopClientWidth, int desktopClientHeight) {
  // Mended: the least scale also overrode the game's own (400 opened at 500).
  const int32_t thousandths = iniThousandths > 0   ? std::max(iniThousandths, kLeastStartScaleThousandths)
                              : gameThousandths != 0 ? gameThousandths
                                                     : 1000;
  float scale = static_cast<float>(thousandths) * 0.001f;
  // A size of 0 means unknown and skips the fit, which also keeps the divisions below from
  // dividing by zero.
  if (desktopClientWidth > 0 && desktopClientHeight > 0 && screenWidth > 0 && screenHeight > 0) {
    // The tighter side decides: a 640x480 game on a 1920x960 desktop gets min(3, 2) = 2.
    const float fit = std::min(static_cast<float>(desktopClientWidth) / static_cast<float>(screenWidth),
                               static_cast<float>(desktopClientHeight) / static_cast<float>(screenHeight));
    if (scale >= fit) scale = fit;
  }
  // A negative game value passes the choice above, where just 0 is replaced, and ends here: -500
  // becomes -0.5, then 1.
  return scale > 0.0f ? scale : 1.0f;
}
