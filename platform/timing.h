// Clocks and waits. In headless mode the clock is virtual: it advances only
// through WaitMilliseconds, SleepThread and a fixed step per PumpMessages.
#pragma once

#include <cstdint>

namespace Platform {

// Milliseconds since the platform started (wraps like a 32-bit tick count).
int32_t ReadMilliseconds();
// Microseconds since the platform started.
int64_t ReadMicroseconds();
// The system tick count: milliseconds since the machine started (time in
// suspend included; wraps like a 32-bit tick count), so it differs from run
// to run where ReadMilliseconds starts near 0 in every run. Headless: the
// virtual clock's milliseconds, so runs stay repeatable.
int32_t ReadTickCount();
// Waits while pumping window messages. Returns false when the window was
// asked to close during the wait.
bool WaitMilliseconds(int32_t milliseconds);
// Sleeps without pumping messages (any thread).
void SleepThread(int32_t milliseconds);

}  // namespace Platform
