// Geometry of presenting the drawing screen in a window: letterboxing, the
// integer pre-scale of the smooth filter, and mapping window positions back
// to drawing-screen pixels. Internal to platform/host.
#pragma once

namespace Platform::Host {

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The largest rectangle of the screen's aspect ratio that fits the window,
// centred (the rest is black bars). An empty rectangle when a size is 0.
PixelRect ComputePresentRect(int windowW, int windowH, int screenW, int screenH);

// Factor of the nearest-neighbour pre-scale of the smooth filter: the
// largest integer multiple of the screen that fits the rectangle, at least 1.
int IntegerPrescale(const PixelRect& rect, int screenW, int screenH);

// Maps a window pixel position to drawing-screen pixels (rounding toward
// minus infinity). Positions on the bars map outside 0..screenW / screenH.
void WindowToScreen(const PixelRect& rect, int screenW, int screenH, int windowX, int windowY,
                    int* screenX, int* screenY);

// The inverse: the middle window pixel of those that show a screen pixel.
void ScreenToWindow(const PixelRect& rect, int screenW, int screenH, int screenX, int screenY,
                    int* windowX, int* windowY);

}  // namespace Platform::Host
