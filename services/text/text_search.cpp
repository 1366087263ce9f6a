// Two-way substring search (a needle cut at its critical position: the
// right part is compared left to right, the left part right to left, so no
// byte of the text is compared more than twice).
#include "services/text/text_search.h"

#include <algorithm>
#include <cstring>

namespace {

// The maximal suffix of the needle under one byte order: its start minus
// one (wrapping for the whole needle) and its period.
void MaximalSuffix(std::string_view n, bool reversed, size_t* start, size_t* period) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(n[i]); };
  size_t ip = static_cast<size_t>(-1), jp = 0, k = 1, p = 1;
  const size_t l = n.size();
  while (jp + k < l) {
    const unsigned char a = byte(ip + k), b = byte(jp + k);
    if (a == b) {
      if (k == p) {
        jp += p;
        k = 1;
      } else {
        ++k;
      }
    } else if (reversed ? a < b : a > b) {
      jp += k;
      k = 1;
      p = jp - ip;
    } else {
      ip = jp++;
      k = p = 1;
    }
  }
  *start = ip;
  *period = p;
}

}  // namespace

TextSearcher::TextSearcher(std::string_view needle) : needle_(needle) {
  const size_t l = needle_.size();
  if (l < 2) return;
  for (size_t i = 0; i < l; ++i) lastAt_[static_cast<unsigned char>(needle_[i])] = i + 1;
  size_t ms, p, ms2, p2;
  MaximalSuffix(needle_, false, &ms, &p);
  MaximalSuffix(needle_, true, &ms2, &p2);
  if (ms2 + 1 > ms + 1) {
    ms = ms2;
    p = p2;
  }
  split_ = ms;
  if (p <= l && std::memcmp(needle_.data(), needle_.data() + p, ms + 1) == 0) {
    periodic_ = true;
    period_ = p;
  } else {
    period_ = std::max(ms + 1, l - ms - 1) + 1;
  }
}

size_t TextSearcher::Find(std::string_view text, size_t from) const {
  const size_t l = needle_.size();
  if (from > text.size()) return npos;
  if (l == 0) return from;
  if (text.size() - from < l) return npos;
  const auto* h = reinterpret_cast<const unsigned char*>(text.data());
  const auto* n = reinterpret_cast<const unsigned char*>(needle_.data());
  if (l == 1) {
    const void* hit = std::memchr(h + from, n[0], text.size() - from);
    return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - h) : npos;
  }
  const size_t ms = split_;
  const size_t memoryAfterShift = periodic_ ? l - period_ : 0;
  size_t at = from;
  size_t mem = 0;  // bytes at the window's start known to match
  const size_t last = text.size() - l;
  while (at <= last) {
    // The window's last byte: where it cannot end an occurrence, the window
    // moves so that its last byte meets that byte's last place in the needle.
    // Only in a window that remembers nothing: the jump forgets what the
    // periodic shift remembered, and comparing the right part again after
    // it would lose the bound of two comparisons per byte.
    if (mem == 0) {
      const size_t lastPlace = lastAt_[h[at + l - 1]];
      if (lastPlace != l) {
        at += l - lastPlace;
        continue;
      }
    }
    size_t k = std::max(ms + 1, mem);
    while (k < l && n[k] == h[at + k]) ++k;
    if (k < l) {
      at += k - ms;
      mem = 0;
      continue;
    }
    for (k = ms + 1; k > mem && n[k - 1] == h[at + k - 1]; --k) {
    }
    if (k <= mem) return at;
    at += period_;
    mem = memoryAfterShift;
  }
  return npos;
}

size_t FindText(std::string_view text, std::string_view needle, size_t from) {
  return TextSearcher(needle).Find(text, from);
}
