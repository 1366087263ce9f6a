// Substring search whose time is linear in the text and the needle whatever
// their bytes: a text of 64 MB searched for a needle of megabytes that
// almost matches everywhere ends in a fraction of a second.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A needle prepared once for many searches (two-way matching with a shift
// on the window's last byte). Finds what std::string_view::find finds.
class TextSearcher {
 public:
  // The needle is copied: the searcher may outlive it.
  explicit TextSearcher(std::string_view needle);

  // The first position at or after from where the needle starts, or npos.
  // An empty needle is found at from when from <= text.size().
  size_t Find(std::string_view text, size_t from = 0) const;

  std::string_view Needle() const { return needle_; }
  static constexpr size_t npos = std::string_view::npos;

 private:
  std::string needle_;
  size_t split_ = 0;         // the needle's critical position, minus one (wraps for 0)
  size_t period_ = 1;        // its period, or the safe shift of a needle without one
  bool periodic_ = false;    // the left part repeats in the right: remembered bytes
  std::array<size_t, 256> lastAt_{};  // 1 + the last position of each byte, 0 if absent
};

// One search without preparing a searcher for reuse.
size_t FindText(std::string_view text, std::string_view needle, size_t from = 0);
