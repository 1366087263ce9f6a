// Handles of the platform layer: every image, font, sound, open file, file
// search, mask, movie and text-entry box is a positive integer handle.
#pragma once

#include <cstdint>

namespace Platform {

// A handle of any kind. Positive, never 0, never reused within a run.
using Handle = int32_t;

// "No handle": what a failed creation returns and what callers store when
// they hold nothing.
inline constexpr Handle kNoHandle = -1;

// The back buffer as a draw target (SetDrawTarget / GetDrawTarget).
inline constexpr Handle kBackBuffer = -2;

// Releases a handle of any kind. Returns false (and does nothing) for 0, -1,
// the back buffer, and handles that are unknown or already released.
bool ReleaseHandle(Handle handle);

}  // namespace Platform
