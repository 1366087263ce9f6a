// Clocks and waits: the real monotonic clock, or the virtual clock of
// headless runs.
#include <time.h>

#include <chrono>
#include <thread>

#include "platform/host/end_signals.h"
#include "platform/host/host_state.h"
#include "platform/timing.h"
#include "platform/window.h"

namespace Platform {

namespace {

// Time is read and spent here on one of two clocks, chosen by the headless state. Headless,
// readings come from the virtual clock, and a main-thread wait moves that clock forward instead of
// sleeping; other threads sleep in real time in both modes. WaitMilliseconds also handles messages
// or script events and reports a close, which SleepThread does not.
const std::chrono::steady_clock::time_point g_epoch = std::chrono::steady_clock::now();

using Host::RealMicroseconds;

void RealSleepMicroseconds(int64_t microseconds) {
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

}  // namespace

int64_t Host::RealMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_epoch)
      .count();
}

int64_t ReadMicroseconds() {
  return Host::IsHeadless() ? Host::VirtualMicroseconds() : RealMicroseconds();
}

int32_t ReadMilliseconds() {
  // Wraps through unsigned: 2147483648 ms, after about 24.8 days, reads as -2147483648, so
  // intervals need unsigned subtraction.
  return static_cast<int32_t>(static_cast<uint32_t>(ReadMicroseconds() / 1000));
}

int32_t ReadTickCount() {
  if (Host::IsHeadless()) return ReadMilliseconds();
  timespec now{};
  // CLOCK_BOOTTIME counts from the machine's start like the tick count the
  // game data expects; the monotonic clock is the fallback.
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

bool WaitMilliseconds(int32_t milliseconds) {
  Host::EnsureChosen();
  // Off the main thread the result is true even when the program is closing.
  if (!Host::IsMainThread()) {
    RealSleepMicroseconds(int64_t{milliseconds} * 1000);
    return true;
  }
  Host::HostState& s = Host::State();
  if (s.headless) {
    Host::AdvanceVirtualMicroseconds(int64_t{milliseconds} * 1000);
    Host::ApplyDueScriptEvents();
    if (Host::EndSignalCaught()) Host::RequestClose();
    return !s.closing;
  }
  // A zero or negative wait still pumps messages once before it returns.
  const int64_t deadline = RealMicroseconds() + int64_t{milliseconds > 0 ? milliseconds : 0} * 1000;
  for (;;) {
    if (PumpMessages() != 0) return false;
    int64_t left = deadline - RealMicroseconds();
    if (left <= 0) break;
    // Slices of at most 2 ms keep messages handled during long waits: 5 ms sleeps about 2, 2 and
    // 1.
    RealSleepMicroseconds(left < 2000 ? left : 2000);
  }
  return !s.closing;
}

void SleepThread(int32_t milliseconds) {
  Host::EnsureChosen();
  if (Host::State().headless && Host::IsMainThread()) {
    Host::AdvanceVirtualMicroseconds(int64_t{milliseconds} * 1000);
    return;
  }
  RealSleepMicroseconds(int64_t{milliseconds} * 1000);
}

}  // namespace Platform
