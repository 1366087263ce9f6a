/*
 * Builds packed archives and key-string containers in memory and can write the result to disk.
 * BuildArchive turns member paths into a tree of Node, flattens it into tables linked by byte
 * offsets, packs and keys the file data, then appends the tables and fills in the header. File
 * streams and the table block go through LzEncode first and HuffmanEncode second when both are
 * used, and the key is applied last, over the packed bytes. Offsets must be assigned before any
 * table is written, because names, files and directories refer to one another through them.
 */
#include "tests/support/archive_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "gamedata/format_settings.h"
#include "services/crt_random.h"

namespace archivefiles {
namespace {

using archive::Put16;
using archive::Put32;
using archive::Put64;

// ---- LZ ----

void PutMatch(std::vector<uint8_t>& out, uint8_t escape, uint32_t length, uint32_t distance) {
  // Bits 3 to 7 of the code hold the low five bits of length - 4, bit 2 announces a further length
  // byte, and bits 0 and 1 tell how many distance bytes follow. Length 40 at distance 300 gives l4
  // = 36 and d = 299: code 32 + 4 + 1 = 37, length byte 1, distance bytes 0x2B and 0x01.
  uint32_t l4 = length - 4;
  uint32_t code = (l4 & 31) << 3;
  bool extended = l4 > 31;
  if (extended) code |= 4;
  uint32_t d = distance - 1;
  uint32_t selector = d < 0x100 ? 0 : d < 0x10000 ? 1 : 2;
  code |= selector;
  out.push_back(escape);
  // Codes from the escape value upward move up by one, so this byte never equals the escape; a
  // doubled escape is then free to mean a literal. The largest code is 254, so the shift still
  // fits in a byte.
  out.push_back(static_cast<uint8_t>(code >= escape ? code + 1 : code));
  if (extended) out.push_back(static_cast<uint8_t>(l4 >> 5));
  for (uint32_t k = 0; k <= selector; ++k) out.push_back(static_cast<uint8_t>(d >> (8 * k)));
}

// ---- Bits ----

struct MsbBitWriter {
  std::vector<uint8_t> bytes;
  // Starting at 8 makes the first Put append a byte.
  int used = 8;  // bits used in the last byte
  void Put(uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> used);
      ++used;
    }
  }
};

// Zero still takes one bit. The limit of 64 also keeps the shift below the width of the type,
// where it would be undefined. The value 5 gives 3.
int BitWidth(uint64_t v) {
  int n = 1;
  while (n < 64 && (v >> n) != 0) ++n;
  return n;
}

// Smallest k (0..7) with value < 2^(2k+2).
int WeightClass(uint32_t value) {
  // 300 passes the limits 4, 16, 64 and 256 but not 1024, so k is 4 and the value takes ten bits.
  // Class 7 means 16 bits, enough for any weight.
  int k = 0;
  while (k < 7 && value >= (1u << (2 * k + 2))) ++k;
  return k;
}

// ---- Archive tree ----

struct Node {
  std::string name;  // UTF-8
  bool folder = false;
  // Points into the member list given to BuildArchive, which must outlive the tree; null for
  // folders.
  const Member* member = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  Node* parent = nullptr;
  uint64_t fileOffset = 0;       // of its own file entry
  uint64_t directoryOffset = 0;  // folders
  uint64_t nameOffset = 0;
};

// Finds a child or appends a new one, which keeps children in order of first appearance. A file
// and a folder of the same name stay separate nodes, while a repeated file path returns the same
// node, so the later member replaces the earlier one. Nodes are held by pointer, so the result
// survives growth of the list.
Node* ChildNamed(Node* folder, const std::string& name, bool asFolder) {
  for (auto& c : folder->children) {
    if (c->name == name && c->folder == asFolder) return c.get();
  }
  auto n = std::make_unique<Node>();
  n->name = name;
  n->folder = asFolder;
  n->parent = folder;
  folder->children.push_back(std::move(n));
  return folder->children.back().get();
}

// Empty parts are dropped except the last: "a//b/" gives "a", "b" and "". The result has at least
// one element, which lets the caller use back() unchecked.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  parts.push_back(current);  // empty for a trailing separator
  return parts;
}

void AppendNameEntry(std::vector<uint8_t>& names, const std::string& codePageName, uint32_t codePage) {
  std::string upper = archive::UppercaseArchiveName(codePageName, codePage);
  uint32_t sum = 0;
  for (char c : upper) sum += static_cast<uint8_t>(c);
  // Each copy of the name gets size / 4 + 1 units of four bytes, so the original is followed by at
  // least one zero. A name of 8 bytes takes 3 units, and the entry 4 + 2 * 12 = 28 bytes. The
  // uppercase copy comes first and must fit in the same space.
  size_t units = codePageName.size() / 4 + 1;
  size_t at = names.size();
  names.resize(at + 4 + 8 * units, 0);
  Put16(names.data() + at, static_cast<uint16_t>(units));
  Put16(names.data() + at + 2, static_cast<uint16_t>(sum));
  std::copy(upper.begin(), upper.end(), names.begin() + static_cast<ptrdiff_t>(at + 4));
  std::copy(codePageName.begin(), codePageName.end(), names.begin() + static_cast<ptrdiff_t>(at + 4 + 4 * units));
}

std::string UpperStored(const std::string& utf8Name, uint32_t codePage) {
  std::string upper = archive::UppercaseArchiveName(archive::EncodeArchiveText(utf8Name, codePage), codePage);
  // Nothing from the first zero byte onward may enter the key string.
  size_t zero = upper.find('\0');
  if (zero != std::string::npos) upper.resize(zero);
  return upper;
}

}  // namespace

std::vector<uint8_t> LzEncode(const std::vector<uint8_t>& data) {
  size_t counts[256] = {};
  for (uint8_t b : data) ++counts[b];
  // The strict comparison lets the lowest byte value win a tie; empty input gives 0.
  uint8_t escape = 0;
  for (int b = 1; b < 256; ++b) {
    if (counts[b] < counts[escape]) escape = static_cast<uint8_t>(b);
  }
  std::vector<uint8_t> out(9, 0);
  out[8] = escape;
  const size_t n = data.size();
  constexpr size_t kHashBits = 16;
  constexpr uint32_t kMaxLength = 8195;
  constexpr size_t kMaxDistance = 1u << 24;
  // Latest known position for each hash, or -1. Different sequences can share a slot, so a
  // candidate counts only after its bytes are compared.
  std::vector<int64_t> table(size_t{1} << kHashBits, -1);
  // Reads four bytes, so callers must ensure i + 4 <= n.
  auto hashAt = [&](size_t i) {
    uint32_t v = static_cast<uint32_t>(data[i]) | (static_cast<uint32_t>(data[i + 1]) << 8) |
                 (static_cast<uint32_t>(data[i + 2]) << 16) | (static_cast<uint32_t>(data[i + 3]) << 24);
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  size_t i = 0;
  while (i < n) {
    if (i + 4 <= n) {
      uint32_t h = hashAt(i);
      int64_t candidate = table[h];
      // The old entry is read before this store, otherwise the position would match itself at
      // distance 0.
      table[h] = static_cast<int64_t>(i);
      if (candidate >= 0 && i - static_cast<size_t>(candidate) <= kMaxDistance) {
        size_t c = static_cast<size_t>(candidate);
        uint32_t length = 0;
        while (i + length < n && length < kMaxLength && data[c + length] == data[i + length]) ++length;
        // Shorter matches cannot be coded, since PutMatch stores length - 4. A match may overlap
        // its own output: in eight equal bytes the first is a literal and the rest one match of
        // length 7 at distance 1.
        if (length >= 4) {
          PutMatch(out, escape, length, static_cast<uint32_t>(i - c));
          // Enters only every third position inside the match, trading some later matches for
          // speed.
          for (size_t k = i + 1; k < i + length && k + 4 <= n; k += 3) table[hashAt(k)] = static_cast<int64_t>(k);
          i += length;
          continue;
        }
      }
    }
    out.push_back(data[i]);
    if (data[i] == escape) out.push_back(escape);
    ++i;
  }
  // The sizes are known only now: the input size, then the whole stream including these nine
  // bytes.
  Put32(out.data(), static_cast<uint32_t>(n));
  Put32(out.data() + 4, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint8_t> HuffmanEncode(const std::vector<uint8_t>& data) {
  uint64_t counts[256] = {};
  for (uint8_t b : data) ++counts[b];
  uint64_t most = 0;
  for (uint64_t c : counts) most = std::max(most, c);
  std::array<uint16_t, 256> weights{};
  for (size_t s = 0; s < 256; ++s) {
    if (counts[s] == 0) continue;
    // Weights must fit in 16 bits, so counts are scaled when the largest exceeds 65535. A present
    // byte keeps at least weight 1: with a maximum of 131070, a count of 1 scales to 0 and is
    // raised to 1.
    uint64_t w = most > 65535 ? counts[s] * 65535 / most : counts[s];
    weights[s] = static_cast<uint16_t>(std::max<uint64_t>(w, 1));
  }
  archive::HuffmanTree tree = archive::BuildHuffmanTree(weights);
  // Codes, root first.
  std::vector<std::vector<uint8_t>> codes(256);
  uint64_t totalBits = 0;
  for (size_t s = 0; s < 256; ++s) {
    std::vector<uint8_t> bits;
    // Climbs from the leaf to the root, node 510, so the bits come out last first and are reversed
    // below. This runs for unused bytes too, so their leaves must also lead to 510.
    for (uint32_t node = static_cast<uint32_t>(s); node != 510; node = tree.parent[node]) bits.push_back(tree.bit[node]);
    std::reverse(bits.begin(), bits.end());
    codes[s] = std::move(bits);
    totalBits += counts[s] * codes[s].size();
  }
  const uint64_t codedBytes = (totalBits + 7) / 8;
  MsbBitWriter header;
  int a = BitWidth(data.size());
  // A width of 1 to 64 is stored less one to fit in six bits. Size 300 is written as 8 in six
  // bits, then 300 in nine.
  header.Put(static_cast<uint64_t>(a - 1), 6);
  header.Put(data.size(), a);
  int b = BitWidth(codedBytes);
  header.Put(static_cast<uint64_t>(b - 1), 6);
  header.Put(codedBytes, b);
  int previous = 0;
  for (size_t s = 0; s < 256; ++s) {
    int w = weights[s];
    if (s == 0) {
      int k = WeightClass(static_cast<uint32_t>(w));
      header.Put(static_cast<uint64_t>(k), 3);
      header.Put(0, 1);
      header.Put(static_cast<uint64_t>(w), 2 * k + 2);
    } else {
      // Later weights are stored as differences: three bits of class, a sign bit, then the
      // magnitude. Going from 10 to 3 gives -7: class 1, sign 1 and 0111 in four bits.
      int delta = w - previous;
      uint32_t magnitude = static_cast<uint32_t>(delta < 0 ? -delta : delta);
      int k = WeightClass(magnitude);
      header.Put(static_cast<uint64_t>(k), 3);
      header.Put(delta < 0 ? 1 : 0, 1);
      header.Put(magnitude, 2 * k + 2);
    }
    previous = w;
  }
  std::vector<uint8_t> out = std::move(header.bytes);
  // The coded data starts on a byte boundary; unused bits of the last header byte stay zero.
  size_t start = out.size();
  out.resize(start + codedBytes, 0);
  uint8_t* coded = out.data() + start;
  uint64_t bit = 0;
  for (uint8_t byte : data) {
    for (uint8_t v : codes[byte]) {
      // Coded data fills each byte from the lowest bit, the opposite of the header's order.
      if (v) coded[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7));
      ++bit;
    }
  }
  return out;
}

std::vector<uint8_t> BuildArchive(const std::vector<Member>& members, const ArchiveOptions& options) {
  const uint32_t cp = options.codePage;
  Node root;
  root.folder = true;
  root.name = options.rootName;
  for (const Member& m : members) {
    std::vector<std::string> parts = SplitPath(m.path);
    Node* folder = &root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) folder = ChildNamed(folder, parts[i], true);
    // A trailing separator leaves an empty last part, so only the folders are created.
    if (!parts.back().empty()) ChildNamed(folder, parts.back(), false)->member = &m;
  }
  // Entries: the root's own entry first, then every folder's children
  // contiguously, folders visited breadth first.
  std::vector<Node*> folders = {&root};
  std::vector<Node*> entries = {&root};
  // The list grows while it is walked, hence the index instead of iterators. Keeping siblings
  // adjacent lets a directory entry describe them by first offset and count.
  for (size_t f = 0; f < folders.size(); ++f) {
    folders[f]->directoryOffset = f * archive::kDirectoryEntrySize;
    for (auto& c : folders[f]->children) {
      entries.push_back(c.get());
      if (c->folder) folders.push_back(c.get());
    }
  }
  for (size_t e = 0; e < entries.size(); ++e) entries[e]->fileOffset = e * archive::kFileEntrySize;
  for (size_t f = 0; f < folders.size(); ++f) folders[f]->directoryOffset = f * archive::kDirectoryEntrySize;

  std::vector<uint8_t> names;
  for (Node* e : entries) {
    e->nameOffset = names.size();
    AppendNameEntry(names, archive::EncodeArchiveText(e->name, cp), cp);
  }

  // File data after the 64-byte header.
  std::vector<uint8_t> file(archive::kHeaderSize, 0);
  const uint64_t dataStart = archive::kHeaderSize;
  std::vector<uint8_t> fileTable(entries.size() * archive::kFileEntrySize, 0);
  const uint64_t k = options.huffmanKilobytes;
  for (Node* e : entries) {
    uint8_t* fe = fileTable.data() + e->fileOffset;
    Put64(fe, e->nameOffset);
    // kNone marks a stage that was not applied.
    uint64_t dataOffset = 0, size = 0, lzSize = archive::kNone, huffSize = archive::kNone;
    if (e->folder) {
      Put64(fe + 8, archive::kAttributeFolder);
      // For a folder this field locates its directory entry instead of file data.
      dataOffset = e->directoryOffset;
    } else {
      const Member& m = *e->member;
      Put64(fe + 8, 0x20);
      Put64(fe + 16, m.creationTime);
      Put64(fe + 32, m.lastWriteTime);
      size = m.bytes.size();
      std::vector<uint8_t> stream = m.bytes;
      // An empty file is stored as nothing, whatever stage was asked for.
      const Stage stage = m.bytes.empty() ? Stage::Stored : m.stage;
      if (stage == Stage::Lz || stage == Stage::LzHuffman) {
        stream = LzEncode(m.bytes);
        lzSize = stream.size();
      }
      std::vector<uint8_t> stored = stream;
      if (stage == Stage::Huffman || stage == Stage::LzHuffman) {
        const uint64_t p = stream.size();
        // Only the first and last k KB are Huffman coded when the stream is longer than both
        // together; 255 means no limit. With k = 1, a stream of 5000 bytes has 2048 coded and the
        // middle 2952 appended as they are. The recorded Huffman size leaves out that middle.
        if (k == 255 || p <= 2 * k * 1024) {
          stored = HuffmanEncode(stream);
          huffSize = stored.size();
        } else {
          std::vector<uint8_t> ends(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(k * 1024));
          ends.insert(ends.end(), stream.end() - static_cast<ptrdiff_t>(k * 1024), stream.end());
          stored = HuffmanEncode(ends);
          huffSize = stored.size();
          stored.insert(stored.end(), stream.begin() + static_cast<ptrdiff_t>(k * 1024),
                        stream.end() - static_cast<ptrdiff_t>(k * 1024));
        }
      }
      if (!options.noKey) {
        std::string key = options.keyString + UpperStored(e->name, cp);
        // Folder names follow the file name from the innermost outward, without the root:
        // "a/b/c.txt" adds "C.TXT", "B", "A". The length limit is applied to the finished string.
        for (Node* f = e->parent; f && f != &root; f = f->parent) key += UpperStored(f->name, cp);
        if (key.size() > archive::kMaxFileKeyStringLength) key.resize(archive::kMaxFileKeyStringLength);
        // The size passed is that of the unpacked member, even when the stored bytes are packed.
        archive::ApplyArchiveKey(stored.data(), stored.size(), size, archive::DeriveArchiveKey(key));
      }
      dataOffset = file.size() - dataStart;
      file.insert(file.end(), stored.begin(), stored.end());
    }
    Put64(fe + 40, dataOffset);
    Put64(fe + 48, size);
    Put64(fe + 56, lzSize);
    Put64(fe + 64, huffSize);
  }

  std::vector<uint8_t> directories(folders.size() * archive::kDirectoryEntrySize, 0);
  for (Node* f : folders) {
    uint8_t* d = directories.data() + f->directoryOffset;
    Put64(d, f->fileOffset);
    Put64(d + 8, f->parent ? f->parent->directoryOffset : archive::kNone);
    Put64(d + 16, f->children.size());
    // Offset 0 is the root's own entry, never a child, so an empty folder is told by its count.
    Put64(d + 24, f->children.empty() ? 0 : f->children.front()->fileOffset);
  }

  std::vector<uint8_t> block = names;
  const uint64_t fileTableOffset = block.size();
  block.insert(block.end(), fileTable.begin(), fileTable.end());
  const uint64_t directoryTableOffset = block.size();
  block.insert(block.end(), directories.begin(), directories.end());

  std::vector<uint8_t> storedBlock = options.headerBlockStored ? block : HuffmanEncode(LzEncode(block));
  if (!options.noKey) {
    // The table block uses the key string alone and a size of 0, unlike the files.
    archive::ApplyArchiveKey(storedBlock.data(), storedBlock.size(), 0, archive::DeriveArchiveKey(options.keyString));
  }
  archive::ArchiveHeader h;
  h.magic = archive::kMagic;
  h.version = options.version;
  h.headerBlockSize = static_cast<uint32_t>(block.size());
  h.dataStart = dataStart;
  // Must be read before the block is appended, as it is the end of the file data.
  h.headerBlockOffset = file.size();
  h.fileTableOffset = fileTableOffset;
  h.directoryTableOffset = directoryTableOffset;
  h.codePage = cp;
  h.flags = (options.noKey ? archive::kFlagNoKey : 0) | (options.headerBlockStored ? archive::kFlagHeaderBlockStored : 0) |
            (static_cast<uint32_t>(options.keyScheme) << 16);
  h.huffmanKilobytes = options.huffmanKilobytes;
  archive::WriteHeader(h, file.data());
  file.insert(file.end(), storedBlock.begin(), storedBlock.end());
  return file;
}

std::vector<uint8_t> BuildKeyContainer(const std::string& keyString, int extensionIndex) {
  const std::string& signature = g_ArchiveFormatSettings.containerSignature;
  std::vector<uint8_t> out(signature.begin(), signature.end());
  // The seed is stored in plain form ahead of the body, and wraps to one byte: a 10-byte key
  // string gives 93 + 70 = 163.
  const uint8_t seed = static_cast<uint8_t>(0x5D + keyString.size() * 7);
  out.push_back(seed);
  std::vector<uint8_t> body;
  body.push_back(extensionIndex < 0 ? 255 : static_cast<uint8_t>(extensionIndex));
  // The length has one byte, so the key string must be at most 255 bytes.
  body.push_back(static_cast<uint8_t>(keyString.size()));
  body.insert(body.end(), keyString.begin(), keyString.end());
  uint8_t sum = 0;
  for (uint8_t b : body) sum = static_cast<uint8_t>(sum + b);
  // The checksum covers the index, length and text before the XOR, and is then enciphered with
  // them.
  body.push_back(sum);
  CrtRandom random(static_cast<uint32_t>(seed) + static_cast<uint32_t>(g_ArchiveFormatSettings.containerSeedOffset));
  for (uint8_t& b : body) b ^= static_cast<uint8_t>(random.Next() & 0xFF);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::path p(path);
  // An error here is not reported by itself; if the folder is missing, fopen fails.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so the file is closed even after a short write; its result counts because
  // buffered data may be written only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace archivefiles
