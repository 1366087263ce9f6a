/*
 * Turns the raw bytes of an archive into its header, tables, names and file contents, and writes
 * the header back. A read goes from ParseHeader to DecodeHeaderBlock, whose output ArchiveTables
 * walks in place. FindEntry then yields a file's entry, StoredLength tells how many bytes belong
 * to it, and DecodeStoredFile expands them. Neither decoder removes the key mask, so
 * ApplyArchiveKey has to run over masked bytes first. Its key comes from DeriveArchiveKey, and
 * FileKeyString builds the per-file string to derive it from.
 */
#include "gamedata/archive/archive_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/encoding.h"
#include "services/resource_budgets.h"

namespace archive {
namespace {

// ApplyArchiveKey's block: eight 8-byte words, eight key periods.
constexpr size_t kKeyBlock = 56;

// 65001 is the Windows code page number of UTF-8. UTF-16 is the pivot between it and the other
// code pages.
std::u16string Utf8ToUtf16(const std::string& text) { return Platform::CodePageToUtf16(text, 65001); }
std::string Utf16ToUtf8(const std::u16string& text) { return Platform::Utf16ToCodePage(text, 65001); }

// Code points of UTF-16 text (surrogate pairs joined).
std::u32string CodePoints(const std::u16string& text) {
  // A surrogate without its partner is passed through as a value of its own, so the result can
  // hold numbers that are not valid code points. FromCodePoints replaces those.
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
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
    // 0x1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00. Lone surrogates and values above 0x10FFFF become U+FFFD, so the output is
    // always well-formed UTF-16.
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

// Tells whether b opens a two-byte character. In 932 the gap from A0 to DF holds single-byte
// characters, hence the two ranges. UTF-8 needs no case here, because the bytes of its longer
// sequences are all 0x80 or above and cannot be mistaken for ASCII letters.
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
  // CodePageUnitSize answers -1 for an unknown code page; a step below 1 would never advance the
  // loop.
  if (unitSize < 1) unitSize = 1;
  size_t u = static_cast<size_t>(unitSize);
  size_t end = 0;
  // Whole units are tested, since a zero byte may be half of a character: 41 00 00 00 with
  // two-byte units keeps 41 00, where a bytewise test would keep only 41. Without a zero unit
  // everything is kept except an incomplete unit at the end.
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
  // Unsigned addition wraps, and the wrapped sum is smaller than either operand. The sum is
  // written in both cases, so use it only when false is returned.
  return *sum < a;
}

const uint32_t* CrcTable() {
  // Built once, on first use; initialization of a local static is thread-safe. The table is never
  // freed, so it stays valid even while other statics are destroyed.
  static const auto* table = [] {
    auto* t = new uint32_t[256];
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Bit-reversed CRC-32 polynomial, processed lowest bit first, which matches the right shift
      // in Crc32.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}


}  // namespace

// Reads bytes 0 to 48 without a length check, so the caller must supply at least 49. Values are
// taken as they are: the magic, version and offsets are not validated here.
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
  // Clearing first leaves the header bytes that no field covers at zero.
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

// Size of the unit in which text is scanned and ended, not of a character: the double-byte code
// pages count as 1 although a character may take two bytes. -1 marks an unknown code page, which
// AcceptedCodePage relies on.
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
  // 32765 falls back to 932 although it has a unit size. ArchiveTables therefore never works with
  // 32765, while the text functions below, which switch on the number they are given, still have a
  // case for it.
  return (CodePageUnitSize(codePage) < 0 || codePage == 32765) ? 932 : codePage;
}

// Changes only ASCII a to z and keeps the byte length. Lookups depend on this exact rule, because
// NameMatches compares the result byte for byte with the uppercase copy in the archive.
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
      // The whole unit is compared, not its low byte: U+0161 is stored as 61 01 in little-endian
      // order, and its 0x61 must not be taken for an 'a'.
      if (v >= 'a' && v <= 'z') {
        size_t low = big ? i + u - 1 : i;
        out[low] = static_cast<char>(out[low] - 'a' + 'A');
      }
    }
    return out;
  }
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(out[i]);
    // A trail byte can have the value of a lowercase letter. In 932 the pair 83 61 is one
    // character, and raising its 61 to 41 would make it another.
    if (IsDoubleByteLead(codePage, b)) {
      ++i;  // the trail byte is part of the character
    } else if (b >= 'a' && b <= 'z') {
      out[i] = static_cast<char>(b - 'a' + 'A');
    }
  }
  return out;
}

// Adds no terminator or padding; PrepareName does that for names. Code pages without a case of
// their own go through the platform conversion, unknown ones as 932.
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
      // One byte per code point, so 0xE9 is written unchanged while anything from 256 up is lost
      // as a question mark.
      for (char32_t c : CodePoints(Utf8ToUtf16(utf8))) out.push_back(c < 256 ? static_cast<char>(c) : '?');
      return out;
    }
    default: return Platform::Utf16ToCodePage(Utf8ToUtf16(utf8), static_cast<int>(AcceptedCodePage(codePage)));
  }
}

// Inverse of EncodeArchiveText, apart from characters that were lost there. Incomplete units at
// the end are dropped: five bytes in 1200 give two UTF-16 units.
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

// Brings a name into the form of a stored name record, so that NameMatches can compare count,
// checksum and bytes directly. "a.txt" becomes "A.TXT" with parity 65 + 46 + 84 + 88 + 84 = 367,
// padded to 8 bytes, which is 2 units. The name must already be in the archive's code page.
PreparedName PrepareName(const std::string& codePageName, uint32_t codePage) {
  PreparedName p;
  p.upper = UppercaseArchiveName(codePageName, codePage);
  uint32_t sum = 0;
  for (char c : p.upper) sum += static_cast<uint8_t>(c);
  p.parity = static_cast<uint16_t>(sum);
  // Adding 1 after the division guarantees at least one zero byte: three characters fill 4 bytes,
  // but four characters need 8.
  size_t padded = (p.upper.size() / 4 + 1) * 4;
  p.upper.resize(padded, '\0');
  p.units = static_cast<uint16_t>(padded / 4);
  return p;
}

// Starts from all ones and inverts at the end, as standard CRC-32 does. With length 0 nothing is
// read and the result is 0.
uint32_t Crc32(const uint8_t* bytes, size_t length) {
  const uint32_t* table = CrcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

// Splits the key string into its even and odd positions, so "ABCDE" gives "ACE" and "BD", and
// takes a CRC-32 of each. The seven key bytes are the four of the first CRC and the low three of
// the second, lowest byte first. Length 0 with a pointer means a zero-terminated string; a null
// pointer counts as empty.
ArchiveKey DeriveArchiveKey(const char* keyString, size_t length) {
  if (length == 0 && keyString) length = std::strlen(keyString);
  std::string key(keyString ? keyString : "", keyString ? length : 0);
  // A short key is extended rather than replaced, so "AB" and "AC" still give different strings.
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
  // With the length passed along, zero bytes inside the key string count as part of it.
  return DeriveArchiveKey(keyString.data(), keyString.size());
}

// Exclusive-or undoes itself, so the same call masks and unmasks. The phase is the position of
// buffer[0] in the key stream: phase 9 starts at key[2]. Data handled in pieces needs each piece's
// phase advanced by the bytes before it, or the key slips out of step.
void ApplyArchiveKey(uint8_t* buffer, uint64_t length, uint64_t phase, const ArchiveKey& key) {
  // 56 bytes are eight words and eight key periods at once: the key laid out
  // from the phase as seven words serves every 56-byte block alike (measured
  // about 8 times the speed of 4-, 2- and 1-byte exclusive-ors per period).
  const size_t k = static_cast<size_t>(phase % 7);
  // Seven spare bytes let the 56-byte copy start at any k from 0 to 6.
  uint8_t pattern[kKeyBlock + 7];
  for (size_t j = 0; j < sizeof pattern; ++j) pattern[j] = key[j % 7];
  uint64_t words[kKeyBlock / 8];
  std::memcpy(words, pattern + k, sizeof words);
  uint64_t i = 0;
  for (; length - i >= kKeyBlock; i += kKeyBlock) {
    for (size_t w = 0; w < kKeyBlock / 8; ++w) {
      uint64_t v;
      // memcpy allows an unaligned buffer. Key and data are loaded the same way, so the byte order
      // of the machine does not matter.
      std::memcpy(&v, buffer + i + 8 * w, 8);
      v ^= words[w];
      std::memcpy(buffer + i + 8 * w, &v, 8);
    }
  }
  // The blocks consumed a multiple of 7 bytes, so the remainder, at most 55 bytes, starts at k
  // again.
  for (size_t j = 0; i < length; ++i, ++j) buffer[i] ^= pattern[k + j];
}

// Keeps the pointer without copying, so the block must outlive this object. Both table offsets are
// relative to the start of the block and are not checked here but at each access.
ArchiveTables::ArchiveTables(const uint8_t* block, size_t size, const ArchiveHeader& header)
    : codePage(AcceptedCodePage(header.codePage)),
      block_(block),
      size_(size),
      fileTable_(header.fileTableOffset),
      directoryTable_(header.directoryTableOffset) {}

// The offset counts bytes from the start of the file table, not entries. Both additions are
// checked for wrapping, since a huge offset could otherwise come round to a position inside the
// block. On failure the entry is left untouched.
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

// Works like FileEntryAt, with offsets relative to the directory table.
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

// A name record is a 16-bit unit count, a 16-bit parity, the uppercase name and then the name in
// its own case, each copy taking 4 bytes per unit. A count of 2 makes a record of 4 + 8 + 8 = 20
// bytes. Unlike the table functions, this takes an offset from the start of the block. Null
// outputs are skipped.
bool ArchiveTables::NameAt(uint64_t offset, std::string* upper, std::string* name, uint16_t* units,
                           uint16_t* parity) const {
  if (offset > size_ || size_ - offset < 4) return false;
  const uint8_t* p = block_ + offset;
  uint16_t n = Get16(p);
  uint64_t copy = static_cast<uint64_t>(n) * 4;
  // Halving the space that is left checks both copies at once.
  if ((size_ - offset - 4) / 2 < copy) return false;
  int unit = CodePageUnitSize(codePage);
  if (upper) *upper = CutAtZeroUnit(p + 4, copy, unit);
  if (name) *name = CutAtZeroUnit(p + 4 + copy, copy, unit);
  if (units) *units = n;
  if (parity) *parity = Get16(p + 2);
  return true;
}

// The count and parity reject most other names before the bytes are compared. The comparison
// includes the zero padding, so a name that merely begins with the wanted one does not match.
// name.upper must hold at least units * 4 bytes, as PrepareName leaves it.
bool ArchiveTables::NameMatches(uint64_t offset, const PreparedName& name) const {
  if (offset > size_ || size_ - offset < 4) return false;
  const uint8_t* p = block_ + offset;
  if (Get16(p) != name.units || Get16(p + 2) != name.parity) return false;
  uint64_t copy = static_cast<uint64_t>(name.units) * 4;
  if (size_ - offset - 4 < copy) return false;
  return std::memcmp(p + 4, name.upper.data(), copy) == 0;
}

bool ArchiveTables::ChildOffset(const ArchiveDirectoryEntry& folder, uint64_t index, uint64_t* offset) const {
  // The second test bounds the index by what the block could hold, so a damaged fileCount can
  // neither overflow the multiplication nor keep a scan running without end. The resulting offset
  // still needs the check in FileEntryAt.
  if (index >= folder.fileCount || index > size_ / kFileEntrySize) return false;
  uint64_t pos;
  if (AddOverflows(folder.firstFileOffset, index * kFileEntrySize, &pos)) return false;
  *offset = pos;
  return true;
}

// Descends one folder per name, scanning the children in order; the first match wins. Names must
// be in the archive's code page, and every name but the last has to be a folder. The holder
// receives the directory offset of the folder containing the match, which is what FileKeyString
// expects.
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
      // A file and a folder may share a name, so entries of the wrong kind are passed over before
      // names are compared.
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
    // In a folder's entry, dataOffset is the offset of its record in the directory table.
    folderOffset = e.dataOffset;
  }
  // No names: the start folder itself.
  ArchiveDirectoryEntry folder;
  // An empty path can only mean a folder. For the top folder the holder becomes kNone, as it has
  // no parent.
  if (!wantFolder || !DirectoryAt(folderOffset, &folder)) return false;
  if (entry && !FileEntryAt(folder.fileEntryOffset, entry)) return false;
  if (holder) *holder = folder.parentOffset;
  return true;
}

// Joins the archive key string, the file's uppercase name and the names of its folders from the
// innermost outwards, without separators. For C.TXT in folder B inside top-level folder A, "KEY"
// becomes "KEYC.TXTBA". The top folder adds nothing, because its missing parent ends the walk.
std::string ArchiveTables::FileKeyString(const std::string& archiveKeyString, uint64_t holderFolder,
                                         const ArchiveFileEntry& file) const {
  std::string key = archiveKeyString;
  // A name record that does not fit the block adds nothing, and the walk continues. The cut is
  // bytewise even for wide code pages: "AB" in 1200 is 41 00 42 00 and contributes only the "A".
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
  // The depth limit ends the walk when damaged parent links form a circle. Once the string has
  // reached its maximum length, further names would be cut off anyway.
  for (int depth = 0; depth < 4096 && key.size() < kMaxFileKeyStringLength; ++depth) {
    ArchiveDirectoryEntry folder;
    if (!DirectoryAt(folderOffset, &folder) || folder.parentOffset == kNone) break;
    ArchiveFileEntry folderEntry;
    if (!FileEntryAt(folder.fileEntryOffset, &folderEntry)) break;
    appendUpper(folderEntry.nameOffset);
    folderOffset = folder.parentOffset;
  }
  // The last name appended may overshoot the limit.
  if (key.size() > kMaxFileKeyStringLength) key.resize(kMaxFileKeyStringLength);
  return key;
}

// Gives the bytes a file occupies in the archive. Huffman coding may cover only the first and last
// k * 1024 bytes of its input, leaving the middle raw. With k = 10, an input of 100000 bytes and
// huffmanSize 15000, the middle is 100000 - 20480 = 79520 and the result 94520. DecodeStoredFile
// must use the same split.
bool StoredLength(const ArchiveFileEntry& file, uint8_t k, uint64_t* length) {
  const uint64_t s = file.dataSize;
  if (!file.HasHuffman()) {
    *length = file.HasLz() ? file.lzSize : s;
    return true;
  }
  const uint64_t p = file.HasLz() ? file.lzSize : s;
  const uint64_t h = file.huffmanSize;
  const uint64_t half = static_cast<uint64_t>(k) * 1024;
  // 255 means everything is coded. So is input no longer than both ends together, which has no
  // middle.
  if (k == 255 || p <= 2 * half) {
    *length = h;
    return true;
  }
  uint64_t sum;
  if (AddOverflows(h, p - 2 * half, &sum)) return false;
  *length = sum;
  return true;
}

// Undoes the stages in reverse order, Huffman first and then LZ, each only if the entry has it.
// Each stage must produce exactly the size in the entry, otherwise the result is false and out
// must not be used.
bool DecodeStoredFile(const ArchiveFileEntry& file, uint8_t k, const uint8_t* stored, size_t storedLength,
                      std::vector<uint8_t>* out) {
  const uint64_t s = file.dataSize;
  // A member of a few bytes may claim gigabytes of zeros: past the budget it
  // is damaged before anything is allocated.
  const uint64_t budget = static_cast<uint64_t>(Budgets().decodedMemberBytes);
  if (s > budget || (file.HasLz() && file.lzSize > budget)) return false;
  if (!file.HasHuffman() && !file.HasLz()) {
    if (storedLength < s) return false;
    out->assign(stored, stored + s);
    return true;
  }
  const uint64_t p = file.HasLz() ? file.lzSize : s;
  // Keeps the casts to size_t below from cutting off high bits where size_t has 32 bits.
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
      // Cannot wrap, because h was found to be no larger than storedLength.
      if (storedLength - h < middle) return false;
      std::vector<uint8_t> ends;
      if (!HuffmanDecode(stored, static_cast<size_t>(h), &ends, static_cast<size_t>(2 * half)) ||
          ends.size() != 2 * half) {
        return false;
      }
      stream->resize(static_cast<size_t>(p));
      uint8_t* to = stream->data();
      // In storage both coded ends come first and the raw middle follows. With the numbers from
      // StoredLength, 10240 bytes go to 0, 79520 to 10240 and the last 10240 to 89760.
      std::copy_n(ends.data(), half, to);
      std::copy_n(stored + h, middle, to + half);
      std::copy_n(ends.data() + half, half, to + half + middle);
    }
    lzSource = stream->data();
  } else if (p > storedLength) {
    return false;
  }
  // Without LZ the Huffman stage wrote straight into out, so only the size is left to confirm.
  if (!file.HasLz()) return stream->size() == s;
  if (s > std::numeric_limits<uint32_t>::max()) return false;
  return LzDecode(lzSource, static_cast<size_t>(p), out, static_cast<size_t>(s)) && out->size() == s;
}

bool HeaderBlockWithinBudget(const ArchiveHeader& header) {
  // A size equal to the budget still passes.
  return static_cast<int64_t>(header.headerBlockSize) <= Budgets().fileBytes;
}

// Produces the block that ArchiveTables reads. A packed block went through LZ and then Huffman as
// a whole; there is no raw middle as in files.
bool DecodeHeaderBlock(const ArchiveHeader& header, const uint8_t* stored, size_t storedLength,
                       std::vector<uint8_t>* block) {
  if (!HeaderBlockWithinBudget(header)) return false;
  const size_t size = header.headerBlockSize;
  if (header.HeaderBlockStored()) {
    if (storedLength < size) return false;
    block->assign(stored, stored + size);
    return true;
  }
  // The Huffman stage makes the LZ stream, which holds at most two bytes for
  // each byte it makes (an escaped literal) and its header: a stage making
  // more is damage, not gigabytes to hold for the archive's life.
  std::vector<uint8_t> stream;
  // The size here is only a ceiling, 2000 bytes plus the LZ header for a block of 1000. The header
  // does not give the length of the LZ stream, so the exact check is made on the finished block.
  if (!HuffmanDecode(stored, storedLength, &stream, size_t{2} * size + kLzHeaderBytes)) return false;
  return LzDecode(stream.data(), stream.size(), block, size) && block->size() == size;
}

}  // namespace archive
