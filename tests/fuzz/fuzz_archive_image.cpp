// Fuzz target: a whole archive image (header, header block, name, file and
// directory tables, member data) opened from memory, every folder listed and
// every member decoded; and the same bytes as an archive file on disk
// standing for a folder, asked why files of that folder cannot be read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gamedata/archive/archive_reader.h"
#include "platform/files.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/archive_writer.h"

namespace {
// The folder the archive file is written to, one per process, removed as
// the process ends.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    const std::filesystem::path made =
        std::filesystem::temp_directory_path() / ("fuzz_archive_image_" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    path = made.string() + "/";
    // The scratch folder is the game's: archives are looked for below the
    // game's folder only.
    Platform::SetGameFolder(path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};
const std::string& FuzzFolder() {
  static const ScratchFolder folder;
  return folder.path;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using archivefiles::Stage;
  std::vector<archivefiles::Member> members = {
      {"BasicData/Game.dat", std::vector<uint8_t>(300, 'g'), Stage::LzHuffman},
      {"MapData/Sub/a.mps", std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4}, Stage::Lz},
      {"Top.txt", std::vector<uint8_t>(40, 't'), Stage::Huffman},
      {"Raw.bin", std::vector<uint8_t>(20, 'r'), Stage::Stored},
  };
  archivefiles::ArchiveOptions keyed;
  archivefiles::ArchiveOptions plain;
  plain.noKey = true;
  plain.headerBlockStored = true;
  archivefiles::ArchiveOptions partial;
  partial.huffmanKilobytes = 0;
  // A copy cut inside its compressed table, whose first bytes still read
  // under the key: the cause tells it as cut.
  std::vector<uint8_t> cut = archivefiles::BuildArchive(members, keyed);
  cut.resize(cut.size() - 16);
  WriteSeedsIfAsked({archivefiles::BuildArchive(members, keyed), archivefiles::BuildArchive(members, plain),
                     archivefiles::BuildArchive(members, partial), cut});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  // The archive standing for the folder "Game" (the reader's extension),
  // asked about a member the seeds hold and one they do not.
  const std::string archivePath = FuzzFolder() + "Game." + ArchiveExtension();
  if (archivefiles::WriteFile(archivePath, image)) {
    for (const char* member : {"Game/BasicData/Game.dat", "Game/MapData/Sub/a.mps", "Game/None.txt"})
      ArchiveCauseOfMissingFile(FuzzFolder() + member);
  }
  PackedArchive a;
  if (OpenArchiveMemory(&a, image.data(), image.size(), false, true, nullptr, "fuzz") != 0) return 0;
  std::vector<uint64_t> folders = {0};
  std::set<uint64_t> seen = {0};
  int files = 0;
  for (size_t f = 0; f < folders.size() && files < 2000; ++f) {
    archive::ArchiveDirectoryEntry folder;
    if (!a.tables.DirectoryAt(folders[f], &folder)) continue;
    uint64_t offset;
    for (uint64_t k = 0; a.tables.ChildOffset(folder, k, &offset) && files < 2000; ++k, ++files) {
      archive::ArchiveFileEntry e;
      if (!a.tables.FileEntryAt(offset, &e)) break;
      std::string upper, name;
      a.tables.NameAt(e.nameOffset, &upper, &name, nullptr, nullptr);
      if (e.IsFolder()) {
        if (seen.insert(e.dataOffset).second) folders.push_back(e.dataOffset);
        continue;
      }
      uint64_t stored = 0;
      if (!archive::StoredLength(e, a.header.huffmanKilobytes, &stored) || stored > a.fileSize) continue;
      std::vector<uint8_t> bytes(static_cast<size_t>(stored));
      archive::ArchiveKey key = FileKeyOf(a, folders[f], e);
      if (!ReadArchiveMember(a, nullptr, e, 0, bytes.data(), stored, &key)) continue;
      std::vector<uint8_t> out;
      archive::DecodeStoredFile(e, a.header.huffmanKilobytes, bytes.data(), bytes.size(), &out);
    }
  }
  CloseArchive(&a);
  return 0;
}
