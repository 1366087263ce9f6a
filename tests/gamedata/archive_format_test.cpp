// The archive format's building blocks: CRC, key derivation, key
// application, the LZ and Huffman decoders (hand-made streams, encoder
// round trips, the wide copies and table steps against plain byte and bit
// loops, crafted sizes), stored lengths and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/archive/archive_format.h"
#include "services/resource_budgets.h"
#include "tests/support/archive_writer.h"

namespace {

using archive::ArchiveKey;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> Mixed(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // Runs, text-like bytes and noise, so both stages have work to do.
    if ((i / 64) % 3 == 0) {
      out[i] = static_cast<uint8_t>('a' + (i % 7));
    } else if ((i / 64) % 3 == 1) {
      out[i] = static_cast<uint8_t>(x >> 24);
    } else {
      out[i] = static_cast<uint8_t>((x >> 16) % 5);
    }
  }
  return out;
}

TEST(ArchiveCrc, MatchesReferenceValues) {
  struct Case {
    const char* text;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(archive::Crc32(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), c.crc) << c.text;
  }
}

TEST(ArchiveKeyDerivation, MatchesReferenceValues) {
  struct Case {
    std::string key;
    ArchiveKey bytes;
  } cases[] = {
      // Empty and 1..3 characters get the default letters appended.
      {"", {0x78, 0x6E, 0x46, 0x3F, 0xB0, 0x50, 0x1B}},
      {"x", {0xBF, 0xD3, 0xDF, 0x99, 0x78, 0x6E, 0x46}},
      {"abc", {0x6D, 0xFF, 0xA7, 0x3A, 0x54, 0x62, 0xD2}},
      // Four characters are hashed as they are.
      {"abcd", {0xFB, 0x78, 0x84, 0xE9, 0x9B, 0xBE, 0xCD}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(archive::DeriveArchiveKey(c.key), c.bytes) << "'" << c.key << "'";
  }
  // Length 0 means "up to the zero"; an empty key is the default key string.
  EXPECT_EQ(archive::DeriveArchiveKey("abcd\0zz", 0), archive::DeriveArchiveKey(std::string("abcd")));
  EXPECT_EQ(archive::DeriveArchiveKey(std::string("")), archive::DeriveArchiveKey(std::string(archive::kDefaultKeyString)));
  // A given length counts bytes past a zero.
  EXPECT_NE(archive::DeriveArchiveKey("abcd\0zz", 7), archive::DeriveArchiveKey(std::string("abcd")));
}

TEST(ArchiveKeyApplication, EqualsBytewiseXorForEveryPhaseAndLength) {
  const ArchiveKey key = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  const uint64_t phases[] = {0, 1, 6, 7, 13, 1000003, ~0ull, ~0ull - 3};
  for (uint64_t phase : phases) {
    for (size_t length : {0u, 1u, 6u, 7u, 8u, 20u, 55u, 56u, 57u, 71u, 112u, 300u}) {
      std::vector<uint8_t> data = Mixed(length, static_cast<uint32_t>(phase + length));
      std::vector<uint8_t> expected = data;
      for (size_t i = 0; i < length; ++i) expected[i] ^= key[static_cast<size_t>((phase % 7 + i) % 7)];
      std::vector<uint8_t> got = data;
      archive::ApplyArchiveKey(got.data(), got.size(), phase, key);
      EXPECT_EQ(got, expected) << "phase " << phase << " length " << length;
      archive::ApplyArchiveKey(got.data(), got.size(), phase, key);
      EXPECT_EQ(got, data) << "applying twice restores";
    }
  }
}

// LZ stream from hand-written tokens.
std::vector<uint8_t> LzStream(uint32_t decodedSize, uint8_t escape, const std::vector<uint8_t>& tokens) {
  std::vector<uint8_t> s(9 + tokens.size());
  archive::Put32(s.data(), decodedSize);
  archive::Put32(s.data() + 4, static_cast<uint32_t>(s.size()));
  s[8] = escape;
  std::copy(tokens.begin(), tokens.end(), s.begin() + 9);
  return s;
}

std::string Repeat(const std::string& unit, size_t total) {
  std::string out;
  while (out.size() < total) out += unit;
  out.resize(total);
  return out;
}

TEST(ArchiveLzDecode, HandMadeTokens) {
  // 259 distinct-ish literals followed by a match 259 bytes back (two
  // distance bytes: selector 1, field 0x0102).
  std::vector<uint8_t> far;
  for (int i = 0; i < 259; ++i) far.push_back(static_cast<uint8_t>('A' + i % 26));
  std::string farText(far.begin(), far.end());
  far.insert(far.end(), {0xFF, 0x01, 0x02, 0x01});
  struct Case {
    const char* label;
    uint8_t escape;
    std::vector<uint8_t> tokens;
    std::string expected;
  } cases[] = {
      {"literals", 0xF0, {'a', 'b', 'c'}, "abc"},
      {"escape twice is one escape byte", 'E', {'x', 'E', 'E'}, "xE"},
      // code 0: length 4, one distance byte; below the escape: used as is.
      {"match code below escape", 0x80, {'a', 'b', 0x80, 0x00, 0x01}, "ababab"},
      // 0x81 is above the escape 0x80: lowered to 0x80, length 16 + 4.
      {"match code above escape lowered", 0x80, {'a', 'b', 0x80, 0x81, 0x01}, Repeat("ab", 22)},
      // distance 1, length 10: (10 - 4) << 3 = 0x30 repeats the last byte.
      {"distance one repeats", 0xFF, {'z', 0xFF, 0x30, 0x00}, std::string(11, 'z')},
      // length 44: l4 = 40, code (8 << 3) | 4, extension byte 1.
      {"extended length", 0xFF, {'q', 0xFF, 0x44, 0x01, 0x00}, std::string(45, 'q')},
      {"two distance bytes", 0xFF, far, farText + farText.substr(0, 4)},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> stream = LzStream(static_cast<uint32_t>(c.expected.size()), c.escape, c.tokens);
    std::vector<uint8_t> out;
    uint32_t size = 0;
    ASSERT_TRUE(archive::LzDecodedSize(stream.data(), stream.size(), &size));
    EXPECT_EQ(size, c.expected.size());
    ASSERT_TRUE(archive::LzDecode(stream.data(), stream.size(), &out, 1 << 20)) << c.label;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.label;
  }
}

TEST(ArchiveLzDecode, RefusesDamagedStreams) {
  struct Case {
    const char* label;
    std::vector<uint8_t> stream;
    size_t maxOutput;
  } cases[] = {
      {"selector 3", LzStream(8, 0xFF, {'a', 0xFF, 0x03, 0, 0, 0, 0}), 100},
      {"distance past the bytes produced", LzStream(6, 0xFF, {'a', 0xFF, 0x00, 0x01}), 100},
      {"match longer than the output", LzStream(3, 0xFF, {'a', 0xFF, 0x00, 0x00}), 100},
      {"literal past the output", LzStream(1, 0xFF, {'a', 'b'}), 100},
      {"escape at the end", LzStream(1, 0xFF, {'a', 0xFF}), 100},
      {"distance field cut", LzStream(300, 0xFF, {'a', 0xFF, 0x01, 0x00}), 1000},
      {"output short of its size", LzStream(5, 0xFF, {'a', 'b'}), 100},
      {"size above the caller's bound", LzStream(3, 0xFF, {'a', 'b', 'c'}), 2},
      {"size beyond what the input can make", LzStream(100000, 0xFF, {'a'}), 1 << 30},
      {"header only, cut", std::vector<uint8_t>{1, 0, 0, 0, 9, 0, 0}, 100},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_FALSE(archive::LzDecode(c.stream.data(), c.stream.size(), &out, c.maxOutput)) << c.label;
  }
  // A packed size beyond the buffer.
  std::vector<uint8_t> s = LzStream(2, 0xFF, {'a', 'b'});
  archive::Put32(s.data() + 4, 40);
  std::vector<uint8_t> out;
  EXPECT_FALSE(archive::LzDecode(s.data(), s.size(), &out, 100));
}

// A match after `distance` literals, every distance and length around the
// 16-byte copies and the short periods, against a plain byte-by-byte copy;
// literal runs with the escape at every place of an 8-byte word.
TEST(ArchiveLzDecode, WideCopiesEqualByteByByteCopies) {
  const uint8_t escape = 0xFE;
  for (uint32_t distance = 1; distance <= 40; ++distance) {
    for (uint32_t length : {4u, 5u, 15u, 16u, 17u, 30u, 31u, 32u, 33u, 36u, 100u, 259u, 8195u}) {
      std::vector<uint8_t> tokens, expected;
      for (uint32_t i = 0; i < distance; ++i) {
        uint8_t b = static_cast<uint8_t>(i * 37 + distance);
        if (b == escape) b = 0;
        tokens.push_back(b);
        expected.push_back(b);
      }
      const uint32_t l4 = length - 4;
      uint32_t code = ((l4 & 31) << 3) | (l4 > 31 ? 4 : 0);  // one distance byte
      tokens.push_back(escape);
      tokens.push_back(static_cast<uint8_t>(code >= escape ? code + 1 : code));
      if (l4 > 31) tokens.push_back(static_cast<uint8_t>(l4 >> 5));
      tokens.push_back(static_cast<uint8_t>(distance - 1));
      for (uint32_t k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
      tokens.push_back('z');  // a literal after the match
      expected.push_back('z');
      std::vector<uint8_t> stream = LzStream(static_cast<uint32_t>(expected.size()), escape, tokens);
      std::vector<uint8_t> out;
      ASSERT_TRUE(archive::LzDecode(stream.data(), stream.size(), &out, expected.size()))
          << "distance " << distance << " length " << length;
      ASSERT_EQ(out, expected) << "distance " << distance << " length " << length;
    }
  }
  for (size_t at = 0; at < 20; ++at) {
    std::vector<uint8_t> tokens(24, 'q');
    tokens[at] = escape;
    tokens.insert(tokens.begin() + static_cast<ptrdiff_t>(at), escape);  // an escaped escape byte
    std::vector<uint8_t> expected(24, 'q');
    expected[at] = escape;
    std::vector<uint8_t> stream = LzStream(24, escape, tokens);
    std::vector<uint8_t> out;
    ASSERT_TRUE(archive::LzDecode(stream.data(), stream.size(), &out, 24)) << at;
    EXPECT_EQ(out, expected) << at;
  }
}

// A crafted header: the decoded size says 256 MiB, the stream of 140 KB
// could make that much but fails after a few bytes. The decoder must not
// reserve the header's size before the tokens fill it; a real stream of
// the same expansion still decodes.
TEST(ArchiveLzDecode, CraftedSizeReservesNoMoreThanTheTokensFill) {
  constexpr uint32_t kClaimed = 256u << 20;
  std::vector<uint8_t> tokens(140000, 'a');
  tokens[100] = 0xFF;  // after 100 bytes, a match of 4 bytes
  tokens[101] = 0x00;
  tokens[102] = 0xC7;  // 200 bytes back: past the bytes produced
  std::vector<uint8_t> stream = LzStream(kClaimed, 0xFF, tokens);
  std::vector<uint8_t> out;
  EXPECT_FALSE(archive::LzDecode(stream.data(), stream.size(), &out, kClaimed));
  EXPECT_LE(out.capacity(), size_t{2} << 20);

  archive::ArchiveFileEntry member;
  member.dataSize = kClaimed;
  member.lzSize = stream.size();
  out = {};
  EXPECT_FALSE(archive::DecodeStoredFile(member, 255, stream.data(), stream.size(), &out));
  EXPECT_LE(out.capacity(), size_t{2} << 20);

  // 16 MiB of zeros from about 8 KB: the output grows to its full size.
  std::vector<uint8_t> zeros(16u << 20, 0);
  std::vector<uint8_t> packed = archivefiles::LzEncode(zeros);
  ASSERT_LT(packed.size(), 16000u);
  ASSERT_TRUE(archive::LzDecode(packed.data(), packed.size(), &out, zeros.size()));
  EXPECT_EQ(out, zeros);
}

// Frequencies that fall off steeply give codes far longer than the decoding
// table's 11 bits; lengths around the fast part's limits.
TEST(ArchiveHuffmanDecode, LongCodesAndEveryTailLength) {
  std::vector<uint8_t> steep;
  uint32_t x = 5;
  for (int i = 0; i < 60000; ++i) {
    x = x * 1664525u + 1013904223u;
    int symbol = 0;
    while (symbol < 40 && ((x >> (symbol % 28)) & 1)) ++symbol;  // symbol s with odds about 2^-s
    steep.push_back(static_cast<uint8_t>(symbol * 5));
  }
  std::vector<std::vector<uint8_t>> inputs = {steep};
  for (size_t n : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u}) inputs.push_back(Mixed(n, static_cast<uint32_t>(n)));
  for (size_t n : {7u, 8u, 9u, 40u}) inputs.push_back(std::vector<uint8_t>(steep.begin(), steep.begin() + n));
  for (const auto& in : inputs) {
    std::vector<uint8_t> hf = archivefiles::HuffmanEncode(in);
    std::vector<uint8_t> out;
    ASSERT_TRUE(archive::HuffmanDecode(hf.data(), hf.size(), &out, in.size())) << in.size();
    EXPECT_EQ(out, in) << in.size();
  }
  // The steep input really has codes past the table.
  std::array<uint16_t, 256> weights{};
  for (uint8_t b : steep) weights[b] = static_cast<uint16_t>(std::min(weights[b] + 1, 65535));
  archive::HuffmanTree t = archive::BuildHuffmanTree(weights);
  int deepest = 0;
  for (size_t s = 0; s < 256; ++s) {
    int depth = 0;
    for (size_t n = s; n != 510; n = t.parent[n]) ++depth;
    deepest = std::max(deepest, depth);
  }
  EXPECT_GT(deepest, 11);
}

// The tree built from two queues is the tree of the plain scan (every node,
// least weight, lower number on a tie) for random, tied and zero weights.
TEST(ArchiveHuffmanTree, EqualsThePlainScan) {
  auto plain = [](const std::array<uint16_t, 256>& weights) {
    archive::HuffmanTree t;
    std::array<uint64_t, 511> weight{};
    std::array<bool, 511> hasParent{};
    for (size_t s = 0; s < 256; ++s) weight[s] = weights[s];
    for (size_t made = 256; made < 511; ++made) {
      size_t first = 511, second = 511;
      for (size_t n = 0; n < made; ++n) {
        if (!hasParent[n] && (first == 511 || weight[n] < weight[first])) first = n;
      }
      for (size_t n = 0; n < made; ++n) {
        if (!hasParent[n] && n != first && (second == 511 || weight[n] < weight[second])) second = n;
      }
      weight[made] = weight[first] + weight[second];
      t.children[made] = {static_cast<uint16_t>(first), static_cast<uint16_t>(second)};
      hasParent[first] = hasParent[second] = true;
      t.parent[first] = t.parent[second] = static_cast<uint16_t>(made);
      t.bit[first] = 0;
      t.bit[second] = 1;
    }
    t.parent[510] = 0xFFFF;
    return t;
  };
  uint32_t x = 77;
  for (int round = 0; round < 60; ++round) {
    std::array<uint16_t, 256> weights;
    for (auto& w : weights) {
      x = x * 1664525u + 1013904223u;
      switch (round % 4) {
        case 0: w = static_cast<uint16_t>(x >> 16); break;
        case 1: w = static_cast<uint16_t>((x >> 28) % 3); break;  // many ties and zeros
        case 2: w = static_cast<uint16_t>(1u << ((x >> 27) % 16)); break;
        default: w = (x >> 30) == 0 ? static_cast<uint16_t>(x >> 20) : 0; break;
      }
    }
    archive::HuffmanTree fast = archive::BuildHuffmanTree(weights);
    archive::HuffmanTree reference = plain(weights);
    ASSERT_EQ(fast.children, reference.children) << round;
    ASSERT_EQ(fast.parent, reference.parent) << round;
    ASSERT_EQ(fast.bit, reference.bit) << round;
  }
}

TEST(ArchiveEncoders, RoundTripThroughTheDecoders) {
  std::vector<std::vector<uint8_t>> inputs = {
      {},
      Bytes("a"),
      Bytes("abcabcabcabcabcabcabcabcabcabcabc"),
      std::vector<uint8_t>(20000, 0x00),
      std::vector<uint8_t>(9000, 0xFF),
      Mixed(5000, 1),
      Mixed(300000, 7),
  };
  std::vector<uint8_t> allBytes;
  for (int r = 0; r < 3; ++r) {
    for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<uint8_t>(b));
  }
  inputs.push_back(allBytes);
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto& in = inputs[i];
    std::vector<uint8_t> lz = archivefiles::LzEncode(in);
    std::vector<uint8_t> out;
    ASSERT_TRUE(archive::LzDecode(lz.data(), lz.size(), &out, in.size())) << i;
    EXPECT_EQ(out, in) << "lz " << i;
    std::vector<uint8_t> hf = archivefiles::HuffmanEncode(in);
    uint64_t size = 99;
    ASSERT_TRUE(archive::HuffmanDecodedSize(hf.data(), hf.size(), &size));
    EXPECT_EQ(size, in.size());
    ASSERT_TRUE(archive::HuffmanDecode(hf.data(), hf.size(), &out, in.size())) << i;
    EXPECT_EQ(out, in) << "huffman " << i;
    // Cutting the coded data makes the decoder fail instead of reading on.
    if (in.size() > 100) {
      EXPECT_FALSE(archive::HuffmanDecode(hf.data(), hf.size() - 1 - in.size() / 20, &out, in.size())) << i;
      EXPECT_FALSE(archive::HuffmanDecode(hf.data(), hf.size(), &out, in.size() - 1)) << "bound " << i;
    }
  }
  // Repetitive input really shrinks (the encoders are not pass-through).
  EXPECT_LT(archivefiles::LzEncode(std::vector<uint8_t>(20000, 0)).size(), 100u);
  EXPECT_LT(archivefiles::HuffmanEncode(Bytes(std::string(8000, 'k'))).size(), 2000u);
}

TEST(ArchiveHuffmanTree, AllZeroWeightsStillMakeAFullTree) {
  std::array<uint16_t, 256> weights{};
  archive::HuffmanTree t = archive::BuildHuffmanTree(weights);
  EXPECT_EQ(t.parent[510], 0xFFFF);
  std::array<int, 511> childOf{};
  for (size_t n = 256; n < 511; ++n) {
    for (int b = 0; b < 2; ++b) {
      uint16_t c = t.children[n][static_cast<size_t>(b)];
      ASSERT_LT(c, n);
      EXPECT_EQ(t.parent[c], n);
      EXPECT_EQ(t.bit[c], b);
      ++childOf[c];
    }
  }
  for (size_t n = 0; n < 510; ++n) EXPECT_EQ(childOf[n], 1) << n;
  // With equal weights the first two by index pair first.
  EXPECT_EQ(t.children[256][0], 0);
  EXPECT_EQ(t.children[256][1], 1);
}

TEST(ArchiveHuffmanTree, LeastWeightIsChildZeroAndTiesGoToTheLowerIndex) {
  std::array<uint16_t, 256> weights;
  weights.fill(100);
  weights[200] = 3;
  weights[50] = 5;
  weights[60] = 5;
  archive::HuffmanTree t = archive::BuildHuffmanTree(weights);
  EXPECT_EQ(t.children[256][0], 200);
  EXPECT_EQ(t.children[256][1], 50);  // 50 and 60 tie; the lower index wins
  // Node 256 now weighs 8; next the least are 60 (5) and 256 (8).
  EXPECT_EQ(t.children[257][0], 60);
  EXPECT_EQ(t.children[257][1], 256);
}

TEST(ArchiveStoredFile, LengthsAndPartialHuffmanAcrossKilobyteSettings) {
  std::vector<uint8_t> data = Mixed(10000, 3);
  for (int k : {0, 1, 2, 4, 255}) {
    for (bool withLz : {false, true}) {
      std::vector<uint8_t> stream = withLz ? archivefiles::LzEncode(data) : data;
      const size_t half = static_cast<size_t>(k) * 1024;
      std::vector<uint8_t> stored;
      bool partial = k != 255 && stream.size() > 2 * half;
      if (!partial) {
        stored = archivefiles::HuffmanEncode(stream);
      } else {
        std::vector<uint8_t> ends(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(half));
        ends.insert(ends.end(), stream.end() - static_cast<ptrdiff_t>(half), stream.end());
        stored = archivefiles::HuffmanEncode(ends);
      }
      archive::ArchiveFileEntry e;
      e.dataSize = data.size();
      e.lzSize = withLz ? stream.size() : archive::kNone;
      e.huffmanSize = stored.size();
      if (partial) {
        stored.insert(stored.end(), stream.begin() + static_cast<ptrdiff_t>(half),
                      stream.end() - static_cast<ptrdiff_t>(half));
      }
      uint64_t length = 0;
      ASSERT_TRUE(archive::StoredLength(e, static_cast<uint8_t>(k), &length));
      EXPECT_EQ(length, stored.size()) << "k " << k << " lz " << withLz;
      std::vector<uint8_t> out;
      ASSERT_TRUE(archive::DecodeStoredFile(e, static_cast<uint8_t>(k), stored.data(), stored.size(), &out));
      EXPECT_EQ(out, data) << "k " << k << " lz " << withLz;
      // One stored byte short fails.
      EXPECT_FALSE(archive::DecodeStoredFile(e, static_cast<uint8_t>(k), stored.data(), stored.size() - 1, &out))
          << "k " << k;
    }
  }
}

TEST(ArchiveNames, UppercasingKeepsDoubleByteTrailBytes) {
  // Shift-JIS "ａ" (0x82 0x81) and a kanji whose trail byte is 0x61 ('a').
  std::string sjis = std::string("ab") + "\x82\x81" + "\x88\x61" + "z";
  EXPECT_EQ(archive::UppercaseArchiveName(sjis, 932), std::string("AB") + "\x82\x81" + "\x88\x61" + "Z");
  // UTF-8 and single-byte code pages change every a to z.
  EXPECT_EQ(archive::UppercaseArchiveName("game.dat", 65001), "GAME.DAT");
  // UTF-16 little- and big-endian: only whole units that are a to z.
  std::string le("a\0\x61\x30", 4), be("\0a\x30\x61", 4);
  EXPECT_EQ(archive::UppercaseArchiveName(le, 1200), std::string("A\0\x61\x30", 4));
  EXPECT_EQ(archive::UppercaseArchiveName(be, 1201), std::string("\0A\x30\x61", 4));
}

TEST(ArchiveNames, PreparedNamesPadToWholeUnits) {
  struct Case {
    std::string name;
    uint16_t units;
    size_t bytes;
  } cases[] = {{"", 1, 4}, {"abc", 1, 4}, {"abcd", 2, 8}, {"Game.dat", 3, 12}, {"MapData", 2, 8}};
  for (const auto& c : cases) {
    archive::PreparedName p = archive::PrepareName(c.name, 932);
    EXPECT_EQ(p.units, c.units) << c.name;
    EXPECT_EQ(p.upper.size(), c.bytes) << c.name;
    uint32_t sum = 0;
    for (char ch : archive::UppercaseArchiveName(c.name, 932)) sum += static_cast<uint8_t>(ch);
    EXPECT_EQ(p.parity, static_cast<uint16_t>(sum)) << c.name;
  }
}

// A four-byte unit that is no character (past U+10FFFF, or a surrogate
// half on its own) reads as U+FFFD: its low 16 bits are another character,
// and the name would then match a different file.
TEST(ArchiveNames, FourByteUnitsThatAreNoCharacterDecodeAsReplacement) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  const struct {
    std::vector<uint32_t> units;
    std::string decoded;
  } cases[] = {
      {{0x110041}, kReplacement},  // low 16 bits "A"
      {{0x7FFF002E}, kReplacement},
      {{0xFFFFFFFF}, kReplacement},
      {{0xD841}, kReplacement},  // a lone high surrogate
      {{0xDC41}, kReplacement},  // a lone low surrogate
      {{0xD800}, kReplacement},
      {{0xDFFF}, kReplacement},
      // Two halves are two units that are no characters, not the pair
      // U+20441 that they would make in UTF-16.
      {{0xD841, 0xDC41}, kReplacement + kReplacement},
      {{0x10FFFF}, "\xF4\x8F\xBF\xBF"},  // the last character
      {{0x20441}, "\xF0\xA0\x91\x81"},
      {{0xE000}, "\xEE\x80\x80"},
      {{0xD7FF}, "\xED\x9F\xBF"},
      {{0x41}, "A"},
  };
  for (const uint32_t cp : {32766u, 32767u}) {
    for (const auto& c : cases) {
      // "x" + the units + ".png", little or big endian.
      std::string bytes = archive::EncodeArchiveText("x", cp);
      for (const uint32_t unit : c.units)
        for (int k = 0; k < 4; ++k) {
          const int shift = cp == 32766 ? 8 * k : 8 * (3 - k);
          bytes.push_back(static_cast<char>((unit >> shift) & 0xFF));
        }
      bytes += archive::EncodeArchiveText(".png", cp);
      EXPECT_EQ(archive::DecodeArchiveText(bytes, cp), "x" + c.decoded + ".png") << cp << " " << std::hex << c.units[0];
    }
  }
}

// The Chinese and Korean code pages take 0x81..0xFE as lead bytes: the
// byte after one is never uppercased; single-byte code pages have none.
TEST(ArchiveNames, LeadBytesOfEveryDoubleByteCodePage) {
  for (uint32_t cp : {936u, 949u, 950u}) {
    SCOPED_TRACE(cp);
    EXPECT_EQ(archive::UppercaseArchiveName("\x81" "ab", cp), "\x81" "aB");
    EXPECT_EQ(archive::UppercaseArchiveName("\xFE" "ab", cp), "\xFE" "aB");
    EXPECT_EQ(archive::UppercaseArchiveName("\xFF" "ab", cp), "\xFF" "AB");
    EXPECT_EQ(archive::UppercaseArchiveName("\x80" "ab", cp), "\x80" "AB");
  }
  EXPECT_EQ(archive::UppercaseArchiveName("\xFE" "ab", 1252), "\xFE" "AB");
  // Shift-JIS leads stop at 0x9F and start again at 0xE0.
  EXPECT_EQ(archive::UppercaseArchiveName("\xA0" "ab", 932), "\xA0" "AB");
  EXPECT_EQ(archive::UppercaseArchiveName("\xE0" "ab", 932), "\xE0" "aB");
}

// The one-byte platform codes hold Latin-1: other characters become "?".
// The four-byte codes hold a character beyond U+FFFF in one unit.
TEST(ArchiveNames, OneByteUnitsHoldLatinOneAndFourByteUnitsWholeCharacters) {
  for (uint32_t cp : {32764u, 32765u}) {
    SCOPED_TRACE(cp);
    EXPECT_EQ(archive::EncodeArchiveText("Caf\xC3\xA9.png", cp), "Caf\xE9.png");
    EXPECT_EQ(archive::DecodeArchiveText("Caf\xE9.png", cp), "Caf\xC3\xA9.png");
    EXPECT_EQ(archive::EncodeArchiveText("a\xE3\x83\x9E" "b", cp), "a?b");
    EXPECT_EQ(archive::DecodeArchiveText(std::string("\xFF\x00", 2), cp), std::string("\xC3\xBF\x00", 3));
  }
  const std::string face = "\xF0\x9F\x98\x80";  // U+1F600
  EXPECT_EQ(archive::EncodeArchiveText(face + "a", 32766), std::string("\x00\xF6\x01\x00" "a\x00\x00\x00", 8));
  EXPECT_EQ(archive::EncodeArchiveText(face, 32767), std::string("\x00\x01\xF6\x00", 4));
  EXPECT_EQ(archive::DecodeArchiveText(archive::EncodeArchiveText(face + "a", 32767), 32767), face + "a");
}

TEST(ArchiveNames, TextRoundTripsThroughEveryCodePage) {
  for (uint32_t cp : {932u, 65001u, 1200u, 1201u, 32766u, 32767u}) {
    std::string text = "Map/マップ01.mps";
    std::string encoded = archive::EncodeArchiveText(text, cp);
    EXPECT_EQ(archive::DecodeArchiveText(encoded, cp), text) << cp;
  }
  EXPECT_EQ(archive::AcceptedCodePage(12345), 932u);
  EXPECT_EQ(archive::AcceptedCodePage(1200), 1200u);
}

TEST(ArchiveHeader, WritesAndParsesEveryField) {
  archive::ArchiveHeader h;
  h.magic = archive::kMagic;
  h.version = 8;
  h.headerBlockSize = 0x01020304;
  h.dataStart = 0x1122334455667788ull;
  h.headerBlockOffset = 0x99;
  h.fileTableOffset = 0xABCDEF;
  h.directoryTableOffset = 0xFEDCBA9876543210ull;
  h.codePage = 65001;
  h.flags = (314u << 16) | 3u;
  h.huffmanKilobytes = 17;
  uint8_t bytes[64];
  archive::WriteHeader(h, bytes);
  EXPECT_EQ(bytes[0], 'D');
  EXPECT_EQ(bytes[1], 'X');
  archive::ArchiveHeader r = archive::ParseHeader(bytes);
  EXPECT_EQ(r.headerBlockSize, h.headerBlockSize);
  EXPECT_EQ(r.dataStart, h.dataStart);
  EXPECT_EQ(r.headerBlockOffset, h.headerBlockOffset);
  EXPECT_EQ(r.fileTableOffset, h.fileTableOffset);
  EXPECT_EQ(r.directoryTableOffset, h.directoryTableOffset);
  EXPECT_EQ(r.codePage, 65001u);
  EXPECT_EQ(r.KeyScheme(), 314u);
  EXPECT_TRUE(r.NoKey());
  EXPECT_TRUE(r.HeaderBlockStored());
  EXPECT_EQ(r.huffmanKilobytes, 17);
}

// A compressed header block whose Huffman stage makes more than the LZ
// stream of a block of its size could hold (two bytes a byte and the
// header) is damaged: trailing bytes past the stream were decoded and held,
// up to gigabytes for a crafted block.
TEST(ArchiveHeaderBlock, TheHuffmanStageMakesNoMoreThanAnLzStreamOfTheBlock) {
  const std::vector<uint8_t> block = Mixed(3000, 11);
  const std::vector<uint8_t> lz = archivefiles::LzEncode(block);
  const size_t most = 2 * block.size() + archive::kLzHeaderBytes;
  ASSERT_LT(lz.size(), most);
  struct Case {
    const char* label;
    size_t streamBytes;
    bool decoded;
  } cases[] = {
      {"the stream alone", lz.size(), true},
      {"padded to the most a stream of the block holds", most, true},
      {"a byte past it", most + 1, false},
      {"a megabyte past it", most + (size_t{1} << 20), false},
  };
  archive::ArchiveHeader header;
  header.headerBlockSize = static_cast<uint32_t>(block.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> stream = lz;
    stream.resize(c.streamBytes, 0x5A);
    const std::vector<uint8_t> stored = archivefiles::HuffmanEncode(stream);
    std::vector<uint8_t> out;
    EXPECT_EQ(archive::DecodeHeaderBlock(header, stored.data(), stored.size(), &out), c.decoded);
    if (c.decoded) EXPECT_EQ(out, block);
  }
}

// A header block is held for the archive's life: one larger than a data
// file read whole is damaged, stored or compressed, before it is decoded.
TEST(ArchiveHeaderBlock, ABlockPastTheFileBudgetIsDamaged) {
  const std::vector<uint8_t> block = Mixed(5000, 3);
  const std::vector<uint8_t> compressed = archivefiles::HuffmanEncode(archivefiles::LzEncode(block));
  for (bool storedAsIs : {false, true}) {
    SCOPED_TRACE(storedAsIs ? "stored" : "compressed");
    archive::ArchiveHeader header;
    header.headerBlockSize = static_cast<uint32_t>(block.size());
    header.flags = storedAsIs ? archive::kFlagHeaderBlockStored : 0;
    const std::vector<uint8_t>& stored = storedAsIs ? block : compressed;
    for (int64_t budget : {static_cast<int64_t>(block.size()), static_cast<int64_t>(block.size()) - 1}) {
      ResourceBudgets lowered;
      lowered.fileBytes = budget;
      ScopedBudgetsForTesting scoped(lowered);
      std::vector<uint8_t> out;
      const bool fits = budget == static_cast<int64_t>(block.size());
      EXPECT_EQ(archive::HeaderBlockWithinBudget(header), fits);
      EXPECT_EQ(archive::DecodeHeaderBlock(header, stored.data(), stored.size(), &out), fits);
      if (fits) EXPECT_EQ(out, block);
    }
  }
}

}  // namespace
