// Zip archives for tests, hostile entries included.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct ZipTestEntry {
  std::string name;      // stored as given (bytes)
  std::string data;
  bool link = false;     // stored as a Unix symbolic link whose target is data
  bool utf8Name = true;  // sets the UTF-8 name flag
};

// The bytes of a zip archive holding the entries in order (deflated).
std::string MakeZip(const std::vector<ZipTestEntry>& entries);

}  // namespace test_support
