// The OpenAL Soft mixer: the output or loopback device, the one lock of the
// audio state, and the voices it keeps fed. Internal to platform/audio.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace Platform::Audio {

// A voice that queues its own buffers (every sound plays as one).
class Voice {
 public:
  virtual ~Voice() = default;
  // Unqueues played buffers and queues new ones; called under the lock,
  // between rendered slices (loopback) or by the feeding thread (device).
  virtual void Service() = 0;
};

std::recursive_mutex& Lock();

// Opens the mixer when not done yet. False when OpenAL cannot be used at all
// (then every sound operation fails quietly).
bool EnsureOpen();
// Brings a loopback mix up to the platform clock (no-op with a real device).
void CatchUp();
bool HasDevice();
int OutputRate();

// Opens the default output device (an ALCdevice*, null when none opens). The
// libraries below OpenAL print a page of errors on a machine without one:
// they are held back, and one line on stderr says that sound is off.
void* OpenOutputDevice();

void AddVoice(Voice* voice);
void RemoveVoice(Voice* voice);

// Kept output of the loopback device (headless tests).
void KeepOutput(bool keep);
std::vector<int16_t> TakeOutput();

// Held by every sound operation: the lock, the mixer opened and brought up
// to the clock before anything changes, so a change lands at the right
// sample.
class Scope {
 public:
  Scope() : lock_(Lock()) {
    ok_ = EnsureOpen();
    if (ok_) CatchUp();
  }
  bool ok() const { return ok_; }

 private:
  std::lock_guard<std::recursive_mutex> lock_;
  bool ok_ = false;
};

}  // namespace Platform::Audio
