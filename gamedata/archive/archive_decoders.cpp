// The archive's two decoders: the LZ stage (tokens read from 8-byte words,
// wide match copies) and the Huffman stage (the symbol tree, multi-symbol
// decoding tables and the coded data decoded in interleaved lanes).
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include "gamedata/archive/archive_format.h"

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
  uint64_t codedSize = 0;
  std::array<uint16_t, 256> weights{};
  size_t dataStart = 0;  // byte offset of the coded data
};

bool ReadHuffmanHeader(const uint8_t* source, size_t sourceLength, HuffmanHeader* h, bool sizeOnly) {
  HeaderBits bits{source, sourceLength};
  int a = static_cast<int>(bits.Read(6));
  h->decodedSize = bits.Read(a + 1);
  if (sizeOnly) return !bits.failed;
  int b = static_cast<int>(bits.Read(6));
  h->codedSize = bits.Read(b + 1);  // only a hint: where the decoder may cut the work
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

namespace {

// A match token read from the 8 stream bytes that start with its escape
// byte: its length, distance and size in the stream. False for the
// distance field selector 3, which no encoder writes.
struct LzMatch {
  size_t length;
  size_t distance;
  size_t size;
};

inline bool ReadLzMatch(uint64_t v, uint8_t escape, LzMatch* m) {
  const uint32_t c = static_cast<uint32_t>(v >> 8) & 0xFF;
  const uint32_t code = c > escape ? c - 1u : c;
  const uint32_t extended = (code >> 2) & 1;
  const uint32_t selector = code & 3;
  m->length = (code >> 3) + 4 + (extended ? (static_cast<size_t>(v >> 16) & 0xFF) << 5 : 0);
  const uint32_t fieldMask = 0xFFFFFFu >> (8 * (2 - std::min(selector, 2u)));
  m->distance = (static_cast<size_t>(v >> (16 + 8 * extended)) & fieldMask) + 1;
  m->size = 3 + extended + selector;
  return selector != 3;
}

// Copies a match into the output; the source of each 8-byte piece was
// written before it is read, and the last pieces may run up to 15 bytes
// past the match into the slack. One path for every distance of 8 and more
// (two 8-byte pieces per round also repeat a period of 8 to 15 rightly), so
// the branch on the distance is taken the same way for almost every match.
inline void CopyLzMatch(uint8_t* to, size_t distance, size_t length) {
  const uint8_t* from = to - distance;
  if (distance >= 8) [[likely]] {
    // The first 16 bytes straight: a loop here is turned into a vector loop
    // behind an overlap test, a second branch on the distance.
    std::memcpy(to, from, 8);
    std::memcpy(to + 8, from + 8, 8);
    for (size_t k = 16; k < length; k += 8) std::memcpy(to + k, from + k, 8);
    return;
  }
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

}  // namespace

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
  // While 16 stream bytes remain: a literal run and the token after it come
  // from two 8-byte words, each token decoded without further loads, so the
  // next token's place is known a few cycles after this one's first byte.
  // Where literals are most of the stream (it hardly shrank), whether a
  // literal run comes before the next match goes either way at random, a
  // mispredicted branch per token; there the run is measured every time,
  // zero bytes long or not (measured a sixth faster on such streams, but twice
  // as slow on streams of back-to-back matches, where the run's
  // measurement would lengthen each token's wait for the one before).
  const bool literalsFirst = decoded - decoded / 5 < end - 9;
  while (end - p >= 16) {
    uint64_t v = Get64(source + p);
    if (literalsFirst || (v & 0xFF) != escape) {
      // Literals up to the next escape byte (the lowest zero byte of the
      // word exclusive-ored with the escape); the bytes stored past the run
      // land in the slack and are overwritten next. The token after the
      // run is read at once rather than through the loop's first branch,
      // which would then go either way after every match.
      const uint64_t x = v ^ escapes;
      const uint64_t zeros = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
      const size_t run = zeros ? static_cast<size_t>(__builtin_ctzll(zeros)) >> 3 : 8;
      if (run > decoded - produced) return false;
      if (produced + run > room) grow(produced + run);
      Put64(o + produced, v);
      produced += run;
      p += run;
      if (run == 8) continue;
      v = Get64(source + p);
    }
    if (((v >> 8) & 0xFF) == escape) {
      if (produced >= decoded) return false;
      if (produced >= room) grow(produced + 1);
      o[produced++] = escape;
      p += 2;
      continue;
    }
    LzMatch m;
    if (!ReadLzMatch(v, escape, &m)) return false;
    if (m.distance > produced || m.length > decoded - produced) return false;
    if (produced + m.length > room) grow(produced + m.length);
    CopyLzMatch(o + produced, m.distance, m.length);
    produced += m.length;
    p += m.size;
  }
  // The stream's last bytes, one at a time.
  while (p < end) {
    if (source[p] != escape) {
      if (produced >= decoded) return false;
      if (produced >= room) grow(produced + 1);
      o[produced++] = source[p++];
      continue;
    }
    // The token, zero-filled past the stream's end, read as one word; its
    // size is checked against what is left.
    uint64_t v = 0;
    for (size_t k = 0; k < 8 && p + k < end; ++k) v |= static_cast<uint64_t>(source[p + k]) << (8 * k);
    if (end - p < 2) return false;
    if (((v >> 8) & 0xFF) == escape) {
      if (produced >= decoded) return false;
      if (produced >= room) grow(produced + 1);
      o[produced++] = escape;
      p += 2;
      continue;
    }
    LzMatch m;
    if (!ReadLzMatch(v, escape, &m) || end - p < m.size) return false;
    if (m.distance > produced || m.length > decoded - produced) return false;
    if (produced + m.length > room) grow(produced + m.length);
    CopyLzMatch(o + produced, m.distance, m.length);
    produced += m.length;
    p += m.size;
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

bool HuffmanStreamBytes(const uint8_t* source, size_t sourceLength, uint64_t maxOutput, uint64_t* bytes) {
  if (!source) return false;
  HuffmanHeader h;
  if (!ReadHuffmanHeader(source, sourceLength, &h, false) || h.decodedSize > maxOutput) return false;
  // Every symbol made takes at most the longest code of the tree.
  const HuffmanTree tree = BuildHuffmanTree(h.weights);
  uint64_t longest = 0;
  for (uint16_t leaf = 0; leaf < 256; ++leaf) {
    uint64_t depth = 0;
    for (uint16_t node = leaf; node != 510; node = tree.parent[node]) ++depth;
    longest = std::max(longest, depth);
  }
  *bytes = h.dataStart + (h.decodedSize * longest + 7) / 8;
  return true;
}

bool HuffmanStatedSizes(const uint8_t* source, size_t sourceLength, uint64_t* decodedSize, uint64_t* codedSize) {
  if (!source) return false;
  HeaderBits bits{source, sourceLength};
  const int a = static_cast<int>(bits.Read(6));
  const uint64_t decoded = bits.Read(a + 1);
  const int b = static_cast<int>(bits.Read(6));
  const uint64_t coded = bits.Read(b + 1);
  if (bits.failed) return false;
  *decodedSize = decoded;
  *codedSize = coded;
  return true;
}

bool HuffmanStreamHead(const uint8_t* source, size_t sourceLength, size_t count, std::vector<uint8_t>* head,
                       uint64_t* statedBytes, bool* sourceEnded) {
  bool ended = false;
  if (sourceEnded == nullptr) sourceEnded = &ended;
  *sourceEnded = false;
  if (!source) return false;
  HuffmanHeader h;
  // The header fails only where its bits run past the source.
  if (!ReadHuffmanHeader(source, sourceLength, &h, false)) {
    *sourceEnded = true;
    return false;
  }
  if (h.decodedSize < count) return false;
  const HuffmanTree tree = BuildHuffmanTree(h.weights);
  const uint8_t* coded = source + h.dataStart;
  const uint64_t bits = uint64_t{sourceLength - h.dataStart} * 8;
  uint64_t bit = 0;
  head->clear();
  for (size_t n = 0; n < count; ++n) {
    uint32_t node = 510;
    while (node >= 256) {
      if (bit >= bits) {
        *sourceEnded = true;
        return false;
      }
      node = tree.children[node][(coded[bit >> 3] >> (bit & 7)) & 1];
      ++bit;
    }
    head->push_back(static_cast<uint8_t>(node));
  }
  *statedBytes = h.codedSize > UINT64_MAX - h.dataStart ? UINT64_MAX : h.dataStart + h.codedSize;
  return true;
}

namespace {

// The coded data and the tables one decode reads.
struct HuffmanCoded {
  const uint8_t* data;
  size_t bytes;
  uint64_t bits;
  const HuffmanTree* tree;
  const HuffmanTables* tables;
};

// One decoder walking the coded data: the next code starts at `bit`; its
// symbols go to out[n], out[n + 1], ... up to out[cap - 1].
struct HuffmanLane {
  uint8_t* out = nullptr;
  size_t n = 0;
  size_t cap = 0;
  uint64_t bit = 0;
};

// One symbol bit-exactly: the single table where its bits lie inside the
// coded data, then a walk bit by bit. False when the data ends inside the code.
bool DecodeOneSymbol(const HuffmanCoded& c, uint64_t* bitAt, uint8_t* symbol) {
  const HuffmanTables& tables = *c.tables;
  uint64_t bit = *bitAt;
  uint32_t node = 510;
  if (bit + tables.bits <= c.bits) {
    const size_t byte = static_cast<size_t>(bit >> 3);
    uint32_t window = c.data[byte];
    if (byte + 1 < c.bytes) window |= static_cast<uint32_t>(c.data[byte + 1]) << 8;
    if (byte + 2 < c.bytes) window |= static_cast<uint32_t>(c.data[byte + 2]) << 16;
    const uint32_t e = tables.single[(window >> (bit & 7)) & tables.mask];
    if (IsLongCode(e)) {
      node = e >> kEntrySymbolsShift;
      bit += tables.bits;
    } else {
      node = (e >> kEntrySymbolsShift) & 0xFF;
      bit += e & kEntryBitsMask;
    }
  }
  while (node >= 256) {
    if (bit >= c.bits) return false;
    const uint32_t b = (c.data[bit >> 3] >> (bit & 7)) & 1;
    ++bit;
    node = c.tree->children[node][b];
  }
  *bitAt = bit;
  *symbol = static_cast<uint8_t>(node);
  return true;
}

// Calls f(std::integral_constant<size_t, k>) for each k of the sequence:
// with the lane number a constant, each lane's state stays in registers.
template <size_t... K, typename F>
inline void ForEachLane(std::index_sequence<K...>, F&& f) {
  (f(std::integral_constant<size_t, K>{}), ...);
}

// The table steps of `Lanes` decoders interleaved: each lane's steps form a
// chain of dependent loads (entry, shift, next entry), so a single decoder
// waits on memory most of the time; independent lanes fill that wait.
// Every lane takes four steps (at most 4 * 12 bits, four stores of four
// bytes of which it keeps up to three each) per refill of its 64-bit
// buffer. A code longer than the table gives an entry of no symbols and no
// bits, so the lane stands still on it until the loop ends. The loop ends
// as soon as one lane stands on a long code, has fewer than 16 output bytes
// left, is within 8 bytes of the coded data's end, or has reached its stop.
template <size_t Lanes>
void InterleavedTableSteps(const HuffmanCoded& c, std::array<HuffmanLane, Lanes>& lanes,
                           const std::array<uint64_t, Lanes>& stops) {
  const uint32_t* fast = c.tables->fast.data();
  const uint32_t mask = c.tables->mask;
  if (c.bytes < 8) return;
  const size_t lastRefill = c.bytes - 8;
  constexpr auto kAll = std::make_index_sequence<Lanes>{};
  struct Registers {
    uint64_t buffer;
    unsigned held;
    size_t next;
    uint8_t* o;
    uint8_t* oLast;  // the last place where four steps may start
  };
  std::array<Registers, Lanes> r;
  for (size_t k = 0; k < Lanes; ++k) {
    const HuffmanLane& lane = lanes[k];
    const size_t next = static_cast<size_t>(lane.bit >> 3);
    if (lane.cap - lane.n < kHuffmanFastOutput || next > lastRefill || lane.bit >= stops[k]) return;
  }
  ForEachLane(kAll, [&](auto k) {
    const HuffmanLane& lane = lanes[k];
    Registers& x = r[k];
    x.next = static_cast<size_t>(lane.bit >> 3);
    std::memcpy(&x.buffer, c.data + x.next, 8);
    if constexpr (std::endian::native == std::endian::big) x.buffer = __builtin_bswap64(x.buffer);
    x.buffer >>= lane.bit & 7;
    x.held = 64 - static_cast<unsigned>(lane.bit & 7);
    x.next += 8;
    x.o = lane.out + lane.n;
    x.oLast = lane.out + lane.cap - kHuffmanFastOutput;
  });
  for (;;) {
    bool go = true;
    ForEachLane(kAll, [&](auto k) {
      Registers& x = r[k];
      uint32_t e = 0;
#pragma GCC unroll 4
      for (int step = 0; step < 4; ++step) {
        e = fast[x.buffer & mask];
        const uint32_t symbols = e >> kEntrySymbolsShift;
        if constexpr (std::endian::native == std::endian::little) {
          std::memcpy(x.o, &symbols, 4);
        } else {
          x.o[0] = static_cast<uint8_t>(symbols);
          x.o[1] = static_cast<uint8_t>(symbols >> 8);
          x.o[2] = static_cast<uint8_t>(symbols >> 16);
        }
        x.o += (e & kEntryCountMask) >> kEntryCountShift;
        x.buffer >>= e & kEntryBitsMask;
        x.held -= e & kEntryBitsMask;
      }
      go = go && !IsLongCode(e) && x.o <= x.oLast && x.next <= lastRefill &&
           static_cast<uint64_t>(x.next) * 8 - x.held < stops[k];
    });
    if (!go) break;
    ForEachLane(kAll, [&](auto k) {
      Registers& x = r[k];
      uint64_t word;
      std::memcpy(&word, c.data + x.next, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      x.buffer |= word << x.held;
      x.next += (63 - x.held) >> 3;
      x.held |= 56;
    });
  }
  ForEachLane(kAll, [&](auto k) {
    lanes[k].bit = static_cast<uint64_t>(r[k].next) * 8 - r[k].held;
    lanes[k].n = static_cast<size_t>(r[k].o - lanes[k].out);
  });
}

// Decodes until the lane holds `cap` symbols or has reached `stop`: table
// steps while they can run, one exact symbol where they cannot. False when
// the coded data ends inside a code.
bool DecodeLane(const HuffmanCoded& c, HuffmanLane* lane, uint64_t stop) {
  std::array<HuffmanLane, 1> one{*lane};
  const std::array<uint64_t, 1> stops{stop};
  while (one[0].n < one[0].cap && one[0].bit < stop) {
    InterleavedTableSteps<1>(c, one, stops);
    if (one[0].n >= one[0].cap || one[0].bit >= stop) break;
    if (!DecodeOneSymbol(c, &one[0].bit, one[0].out + one[0].n)) {
      *lane = one[0];
      return false;
    }
    ++one[0].n;
  }
  *lane = one[0];
  return true;
}

// Decoding in lanes: the coded bits are cut into kHuffmanLanes spans of
// about equal length; lane 0 decodes the first span into the output, each
// other lane decodes its span into scratch space from the span's first
// bit, which need not be the start of a code. A prefix code falls into
// step with the true code boundaries after a few symbols, and from a
// boundary both share, the two decoders make the same symbols. So each
// other lane notes where its first symbols start; the lane before it,
// having decoded up to the span's start, goes on one symbol at a time until
// it stands where the next lane noted a start. From there the next lane's
// symbols are the true ones: they are copied on, and the walk goes on from
// where that lane stopped. Where no start matches (the codes never fell
// into step within the noted symbols) or a lane stopped early, the lanes
// after it are dropped and the plain decoder goes on from the point reached.
// The result is the same as one decoder's; the coded size from the header
// only places the cuts.
constexpr size_t kHuffmanLanes = 3;
constexpr size_t kHuffmanLaneMinOutput = 64 << 10;
constexpr size_t kHuffmanNotedStarts = 256;

struct LaneStarts {
  std::array<uint64_t, kHuffmanNotedStarts> bit;
  size_t count = 0;
};

bool DecodeInLanes(const HuffmanCoded& c, uint64_t codedSizeHint, HuffmanLane* first) {
  const size_t count = first->cap;
  const uint64_t spanBytes = std::min<uint64_t>(codedSizeHint, c.bytes);
  if (count < kHuffmanLaneMinOutput || spanBytes < kHuffmanLaneMinOutput / 8) return true;
  // Each other lane may keep half again its share of the output: the
  // scratch space is no larger than the output.
  const size_t laneCap = count / (kHuffmanLanes - 1);
  std::unique_ptr<uint8_t[]> scratch(new uint8_t[laneCap * (kHuffmanLanes - 1)]);
  std::array<HuffmanLane, kHuffmanLanes> lanes;
  std::array<uint64_t, kHuffmanLanes> stops;
  std::array<LaneStarts, kHuffmanLanes> starts;
  std::array<bool, kHuffmanLanes> ended{};
  lanes[0] = *first;
  for (size_t k = 1; k < kHuffmanLanes; ++k) {
    const uint64_t start = spanBytes * k / kHuffmanLanes * 8;
    stops[k - 1] = start;
    HuffmanLane& lane = lanes[k];
    lane.out = scratch.get() + laneCap * (k - 1);
    lane.cap = laneCap;
    lane.bit = start;
    LaneStarts& noted = starts[k];
    while (noted.count < kHuffmanNotedStarts) {
      noted.bit[noted.count] = lane.bit;
      if (!DecodeOneSymbol(c, &lane.bit, lane.out + lane.n)) {
        ended[k] = true;
        break;
      }
      ++lane.n;
      ++noted.count;
    }
  }
  stops[kHuffmanLanes - 1] = spanBytes * 8;
  // All lanes together while none is done; where the steps stop (one lane
  // stands on a long code), each lane takes one symbol exactly and they go on.
  bool together = std::none_of(ended.begin(), ended.end(), [](bool e) { return e; });
  while (together) {
    InterleavedTableSteps<kHuffmanLanes>(c, lanes, stops);
    for (size_t k = 0; k < kHuffmanLanes && together; ++k) {
      HuffmanLane& lane = lanes[k];
      if (lane.bit >= stops[k] || lane.cap - lane.n < kHuffmanFastOutput || (lane.bit >> 3) + 8 > c.bytes) {
        together = false;
      } else if (!DecodeOneSymbol(c, &lane.bit, lane.out + lane.n)) {
        if (k == 0) return false;
        ended[k] = true;
        together = false;
      } else {
        ++lane.n;
      }
    }
  }
  // Each lane to its stop alone.
  for (size_t k = 0; k < kHuffmanLanes; ++k) {
    if (ended[k]) continue;
    if (!DecodeLane(c, &lanes[k], stops[k])) {
      if (k == 0) return false;
      ended[k] = true;
    }
  }
  // Lane 0 walks into step with each next lane and takes its symbols on.
  HuffmanLane& a = lanes[0];
  for (size_t k = 1; k < kHuffmanLanes && a.n < count; ++k) {
    const LaneStarts& noted = starts[k];
    size_t j = 0;
    bool inStep = false;
    while (a.n < count) {
      while (j < noted.count && noted.bit[j] < a.bit) ++j;
      if (j == noted.count) break;
      if (noted.bit[j] == a.bit) {
        inStep = true;
        break;
      }
      if (!DecodeLane(c, &a, noted.bit[j])) return false;
    }
    if (!inStep) break;
    const HuffmanLane& lane = lanes[k];
    const size_t take = std::min(lane.n - j, count - a.n);
    std::memcpy(a.out + a.n, lane.out + j, take);
    a.n += take;
    if (a.n == count) break;
    a.bit = lane.bit;
    // The lane stopped where the coded data ends inside a code: so does
    // the true decoding, which still wants symbols.
    if (ended[k]) return false;
  }
  *first = a;
  return true;
}

}  // namespace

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
  const HuffmanCoded coded{source + h.dataStart, codedBytes, static_cast<uint64_t>(codedBytes) * 8, &tree, &tables};
  HuffmanLane lane;
  lane.out = out->data();
  lane.cap = out->size();
  if (!DecodeInLanes(coded, h.codedSize, &lane)) return false;
  return DecodeLane(coded, &lane, std::numeric_limits<uint64_t>::max()) && lane.n == lane.cap;
}

}  // namespace archive
