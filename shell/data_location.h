// Where the game data lies and how archives are read: the start-up's
// decision between the data folder with loose files, one archive named after
// the data folder beside the executable (Data.zarn for Data/), and one
// archive per sub-folder inside the data folder; the archive configuration
// with the key string; and the preload of archives into memory.
//
// The start-up calls, in this order (exeFolder ends with "/"):
//   SetArchiveLookup(1);
//   ArchiveKeyBuffer key;
//   if (!LocateGameData(exeFolder, &key, nullptr)) -> end the start
//   ConfigureArchiveAccess(&key);          // wipes the key buffer
//   ... later, after the platform has started:
//   PreloadGameArchives(exeFolder, Platform::AvailablePhysicalMemory());
//   ... at shutdown: ReleasePreloadedArchives();
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/data_probe.h"

// The key buffer: a key string of at most 63 characters and its zero.
using ArchiveKeyBuffer = std::array<char, 64>;

// The archive paths that were preloaded (released at shutdown).
extern std::vector<std::string> g_PreloadedArchives;

// Decides where the game data lies and fills the key buffer. On a failure
// shows the "Error!" message box, asks for the orderly shutdown with exit
// code 1 and returns false. *outcome (when given) gets Folder or the key
// scheme of the archives.
// The data folder of the command line as the player means it: "\" and
// repeated or trailing separators, "." and ".." segments are taken apart
// ("Data/", "./Data" and "Data/../Data" are Data/), and an absolute path
// ("-f /games/x/Data") becomes the same folder relative to the executable's
// folder; the game folder itself is "./". A folder outside it ends the start
// with the folder-not-found box and a line on standard error (a game reads
// and writes only inside its own folder), and false.
bool PlaceDataFolderInGameFolder(const std::string& exeFolder);

bool LocateGameData(const std::string& exeFolder, ArchiveKeyBuffer* key, ArchiveProbeResult* outcome);

// Builds the key string of a key scheme (10, 11, 12) into the buffer from
// the format settings; scheme 10 takes containerKey instead when it is not
// empty. Other schemes leave the buffer unchanged.
void BuildSchemeKeyString(int scheme, const std::string& containerKey, ArchiveKeyBuffer* key);

// Hands extension, key string and priority 0 to the archive reader, then
// overwrites the whole key buffer with pseudo-random bytes.
void ConfigureArchiveAccess(ArchiveKeyBuffer* key);

// Preloads archives within 60 % of availableMemory (at most 3000 MiB), each
// below 128 MiB: the single archive beside the executable when it exists,
// else every "*.zarn" in the data folder. Returns how many were preloaded.
int PreloadGameArchives(const std::string& exeFolder, uint64_t availableMemory);
// Releases the preloaded archives and empties the list.
void ReleasePreloadedArchives();
