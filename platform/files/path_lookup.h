// Case-folding path lookup of loose files. Internal to platform/files.
#pragma once

#include <string>
#include <vector>

struct stat;

namespace Platform {
struct FileStamp;
}

namespace Platform::Internal {

// A file's identity and times as a stat call gave them.
FileStamp StampOfStat(const struct stat& st);

// "\" to "/", doubled separators folded (a leading "//" stays one "/").
std::string NormaliseSeparators(const std::string& path);

// Resolves a path whose segments may differ in letter case from the real
// names. With allowMissingTail, segments that do not exist are kept as
// written (the result is where a new file would go); otherwise a missing
// segment gives false. "." segments are dropped, ".." is kept.
bool ResolvePath(const std::string& path, bool allowMissingTail, std::string* resolved);

// The names in a folder (real path), without "." and "..", sorted by bytes.
// From the cache when the folder is unchanged. False when it is no folder.
bool ListFolder(const std::string& folder, std::vector<std::string>* names);

bool EqualsIgnoringCase(const std::string& a, const std::string& b);

}  // namespace Platform::Internal
