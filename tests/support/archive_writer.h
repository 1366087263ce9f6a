// The test-side writer of packed archives: the LZ and Huffman encoders, key
// application and a whole-archive writer, so tests, fuzz seeds and benchmarks
// can make archives of every form. Also writes key-string container files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/archive/archive_format.h"

namespace archivefiles {

// LZ stream with its 9-byte header; the escape is the least frequent byte.
std::vector<uint8_t> LzEncode(const std::vector<uint8_t>& data);
// Huffman block (header and coded data) of the whole input.
std::vector<uint8_t> HuffmanEncode(const std::vector<uint8_t>& data);

enum class Stage { Stored, Lz, Huffman, LzHuffman };

struct Member {
  std::string path;  // UTF-8, "/" between folders; a trailing "/" makes an (empty) folder
  std::vector<uint8_t> bytes;
  Stage stage = Stage::Stored;
  uint64_t creationTime = 0;   // Windows file time
  uint64_t lastWriteTime = 0;  // Windows file time
};

struct ArchiveOptions {
  std::string keyString = archive::kDefaultKeyString;  // the key string the reader will be given
  bool noKey = false;
  bool headerBlockStored = false;
  uint8_t huffmanKilobytes = 255;
  uint32_t codePage = 932;
  uint16_t keyScheme = 0;  // the high 16 bits of the flags
  uint16_t version = archive::kVersion;
  std::string rootName = {};  // the root folder's own entry name (UTF-8); the packer leaves it empty
};

// The whole archive file. Folders are listed in the order their first member
// appears; entries inside a folder keep the order of the members.
std::vector<uint8_t> BuildArchive(const std::vector<Member>& members, const ArchiveOptions& options);

// A key-string container in our layout (see gamedata/data_probe.h), with the
// settings in force (g_FormatSettings). extensionIndex 0..7 selects one of
// the eight container extensions, -1 none; an empty key string stores none.
std::vector<uint8_t> BuildKeyContainer(const std::string& keyString, int extensionIndex);

// Writes bytes to a file (folders created). False on failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace archivefiles
