// The graphic cache (images split into cells, kept per map) and the
// presentation's other graphics seams.
#include "presentation/graphic_cache.h"

#include <cctype>
#include <map>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "platform/window.h"
#include "presentation/effects/mask_screen.h"
#include "presentation/pictures/picture_image_cache.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "services/image_causes.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"

GraphicCache g_GraphicCache;

namespace {

// The largest image file read: the decoder's largest image (16,384 x 16,384
// pixels) as 32-bit pixels with nothing compressed.
constexpr int64_t kMaxImageFileBytes = int64_t{16384} * 16384 * 4;
// What a kept name takes besides its text: its node in the map or set and
// the string's own record.
constexpr int64_t kGraphicNameOverheadBytes = 80;

// One path rule for first loads, reloads and uncached loads: names are
// relative to the game-data folder and go through the one resolver, so game
// data cannot reach files outside its folder.
bool ResolveGraphicPath(const std::string& name, std::string* path, std::string* brokenRule = nullptr) {
  return ResolveGameFileName(name, g_GameDataPath, path, brokenRule);
}

// Reads a whole game file; false when it cannot be opened or is too large
// (then *tooLarge is set).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, bool* tooLarge = nullptr) {
  const Platform::Handle file = Platform::OpenReadFile(path, 0);
  if (file == Platform::kNoHandle) return false;
  const int64_t size = Platform::QueryFileSize(path);
  // No image the decoder takes is larger: a bigger file is not read whole.
  if (size > kMaxImageFileBytes) {
    Platform::ReleaseHandle(file);
    if (tooLarge) *tooLarge = true;
    return false;
  }
  bytes->assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
  const int64_t read = bytes->empty() ? 0 : Platform::ReadFileBytes(bytes->data(), size, file);
  Platform::ReleaseHandle(file);
  bytes->resize(read > 0 ? static_cast<size_t>(read) : 0);
  return true;
}

Platform::Handle DecodeImage(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return Platform::kNoHandle;
  return Platform::CreateImageFromMemory(bytes.data(), bytes.size(), nullptr, 0, true, false);
}

// The images LoadDividedGraphic gave out, by handle, with the pixels each
// counts (its own and its cells'), until ReleaseLoadedGraphic.
struct LoadedGraphics {
  std::map<Platform::Handle, int64_t> counted;
  int64_t pixels = 0;
};
LoadedGraphics g_LoadedGraphics;

// What the cells AppendCells makes of an image of width x height count
// beyond its pixels (CellRecordPixels).
int64_t GridCellPixels(int width, int height, int32_t xDivisions, int32_t yDivisions) {
  const int32_t cellW = xDivisions > 0 ? width / xDivisions : 0;
  const int32_t cellH = yDivisions > 0 ? height / yDivisions : 0;
  if (cellW <= 0 || cellH <= 0) return 0;
  return CellRecordPixels(int64_t{xDivisions} * yDivisions, int64_t{cellW} * cellH);
}

// Appends the whole image and its cells, row by row. Cells of no pixels
// (divisions past the image's size, or no image) draw nothing and are not
// made: a cell asked for past the list is no image either. Mended: an
// object tile's frame count of 2,147,483,647 (the system command's map
// setting) made as many cells and ended the game out of memory.
void AppendCells(Platform::Handle whole, int32_t xDivisions, int32_t yDivisions,
                 std::vector<Platform::Handle>* list) {
  list->push_back(whole);
  int width = 0, height = 0;
  if (whole != Platform::kNoHandle) Platform::GetImageSize(whole, &width, &height);
  const int32_t cellW = xDivisions > 0 ? width / xDivisions : 0;
  const int32_t cellH = yDivisions > 0 ? height / yDivisions : 0;
  if (cellW <= 0 || cellH <= 0) return;
  for (int32_t r = 0; r < yDivisions; ++r)
    for (int32_t c = 0; c < xDivisions; ++c)
      list->push_back(Platform::CreateSubImage(c * cellW, r * cellH, cellW, cellH, whole));
}

bool HasMovieExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return ext == ".MP4" || ext == ".OGV" || ext == ".MPG" || ext == ".AVI";
}

// The causes the catalogue's boxes do not name: they speak of a missing
// file, Windows permissions or low memory where the program knows better.
std::string RefusedCause(const std::string& name, const std::string& rule) {
  return FormatCatalogText(TranslateText("ファイル名「%s」は使えません：%s"), name.c_str(), rule.c_str());
}
std::string TooLargeCause(const std::string& name) {
  return FormatCatalogText(TranslateText("「%s」はデコーダーが扱えるどの画像よりも大きいです"), name.c_str());
}
std::string UndecodedCause(const std::string& name) {
  const std::string reason = WordImageFailure(Platform::LastImageFailure());
  return FormatCatalogText(TranslateText("「%s」をデコードできません：%s"), name.c_str(),
                           reason.empty() ? TranslateText("対応するデコーダーがありません") : reason.c_str());
}

// Counts a name about to be kept; false when it is never kept. A game naming
// a new missing image every frame (an image marker of a string, a graphic
// by attribute id) grew the names for as long as it stayed on the map: 200
// failed names of 1 MiB held 210 MB. Past the budget every kept name is
// forgotten; a later load of a cached file finds its entry again through
// the files, and a failed name is looked up and reported again.
bool RoomForName(const std::string& name) {
  const int64_t bytes = GraphicCacheNameBytes(name);
  const int64_t budget = Budgets().graphicCacheNameBytes;
  if (bytes > budget) return false;
  GraphicCache& cache = g_GraphicCache;
  if (cache.nameBytes + bytes > budget) {
    cache.names.clear();
    cache.failedNames.clear();
    cache.nameBytes = 0;
  }
  cache.nameBytes += bytes;
  return true;
}
void KeepName(const std::string& name, int32_t entry) {
  if (RoomForName(name)) g_GraphicCache.names[name] = entry;
}
void KeepFailedName(const std::string& name) {
  if (RoomForName(name)) g_GraphicCache.failedNames.insert(name);
}

void ReportLoadNotFound(const std::string& name, const std::string& cause) {
  ShowErrorBoxWithCause(cause, true, TranslateText("■LoadGraphic error:以下のファイルが見つかりません"),
               FormatCatalogText(TranslateText("■エラー:「%s」が見つかりません\n"), name.c_str()),
               TranslateText("ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
}

}  // namespace

int64_t GraphicCacheNameBytes(const std::string& name) {
  return static_cast<int64_t>(name.size()) + kGraphicNameOverheadBytes;
}

bool LoadGraphic(int32_t xDivisions, int32_t yDivisions, int32_t gridMode, const std::string& name) {
  if (g_GraphicCache.names.count(name) != 0) return true;
  if (name.empty()) return false;
  // A failed name was reported already; asking again each frame must not
  // read the disk or report again.
  if (g_GraphicCache.failedNames.count(name) != 0) return false;
  std::string path;
  std::string brokenRule;
  std::vector<uint8_t> bytes;
  if (ResolveGraphicPath(name, &path, &brokenRule)) {
    if (const auto same = g_GraphicCache.files.find(FileCacheKey(path)); same != g_GraphicCache.files.end()) {
      KeepName(name, same->second);
      return true;
    }
  }
  bool tooLarge = false;
  if (path.empty() || !ReadWholeFile(path, &bytes, &tooLarge)) {
    KeepFailedName(name);
    ReportLoadNotFound(name, path.empty() ? RefusedCause(name, brokenRule) : tooLarge ? TooLargeCause(name) : "");
    return false;
  }
  const Platform::Handle whole = DecodeImage(bytes);
  // A decode a close stopped leaves the name to be loaded again: the file
  // is sound and the run is ending.
  if (whole == Platform::kNoHandle && Platform::IsClosing()) return false;
  if (whole == Platform::kNoHandle) {
    KeepFailedName(name);
    if (HasMovieExtension(name))
      ShowErrorBox(true, TranslateText("■LoadGraphic error:動画ファイルは読み込めません"), name, "");
    else
      ShowErrorBoxWithCause(UndecodedCause(name), true,
                            TranslateText("【アクセスエラー】ファイルにアクセスできませんでした。 "),
                            TranslateText("WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"),
                            name);
    return false;
  }
  int width = 0, height = 0;
  Platform::GetImageSize(whole, &width, &height);
  // Past the budget the image is refused (the decoder bounds a single image
  // first); the pictures' images and the mask images count too. The cache
  // keeps its entries until the map changes: there is nothing unused to
  // release before refusing.
  if (gridMode == 1) {
    xDivisions = xDivisions > 0 ? width / xDivisions : 0;
    yDivisions = yDivisions > 0 ? height / yDivisions : 0;
  }
  // Each cell counts too, as the pixels of its record's bytes. Mended: an
  // object tile's frame count equal to a 1 x 16384 strip's height made
  // 16,384 records of ~128 bytes where 16,384 pixels were counted, and
  // 2,000 such files held 4 GB within the budget.
  const int64_t pixels = int64_t{width} * height + GridCellPixels(width, height, xDivisions, yDivisions);
  if (!DecodedImageRoomFor(pixels)) {
    Platform::ReleaseHandle(whole);
    KeepFailedName(name);
    ShowErrorBox(true, TranslateText("画像読み込みエラー　読み込んだ画像の合計が上限を超えました"), name,
                 DescribeErrorLocation());
    return false;
  }
  g_GraphicCache.decodedPixels += pixels;
  KeepName(name, static_cast<int32_t>(g_GraphicCache.handles.size()));
  g_GraphicCache.files[FileCacheKey(path)] = static_cast<int32_t>(g_GraphicCache.handles.size());
  g_GraphicCache.paths.push_back(path);
  g_GraphicCache.xDivisions.push_back(xDivisions);
  g_GraphicCache.yDivisions.push_back(yDivisions);
  g_GraphicCache.handles.emplace_back();
  AppendCells(whole, xDivisions, yDivisions, &g_GraphicCache.handles.back());
  return true;
}

int64_t HeldDecodedImagePixels() {
  return g_GraphicCache.decodedPixels + g_PictureImageCache.decodedPixels + g_PictureImageCache.copyCellPixels +
         g_MaskScreen.maskPixels + g_LoadedGraphics.pixels;
}

void ForgetReleasedLoadedGraphics() {
  auto& counted = g_LoadedGraphics.counted;
  for (auto image = counted.begin(); image != counted.end();) {
    if (Platform::GetImageSize(image->first, nullptr, nullptr) == 0) {
      ++image;
      continue;
    }
    g_LoadedGraphics.pixels -= image->second;
    image = counted.erase(image);
  }
}

bool DecodedImageRoomFor(int64_t pixels) {
  if (HeldDecodedImagePixels() + pixels <= Budgets().decodedImagePixels) return true;
  ForgetReleasedLoadedGraphics();
  return HeldDecodedImagePixels() + pixels <= Budgets().decodedImagePixels;
}

int32_t FindGraphicEntry(const std::string& name) {
  const auto it = g_GraphicCache.names.find(name);
  if (it != g_GraphicCache.names.end()) return it->second;
  // A name too long to keep still finds the entry of its file.
  std::string path;
  if (name.empty() || !ResolveGraphicPath(name, &path)) return -1;
  const auto same = g_GraphicCache.files.find(FileCacheKey(path));
  return same == g_GraphicCache.files.end() ? -1 : same->second;
}

int32_t GraphicCacheHandleCount(int32_t entry) {
  if (entry < 0 || static_cast<size_t>(entry) >= g_GraphicCache.handles.size()) return 0;
  return static_cast<int32_t>(g_GraphicCache.handles[static_cast<size_t>(entry)].size());
}

Platform::Handle GraphicCacheHandle(int32_t entry, int32_t element) {
  if (element < 0 || element >= GraphicCacheHandleCount(entry)) return Platform::kNoHandle;
  return g_GraphicCache.handles[static_cast<size_t>(entry)][static_cast<size_t>(element)];
}

void ClearGraphicCache() {
  for (const auto& list : g_GraphicCache.handles)
    for (Platform::Handle h : list)
      if (h != Platform::kNoHandle) Platform::ReleaseHandle(h);
  g_GraphicCache = GraphicCache();
}

bool ReLoadGraphic(int32_t mode) {
  bool allFound = true;
  // An entry that several spellings share reloads once.
  std::vector<bool> reloaded(g_GraphicCache.handles.size(), false);
  const auto reload = [&](int32_t entry, const std::string& name, bool resolved, const std::string& path) {
    reloaded[static_cast<size_t>(entry)] = true;
    std::vector<uint8_t> bytes;
    if (!resolved || !ReadWholeFile(path, &bytes)) {
      // Keep going: one missing file must not leave the others blank.
      ShowErrorBox(true,
                   FormatCatalogText(TranslateText("■ReLoadGraphic error:ファイル %s が見つかりません\n%s"),
                                     path.c_str(), name.c_str()),
                   TranslateText("ファイル読み込みエラー"), "");
      allFound = false;
      return;
    }
    auto& list = g_GraphicCache.handles[static_cast<size_t>(entry)];
    if (mode == 1) {
      for (Platform::Handle h : list)
        if (h != Platform::kNoHandle) Platform::ReleaseHandle(h);
      list.clear();
      AppendCells(DecodeImage(bytes), g_GraphicCache.xDivisions[static_cast<size_t>(entry)],
                  g_GraphicCache.yDivisions[static_cast<size_t>(entry)], &list);
    } else if (!list.empty() && !bytes.empty()) {
      Platform::RecreateImageFromMemory(bytes.data(), bytes.size(), list[0], nullptr, 0, true, false);
    }
  };
  for (const auto& [name, entry] : g_GraphicCache.names) {
    if (name.empty() || reloaded[static_cast<size_t>(entry)]) continue;
    std::string path;
    const bool resolved = ResolveGraphicPath(name, &path);
    reload(entry, name, resolved, path);
  }
  // Entries whose names were forgotten past the name budget are read again
  // from the path they were first read from.
  for (size_t entry = 0; entry < reloaded.size(); ++entry)
    if (!reloaded[entry])
      reload(static_cast<int32_t>(entry), g_GraphicCache.paths[entry], true, g_GraphicCache.paths[entry]);
  return allFound;
}

Platform::Handle LoadDividedGraphic(int32_t xDivisions, int32_t yDivisions,
                                    std::vector<Platform::Handle>* cells, bool quiet,
                                    const std::string& name) {
  if (name.empty()) return Platform::kNoHandle;
  std::string path;
  std::vector<uint8_t> bytes;
  if (!ResolveGraphicPath(name, &path) || !ReadWholeFile(path, &bytes)) {
    if (!quiet)
      ShowErrorBox(true,
                   FormatCatalogText(TranslateText("■ファイル %s (分割 %d,%d)が見つかりません\n"),
                                     (g_GameDataPath + name).c_str(), xDivisions, yDivisions),
                   TranslateText("ファイル読み込みエラー"), "");
    return Platform::kNoHandle;
  }
  const Platform::Handle whole = DecodeImage(bytes);
  if (whole == Platform::kNoHandle)
    ShowErrorBox(true, FormatCatalogText(TranslateText("【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"), name.c_str()),
                 "", DescribeErrorLocation());
  const bool divided = cells != nullptr && (xDivisions > 1 || yDivisions > 1);
  if (whole != Platform::kNoHandle) {
    // Mended: icons and the windows' skins and cursors were decoded outside
    // the budget (twenty icon files of a few kilobytes each decoding to
    // 8192 x 8192 took 5 GB at the start and again at each rebuild).
    int width = 0, height = 0;
    Platform::GetImageSize(whole, &width, &height);
    if (!CountLoadedGraphic(whole, divided ? GridCellPixels(width, height, xDivisions, yDivisions) : 0, name)) {
      if (cells != nullptr) cells->clear();
      return Platform::kNoHandle;
    }
  }
  if (divided) {
    cells->clear();
    AppendCells(whole, xDivisions, yDivisions, cells);
  }
  return whole;
}

bool CountLoadedGraphic(Platform::Handle image, int64_t cellPixels, const std::string& name) {
  int width = 0, height = 0;
  Platform::GetImageSize(image, &width, &height);
  const int64_t pixels = int64_t{width} * height + cellPixels;
  if (!DecodedImageRoomFor(pixels)) {
    Platform::ReleaseHandle(image);
    ShowErrorBox(true, TranslateText("画像読み込みエラー　読み込んだ画像の合計が上限を超えました"), name,
                 DescribeErrorLocation());
    return false;
  }
  // A number still counted belonged to an image let go without a word
  // (every image is released when the game returns to the title): the new
  // image takes its place.
  int64_t& counted = g_LoadedGraphics.counted[image];
  g_LoadedGraphics.pixels += pixels - counted;
  counted = pixels;
  return true;
}

void ReleaseLoadedGraphic(Platform::Handle handle) {
  if (handle == Platform::kNoHandle) return;
  const auto counted = g_LoadedGraphics.counted.find(handle);
  if (counted != g_LoadedGraphics.counted.end()) {
    g_LoadedGraphics.pixels -= counted->second;
    g_LoadedGraphics.counted.erase(counted);
  }
  Platform::ReleaseHandle(handle);
}

bool ResolvePictureSourcePath(const std::string& name, std::string* path, std::string* brokenRule) {
  static const std::string kMyGames = "<<MYGAMES>>";
  if (name.rfind(kMyGames, 0) == 0) {
    EventPath resolved;
    if (!ResolveEventPath(name, g_GameDataPath, g_BasicGameData.GameTitle(), &resolved, false, brokenRule))
      return false;
    *path = resolved.full;
    return true;
  }
  if (name.rfind("<<", 0) == 0) {
    return ResolveGameFileName(name, GetExeFolder(), path, brokenRule);
  }
  return ResolveGraphicPath(name, path, brokenRule);
}

bool PictureSourceFileExists(const std::string& name, std::string* shownPath) {
  std::string path;
  const bool resolved = ResolvePictureSourcePath(name, &path);
  *shownPath = resolved ? path : g_GameDataPath + name;
  if (!resolved) return false;
  const Platform::Handle file = Platform::OpenReadFile(path, 0);
  if (file == Platform::kNoHandle) return false;
  Platform::ReleaseHandle(file);
  return true;
}

GraphicFileStatus LoadPictureSourceImage(const std::string& name, Platform::Handle* image, std::string* shownPath,
                                         std::string* cause) {
  std::string path;
  std::string brokenRule;
  std::vector<uint8_t> bytes;
  const bool resolved = ResolvePictureSourcePath(name, &path, &brokenRule);
  *shownPath = resolved ? path : g_GameDataPath + name;
  *image = Platform::kNoHandle;
  std::string ignored;
  if (!cause) cause = &ignored;
  cause->clear();
  if (resolved && Platform::HasMovieFileExtension(path)) {
    // A movie is decoded while it plays, read through its open file, never
    // read whole.
    if (Platform::QueryFileSize(path) < 0) return GraphicFileStatus::Missing;
    *image = Platform::LoadImageFromFile(path);
    if (*image != Platform::kNoHandle) return GraphicFileStatus::Loaded;
    *cause = UndecodedCause(name);
    return GraphicFileStatus::NotDecoded;
  }
  bool tooLarge = false;
  if (!resolved || !ReadWholeFile(path, &bytes, &tooLarge)) {
    if (!resolved) *cause = RefusedCause(name, brokenRule);
    if (tooLarge) *cause = TooLargeCause(name);
    return GraphicFileStatus::Missing;
  }
  *image = DecodeImage(bytes);
  if (*image != Platform::kNoHandle) return GraphicFileStatus::Loaded;
  if (Platform::IsClosing()) return GraphicFileStatus::Stopped;
  *cause = UndecodedCause(name);
  return GraphicFileStatus::NotDecoded;
}

void ConfineMouse(int32_t mode) {
  if (mode != -1) g_RuntimeState.mouseConfined = mode < 0 ? 0 : mode > 1 ? 1 : mode;
  if (g_GameIni.windowModeFlag != 0 && g_RuntimeState.mouseConfined == 1 && g_RuntimeState.mouseConfineSwitch != 0) {
    int x = 0, y = 0;
    Platform::QueryClientOrigin(&x, &y);
    const double rate = Platform::GetWindowScale();
    Platform::ConfineCursor(true, x, y, x + static_cast<int>(g_ScreenWidth * rate),
                            y + static_cast<int>(g_ScreenHeight * rate));
  } else {
    Platform::ConfineCursor(false, 0, 0, 0, 0);
  }
}
