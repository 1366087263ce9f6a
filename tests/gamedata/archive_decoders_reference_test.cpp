// The LZ and Huffman decoders against plain decoders that follow the
// format's steps one byte and one bit at a time: random token streams near
// every edge of the wide reads, and large Huffman members (decoded in
// lanes) with wrong coded-size fields, trailing bytes and cut data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/archive/archive_format.h"
#include "tests/support/archive_writer.h"

namespace {

// LZ one token at a time, the output grown byte by byte.
bool PlainLzDecode(const std::vector<uint8_t>& s, std::vector<uint8_t>* out, size_t maxOutput) {
  if (s.size() < 9) return false;
  const uint32_t decoded = archive::Get32(s.data());
  const uint32_t packed = archive::Get32(s.data() + 4);
  const uint8_t escape = s[8];
  if (packed < 9 || packed > s.size() || decoded > maxOutput) return false;
  out->clear();
  size_t p = 9;
  while (p < packed) {
    const uint8_t b = s[p++];
    if (b != escape) {
      out->push_back(b);
    } else {
      if (p >= packed) return false;
      const uint8_t c = s[p++];
      if (c == escape) {
        out->push_back(escape);
      } else {
        const uint32_t code = c > escape ? c - 1u : c;
        size_t length = (code >> 3) + 4;
        if (code & 4) {
          if (p >= packed) return false;
          length += static_cast<size_t>(s[p++]) << 5;
        }
        const uint32_t selector = code & 3;
        if (selector == 3 || packed - p < selector + 1) return false;
        size_t distance = 0;
        for (uint32_t k = 0; k <= selector; ++k) distance |= static_cast<size_t>(s[p++]) << (8 * k);
        distance += 1;
        if (distance > out->size()) return false;
        for (size_t k = 0; k < length; ++k) out->push_back((*out)[out->size() - distance]);
      }
    }
    if (out->size() > decoded) return false;
  }
  return out->size() == decoded;
}

// Random streams: literal runs, escaped escapes and matches of every field
// size, mostly valid, some with a distance past the output or selector 3;
// the header's sizes right or off by a little.
std::vector<uint8_t> RandomLzStream(uint32_t* x, size_t tokens) {
  auto next = [x](uint32_t n) {
    *x = *x * 1664525u + 1013904223u;
    return (*x >> 8) % n;
  };
  const uint8_t escape = static_cast<uint8_t>(next(256));
  std::vector<uint8_t> s(9, 0);
  s[8] = escape;
  size_t produced = 0;
  for (size_t t = 0; t < tokens; ++t) {
    const uint32_t kind = next(10);
    if (kind < 4) {
      for (uint32_t r = next(12); r > 0; --r) {
        uint8_t b = static_cast<uint8_t>(next(256));
        if (b == escape) b ^= 1;
        s.push_back(b);
        ++produced;
      }
    } else if (kind == 4) {
      s.push_back(escape);
      s.push_back(escape);
      ++produced;
    } else {
      const uint32_t selector = next(50) == 0 ? 3 : next(3);
      const bool extended = next(4) == 0;
      const uint32_t low = next(32), high = extended ? next(4) : 0;
      const size_t length = (low | (high << 5)) + 4;
      size_t limit = std::min<size_t>(produced, size_t{1} << (8 * (selector == 3 ? 1 : selector + 1)));
      if (next(40) == 0) limit += 3;  // sometimes past the output
      if (limit == 0) continue;
      const size_t field = next(static_cast<uint32_t>(std::min<size_t>(limit, 64))) + (next(2) ? 0 : limit - std::min<size_t>(limit, 64));
      const uint32_t code = (low << 3) | (extended ? 4 : 0) | selector;
      s.push_back(escape);
      s.push_back(static_cast<uint8_t>(code >= escape ? code + 1 : code));
      if (extended) s.push_back(static_cast<uint8_t>(high));
      for (uint32_t k = 0; k <= (selector == 3 ? 0 : selector); ++k) s.push_back(static_cast<uint8_t>(field >> (8 * k)));
      produced += length;
    }
  }
  const uint32_t change = next(8);
  archive::Put32(s.data(), static_cast<uint32_t>(produced + (change == 0 ? 1 : 0) - (change == 1 && produced ? 1 : 0)));
  const size_t cut = change == 2 && s.size() > 9 ? 1 + next(static_cast<uint32_t>(std::min<size_t>(s.size() - 9, 8))) : 0;
  archive::Put32(s.data() + 4, static_cast<uint32_t>(s.size() - cut));
  for (uint32_t k = next(20); k > 0; --k) s.push_back(static_cast<uint8_t>(next(256)));  // bytes after the stream
  return s;
}

TEST(ArchiveDecodersAgainstPlainSteps, LzRandomTokenStreams) {
  uint32_t x = 12345;
  int decodedStreams = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::vector<uint8_t> s = RandomLzStream(&x, 1 + i % 40);
    std::vector<uint8_t> expected, out;
    const bool plain = PlainLzDecode(s, &expected, 1 << 20);
    ASSERT_EQ(archive::LzDecode(s.data(), s.size(), &out, 1 << 20), plain) << i;
    if (plain) {
      ASSERT_EQ(out, expected) << i;
      ++decodedStreams;
    }
  }
  // Both outcomes are well represented.
  EXPECT_GT(decodedStreams, 1000);
  EXPECT_LT(decodedStreams, 3800);
}

// MSB-first header reader and the walk from the root for every symbol.
bool PlainHuffmanDecode(const std::vector<uint8_t>& s, std::vector<uint8_t>* out) {
  uint64_t position = 0;
  bool failed = false;
  auto read = [&](int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
      if ((position >> 3) >= s.size()) {
        failed = true;
        return uint64_t{0};
      }
      v = (v << 1) | ((s[position >> 3] >> (7 - (position & 7))) & 1);
      ++position;
    }
    return v;
  };
  const uint64_t size = read(static_cast<int>(read(6)) + 1);
  read(static_cast<int>(read(6)) + 1);
  std::array<uint16_t, 256> weights{};
  uint16_t previous = 0;
  for (size_t k = 0; k < 256; ++k) {
    const int width = static_cast<int>(read(3)) * 2 + 2;
    const uint64_t sign = read(1);
    const uint16_t value = static_cast<uint16_t>(read(width));
    previous = k == 0 ? value : static_cast<uint16_t>(sign ? previous - value : previous + value);
    weights[k] = previous;
  }
  if (failed) return false;
  const archive::HuffmanTree tree = archive::BuildHuffmanTree(weights);
  uint64_t bit = (position + 7) / 8 * 8;
  const uint64_t bits = static_cast<uint64_t>(s.size()) * 8;
  out->clear();
  while (out->size() < size) {
    uint32_t node = 510;
    while (node >= 256) {
      if (bit >= bits) return false;
      node = tree.children[node][(s[bit >> 3] >> (bit & 7)) & 1];
      ++bit;
    }
    out->push_back(static_cast<uint8_t>(node));
  }
  return true;
}

// Rewrites the header's coded-size field (same width) with `value`.
void SetCodedSizeField(std::vector<uint8_t>* s, uint64_t value) {
  auto bitAt = [&](uint64_t at) { return ((*s)[at >> 3] >> (7 - (at & 7))) & 1; };
  uint64_t at = 0;
  uint64_t a = 0;
  for (int i = 0; i < 6; ++i) a = (a << 1) | bitAt(at++);
  at += a + 1;
  uint64_t b = 0;
  for (int i = 0; i < 6; ++i) b = (b << 1) | bitAt(at++);
  for (uint64_t i = 0; i <= b; ++i, ++at) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (at & 7));
    const bool one = ((value >> (b - i)) & 1) != 0;
    (*s)[at >> 3] = static_cast<uint8_t>(one ? (*s)[at >> 3] | mask : (*s)[at >> 3] & ~mask);
  }
}

std::vector<uint8_t> HuffmanInput(int kind, size_t n) {
  std::vector<uint8_t> out(n);
  uint32_t x = 77u + static_cast<uint32_t>(kind);
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    switch (kind) {
      case 0: out[i] = static_cast<uint8_t>("the king's castle, "[(i + (x >> 30)) % 19]); break;
      case 1: out[i] = static_cast<uint8_t>(x >> 24); break;  // codes of 7 to 9 bits
      case 2: {  // symbol s with odds about 2^-s: codes far past the table
        int symbol = 0;
        while (symbol < 30 && ((x >> (symbol % 24)) & 1)) ++symbol;
        out[i] = static_cast<uint8_t>(symbol * 3);
        break;
      }
      default: out[i] = (i / 4096) % 2 ? static_cast<uint8_t>(x >> 24) : 'a';  // halves that code apart
    }
  }
  return out;
}

TEST(ArchiveDecodersAgainstPlainSteps, LargeHuffmanMembersWithWrongCodedSizesTrailingBytesAndCuts) {
  for (int kind = 0; kind < 4; ++kind) {
    for (size_t n : {size_t{70000}, size_t{300000}}) {
      const std::vector<uint8_t> in = HuffmanInput(kind, n);
      const std::vector<uint8_t> coded = archivefiles::HuffmanEncode(in);
      struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
      };
      std::vector<Case> cases;
      for (uint64_t hint : {uint64_t{0}, uint64_t{1}, uint64_t{coded.size() / 3}, uint64_t{coded.size() * 2},
                            ~uint64_t{0}}) {
        std::vector<uint8_t> s = coded;
        SetCodedSizeField(&s, hint);
        cases.push_back({"coded size " + std::to_string(hint), s});
      }
      std::vector<uint8_t> trailing = coded;
      for (size_t k = 0; k < coded.size(); ++k) trailing.push_back(static_cast<uint8_t>(k * 131 + 7));
      cases.push_back({"trailing bytes", trailing});
      // No cuts placed: one lane walks the whole data, and past the last
      // symbol there is more to read.
      std::vector<uint8_t> trailingUncut = trailing;
      SetCodedSizeField(&trailingUncut, 0);
      cases.push_back({"trailing bytes, coded size 0", trailingUncut});
      // The header kept, the coded data replaced by noise: every lane walks
      // codes that mean nothing, and some run out of data.
      std::vector<uint8_t> noise = coded;
      uint32_t x = 3;
      for (size_t k = coded.size() / 8; k < noise.size(); ++k) {
        x = x * 1664525u + 1013904223u;
        noise[k] = static_cast<uint8_t>(x >> 24);
      }
      cases.push_back({"noise", noise});
      for (size_t cut : {size_t{1}, size_t{9}, coded.size() / 4, coded.size() / 2}) {
        cases.push_back({"cut " + std::to_string(cut), std::vector<uint8_t>(coded.begin(), coded.end() - static_cast<ptrdiff_t>(cut))});
      }
      for (const Case& c : cases) {
        std::vector<uint8_t> expected, out;
        const bool plain = PlainHuffmanDecode(c.bytes, &expected);
        ASSERT_EQ(archive::HuffmanDecode(c.bytes.data(), c.bytes.size(), &out, n), plain)
            << "kind " << kind << " size " << n << " " << c.name;
        if (plain) ASSERT_EQ(out, expected) << "kind " << kind << " size " << n << " " << c.name;
      }
      // Whole data decodes to the input whatever the coded-size field says;
      // a deep cut never decodes.
      std::vector<uint8_t> out;
      for (size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(archive::HuffmanDecode(cases[i].bytes.data(), cases[i].bytes.size(), &out, n)) << cases[i].name;
        EXPECT_EQ(out, in) << "kind " << kind << " size " << n << " " << cases[i].name;
      }
      EXPECT_FALSE(archive::HuffmanDecode(coded.data(), coded.size() - coded.size() / 2, &out, n));
    }
  }
}

}  // namespace
