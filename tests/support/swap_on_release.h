// A file put in the place of one a loader reads, at the moment the loader
// releases it: a table of game-file operations over the loose files (the
// seam the archive reader hooks into) renames the replacement over the
// file's name when the token that was read is closed. The swap lands after
// the read and before the loader checks the bytes, where a player who puts
// a good copy back while the game starts puts it, every time and without
// waiting on the clock.
#pragma once

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace swapfiles {

struct SwapState {
  std::string path;         // the name the loader reads
  std::string replacement;  // the file renamed over it
  uint32_t lastRead = 0;    // the token read last
  bool swapped = false;
};

inline SwapState& State() {
  static SwapState state;
  return state;
}

inline Platform::GameFileOperations SwappingOperations() {
  Platform::GameFileOperations ops = Platform::LooseFileOperations();
  ops.read = [](void* buffer, int64_t elementSize, int64_t count, uint32_t token) -> int64_t {
    State().lastRead = token;
    return Platform::LooseFileOperations().read(buffer, elementSize, count, token);
  };
  ops.close = [](uint32_t token) -> int {
    SwapState& s = State();
    if (!s.swapped && token == s.lastRead && !s.path.empty()) {
      s.swapped = std::rename(s.replacement.c_str(), s.path.c_str()) == 0;
      Platform::InvalidateFolderCache();
    }
    return Platform::LooseFileOperations().close(token);
  };
  return ops;
}

// While it lives, the first file read and released is replaced: `path` (as
// the file system names it) gets the bytes of `replacement`, by a rename.
class SwapOnRelease {
 public:
  SwapOnRelease(const std::string& path, const std::string& replacement) {
    State() = SwapState{path, replacement, 0, false};
    Platform::SetFileFunctions(SwappingOperations());
  }
  ~SwapOnRelease() {
    Platform::RestoreFileFunctions();
    State() = SwapState{};
  }
  SwapOnRelease(const SwapOnRelease&) = delete;
  SwapOnRelease& operator=(const SwapOnRelease&) = delete;
  bool Swapped() const { return State().swapped; }
};

}  // namespace swapfiles
