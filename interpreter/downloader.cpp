// The download side of the interpreter: a staged download applied at
// start-up, and the download worker's frame poll (no worker runs yet).
#include <filesystem>
#include <system_error>

#include "interpreter/event_context.h"
#include "platform/files.h"
#include "services/game_globals.h"
#include "services/path_utils.h"

void ApplyDownloadedData() {
  std::string staging = g_GameDataPath + "_NetDownloadData";
  if (Platform::ResolveExistingPath(staging).empty()) return;
  std::string real = Platform::ResolveExistingPath(staging);
  if (MoveFolderContents(real, g_GameDataPath) != 1) return;
  std::error_code ignored;
  std::filesystem::remove(real, ignored);  // only when it is empty now
  Platform::InvalidateFolderCache();
}

namespace Downloader {
void Poll() {}
void Abort() {}
bool IsRunning() { return false; }
}  // namespace Downloader
