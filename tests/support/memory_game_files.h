// A table of game-file operations that serves files from memory, for tests
// and fuzz targets of readers that go through the game-file operations (as
// archive members do): install it, add files, read them by path.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"

namespace memoryfiles {

// Keeps files in one process-wide map and serves them through a table of file functions that
// replaces the platform's. Opening a path yields a token, and the other calls use it to find an
// OpenFile with its own position and a pointer to the bytes in the map, which are not copied.
// Install comes before reading; tokens should be closed before Uninstall, which frees the bytes
// they point to.
struct OpenFile {
  const std::vector<uint8_t>* bytes = nullptr;
  int64_t position = 0;
};

struct Store {
  std::map<std::string, std::vector<uint8_t>> files;
  std::map<uint32_t, OpenFile> open;
  // Starts at 1 because open returns 0 for a missing file.
  uint32_t nextToken = 1;
};

inline Store& TheStore() {
  static Store store;
  return store;
}

inline OpenFile* Find(uint32_t token) {
  auto it = TheStore().open.find(token);
  return it == TheStore().open.end() ? nullptr : &it->second;
}

inline Platform::GameFileOperations Operations() {
  Platform::GameFileOperations ops{};
  ops.open = [](const std::string& path, bool) -> uint32_t {
    auto it = TheStore().files.find(path);
    if (it == TheStore().files.end()) return 0;
    const uint32_t token = TheStore().nextToken++;
    TheStore().open[token] = OpenFile{&it->second, 0};
    return token;
  };
  ops.close = [](uint32_t token) -> int { return TheStore().open.erase(token) ? 0 : -1; };
  ops.tell = [](uint32_t token) -> int64_t {
    OpenFile* f = Find(token);
    return f ? f->position : -1;
  };
  ops.seek = [](uint32_t token, int64_t offset, int origin) -> int {
    OpenFile* f = Find(token);
    if (!f) return -1;
    const int64_t size = static_cast<int64_t>(f->bytes->size());
    // Origin 1 counts from the current position, 2 from the end, anything else from the start.
    const int64_t base = origin == 1 ? f->position : origin == 2 ? size : 0;
    // A target outside 0..size is refused and the position stays. With size 10, offset -4 from the
    // end gives 6.
    if (offset < -base || base + offset > size) return -1;
    f->position = base + offset;
    return 0;
  };
  ops.read = [](void* buffer, int64_t elementSize, int64_t count, uint32_t token) -> int64_t {
    OpenFile* f = Find(token);
    if (!f || elementSize <= 0 || count < 0) return 0;
    const int64_t left = static_cast<int64_t>(f->bytes->size()) - f->position;
    // Only whole elements are read: with 10 bytes left, size 4 and count 5 give 2 elements, and
    // the last 2 bytes stay unread.
    const int64_t n = std::min(left / elementSize, count);
    if (n <= 0) return 0;
    std::memcpy(buffer, f->bytes->data() + f->position, static_cast<size_t>(n * elementSize));
    f->position += n * elementSize;
    return n;
  };
  ops.isAtEnd = [](uint32_t token) -> int {
    OpenFile* f = Find(token);
    // True as soon as the position reaches the end, without a failed read first; an unknown token
    // also counts as at the end.
    return !f || f->position >= static_cast<int64_t>(f->bytes->size()) ? -1 : 0;
  };
  ops.isReady = [](uint32_t) -> int { return 1; };
  ops.findFirst = [](const std::string&, Platform::FileFindRecord*) -> int64_t { return -1; };
  ops.findNext = [](int64_t, Platform::FileFindRecord*) -> int { return -1; };
  ops.findClose = [](int64_t) -> int { return 0; };
  return ops;
}

// Installs the table; the files added are what it serves.
inline void Install() { Platform::SetFileFunctions(Operations()); }
inline void AddFile(const std::string& path, std::vector<uint8_t> bytes) { TheStore().files[path] = std::move(bytes); }
inline void Uninstall() {
  Platform::RestoreFileFunctions();
  TheStore().files.clear();
}

}  // namespace memoryfiles
