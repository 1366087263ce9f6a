#include "gamedata/archive_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/encoding.h"

namespace archive {
namespace {

// The longest output one LZ input byte can stand for: a 4-byte match token
// with the length extension copies at most 8195 bytes.
constexpr uint64_t kLzMaxExpansion = 2049;
// LZ output: the first reservation (grown as the tokens fill it), the width
// of match copies and the slack behind the output that wide copies and
// 8-byte literal stores may write into.
constexpr uint64_t kLzFirstReserve = 1 << 16;
constexpr uint64_t kLzFirstExpansion = 8;
// Copies from a period d under 8: the 4 bytes after the first 4 come from
// from + kLzShortStep[d]; then from + step - kLzShortBack[d] lies a whole
// number of periods (8 to 14 bytes) before to + 8.
constexpr std::array<int, 8> kLzShortStep = {0, 1, 2, 1, 0, 4, 4, 4};
constexpr std::array<int, 8> kLzShortBack = {0, 0, 0, -1, -4, 1, 2, 3};
constexpr size_t kLzSlack = 32;
// ApplyArchiveKey's block: eight 8-byte words, eight key periods.
constexpr size_t kKeyBlock = 56;

std::u16string Utf8ToUtf16(const std::string& text) { return Platform::CodePageToUtf16(text, 65001); }
std::string Utf16ToUtf8(const std::u16string& text) { return Platform::Utf16ToCodePage(text, 65001); }

// Code points of UTF-16 text (surrogate pairs joined).
std::u32string CodePoints(const std::u16string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

std::u16string FromCodePoints(const std::u32string& points) {
  std::u16string out;
  for (char32_t c : points) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out.push_back(u'\uFFFD');
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

bool IsDoubleByteLead(uint32_t codePage, uint8_t b) {
  switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    default: return false;
  }
}

// Bytes up to the first zero unit.
std::string CutAtZeroUnit(const uint8_t* p, size_t length, int unitSize) {
  if (unitSize < 1) unitSize = 1;
  size_t u = static_cast<size_t>(unitSize);
  size_t end = 0;
  while (end + u <= length) {
    bool zero = true;
    for (size_t k = 0; k < u; ++k) zero = zero && p[end + k] == 0;
    if (zero) break;
    end += u;
  }
  return std::string(reinterpret_cast<const char*>(p), end);
}

bool AddOverflows(uint64_t a, uint64_t b, uint64_t* sum) {
  *sum = a + b;
  return *sum < a;
}

// MSB-first bit reader of the Huffman header: up to 57 bits with one
// 8-byte load while 8 bytes remain, else bit by bit.
struct HeaderBits {
  const uint8_t* data;
  size_t length;
  uint64_t position = 0;  // in bits
  bool failed = false;
  uint64_t Read(int n) {
    const uint64_t byte = position >> 3;
    if (n <= 57 && byte + 8 <= length) {
      uint64_t word = 0;
      for (int k = 0; k < 8; ++k) word = (word << 8) | data[byte + static_cast<uint64_t>(k)];
      const unsigned skip = static_cast<unsigned>(position & 7);
      position += static_cast<uint64_t>(n);
      return n == 0 ? 0 : (word << skip) >> (64 - n);
    }
    uint64_t value = 0;
    for (int i = 0; i < n; ++i) {
      uint64_t at = position >> 3;
      if (at >= length) {
        failed = true;
        return 0;
      }
      value = (value << 1) | ((data[at] >> (7 - (position & 7))) & 1);
      ++position;
    }
    return value;
  }
};

struct HuffmanHeader {
  uint64_t decodedSize = 0;
  std::array<uint16_t, 256> weights{};
  size_t dataStart = 0;  // byte offset of the coded data
};

bool ReadHuffmanHeader(const uint8_t* source, size_t sourceLength, HuffmanHeader* h, bool sizeOnly) {
  HeaderBits bits{source, sourceLength};
  int a = static_cast<int>(bits.Read(6));
  h->decodedSize = bits.Read(a + 1);
  if (sizeOnly) return !bits.failed;
  int b = static_cast<int>(bits.Read(6));
  bits.Read(b + 1);  // coded size: not needed
  uint16_t previous = 0;
  for (int s = 0; s < 256; ++s) {
    int k = static_cast<int>(bits.Read(3));
    uint64_t sign = bits.Read(1);
    uint16_t value = static_cast<uint16_t>(bits.Read(2 * k + 2));
    if (s == 0) {
      previous = value;
    } else {
      previous = static_cast<uint16_t>(sign ? previous - value : previous + value);
    }
    h->weights[static_cast<size_t>(s)] = previous;
  }
  if (bits.failed) return false;
  h->dataStart = static_cast<size_t>((bits.position + 7) >> 3);
  return true;
}

const uint32_t* CrcTable() {
  static const auto* table = [] {
    auto* t = new uint32_t[256];
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}


// Decoding tables of the Huffman stage, indexed by the next `bits` bits of
// coded data (least significant first; 9 to 12 bits, more for longer
// outputs, where building the larger table pays). An entry of the fast
// table holds one to three whole symbols whose codes fit those bits; the
// single table holds the first symbol only. For a code longer than the
// table both hold the node reached after `bits` bits, from which the
// decoder walks on bit by bit.
constexpr unsigned kHuffmanMaxTableBits = 12;
// Entry layout: bits 0-5 the bits the codes take (lowest, so that the bit
// buffer shifts by the entry itself: one step less on the decoding's
// critical path), 6-7 the symbol count (0: a long code), 8-31 up to three
// symbols (8-16 the node of a long code).
constexpr uint32_t kEntryBitsMask = 0x3F;
constexpr unsigned kEntryCountShift = 6;
constexpr uint32_t kEntryCountMask = 3u << kEntryCountShift;
constexpr unsigned kEntrySymbolsShift = 8;
constexpr uint32_t MakeEntry(uint32_t count, uint32_t bits, uint32_t symbols) {
  return bits | (count << kEntryCountShift) | (symbols << kEntrySymbolsShift);
}
constexpr bool IsLongCode(uint32_t e) { return (e & kEntryCountMask) == 0; }
// The fast part's four steps per refill may each store four bytes and keep
// up to three.
constexpr size_t kHuffmanFastOutput = 16;

struct HuffmanTables {
  unsigned bits = 0;
  uint32_t mask = 0;
  std::array<uint32_t, 1u << kHuffmanMaxTableBits> single;
  std::array<uint32_t, 1u << kHuffmanMaxTableBits> fast;
};

unsigned HuffmanTableBits(uint64_t decodedSize) {
  if (decodedSize >= (64u << 10)) return 12;
  if (decodedSize >= (16u << 10)) return 11;
  if (decodedSize >= (4u << 10)) return 10;
  return 9;
}

void BuildHuffmanTables(const HuffmanTree& tree, unsigned bits, HuffmanTables* t) {
  t->bits = bits;
  t->mask = (1u << bits) - 1;
  const uint32_t size = 1u << bits;
  struct Item {
    uint16_t node;
    uint32_t depth;
    uint32_t code;
  };
  std::array<Item, 64> stack;
  size_t top = 0;
  stack[top++] = {510, 0, 0};
  while (top > 0) {
    const Item it = stack[--top];
    if (it.node < 256) {
      const uint32_t e = MakeEntry(1, it.depth, it.node);
      for (uint32_t i = it.code; i < size; i += 1u << it.depth) t->single[i] = e;
    } else if (it.depth == bits) {
      t->single[it.code] = MakeEntry(0, 0, it.node);
    } else {
      for (uint32_t b = 0; b < 2; ++b) {
        stack[top++] = {tree.children[it.node][b], it.depth + 1, it.code | (b << it.depth)};
      }
    }
  }
  // Further symbols where their codes fit the bits the ones before leave.
  for (uint32_t i = 0; i < size; ++i) {
    uint32_t e = t->single[i];
    if (!IsLongCode(e)) {
      uint32_t used = e & kEntryBitsMask;
      uint32_t symbols = e >> kEntrySymbolsShift;
      uint32_t count = 1;
      while (count < 3) {
        const uint32_t next = t->single[i >> used];
        const uint32_t length = next & kEntryBitsMask;
        if (IsLongCode(next) || used + length > bits) break;
        symbols |= (next >> kEntrySymbolsShift) << (8 * count);
        used += length;
        ++count;
      }
      e = MakeEntry(count, used, symbols);
    }
    t->fast[i] = e;
  }
}

}  // namespace

ArchiveHeader ParseHeader(const uint8_t* b) {
  ArchiveHeader h;
  h.magic = Get16(b);
  h.version = Get16(b + 2);
  h.headerBlockSize = Get32(b + 4);
  h.dataStart = Get64(b + 8);
  h.headerBlockOffset = Get64(b + 16);
  h.fileTableOffset = Get64(b + 24);
  h.directoryTableOffset = Get64(b + 32);
  h.codePage = Get32(b + 40);
  h.flags = Get32(b + 44);
  h.huffmanKilobytes = b[48];
  return h;
}

void WriteHeader(const ArchiveHeader& h, uint8_t* b) {
  std::memset(b, 0, kHeaderSize);
  Put16(b, h.magic);
  Put16(b + 2, h.version);
  Put32(b + 4, h.headerBlockSize);
  Put64(b + 8, h.dataStart);
  Put64(b + 16, h.headerBlockOffset);
  Put64(b + 24, h.fileTableOffset);
  Put64(b + 32, h.directoryTableOffset);
  Put32(b + 40, h.codePage);
  Put32(b + 44, h.flags);
  b[48] = h.huffmanKilobytes;
}

int CodePageUnitSize(uint32_t codePage) {
  switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1252:
    case 65001:
    case 32764:
    case 32765: return 1;
    case 1200:
    case 1201: return 2;
    case 32766:
    case 32767: return 4;
    default: return -1;
  }
}

uint32_t AcceptedCodePage(uint32_t codePage) {
  return (CodePageUnitSize(codePage) < 0 || codePage == 32765) ? 932 : codePage;
}

std::string UppercaseArchiveName(const std::string& name, uint32_t codePage) {
  std::string out = name;
  int unit = CodePageUnitSize(codePage);
  if (unit == 2 || unit == 4) {
    bool big = codePage == 1201 || codePage == 32767;
    size_t u = static_cast<size_t>(unit);
    for (size_t i = 0; i + u <= out.size(); i += u) {
      uint32_t v = 0;
      for (size_t k = 0; k < u; ++k) {
        uint32_t byte = static_cast<uint8_t>(out[i + k]);
        v |= big ? byte << (8 * (u - 1 - k)) : byte << (8 * k);
      }
      if (v >= 'a' && v <= 'z') {
        size_t low = big ? i + u - 1 : i;
        out[low] = static_cast<char>(out[low] - 'a' + 'A');
      }
    }
    return out;
  }
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(out[i]);
    if (IsDoubleByteLead(codePage, b)) {
      ++i;  // the trail byte is part of the character
    } else if (b >= 'a' && b <= 'z') {
      out[i] = static_cast<char>(b - 'a' + 'A');
    }
  }
  return out;
}

std::string EncodeArchiveText(const std::string& utf8, uint32_t codePage) {
  switch (codePage) {
    case 65001: return utf8;
    case 1200:
    case 1201: {
      std::u16string wide = Utf8ToUtf16(utf8);
      std::string out;
      for (char16_t c : wide) {
        uint8_t lo = static_cast<uint8_t>(c), hi = static_cast<uint8_t>(c >> 8);
        out.push_back(static_cast<char>(codePage == 1200 ? lo : hi));
        out.push_back(static_cast<char>(codePage == 1200 ? hi : lo));
      }
      return out;
    }
    case 32766:
    case 32767: {
      std::string out;
      for (char32_t c : CodePoints(Utf8ToUtf16(utf8))) {
        for (int k = 0; k < 4; ++k) {
          int shift = codePage == 32766 ? 8 * k : 8 * (3 - k);
          out.push_back(static_cast<char>((c >> shift) & 0xFF));
        }
      }
      return out;
    }
    case 32764:
    case 32765: {
      std::string out;
      for (char32_t c : CodePoints(Utf8ToUtf16(utf8))) out.push_back(c < 256 ? static_cast<char>(c) : '?');
      return out;
    }
    default: return Platform::Utf16ToCodePage(Utf8ToUtf16(utf8), static_cast<int>(AcceptedCodePage(codePage)));
  }
}

std::string DecodeArchiveText(const std::string& bytes, uint32_t codePage) {
  switch (codePage) {
    case 65001: return bytes;
    case 1200:
    case 1201: {
      std::u16string wide;
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint8_t a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
        wide.push_back(static_cast<char16_t>(codePage == 1200 ? (a | (b << 8)) : (b | (a << 8))));
      }
      return Utf16ToUtf8(wide);
    }
    case 32766:
    case 32767: {
      std::u32string points;
      for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        char32_t c = 0;
        for (int k = 0; k < 4; ++k) {
          int shift = codePage == 32766 ? 8 * k : 8 * (3 - k);
          c |= static_cast<char32_t>(static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)])) << shift;
        }
        points.push_back(c);
      }
      return Utf16ToUtf8(FromCodePoints(points));
    }
    case 32764:
    case 32765: {
      std::u32string points;
      for (char b : bytes) points.push_back(static_cast<uint8_t>(b));
      return Utf16ToUtf8(FromCodePoints(points));
    }
    default: return Utf16ToUtf8(Platform::CodePageToUtf16(bytes, static_cast<int>(AcceptedCodePage(codePage))));
  }
}

PreparedName PrepareName(const std::string& codePageName, uint32_t codePage) {
  PreparedName p;
  p.upper = UppercaseArchiveName(codePageName, codePage);
  uint32_t sum = 0;
  for (char c : p.upper) sum += static_cast<uint8_t>(c);
  p.parity = static_cast<uint16_t>(sum);
  size_t padded = (p.upper.size() / 4 + 1) * 4;
  p.upper.resize(padded, '\0');
  p.units = static_cast<uint16_t>(padded / 4);
  return p;
}

uint32_t Crc32(const uint8_t* bytes, size_t length) {
  const uint32_t* table = CrcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

ArchiveKey DeriveArchiveKey(const char* keyString, size_t length) {
  if (length == 0 && keyString) length = std::strlen(keyString);
  std::string key(keyString ? keyString : "", keyString ? length : 0);
  if (key.size() < 4) key += kDefaultKeyString;
  std::string even, odd;
  for (size_t i = 0; i < key.size(); ++i) (i % 2 == 0 ? even : odd).push_back(key[i]);
  uint32_t c = Crc32(reinterpret_cast<const uint8_t*>(even.data()), even.size());
  uint32_t d = Crc32(reinterpret_cast<const uint8_t*>(odd.data()), odd.size());
  ArchiveKey out;
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(c >> (8 * i));
  for (int i = 0; i < 3; ++i) out[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(d >> (8 * i));
  // The working copies held the key string: clear them before they go.
  std::memset(key.data(), 0, key.size());
  std::memset(even.data(), 0, even.size());
  std::memset(odd.data(), 0, odd.size());
  return out;
}

ArchiveKey DeriveArchiveKey(const std::string& keyString) {
  if (keyString.empty()) return DeriveArchiveKey("", 0);
  return DeriveArchiveKey(keyString.data(), keyString.size());
}

void ApplyArchiveKey(uint8_t* buffer, uint64_t length, uint64_t phase, const ArchiveKey& key) {
  // 56 bytes are eight words and eight key periods at once: the key laid out
  // from the phase as seven words serves every 56-byte block alike (measured
  // about 8 times the speed of 4-, 2- and 1-byte exclusive-ors per period).
  const size_t k = static_cast<size_t>(phase % 7);
  uint8_t pattern[kKeyBlock + 7];
  for (size_t j = 0; j < sizeof pattern; ++j) pattern[j] = key[j % 7];
  uint64_t words[kKeyBlock / 8];
  std::memcpy(words, pattern + k, sizeof words);
  uint64_t i = 0;
  for (; length - i >= kKeyBlock; i += kKeyBlock) {
    for (size_t w = 0; w < kKeyBlock / 8; ++w) {
      uint64_t v;
      std::memcpy(&v, buffer + i + 8 * w, 8);
      v ^= words[w];
      std::memcpy(buffer + i + 8 * w, &v, 8);
    }
  }
  for (size_t j = 0; i < length; ++i, ++j) buffer[i] ^= pattern[k + j];
}

bool LzDecodedSize(const uint8_t* source, size_t sourceLength, uint32_t* decodedSize) {
  if (!source || sourceLength < 9) return false;
  *decodedSize = Get32(source);
  return true;
}

// Out of line: the decoding loop keeps its registers.
[[gnu::noinline, gnu::cold]] static uint8_t* GrowLzOutput(std::vector<uint8_t>* out, size_t need, size_t decoded,
                                                   size_t* room) {
  *room = std::max(need, std::min<size_t>(decoded, 2 * *room));
  out->resize(*room + kLzSlack);
  return out->data();
}

bool LzDecode(const uint8_t* source, size_t sourceLength, std::vector<uint8_t>* out, size_t maxOutput) {
  if (!source || sourceLength < 9) return false;
  const uint32_t decoded = Get32(source);
  const uint32_t packed = Get32(source + 4);
  const uint8_t escape = source[8];
  if (packed < 9 || packed > sourceLength || decoded > maxOutput) return false;
  const size_t end = packed;
  if (static_cast<uint64_t>(decoded) > static_cast<uint64_t>(end - 9) * kLzMaxExpansion) return false;
  // The header's size is only trusted as a limit: the output grows as the
  // tokens fill it, so a crafted header cannot reserve gigabytes for a
  // stream that fails after a few bytes.
  size_t room = static_cast<size_t>(std::min<uint64_t>(
      decoded, std::max<uint64_t>(kLzFirstReserve, static_cast<uint64_t>(end - 9) * kLzFirstExpansion)));
  out->resize(room + kLzSlack);
  uint8_t* o = out->data();
  auto grow = [&](size_t need) { o = GrowLzOutput(out, need, decoded, &room); };
  const uint64_t escapes = 0x0101010101010101ull * escape;
  size_t produced = 0;
  size_t p = 9;
  while (p < end) {
    size_t length, distance;
    if (end - p >= 8) {
      // Eight stream bytes at once: a token (at most 6 bytes) is decoded
      // from the word without further loads, so the next token's place is
      // known a few cycles after this one's first byte arrives.
      const uint64_t v = Get64(source + p);
      if ((v & 0xFF) != escape) {
        // Literals up to the next escape byte (the lowest zero byte of the
        // word exclusive-ored with the escape); the bytes stored past the
        // run land in the slack and are overwritten next.
        const uint64_t x = v ^ escapes;
        const uint64_t zeros = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
        const size_t run = zeros ? static_cast<size_t>(__builtin_ctzll(zeros)) >> 3 : 8;
        if (run > decoded - produced) return false;
        if (produced + run > room) grow(produced + run);
        Put64(o + produced, v);
        produced += run;
        p += run;
        continue;
      }
      const uint32_t c = static_cast<uint32_t>(v >> 8) & 0xFF;
      if (c == escape) {
        if (produced >= decoded) return false;
        if (produced >= room) grow(produced + 1);
        o[produced++] = escape;
        p += 2;
        continue;
      }
      const uint32_t code = c > escape ? c - 1u : c;
      const uint32_t extended = (code >> 2) & 1;
      const uint32_t selector = code & 3;
      if (selector == 3) return false;
      length = (code >> 3) + 4 + (extended ? (static_cast<size_t>(v >> 16) & 0xFF) << 5 : 0);
      distance = (static_cast<size_t>(v >> (16 + 8 * extended)) & (0xFFFFFFu >> (8 * (2 - selector)))) + 1;
      p += 3 + extended + selector;
    } else {
      // The stream's last bytes, one at a time.
      if (source[p] != escape) {
        if (produced >= decoded) return false;
        if (produced >= room) grow(produced + 1);
        o[produced++] = source[p++];
        continue;
      }
      ++p;
      if (p >= end) return false;
      const uint8_t c = source[p++];
      if (c == escape) {
        if (produced >= decoded) return false;
        if (produced >= room) grow(produced + 1);
        o[produced++] = escape;
        continue;
      }
      const uint32_t code = c > escape ? c - 1u : c;
      length = (code >> 3) + 4;
      if (code & 4) {
        if (p >= end) return false;
        length += static_cast<size_t>(source[p++]) << 5;
      }
      const uint32_t selector = code & 3;
      if (selector == 3) return false;
      const size_t fieldBytes = selector + 1;
      if (end - p < fieldBytes) return false;
      distance = 0;
      for (size_t k = 0; k < fieldBytes; ++k) distance |= static_cast<size_t>(source[p + k]) << (8 * k);
      p += fieldBytes;
      distance += 1;
    }
    if (distance > produced || length > decoded - produced) return false;
    if (produced + length > room) grow(produced + length);
    uint8_t* to = o + produced;
    const uint8_t* from = to - distance;
    if (distance >= 16) {
      // 16 or 8 bytes at a time (the source of each copy was written before
      // it); the last copy may run into the slack.
      for (size_t k = 0; k < length; k += 16) std::memcpy(to + k, from + k, 16);
    } else if (distance >= 8) {
      for (size_t k = 0; k < length; k += 8) std::memcpy(to + k, from + k, 8);
    } else {
      // A period under 8: the first 8 bytes from the period (4 single bytes,
      // then 4 from a place that continues it), after which a source a whole
      // number of periods, at least 8, back serves 8-byte copies.
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = from[3];
      std::memcpy(to + 4, from + kLzShortStep[distance], 4);
      const uint8_t* periodic = from + kLzShortStep[distance] - kLzShortBack[distance];
      for (size_t k = 8; k < length; k += 8) std::memcpy(to + k, periodic + (k - 8), 8);
    }
    produced += length;
  }
  if (produced != decoded) return false;
  out->resize(decoded);
  return true;
}

HuffmanTree BuildHuffmanTree(const std::array<uint16_t, 256>& weights) {
  // Picking the two parentless nodes of least weight, the lower number
  // first on a tie, is picking the two least by (weight, number). The
  // symbols sorted that way form one queue; the nodes made form a second
  // one that is already in that order (each sum is at least the one before
  // and numbers grow), and a symbol wins a tie against a made node by its
  // lower number. O(n log n) instead of a scan of every node per node made.
  HuffmanTree t;
  std::array<uint64_t, 511> weight{};
  std::array<uint16_t, 256> symbols;
  for (size_t s = 0; s < 256; ++s) {
    weight[s] = weights[s];
    symbols[s] = static_cast<uint16_t>(s);
  }
  std::stable_sort(symbols.begin(), symbols.end(),
                   [&](uint16_t a, uint16_t b) { return weight[a] < weight[b]; });
  size_t nextSymbol = 0, nextMade = 256;
  auto takeLeast = [&](size_t made) {
    const bool symbolLeft = nextSymbol < 256;
    const bool madeLeft = nextMade < made;
    if (symbolLeft && (!madeLeft || weight[symbols[nextSymbol]] <= weight[nextMade])) return symbols[nextSymbol++];
    return static_cast<uint16_t>(nextMade++);
  };
  for (size_t made = 256; made < 511; ++made) {
    const uint16_t first = takeLeast(made);
    const uint16_t second = takeLeast(made);
    weight[made] = weight[first] + weight[second];
    t.children[made] = {first, second};
    t.parent[first] = t.parent[second] = static_cast<uint16_t>(made);
    t.bit[first] = 0;
    t.bit[second] = 1;
  }
  t.parent[510] = 0xFFFF;
  return t;
}

bool HuffmanDecodedSize(const uint8_t* source, size_t sourceLength, uint64_t* decodedSize) {
  if (!source) return false;
  HuffmanHeader h;
  if (!ReadHuffmanHeader(source, sourceLength, &h, true)) return false;
  *decodedSize = h.decodedSize;
  return true;
}

bool HuffmanDecode(const uint8_t* source, size_t sourceLength, std::vector<uint8_t>* out, size_t maxOutput) {
  if (!source) return false;
  HuffmanHeader h;
  if (!ReadHuffmanHeader(source, sourceLength, &h, false)) return false;
  if (h.decodedSize > maxOutput) return false;
  const size_t codedBytes = h.dataStart <= sourceLength ? sourceLength - h.dataStart : 0;
  // Every symbol takes at least one bit: more output than coded bits is damage.
  if (h.decodedSize > static_cast<uint64_t>(codedBytes) * 8) return false;
  out->resize(static_cast<size_t>(h.decodedSize));
  if (h.decodedSize == 0) return true;
  const HuffmanTree tree = BuildHuffmanTree(h.weights);
  HuffmanTables tables;
  BuildHuffmanTables(tree, HuffmanTableBits(h.decodedSize), &tables);
  const uint32_t* fast = tables.fast.data();
  const uint32_t mask = tables.mask;
  const uint8_t* data = source + h.dataStart;
  const uint64_t totalBits = static_cast<uint64_t>(codedBytes) * 8;
  uint8_t* o = out->data();
  const size_t count = out->size();
  size_t n = 0;
  uint64_t bit = 0;
  while (n < count) {
    // Fast part from the bit reached: a 64-bit buffer refilled 8 bytes at a
    // time while 8 whole bytes of coded data and 16 output bytes remain;
    // four table steps (at most 4 * 12 bits) per refill. It stops at a code
    // longer than the table.
    size_t next = static_cast<size_t>(bit >> 3);
    if (count - n >= kHuffmanFastOutput && codedBytes - next >= 8) {
      uint64_t buffer;
      std::memcpy(&buffer, data + next, 8);
      if constexpr (std::endian::native == std::endian::big) buffer = __builtin_bswap64(buffer);
      buffer >>= bit & 7;
      unsigned held = 64 - static_cast<unsigned>(bit & 7);
      next += 8;
      bool longCode = false;
      for (;;) {
        for (int step = 0; step < 4; ++step) {
          const uint32_t e = fast[buffer & mask];
          if (IsLongCode(e)) {
            longCode = true;
            break;
          }
          const uint32_t symbols = e >> kEntrySymbolsShift;
          if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(o + n, &symbols, 4);  // in order; the fourth byte is zero and overwritten later
          } else {
            o[n] = static_cast<uint8_t>(symbols);
            o[n + 1] = static_cast<uint8_t>(symbols >> 8);
            o[n + 2] = static_cast<uint8_t>(symbols >> 16);
          }
          n += (e & kEntryCountMask) >> kEntryCountShift;
          buffer >>= e & kEntryBitsMask;
          held -= e & kEntryBitsMask;
        }
        if (longCode || count - n < kHuffmanFastOutput || codedBytes - next < 8) break;
        uint64_t word;
        std::memcpy(&word, data + next, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        buffer |= word << held;
        next += (63 - held) >> 3;
        held |= 56;
      }
      bit = static_cast<uint64_t>(next) * 8 - held;
      if (n >= count) break;
    }
    // One symbol bit-exactly: the single table where its bits lie inside the
    // coded data, then a walk bit by bit.
    uint32_t node = 510;
    if (bit + tables.bits <= totalBits) {
      const size_t byte = static_cast<size_t>(bit >> 3);
      uint32_t window = data[byte];
      if (byte + 1 < codedBytes) window |= static_cast<uint32_t>(data[byte + 1]) << 8;
      if (byte + 2 < codedBytes) window |= static_cast<uint32_t>(data[byte + 2]) << 16;
      const uint32_t e = tables.single[(window >> (bit & 7)) & mask];
      if (IsLongCode(e)) {
        node = e >> kEntrySymbolsShift;
        bit += tables.bits;
      } else {
        node = (e >> kEntrySymbolsShift) & 0xFF;
        bit += e & kEntryBitsMask;
      }
    }
    while (node >= 256) {
      if (bit >= totalBits) return false;
      const uint32_t b = (data[bit >> 3] >> (bit & 7)) & 1;
      ++bit;
      node = tree.children[node][b];
    }
    o[n++] = static_cast<uint8_t>(node);
  }
  return true;
}

ArchiveTables::ArchiveTables(const uint8_t* block, size_t size, const ArchiveHeader& header)
    : codePage(AcceptedCodePage(header.codePage)),
      block_(block),
      size_(size),
      fileTable_(header.fileTableOffset),
      directoryTable_(header.directoryTableOffset) {}

bool ArchiveTables::FileEntryAt(uint64_t offset, ArchiveFileEntry* e) const {
  uint64_t pos, end;
  if (AddOverflows(fileTable_, offset, &pos) || AddOverflows(pos, kFileEntrySize, &end) || end > size_) return false;
  const uint8_t* p = block_ + pos;
  e->nameOffset = Get64(p);
  e->attributes = Get64(p + 8);
  e->creationTime = Get64(p + 16);
  e->lastAccessTime = Get64(p + 24);
  e->lastWriteTime = Get64(p + 32);
  e->dataOffset = Get64(p + 40);
  e->dataSize = Get64(p + 48);
  e->lzSize = Get64(p + 56);
  e->huffmanSize = Get64(p + 64);
  return true;
}

bool ArchiveTables::DirectoryAt(uint64_t offset, ArchiveDirectoryEntry* d) const {
  uint64_t pos, end;
  if (AddOverflows(directoryTable_, offset, &pos) || AddOverflows(pos, kDirectoryEntrySize, &end) || end > size_) {
    return false;
  }
  const uint8_t* p = block_ + pos;
  d->fileEntryOffset = Get64(p);
  d->parentOffset = Get64(p + 8);
  d->fileCount = Get64(p + 16);
  d->firstFileOffset = Get64(p + 24);
  return true;
}

bool ArchiveTables::NameAt(uint64_t offset, std::string* upper, std::string* name, uint16_t* units,
                           uint16_t* parity) const {
  if (offset > size_ || size_ - offset < 4) return false;
  const uint8_t* p = block_ + offset;
  uint16_t n = Get16(p);
  uint64_t copy = static_cast<uint64_t>(n) * 4;
  if ((size_ - offset - 4) / 2 < copy) return false;
  int unit = CodePageUnitSize(codePage);
  if (upper) *upper = CutAtZeroUnit(p + 4, copy, unit);
  if (name) *name = CutAtZeroUnit(p + 4 + copy, copy, unit);
  if (units) *units = n;
  if (parity) *parity = Get16(p + 2);
  return true;
}

bool ArchiveTables::NameMatches(uint64_t offset, const PreparedName& name) const {
  if (offset > size_ || size_ - offset < 4) return false;
  const uint8_t* p = block_ + offset;
  if (Get16(p) != name.units || Get16(p + 2) != name.parity) return false;
  uint64_t copy = static_cast<uint64_t>(name.units) * 4;
  if (size_ - offset - 4 < copy) return false;
  return std::memcmp(p + 4, name.upper.data(), copy) == 0;
}

bool ArchiveTables::ChildOffset(const ArchiveDirectoryEntry& folder, uint64_t index, uint64_t* offset) const {
  if (index >= folder.fileCount || index > size_ / kFileEntrySize) return false;
  uint64_t pos;
  if (AddOverflows(folder.firstFileOffset, index * kFileEntrySize, &pos)) return false;
  *offset = pos;
  return true;
}

bool ArchiveTables::FindEntry(uint64_t startFolder, const std::vector<std::string>& names, bool wantFolder,
                              ArchiveFileEntry* entry, uint64_t* holder) const {
  uint64_t folderOffset = startFolder;
  for (size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    const bool folderWanted = !last || wantFolder;
    ArchiveDirectoryEntry folder;
    if (!DirectoryAt(folderOffset, &folder)) return false;
    PreparedName prepared = PrepareName(names[i], codePage);
    bool found = false;
    ArchiveFileEntry e;
    uint64_t childOffset;
    for (uint64_t k = 0; ChildOffset(folder, k, &childOffset); ++k) {
      if (!FileEntryAt(childOffset, &e)) break;
      if (e.IsFolder() != folderWanted) continue;
      if (NameMatches(e.nameOffset, prepared)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
    if (last) {
      if (entry) *entry = e;
      if (holder) *holder = folderOffset;
      return true;
    }
    folderOffset = e.dataOffset;
  }
  // No names: the start folder itself.
  ArchiveDirectoryEntry folder;
  if (!wantFolder || !DirectoryAt(folderOffset, &folder)) return false;
  if (entry && !FileEntryAt(folder.fileEntryOffset, entry)) return false;
  if (holder) *holder = folder.parentOffset;
  return true;
}

std::string ArchiveTables::FileKeyString(const std::string& archiveKeyString, uint64_t holderFolder,
                                         const ArchiveFileEntry& file) const {
  std::string key = archiveKeyString;
  auto appendUpper = [&](uint64_t nameOffset) {
    if (nameOffset > size_ || size_ - nameOffset < 4) return;
    const uint8_t* p = block_ + nameOffset;
    uint64_t copy = static_cast<uint64_t>(Get16(p)) * 4;
    if (size_ - nameOffset - 4 < copy) return;
    // Up to the first zero byte, as the names are stored.
    std::string upper = CutAtZeroUnit(p + 4, copy, 1);
    key += upper;
  };
  appendUpper(file.nameOffset);
  uint64_t folderOffset = holderFolder;
  for (int depth = 0; depth < 4096 && key.size() < kMaxFileKeyStringLength; ++depth) {
    ArchiveDirectoryEntry folder;
    if (!DirectoryAt(folderOffset, &folder) || folder.parentOffset == kNone) break;
    ArchiveFileEntry folderEntry;
    if (!FileEntryAt(folder.fileEntryOffset, &folderEntry)) break;
    appendUpper(folderEntry.nameOffset);
    folderOffset = folder.parentOffset;
  }
  if (key.size() > kMaxFileKeyStringLength) key.resize(kMaxFileKeyStringLength);
  return key;
}

bool StoredLength(const ArchiveFileEntry& file, uint8_t k, uint64_t* length) {
  const uint64_t s = file.dataSize;
  if (!file.HasHuffman()) {
    *length = file.HasLz() ? file.lzSize : s;
    return true;
  }
  const uint64_t p = file.HasLz() ? file.lzSize : s;
  const uint64_t h = file.huffmanSize;
  const uint64_t half = static_cast<uint64_t>(k) * 1024;
  if (k == 255 || p <= 2 * half) {
    *length = h;
    return true;
  }
  uint64_t sum;
  if (AddOverflows(h, p - 2 * half, &sum)) return false;
  *length = sum;
  return true;
}

bool DecodeStoredFile(const ArchiveFileEntry& file, uint8_t k, const uint8_t* stored, size_t storedLength,
                      std::vector<uint8_t>* out) {
  const uint64_t s = file.dataSize;
  if (!file.HasHuffman() && !file.HasLz()) {
    if (storedLength < s) return false;
    out->assign(stored, stored + s);
    return true;
  }
  const uint64_t p = file.HasLz() ? file.lzSize : s;
  if (p > std::numeric_limits<size_t>::max() / 2) return false;
  // The stream that enters the LZ stage: the stored bytes themselves, or
  // what the Huffman stage makes of them (straight into out without LZ).
  std::vector<uint8_t> rebuilt;
  std::vector<uint8_t>* stream = file.HasLz() ? &rebuilt : out;
  const uint8_t* lzSource = stored;
  if (file.HasHuffman()) {
    const uint64_t h = file.huffmanSize;
    if (h > storedLength) return false;
    const uint64_t half = static_cast<uint64_t>(k) * 1024;
    if (k == 255 || p <= 2 * half) {
      if (!HuffmanDecode(stored, static_cast<size_t>(h), stream, static_cast<size_t>(p)) || stream->size() != p) {
        return false;
      }
    } else {
      // Partial: the coded head and tail around the raw middle.
      const uint64_t middle = p - 2 * half;
      if (storedLength - h < middle) return false;
      std::vector<uint8_t> ends;
      if (!HuffmanDecode(stored, static_cast<size_t>(h), &ends, static_cast<size_t>(2 * half)) ||
          ends.size() != 2 * half) {
        return false;
      }
      stream->resize(static_cast<size_t>(p));
      uint8_t* to = stream->data();
      std::copy_n(ends.data(), half, to);
      std::copy_n(stored + h, middle, to + half);
      std::copy_n(ends.data() + half, half, to + half + middle);
    }
    lzSource = stream->data();
  } else if (p > storedLength) {
    return false;
  }
  if (!file.HasLz()) return stream->size() == s;
  if (s > std::numeric_limits<uint32_t>::max()) return false;
  return LzDecode(lzSource, static_cast<size_t>(p), out, static_cast<size_t>(s)) && out->size() == s;
}

bool DecodeHeaderBlock(const ArchiveHeader& header, const uint8_t* stored, size_t storedLength,
                       std::vector<uint8_t>* block) {
  const size_t size = header.headerBlockSize;
  if (header.HeaderBlockStored()) {
    if (storedLength < size) return false;
    block->assign(stored, stored + size);
    return true;
  }
  std::vector<uint8_t> stream;
  if (!HuffmanDecode(stored, storedLength, &stream, std::numeric_limits<size_t>::max())) return false;
  return LzDecode(stream.data(), stream.size(), block, size) && block->size() == size;
}

}  // namespace archive
