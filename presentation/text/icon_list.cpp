// The inline icons: the icon list file or the icon files of BasicData.
#include "presentation/text/icon_list.h"

#include <algorithm>
#include <utility>

#include "platform/files.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "presentation/text/font_cache.h"
#include "services/game_globals.h"

IconList g_IconList;

namespace {

constexpr char kBasicDataFolder[] = "BasicData/";
constexpr char kIconListFile[] = "EncodedIconList.xxxxx";
// The icon number of a list line: its characters 5 to 8.
constexpr size_t kNumberStart = 4;
constexpr size_t kNumberLength = 4;
// No icon list is this large; a larger file is damaged.
constexpr int64_t kMaxListBytes = int64_t(16) << 20;

bool ReadGameFileText(const std::string& path, std::string* out) {
  const int64_t size = Platform::QueryFileSize(path);
  if (size < 0 || size > kMaxListBytes) return false;
  const Platform::Handle file = Platform::OpenReadFile(path);
  if (file <= 0) return false;
  out->assign(static_cast<size_t>(size), '\0');
  const int64_t read = size > 0 ? Platform::ReadFileBytes(out->data(), size, file) : 0;
  Platform::ReleaseHandle(file);
  if (read < 0) return false;
  out->resize(static_cast<size_t>(read));
  return true;
}

int32_t DecimalValue(std::string_view digits) {
  int32_t value = 0;
  bool any = false;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    any = true;
  }
  return any ? value : 0;
}

// Icon files found by their name patterns, three-digit names first.
std::vector<std::pair<std::string, int32_t>> SearchIconFiles() {
  std::vector<std::pair<std::string, int32_t>> found;
  for (const char* pattern : {"icon???.png", "icon????.png"}) {
    const size_t digits = std::string_view(pattern).find('.') - kNumberStart;
    Platform::FileFindRecord record;
    const Platform::Handle search =
        Platform::BeginFileSearch(g_GameDataPath + kBasicDataFolder + pattern, &record);
    if (search == Platform::kNoHandle) continue;
    do {
      if (record.isFolder || record.name.size() < kNumberStart + digits) continue;
      found.emplace_back(std::string(kBasicDataFolder) + record.name,
                         DecimalValue(std::string_view(record.name).substr(kNumberStart, digits)));
    } while (Platform::NextFileSearch(search, &record));
    Platform::EndFileSearch(search);
  }
  return found;
}

}  // namespace

Platform::Handle IconList::Handle(int32_t number) const {
  if (number < 0 || number >= Count()) return 0;
  return handles[static_cast<size_t>(number)];
}

void IconList::Release() {
  for (Platform::Handle h : handles)
    if (h > 0) ReleaseLoadedGraphic(h);
  handles.clear();
  widths.assign(kMaxIcons, 0);
  heights.assign(kMaxIcons, 0);
}

int32_t IconNumberOf(const std::string& name) {
  // A line too short to hold a number (an empty line between two line feeds)
  // names no icon.
  if (name.size() <= kNumberStart) return -1;
  return DecimalValue(std::string_view(name).substr(kNumberStart, kNumberLength));
}

void LoadIcons() {
  g_FontCache.Clear();
  g_IconList.Release();

  std::vector<std::pair<std::string, int32_t>> icons;
  std::string list;
  if (ReadGameFileText(g_GameDataPath + kBasicDataFolder + kIconListFile, &list)) {
    list.erase(std::remove(list.begin(), list.end(), '\r'), list.end());
    size_t start = 0;
    while (start < list.size()) {
      size_t end = list.find('\n', start);
      if (end == std::string::npos) end = list.size();
      const std::string line = list.substr(start, end - start);
      icons.emplace_back(std::string(kBasicDataFolder) + line, IconNumberOf(line));
      start = end + 1;
    }
  } else {
    icons = SearchIconFiles();
  }

  for (const auto& [path, number] : icons) {
    if (number < 0 || number >= kMaxIcons) continue;
    const Platform::Handle handle = LoadDividedGraphic(1, 1, nullptr, true, path);
    if (handle == Platform::kNoHandle || handle <= 0) continue;
    if (g_IconList.handles.size() < static_cast<size_t>(number) + 1)
      g_IconList.handles.resize(static_cast<size_t>(number) + 1, 0);
    Platform::Handle& slot = g_IconList.handles[static_cast<size_t>(number)];
    // A later file with the same number replaces the earlier one, whose
    // graphic would otherwise stay loaded for the rest of the run.
    if (slot > 0) ReleaseLoadedGraphic(slot);
    slot = handle;
    int w = 0, h = 0;
    Platform::GetImageSize(handle, &w, &h);
    g_IconList.widths[static_cast<size_t>(number)] = w;
    g_IconList.heights[static_cast<size_t>(number)] = h;
  }
}
