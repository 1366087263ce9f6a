// The packed archive format (version 8, signature "DX"): header, name, file
// and directory tables, key derivation, per-file keys and the two decoders.
// Every routine here works on bounded buffers: a value from the archive that
// points outside its buffer makes the routine fail instead of reading past it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace archive {

inline constexpr uint16_t kMagic = 0x5844;  // "DX"
inline constexpr uint16_t kVersion = 8;
inline constexpr size_t kHeaderSize = 64;
inline constexpr size_t kFileEntrySize = 72;
inline constexpr size_t kDirectoryEntrySize = 32;
inline constexpr uint64_t kNone = ~0ull;  // "no stage" / "no parent"
inline constexpr uint32_t kFlagNoKey = 1;
inline constexpr uint32_t kFlagHeaderBlockStored = 2;
inline constexpr uint64_t kAttributeFolder = 0x10;
inline constexpr size_t kMaxKeyStringLength = 63;
inline constexpr size_t kMaxFileKeyStringLength = 2040;
// The platform's default key string, used when none is set and appended to
// key strings shorter than 4 bytes.
inline constexpr const char* kDefaultKeyString = "KVOHMETZ";

struct ArchiveHeader {
  uint16_t magic = 0;
  uint16_t version = 0;
  uint32_t headerBlockSize = 0;
  uint64_t dataStart = 0;
  uint64_t headerBlockOffset = 0;
  uint64_t fileTableOffset = 0;
  uint64_t directoryTableOffset = 0;
  uint32_t codePage = 0;
  uint32_t flags = 0;
  uint8_t huffmanKilobytes = 0;

  bool NoKey() const { return (flags & kFlagNoKey) != 0; }
  bool HeaderBlockStored() const { return (flags & kFlagHeaderBlockStored) != 0; }
  uint32_t KeyScheme() const { return flags >> 16; }
};

// Reads / writes the 64 header bytes (reserved bytes written as zero).
ArchiveHeader ParseHeader(const uint8_t* bytes);
void WriteHeader(const ArchiveHeader& header, uint8_t* bytes);

struct ArchiveFileEntry {
  uint64_t nameOffset = 0;
  uint64_t attributes = 0;
  uint64_t creationTime = 0;
  uint64_t lastAccessTime = 0;
  uint64_t lastWriteTime = 0;
  uint64_t dataOffset = 0;
  uint64_t dataSize = 0;
  uint64_t lzSize = kNone;
  uint64_t huffmanSize = kNone;

  bool IsFolder() const { return (attributes & kAttributeFolder) != 0; }
  bool HasLz() const { return lzSize != kNone; }
  bool HasHuffman() const { return huffmanSize != kNone; }
};

struct ArchiveDirectoryEntry {
  uint64_t fileEntryOffset = 0;
  uint64_t parentOffset = kNone;
  uint64_t fileCount = 0;
  uint64_t firstFileOffset = 0;
};

// 7-byte exclusive-or key.
using ArchiveKey = std::array<uint8_t, 7>;

// The code page of names as the reader accepts it (932 for unknown values).
uint32_t AcceptedCodePage(uint32_t codePage);
// Bytes per character unit: 1, 2 (1200, 1201) or 4 (32766, 32767); -1 for
// code pages the archive format does not know.
int CodePageUnitSize(uint32_t codePage);

// A name in the archive's code page with the letters a to z upper-cased
// (whole characters only: trail bytes of double-byte characters stay).
std::string UppercaseArchiveName(const std::string& name, uint32_t codePage);
// UTF-8 text to the bytes of a code page and back (the code pages of the
// archive format: 1200/1201 UTF-16, 32766/32767 UTF-32, 32764 one byte a
// unit, the rest through the platform's conversions).
std::string EncodeArchiveText(const std::string& utf8, uint32_t codePage);
std::string DecodeArchiveText(const std::string& bytes, uint32_t codePage);

// A name prepared for comparison: the upper-cased bytes zero-filled to the
// next multiple of 4 (4 zero bytes when the length already is one), its
// count of 4-byte units and its parity (byte sum modulo 65536).
struct PreparedName {
  std::string upper;  // 4 * units bytes
  uint16_t units = 0;
  uint16_t parity = 0;
};
PreparedName PrepareName(const std::string& codePageName, uint32_t codePage);

// CRC-32 (ISO-HDLC: reflected 0xEDB88320, init and final xor all ones).
uint32_t Crc32(const uint8_t* bytes, size_t length);
// Key bytes of a key string (length 0: up to the first zero byte).
ArchiveKey DeriveArchiveKey(const char* keyString, size_t length);
ArchiveKey DeriveArchiveKey(const std::string& keyString);
// Exclusive-ors length bytes in place, the first with key[phase % 7].
void ApplyArchiveKey(uint8_t* buffer, uint64_t length, uint64_t phase, const ArchiveKey& key);

// Decoders. Both fail (return false) instead of reading or writing out of
// bounds. `maxOutput` bounds the decoded size they accept.
// LZ: 9-byte header (u32 decoded size, u32 packed size with header, escape).
inline constexpr size_t kLzHeaderBytes = 9;
bool LzDecodedSize(const uint8_t* source, size_t sourceLength, uint32_t* decodedSize);
bool LzDecode(const uint8_t* source, size_t sourceLength, std::vector<uint8_t>* out, size_t maxOutput);
// Huffman: the header through an MSB-first bit reader, then the coded data
// read LSB first.
bool HuffmanDecodedSize(const uint8_t* source, size_t sourceLength, uint64_t* decodedSize);
bool HuffmanDecode(const uint8_t* source, size_t sourceLength, std::vector<uint8_t>* out, size_t maxOutput);
// The most bytes a Huffman stream can take from its start when decoded
// whole: its header and, for each symbol it states it makes, the longest
// code of its tree. The header of 256 weights takes at most
// kHuffmanHeaderMaxBytes. False when the header is damaged or states more
// than maxOutput symbols.
inline constexpr size_t kHuffmanHeaderMaxBytes = (6 + 64 + 6 + 64 + 256 * (3 + 1 + 16) + 7) / 8;
// The fewest bytes any such header takes (one-bit sizes, 256 weights of
// 2 bits each).
inline constexpr size_t kHuffmanHeaderMinBytes = (6 + 1 + 6 + 1 + 256 * (3 + 1 + 2) + 7) / 8;
bool HuffmanStreamBytes(const uint8_t* source, size_t sourceLength, uint64_t maxOutput, uint64_t* bytes);
// The first `count` bytes a Huffman stream decodes to, walked bit by bit
// through what of it the source holds, and the bytes its header states the
// stream takes (its header and the coded size it gives). For telling a
// stream cut short from one read under a wrong key; decoding never relies
// on the stated size. False when the source ends before those bytes or the
// stream makes fewer; sourceEnded, when given, tells the first (the source
// ends inside the stream's header or inside the codes of those bytes).
bool HuffmanStreamHead(const uint8_t* source, size_t sourceLength, size_t count, std::vector<uint8_t>* head,
                       uint64_t* statedBytes, bool* sourceEnded = nullptr);
// The two sizes a Huffman stream's header states first: the decoded size
// and the coded size. False when the source ends before them.
bool HuffmanStatedSizes(const uint8_t* source, size_t sourceLength, uint64_t* decodedSize, uint64_t* codedSize);
// The symbol tree both sides build from the 256 weights: node 510 is the
// root; children[n] of node n >= 256.
struct HuffmanTree {
  std::array<std::array<uint16_t, 2>, 511> children{};
  std::array<uint16_t, 511> parent{};
  std::array<uint8_t, 511> bit{};
};
HuffmanTree BuildHuffmanTree(const std::array<uint16_t, 256>& weights);

// Views of the decoded header block. Every accessor checks its bounds.
class ArchiveTables {
 public:
  ArchiveTables() = default;
  ArchiveTables(const uint8_t* block, size_t size, const ArchiveHeader& header);

  bool FileEntryAt(uint64_t offset, ArchiveFileEntry* entry) const;
  bool DirectoryAt(uint64_t offset, ArchiveDirectoryEntry* entry) const;
  // The name entry's fields: upper name (up to its first zero), name as
  // written (likewise), units and parity.
  bool NameAt(uint64_t offset, std::string* upper, std::string* name, uint16_t* units, uint16_t* parity) const;
  // Compares a prepared name with the name entry at offset.
  bool NameMatches(uint64_t offset, const PreparedName& name) const;
  // The offset in the file table of entry i of a folder; false when it lies
  // outside the table.
  bool ChildOffset(const ArchiveDirectoryEntry& folder, uint64_t index, uint64_t* offset) const;

  // Looks up a path of names (already in the code page, separated by "\\"
  // or "/") from a folder. Returns the entry and the folder offset that holds
  // it; wantFolder selects folder or file entries for the last name.
  bool FindEntry(uint64_t startFolder, const std::vector<std::string>& names, bool wantFolder,
                 ArchiveFileEntry* entry, uint64_t* holder) const;

  // The key string of one file: the archive's key string, the file's upper
  // name and the upper names of its folders up to (not including) the root.
  std::string FileKeyString(const std::string& archiveKeyString, uint64_t holderFolder,
                            const ArchiveFileEntry& file) const;

  uint32_t codePage = 932;

 private:
  const uint8_t* block_ = nullptr;
  size_t size_ = 0;
  uint64_t fileTable_ = 0;
  uint64_t directoryTable_ = 0;
};

// The stored length of a file's data (S, Z, H or H + P - 2K*1024); false
// when the sizes contradict each other.
bool StoredLength(const ArchiveFileEntry& file, uint8_t huffmanKilobytes, uint64_t* length);

// Decodes one file's stored bytes (key already removed) into its S bytes.
bool DecodeStoredFile(const ArchiveFileEntry& file, uint8_t huffmanKilobytes, const uint8_t* stored,
                      size_t storedLength, std::vector<uint8_t>* out);

// Whether a header block of the header's size may be held: it is held for
// the archive's life like a data file read whole, so past the file budget
// (64 MB name ~400,000 members: a 72-B entry, a name and a folder's 32 B
// each; real archives hold thousands) it is damage. A crafted block of 2 MB
// claimed 4 GiB.
bool HeaderBlockWithinBudget(const ArchiveHeader& header);

// Decodes the stored header block (key already removed): stored as is, or
// Huffman then LZ. Fails unless exactly headerBlockSize bytes result, and
// for a block past HeaderBlockWithinBudget.
bool DecodeHeaderBlock(const ArchiveHeader& header, const uint8_t* stored, size_t storedLength,
                       std::vector<uint8_t>* block);

// Little-endian helpers.
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Get64(const uint8_t* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace archive
