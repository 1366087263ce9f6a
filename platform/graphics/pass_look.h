// The look for a close from inside one pass over a large image (a filter, a
// decode): the pass goes by bands of rows and asks between them.
#pragma once

#include <cstddef>

#include "platform/window.h"

namespace Platform::Internal {

// One widest blur of an 8192 x 8192 image took 3.2 s and its decode 3 s,
// deaf to a window close and to SIGTERM: the pass counts its work (bytes
// walked, times the taps read for each in a blur) and asks for a close
// once about a millisecond of it was done since the last look. A pass told
// to stop leaves its image half made: the program is ending, and the pass
// says so to its caller, which must not show or store the image.
class PassLook {
 public:
  // Work between two looks; a look reads the clock, the window itself is
  // asked only every few milliseconds.
  static constexpr size_t kWorkPerLook = size_t{1} << 20;

  // Counts work done; true once the program was asked to end (and from
  // then on, without looking again).
  bool Stop(size_t work) {
    if (stopped_) return true;
    counted_ += work;
    if (counted_ < kWorkPerLook) return false;
    counted_ = 0;
    stopped_ = CloseRequestedDuringFrame();
    return stopped_;
  }
  bool Stopped() const { return stopped_; }

 private:
  size_t counted_ = 0;
  bool stopped_ = false;
};

}  // namespace Platform::Internal
