// Start-up of the runner. Until the game start-up sequence is in place this
// opens the platform (a window, or headless), shows a moving test picture
// at 60 frames per second until the window closes, and shuts down.
#include <algorithm>
#include <cstdint>

#include "platform/graphics.h"
#include "platform/timing.h"
#include "platform/window.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// One frame of the test picture: a sky gradient that drifts, a checker
// floor, and a few bouncing blocks.
void DrawTestPicture(int frame) {
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  for (int band = 0; band < kHeight / 2; band += 8) {
    int shade = (band + frame) % 240;
    Platform::DrawRect(0, band, kWidth, band + 8,
                       Platform::PackColor(20 + shade / 4, 40 + shade / 3, 120 + shade / 2), true);
  }
  for (int y = kHeight / 2; y < kHeight; y += 20) {
    for (int x = 0; x < kWidth; x += 20) {
      bool light = ((x + y) / 20 + frame / 30) % 2 == 0;
      Platform::DrawRect(x, y, x + 20, y + 20,
                         light ? Platform::PackColor(90, 150, 80) : Platform::PackColor(60, 110, 50),
                         true);
    }
  }
  Platform::SetBlendMode(Platform::kBlendAlpha, 200);
  for (int i = 0; i < 5; ++i) {
    int period = 2 * (kWidth - 60);
    int x = (frame * (3 + i) + i * 97) % period;
    if (x > kWidth - 60) x = period - x;
    int lift = (frame * (2 + i) + i * 40) % 120;
    int y = kHeight / 2 - 40 - (lift < 60 ? lift : 120 - lift);
    Platform::DrawRect(x, y, x + 60, y + 40,
                       Platform::PackColor(255 - i * 40, 80 + i * 35, 60 + i * 30), true);
  }
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::DrawEllipse(kWidth - 80, 70, 36, 36, Platform::PackColor(255, 230, 120), true);
}

}  // namespace

int GameMainEntry(int, char**) {
  Platform::SetWindowTitle("runner");
  if (Platform::SetScreenMode(kWidth, kHeight, 32, 60) != 0) return 1;
  Platform::SetWindowResizable(true, true);
  Platform::SetScalingFilter(1, 0);
  Platform::SetRunInBackground(true);
  if (Platform::StartUp() != 0) {
    Platform::ShutDown();
    return 1;
  }
  int frame = 0;
  int64_t lastFrameUs = Platform::ReadMicroseconds();
  while (Platform::PumpMessages() == 0) {
    DrawTestPicture(frame++);
    Platform::PresentFrame();
    // Pace to 60 frames per second: sleep most of the frame, then spin.
    int64_t elapsedMs = (Platform::ReadMicroseconds() - lastFrameUs) / 1000;
    Platform::WaitMilliseconds(static_cast<int32_t>(std::max<int64_t>(0, 15 - elapsedMs)));
    while (Platform::ReadMicroseconds() - lastFrameUs < 16667)
      if (Platform::PumpMessages() != 0) break;
    lastFrameUs = Platform::ReadMicroseconds();
  }
  Platform::ShutDown();
  return 0;
}
