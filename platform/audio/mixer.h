// The OpenAL Soft mixer: the output or loopback device, the one lock of the
// audio state, and the voices it keeps fed. Internal to platform/audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace Platform::Audio {

// Channels of every mixed stream (left, right).
inline constexpr int kStereo = 2;

// A voice that queues its own buffers (every sound plays as one).
class Voice {
 public:
  virtual ~Voice() = default;
  // Unqueues played buffers and queues new ones; called under the lock,
  // between rendered slices (loopback) or by the feeding thread (device).
  // decodeInline: decode what is not decoded ahead yet (the feeding thread
  // of a device leaves that to its own pass outside the lock).
  virtual void Service(bool decodeInline) = 0;
  // Under the lock: the decoding this voice's plays can do ahead, run by
  // the feeding thread after it let go of the lock, so that decoding never
  // holds up the sound calls of the main thread.
  virtual void GatherDecodeWork(std::vector<std::function<void()>>* work) { (void)work; }

  // Where the mixer keeps this voice in its list (set by AddVoice).
  size_t mixerSlot = 0;
};

std::recursive_mutex& Lock();

// Opens the mixer when not done yet. False when OpenAL cannot be used at all
// (then every sound operation fails quietly).
bool EnsureOpen();
// Whether the mixer is open (never opens it).
bool IsOpen();
// Brings a loopback mix up to the platform clock (no-op with a real device).
void CatchUp();
bool HasDevice();
int OutputRate();

// Opens the default output device (an ALCdevice*, null when none opens). The
// libraries below OpenAL print a page of errors on a machine without one:
// they are held back, and one notice says that sound is off (NoAudioDevice).
void* OpenOutputDevice();

// One pass of the feeding thread: gathers the decoding work under the lock,
// decodes without it, then queues the decoded buffers (and renders a
// loopback mix up to the clock) under it again.
void FeedOnce();
// Called for every chunk decoded ahead by FeedOnce, outside the lock (tests
// watch the lock from there); null: none.
void SetDecodeAheadObserver(std::function<void()> observer);
void NoteDecodedAhead();

// Every voice is added once when made and removed once when it ends: both
// take a constant time, so ending a million voices takes no longer than
// making them.
void AddVoice(Voice* voice);
void RemoveVoice(Voice* voice);

// Kept output of the loopback device (headless tests).
void KeepOutput(bool keep);
std::vector<int16_t> TakeOutput();

// Whether a scope opens the mixer when it is not open yet.
enum class Opening { IfClosed, Never };

// Held by every sound operation: the lock, the mixer opened and brought up
// to the clock before anything changes, so a change lands at the right
// sample. Operations that only release (at the program's end, perhaps after
// memory ran out) open nothing: with no mixer there is nothing to release
// from it, and opening one then crashed inside the sound library.
class Scope {
 public:
  explicit Scope(Opening opening = Opening::IfClosed) : lock_(Lock()) {
    ok_ = opening == Opening::IfClosed ? EnsureOpen() : IsOpen();
    if (ok_) CatchUp();
  }
  bool ok() const { return ok_; }

 private:
  std::lock_guard<std::recursive_mutex> lock_;
  bool ok_ = false;
};

}  // namespace Platform::Audio
