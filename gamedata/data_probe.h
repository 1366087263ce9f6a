// The game-data probe and the key-string containers: where the game data is
// named (g_DataFolder, g_ArchiveExtension), the classification of an archive
// by its header, and the optional container files that carry an archive
// extension choice and a key string.
//
// Key-string container layout (ours; the values in <> are format settings,
// see gamedata/format_settings.h):
//   bytes 0..3  <ContainerSignature> ("RKS1"), never "DX..." so a container
//               is never taken for an archive
//   byte 4      seed byte s
//   bytes 5..   the body, each byte exclusive-ored with the low byte of the
//               next draw of the C runtime generator seeded with
//               s + <ContainerSeedOffset>:
//                 byte    extension index 0..7 (".zarn", ".data", ".pak",
//                         ".bin", ".assets", ".content", ".res",
//                         ".resource"), 255 for no choice
//                 byte    key string length L (0..63; 0: no key string)
//                 L bytes the key string
//                 byte    check: 8-bit sum of the body bytes before it
//   Anything after the check byte is ignored. A container that is too
//   short, carries another signature or fails its check gives no key
//   string and no extension choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/game_globals.h"  // g_DataFolder: the data folder with a trailing "/"

// The archive extension with its dot (".zarn" at program start).
extern std::string g_ArchiveExtension;

void InitDataFolderName();
void InitArchiveExtension();

enum ArchiveProbeResult : int32_t {
  kProbeNoData = -1,
  kProbeFolder = 0,
  kProbeNotArchive = -2,
  kProbeUnknownFormat = -3,
  kProbeOldFormat = 9,
  kProbeKeySchemeA = 10,
  kProbeKeySchemeB = 11,
  kProbeKeySchemeC = 12,
};

// Classifies a file by its first 64 bytes (read as a loose file, case
// folded; a shorter file is zero-filled and counts as not an archive). When
// the file cannot be opened, the path cut before its last "." is tested:
// Folder when it exists, NoData otherwise.
ArchiveProbeResult ProbeGameDataArchive(const std::string& utf8Path);

// The eight container extensions in search order (".zarn" first).
const std::vector<std::string>& ContainerExtensions();

// The contents of a container.
struct KeyContainer {
  std::string keyString;    // empty: none
  int extensionIndex = -1;  // -1: no choice
};
// Decodes a container's bytes with g_ArchiveFormatSettings; false when damaged.
bool DecodeKeyContainer(const std::vector<uint8_t>& bytes, KeyContainer* out);

// Searches the key-string container: mode -1 in exeFolder, mode 0 in
// exeFolder + g_DataFolder; other modes find nothing. The first of the 40
// candidates (base names Game, List, Data2, GameFile, BasicData2, each with
// the eight extensions) that exists and is not an archive is the container.
// Its extension choice replaces g_ArchiveExtension; returns its key string
// (empty when there is no container, it is damaged or it carries none). In
// mode 0 a container without key string falls back to
// ReadGameFileContainer.
std::string FindGameDataContainer(int mode, const std::string& exeFolder);
// The key string of "GameFile.data" in exeFolder + g_DataFolder, empty when
// there is none.
std::string ReadGameFileContainer(const std::string& exeFolder);
