// The accounting of a log file that holds at most a bound of bytes, shared
// by the test-play log and the error log (each kept its own, with different
// counts, and a start appended to a log already at its bound).
#pragma once

#include <cstdint>
#include <limits>

namespace Platform {

// Lines are written while they fit in the bound, to the byte; the first one
// that does not is replaced by one closing line that says where the log
// stopped (written past the bound), and every later line is skipped until
// the log is started again. The caller writes and counts what it wrote.
class BoundedLog {
 public:
  enum class Turn { Write, WriteClosingLine, Skip };

  // An empty log (its file cleared or made anew) of the given bound.
  void Start(int64_t bound) {
    bound_ = bound;
    bytes_ = 0;
    stopped_ = false;
  }
  // What to do with a text of `bytes` bytes (its line ends included).
  Turn Admit(int64_t bytes) {
    if (stopped_) return Turn::Skip;
    if (bytes <= bound_ - bytes_) return Turn::Write;
    stopped_ = true;
    return Turn::WriteClosingLine;
  }
  // Counts bytes written to the log.
  void Wrote(int64_t bytes) { bytes_ += bytes; }

  int64_t Bytes() const { return bytes_; }
  int64_t Bound() const { return bound_; }
  bool Stopped() const { return stopped_; }

 private:
  int64_t bound_ = std::numeric_limits<int64_t>::max();
  int64_t bytes_ = 0;
  bool stopped_ = false;
};

}  // namespace Platform
