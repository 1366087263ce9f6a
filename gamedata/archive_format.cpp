#include "gamedata/archive_format.h"

#include <cstring>
#include <limits>

#include "platform/encoding.h"

namespace archive {
namespace {

// The longest output one LZ input byte can stand for: a 4-byte match token
// with the length extension copies at most 8195 bytes.
constexpr uint64_t kLzMaxExpansion = 2049;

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

// MSB-first bit reader of the Huffman header.
struct HeaderBits {
  const uint8_t* data;
  size_t length;
  uint64_t position = 0;  // in bits
  bool failed = false;
  uint64_t Read(int n) {
    uint64_t value = 0;
    for (int i = 0; i < n; ++i) {
      uint64_t byte = position >> 3;
      if (byte >= length) {
        failed = true;
        return 0;
      }
      value = (value << 1) | ((data[byte] >> (7 - (position & 7))) & 1);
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
  uint64_t k = phase % 7;
  uint64_t i = 0;
  // Byte by byte until the phase is aligned, then 7 bytes at a time.
  for (; i < length && k != 0; ++i) {
    buffer[i] ^= key[k];
    k = (k + 1) % 7;
  }
  uint32_t four;
  uint16_t two;
  std::memcpy(&four, key.data(), 4);
  std::memcpy(&two, key.data() + 4, 2);
  for (; i + 7 <= length; i += 7) {
    uint32_t a;
    uint16_t b;
    std::memcpy(&a, buffer + i, 4);
    std::memcpy(&b, buffer + i + 4, 2);
    a ^= four;
    b ^= two;
    std::memcpy(buffer + i, &a, 4);
    std::memcpy(buffer + i + 4, &b, 2);
    buffer[i + 6] ^= key[6];
  }
  for (k = 0; i < length; ++i, ++k) buffer[i] ^= key[k];
}

bool LzDecodedSize(const uint8_t* source, size_t sourceLength, uint32_t* decodedSize) {
  if (!source || sourceLength < 9) return false;
  *decodedSize = Get32(source);
  return true;
}

bool LzDecode(const uint8_t* source, size_t sourceLength, std::vector<uint8_t>* out, size_t maxOutput) {
  if (!source || sourceLength < 9) return false;
  const uint32_t decoded = Get32(source);
  const uint32_t packed = Get32(source + 4);
  const uint8_t escape = source[8];
  if (packed < 9 || packed > sourceLength || decoded > maxOutput) return false;
  const size_t end = packed;
  if (static_cast<uint64_t>(decoded) > static_cast<uint64_t>(end - 9) * kLzMaxExpansion) return false;
  out->assign(decoded, 0);
  uint8_t* o = out->data();
  size_t produced = 0;
  size_t p = 9;
  while (p < end) {
    uint8_t b = source[p++];
    if (b != escape) {
      if (produced >= decoded) return false;
      o[produced++] = b;
      continue;
    }
    if (p >= end) return false;
    uint8_t c = source[p++];
    if (c == escape) {
      if (produced >= decoded) return false;
      o[produced++] = escape;
      continue;
    }
    uint32_t code = c > escape ? c - 1u : c;
    uint32_t length = code >> 3;
    if (code & 4) {
      if (p >= end) return false;
      length |= static_cast<uint32_t>(source[p++]) << 5;
    }
    length += 4;
    uint32_t selector = code & 3;
    if (selector == 3) return false;
    size_t fieldBytes = selector + 1;
    if (end - p < fieldBytes) return false;
    uint32_t distance = 0;
    for (size_t k = 0; k < fieldBytes; ++k) distance |= static_cast<uint32_t>(source[p + k]) << (8 * k);
    p += fieldBytes;
    distance += 1;
    if (distance > produced || length > decoded - produced) return false;
    const uint8_t* from = o + produced - distance;
    for (uint32_t k = 0; k < length; ++k) o[produced + k] = from[k];
    produced += length;
  }
  return produced == decoded;
}

HuffmanTree BuildHuffmanTree(const std::array<uint16_t, 256>& weights) {
  HuffmanTree t;
  std::array<uint64_t, 511> weight{};
  std::array<bool, 511> hasParent{};
  for (size_t s = 0; s < 256; ++s) weight[s] = weights[s];
  for (size_t made = 256; made < 511; ++made) {
    size_t first = 511, second = 511;
    for (size_t n = 0; n < made; ++n) {
      if (hasParent[n]) continue;
      if (first == 511 || weight[n] < weight[first]) first = n;
    }
    for (size_t n = 0; n < made; ++n) {
      if (hasParent[n] || n == first) continue;
      if (second == 511 || weight[n] < weight[second]) second = n;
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
  out->assign(static_cast<size_t>(h.decodedSize), 0);
  if (h.decodedSize == 0) return true;
  const HuffmanTree tree = BuildHuffmanTree(h.weights);
  // Table of the first up-to-9 steps from the root for every 9-bit index.
  std::array<uint16_t, 512> tableNode;
  std::array<uint8_t, 512> tableBits;
  for (uint32_t i = 0; i < 512; ++i) {
    uint32_t node = 510;
    uint8_t used = 0;
    while (used < 9 && node >= 256) {
      node = tree.children[node][(i >> used) & 1];
      ++used;
    }
    tableNode[i] = static_cast<uint16_t>(node);
    tableBits[i] = used;
  }
  const uint8_t* data = source + h.dataStart;
  const uint64_t totalBits = static_cast<uint64_t>(codedBytes) * 8;
  uint64_t bit = 0;
  uint8_t* o = out->data();
  const size_t count = out->size();
  for (size_t n = 0; n < count; ++n) {
    uint32_t node = 510;
    if (bit + 16 <= totalBits) {
      size_t byte = static_cast<size_t>(bit >> 3);
      uint32_t window = (static_cast<uint32_t>(data[byte]) | (static_cast<uint32_t>(data[byte + 1]) << 8)) >>
                        (bit & 7);
      uint32_t index = window & 511;
      node = tableNode[index];
      bit += tableBits[index];
    }
    while (node >= 256) {
      if (bit >= totalBits) return false;
      uint32_t b = (data[bit >> 3] >> (bit & 7)) & 1;
      ++bit;
      node = tree.children[node][b];
    }
    o[n] = static_cast<uint8_t>(node);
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
  std::vector<uint8_t> stream;
  if (file.HasHuffman()) {
    const uint64_t h = file.huffmanSize;
    if (h > storedLength) return false;
    const uint64_t half = static_cast<uint64_t>(k) * 1024;
    if (k == 255 || p <= 2 * half) {
      if (!HuffmanDecode(stored, static_cast<size_t>(h), &stream, static_cast<size_t>(p)) || stream.size() != p) {
        return false;
      }
    } else {
      const uint64_t middle = p - 2 * half;
      if (storedLength - h < middle) return false;
      std::vector<uint8_t> ends;
      if (!HuffmanDecode(stored, static_cast<size_t>(h), &ends, static_cast<size_t>(2 * half)) ||
          ends.size() != 2 * half) {
        return false;
      }
      stream.reserve(static_cast<size_t>(p));
      stream.insert(stream.end(), ends.begin(), ends.begin() + static_cast<ptrdiff_t>(half));
      stream.insert(stream.end(), stored + h, stored + h + middle);
      stream.insert(stream.end(), ends.begin() + static_cast<ptrdiff_t>(half), ends.end());
    }
  } else {
    if (p > storedLength) return false;
    stream.assign(stored, stored + p);
  }
  if (!file.HasLz()) {
    if (stream.size() != s) return false;
    *out = std::move(stream);
    return true;
  }
  if (s > std::numeric_limits<uint32_t>::max()) return false;
  return LzDecode(stream.data(), stream.size(), out, static_cast<size_t>(s)) && out->size() == s;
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
