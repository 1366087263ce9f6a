// The picture image cache, the source loader, the file check of delayed
// shows, image release and the two screenshots.
#include "presentation/pictures/picture_image_cache.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_movie.h"
#include "presentation/pictures/picture_source_names.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"
#include "services/text/text_utils.h"

PictureImageCache g_PictureImageCache;
KnownPictureFiles g_KnownPictureFiles;
PictureScreenshots g_PictureScreenshots;

namespace {

// The string lookups answer this for a missing value after reporting it.
constexpr char kErrorText[] = "<<ERROR>>";
// Paths in the loaders' reports are cut to this many bytes.
constexpr size_t kReportedPathBytes = 250;
constexpr int32_t kKindMovie = 1;
constexpr int32_t kKindLoopingMovie = 2;
// What an entry takes besides its name (the entry and the nodes of the
// frame's sets that name it), and each cell (a sub-image and its handle).
constexpr int64_t kEntryOverheadBytes = 256;
constexpr int64_t kCellBytes = 128;
// An entry's name is kept by the entry, the release candidates and their
// owners.
constexpr int64_t kNameCopies = 3;
// What a known source name takes besides its text: its node in the set and
// the string's own record.
constexpr int64_t kKnownNameOverheadBytes = 80;
// Looks at decoded files a frame by the shows, at most, and as many again
// by the release pass for the looks the shows owe. Each look is a call to
// the system, and on a virtual machine 500 of them a frame (a board of 500
// pictures showing their own files) made the frame half as fast again as
// the shows and the draw together; past this many files each is looked at
// every few frames in turn (every 16th for 500). A show that gets no look
// owes one: an outside change shows at the show for fewer files, else within
// 2 + files / 16 frames of it (a quarter of a second for 200 files).
constexpr int64_t kFileLooksPerFrame = 32;

bool Quiet(const std::string& name) { return name.empty() || name == kErrorText; }

// The last source a memo found missing, by the look that found it, and the
// report it gave (the same for every number of a range: made once, the
// report's texts took most of a range's time).
struct MissingSource {
  bool known = false;
  std::string name;
  ErrorReport report;
  bool Matches(const std::string& other) const { return known && name == other; }
};
struct MissingSources {
  MissingSource checked, loaded;
};
// Held while a MissingPictureSourceMemo lives.
std::optional<MissingSources> g_missingSources;

// Reports the source's file missing (a quiet name is not reported); with a
// memo and a look, the look keeps the name and the report.
void ReportMissing(const std::string& name, const std::string& path, const std::string& cause,
                   MissingSource MissingSources::*look = nullptr) {
  ErrorReport report;
  if (!Quiet(name)) {
    report = ErrorReport{true, TranslateText("【ピクチャ表示】ファイル読み込みエラー"),
                         FormatCatalogText(TranslateText("%s が見つかりません"), path.c_str()),
                         DescribeErrorLocation(), false, cause};
    ShowErrorBoxWithCause(report.cause, report.flushSaves, report.line1, report.line2, report.line3);
  }
  if (g_missingSources && look) {
    MissingSource& missing = (*g_missingSources).*look;
    missing.known = true;
    missing.name = name;
    missing.report = std::move(report);
  }
}

// True when the memo's look found the name missing: its report, if any, is
// given again.
bool KnownMissing(const std::string& name, MissingSource MissingSources::*look) {
  if (!g_missingSources || !((*g_missingSources).*look).Matches(name)) return false;
  const MissingSource& missing = (*g_missingSources).*look;
  const ErrorReport& report = missing.report;
  if (!Quiet(missing.name))
    ShowErrorBoxWithCause(report.cause, report.flushSaves, report.line1, report.line2, report.line3);
  return true;
}

void ReportNotDecoded(const std::string& path, const std::string& cause) {
  ShowErrorBoxWithCause(cause, true, TranslateText("【ピクチャ表示】ファイル読み込みエラー"),
               FormatCatalogText(TranslateText("%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。"),
                                 path.c_str()),
               DescribeErrorLocation());
}

// The graphic a keyword source stands for; kNoHandle when the name is no
// keyword that names an image.
int32_t KeywordGraphic(const std::string& name) {
  if (name == kScreenshotKeyword) return g_PictureScreenshots.screen.graphic;
  if (name == kMapScreenshotKeyword) return g_PictureScreenshots.map.graphic;
  return Platform::kNoHandle;
}

bool IsScreenshotKeyword(const std::string& name) { return name == kScreenshotKeyword || name == kMapScreenshotKeyword; }

std::string FoldAsciiCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

void ReportOverBudget(const std::string& path) {
  ShowErrorBox(true, TranslateText("画像読み込みエラー　読み込んだ画像の合計が上限を超えました"), path,
               DescribeErrorLocation());
}

// The over-budget report for an image of a source name, naming its file.
void ReportOverBudgetFor(const std::string& name) {
  std::string path;
  if (!ResolvePictureSourcePath(name, &path)) path = name;
  ReportOverBudget(Utf8Prefix(path, kReportedPathBytes));
}

// The file whose decode a still image of the name shares; empty for a
// keyword, a movie or a name that does not resolve. *path gets the file's
// path.
std::string StillImageFileKey(const std::string& name, std::string* path = nullptr) {
  std::string resolved;
  if (!ResolvePictureSourcePath(name, &resolved) || Platform::HasMovieFileExtension(resolved)) return std::string();
  if (path) *path = resolved;
  return FileCacheKey(resolved);
}

// The stamps of the files decoded before a rebuild, by their keys: a
// rebuild tells by them whether a picture's source changed since.
using DecodedStamps = std::map<std::string, Platform::FileStamp>;

void ReloadPicture(Game_Picture& p, const DecodedStamps* rebuilt = nullptr);

// Releases every entry for which drop holds, in one pass (erasing them one
// by one moved the entries after each).
template <typename Predicate>
void ReleaseEntriesWhere(Predicate drop) {
  PictureImageCache& cache = g_PictureImageCache;
  auto& entries = cache.entries;
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (drop(entries[i])) {
      cache.ReleaseEntry(entries[i]);
      continue;
    }
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  if (kept == entries.size()) return;
  entries.resize(kept);
  cache.IndexEntries();
}

// Releases the images of the candidate names that no listed picture shows
// (a name's last owner, erased, does not count); the names released. One
// walk of the pictures and one of the entries whatever the number of
// candidates: a frame in which many pictures changed their images walked
// every picture and every entry for each name.
std::set<std::string> ReleaseUnshownOf(const std::set<std::string>& candidates) {
  PictureImageCache& cache = g_PictureImageCache;
  std::set<std::string> unshown = candidates;
  for (const Game_Picture& p : g_PictureList.pictures) {
    if (unshown.empty()) return unshown;
    const auto name = unshown.find(p.fileName);
    if (name == unshown.end()) continue;
    const auto owner = cache.lastOwners.find(p.fileName);
    if (owner != cache.lastOwners.end() && p.number == owner->second && p.erased) continue;
    unshown.erase(name);
  }
  if (!unshown.empty())
    ReleaseEntriesWhere([&](const PictureImageEntry& entry) { return unshown.count(entry.fileName) != 0; });
  return unshown;
}

// Releases at once, rather than at the end of the frame, the images of the
// candidate names that no picture shows any more.
void ReleaseUnshownCandidates() {
  PictureImageCache& cache = g_PictureImageCache;
  for (const std::string& name : ReleaseUnshownOf(cache.releaseCandidates)) {
    cache.lastOwners.erase(name);
    cache.releaseCandidates.erase(name);
  }
}

// Whether a new graphic of the given pixels fits in the decoded-pixel budget
// that the pictures share with the graphic cache. Past it, the images that
// no picture shows any more are released at once: one picture shown again
// and again within a frame holds one image, not one per show.
// The pixels a loaded image counts: its own, and for a movie what its
// decoder may hold beside them (reference frames and its own frame
// buffers), at the four bytes a counted pixel stands for. Counted by the
// image alone, 256 movies of 1 M pixels open at once filled the budget
// while their decoders could hold up to 7 GB more.
int64_t CountedImagePixels(Platform::Handle image, int width, int height) {
  constexpr int64_t kBytesPerCountedPixel = 4;
  const int64_t decoderBytes = std::max<int64_t>(Platform::MovieDecoderBytes(image), 0);
  return int64_t{width} * height + (decoderBytes + kBytesPerCountedPixel - 1) / kBytesPerCountedPixel;
}

bool RoomForPixels(int64_t pixels) {
  const auto fits = [pixels] { return DecodedImageRoomFor(pixels); };
  if (fits()) return true;
  ReleaseUnshownCandidates();
  return fits();
}

// Whether a new entry of the name with up to the given cells fits in the
// entries' budget, once the entries no picture shows any more are released.
// Mended: a loop that showed one file under a new spelling at each step
// (each spelling its own entry, all kept to the frame's end) took hundreds
// of megabytes within one frame; now it holds the spellings shown at once.
bool RoomForEntry(const std::string& name, int64_t cells) {
  const auto fits = [&] {
    return g_PictureImageCache.entryBytes + PictureEntryBytes(name, cells) <= Budgets().pictureImageEntryBytes;
  };
  if (fits()) return true;
  ReleaseUnshownCandidates();
  return fits();
}

// Drops every entry that shows the decode of the file (each name and
// divisions), and with them the decode, and loads the file again into the
// pictures that showed it; the picture being shown, if any, loads it itself.
void ForgetDecodedFile(const std::string& fileKey, const Game_Picture* beingShown) {
  std::set<std::string> purged;
  ReleaseEntriesWhere([&](const PictureImageEntry& entry) {
    if (entry.fileKey != fileKey) return false;
    purged.insert(entry.fileName);
    return true;
  });
  for (Game_Picture& p : g_PictureList.pictures)
    if (&p != beingShown && purged.count(p.fileName) != 0) ReloadPicture(p);
}

// Takes the look owed to the file, if any (fileKey: its key in decodedFiles).
void SettleOwedLook(PictureDecodedFile& file, const std::string& fileKey) {
  if (file.lookDue < 0) return;
  g_PictureImageCache.owedLooks.erase({file.lookDue, &fileKey});
  file.lookDue = -1;
}

bool LookAtDecodedFile(std::map<std::string, PictureDecodedFile>::iterator file, const Game_Picture* beingShown);

// The backstop for a file replaced without the writer's notice (by another
// program, or by a way that bypasses the writer): a show checks that the
// file is still the one decoded. A file gone since keeps its decode, as a
// shown image does.
bool ForgetIfReplaced(const std::string& fileKey, const Game_Picture* beingShown) {
  if (fileKey.empty()) return false;
  PictureImageCache& cache = g_PictureImageCache;
  const auto file = cache.decodedFiles.find(fileKey);
  if (file == cache.decodedFiles.end()) return false;
  // Frames between two looks at one file, so that every file gets its turn.
  const int64_t spacing = 1 + (static_cast<int64_t>(cache.decodedFiles.size()) - 1) / kFileLooksPerFrame;
  if (cache.frame - file->second.checkedFrame < spacing || cache.looksThisFrame >= kFileLooksPerFrame) {
    // Mended: a show refused its look was not looked at again unless shown
    // again, and a one-off show of a changed file kept the old image for
    // good. The look is owed from when the file's turn comes; the frame's
    // release pass takes it.
    if (file->second.lookDue < 0) {
      file->second.lookDue = std::max(file->second.checkedFrame + spacing, cache.frame + 1);
      cache.owedLooks.emplace(file->second.lookDue, &file->first);
    }
    return false;
  }
  ++cache.looksThisFrame;
  return LookAtDecodedFile(file, beingShown);
}

// Looks at the file of a decode now; true when it was replaced since and
// the decode forgotten.
bool LookAtDecodedFile(std::map<std::string, PictureDecodedFile>::iterator file, const Game_Picture* beingShown) {
  const std::string& fileKey = file->first;
  file->second.checkedFrame = g_PictureImageCache.frame;
  SettleOwedLook(file->second, fileKey);
  // A loose file's key is the real path it was read from: one call looks
  // there (a lookup of the name, segment by segment, cost twenty times as
  // much, once per file per frame). Only when nothing is there any more is
  // the name looked up again: the file may lie under another letter case
  // now, or have turned from a member of an archive into a loose file.
  Platform::FileStamp now = Platform::QueryResolvedFileStamp(fileKey);
  if (!now.exists) now = Platform::QueryFileStamp(file->second.path);
  if (!now.exists || now == file->second.stamp) return false;
  // Mended: a show passes the key of its entry, which lies in the entries
  // that ForgetDecodedFile erases; as they moved up, the key became the next
  // entry's, and every entry after the changed file's was dropped and
  // decoded again. The key is copied first.
  ForgetDecodedFile(std::string(fileKey), beingShown);
  return true;
}

}  // namespace

int64_t PictureEntryBytes(const std::string& name, int64_t cells) {
  return kEntryOverheadBytes + kNameCopies * static_cast<int64_t>(name.size()) + cells * kCellBytes;
}

void PictureImageCache::AddDecodedFile(const std::string& fileKey, PictureDecodedFile file) {
  if (file.stamp.exists) decodedByIdentity.emplace(std::pair{file.stamp.device, file.stamp.fileNumber}, fileKey);
  decodedFiles[fileKey] = std::move(file);
}

void PictureImageCache::ReleaseEntry(const PictureImageEntry& entry) {
  entryBytes -= PictureEntryBytes(entry.fileName, static_cast<int64_t>(entry.cells.size()));
  for (int32_t cell : entry.cells) Platform::ReleaseHandle(cell);
  if (entry.borrowedGraphic) return;
  if (entry.fileKey.empty()) {
    Platform::ReleaseHandle(entry.graphic);
    decodedPixels -= entry.ownPixels;
    return;
  }
  const auto file = decodedFiles.find(entry.fileKey);
  if (file == decodedFiles.end() || --file->second.users > 0) return;
  SettleOwedLook(file->second, file->first);
  Platform::ReleaseHandle(file->second.graphic);
  decodedPixels -= file->second.pixels;
  const Platform::FileStamp& stamp = file->second.stamp;
  auto [first, last] = decodedByIdentity.equal_range({stamp.device, stamp.fileNumber});
  for (; first != last; ++first)
    if (first->second == entry.fileKey) {
      decodedByIdentity.erase(first);
      break;
    }
  decodedFiles.erase(file);
}

int32_t PictureImageCache::Find(const std::string& name, int32_t dx, int32_t dy) const {
  auto [first, last] = byName.equal_range(std::hash<std::string>{}(name));
  for (; first != last; ++first) {
    const PictureImageEntry& entry = entries[static_cast<size_t>(first->second)];
    if (entry.divisionsX == dx && entry.divisionsY == dy && entry.fileName == name) return first->second;
  }
  return -1;
}

int32_t PictureImageCache::Add(PictureImageEntry entry) {
  const int32_t index = static_cast<int32_t>(entries.size());
  byName.emplace(std::hash<std::string>{}(entry.fileName), index);
  entries.push_back(std::move(entry));
  return index;
}

void PictureImageCache::IndexEntries() {
  byName.clear();
  for (size_t i = 0; i < entries.size(); ++i)
    byName.emplace(std::hash<std::string>{}(entries[i].fileName), static_cast<int32_t>(i));
}

void PictureImageCache::Clear() {
  for (const PictureImageEntry& entry : entries) ReleaseEntry(entry);
  entries.clear();
  byName.clear();
  decodedFiles.clear();
  decodedByIdentity.clear();
  owedLooks.clear();
  decodedPixels = 0;
  entryBytes = 0;
  for (const auto& [copy, counted] : pictureCopies) decodedPixels += counted.pixels;
}

int32_t CreatePictureImageCopy(int32_t width, int32_t height, int64_t cellPixels, const std::string& sourceName) {
  const int64_t pixels = int64_t{std::max(width, 0)} * std::max(height, 0);
  cellPixels = std::max<int64_t>(cellPixels, 0);
  if (!RoomForPixels(pixels + cellPixels)) {
    ReportOverBudgetFor(sourceName);
    return Platform::kNoHandle;
  }
  const Platform::Handle copy = Platform::CreateRenderTarget(width, height, true);
  if (copy == Platform::kNoHandle) return copy;
  g_PictureImageCache.pictureCopies[copy] = {pixels, cellPixels};
  g_PictureImageCache.decodedPixels += pixels;
  g_PictureImageCache.copyCellPixels += cellPixels;
  return copy;
}

void ReleasePictureImageCopy(int32_t copy) {
  PictureImageCache& cache = g_PictureImageCache;
  const auto counted = cache.pictureCopies.find(copy);
  if (counted != cache.pictureCopies.end()) {
    cache.decodedPixels -= counted->second.pixels;
    cache.copyCellPixels -= counted->second.cellPixels;
    cache.pictureCopies.erase(counted);
  }
  Platform::ReleaseHandle(copy);
}

void KnownPictureFiles::Clear() {
  names.clear();
  bytes = 0;
}

int64_t KnownPictureFileBytes(const std::string& name) {
  return static_cast<int64_t>(name.size()) + kKnownNameOverheadBytes;
}

bool CheckPictureFile(const std::string& name) {
  KnownPictureFiles& known = g_KnownPictureFiles;
  if (known.names.contains(name)) return true;
  if (!name.empty() && name[0] == '<' && name.rfind("<<", 0) != 0) return true;
  if (KnownMissing(name, &MissingSources::checked)) return false;
  std::string path;
  if (PictureSourceFileExists(name, &path)) {
    // A game naming a new spelling every frame grew the names without end.
    // Past the budget they are all forgotten: each later check looks at its
    // file once more. A name longer than the whole budget is not kept.
    const int64_t bytes = KnownPictureFileBytes(name);
    if (known.bytes + bytes > Budgets().knownPictureFileBytes) known.Clear();
    if (bytes <= Budgets().knownPictureFileBytes) {
      known.names.insert(name);
      known.bytes += bytes;
    }
    return true;
  }
  ReportMissing(name, path, "", &MissingSources::checked);
  return false;
}

MissingPictureSourceMemo::MissingPictureSourceMemo() { g_missingSources.emplace(); }
MissingPictureSourceMemo::~MissingPictureSourceMemo() { g_missingSources.reset(); }

bool Game_Picture::LoadSource(int32_t dx, int32_t dy, const std::string& name) {
  int32_t index = g_PictureImageCache.Find(name, dx, dy);
  if (index >= 0 && ForgetIfReplaced(g_PictureImageCache.entries[static_cast<size_t>(index)].fileKey, this))
    index = g_PictureImageCache.Find(name, dx, dy);
  bool fresh = false;
  if (index < 0) {
    if (!RoomForEntry(name, int64_t{std::max(dx, 1)} * std::max(dy, 1))) {
      ReportOverBudgetFor(name);
      return false;
    }
    PictureImageEntry entry;
    entry.fileName = name;
    entry.divisionsX = dx;
    entry.divisionsY = dy;
    std::string path, filePath, fileKey;
    const bool keyword = !name.empty() && name[0] == '<' && name.rfind("<<", 0) != 0;
    if (!keyword && KnownMissing(name, &MissingSources::loaded)) return false;
    if (!keyword) {
      fileKey = StillImageFileKey(name, &filePath);
      ForgetIfReplaced(fileKey, this);
    }
    if (keyword) {
      // A keyword that names no image used to load "successfully" with no
      // image behind it; such a show now fails like a missing file.
      if (!IsScreenshotKeyword(name)) {
        ReportMissing(name, Utf8Prefix(g_GameDataPath + name, kReportedPathBytes), "");
        return false;
      }
      entry.graphic = KeywordGraphic(name);
      entry.borrowedGraphic = true;
      if (entry.graphic == Platform::kNoHandle) return false;
    } else if (g_PictureImageCache.decodedFiles.count(fileKey) != 0) {
      PictureDecodedFile& file = g_PictureImageCache.decodedFiles[fileKey];
      ++file.users;
      entry.graphic = file.graphic;
      entry.fileKey = fileKey;
    } else {
      // Stamped before the read: a file replaced while it is read looks
      // changed to the next show, never the other way round. A loose file's
      // key is its real path.
      const Platform::FileStamp stamp = Platform::QueryResolvedFileStamp(fileKey);
      Platform::Handle image = Platform::kNoHandle;
      std::string cause;
      const GraphicFileStatus status = LoadPictureSourceImage(name, &image, &path, &cause);
      if (status == GraphicFileStatus::Missing) {
        ReportMissing(name, Utf8Prefix(path, kReportedPathBytes), cause, &MissingSources::loaded);
        return false;
      }
      if (status == GraphicFileStatus::NotDecoded) {
        ReportNotDecoded(Utf8Prefix(path, kReportedPathBytes), cause);
        return false;
      }
      if (status == GraphicFileStatus::Stopped) return false;
      int width = 0, height = 0;
      Platform::GetImageSize(image, &width, &height);
      const int64_t pixels = CountedImagePixels(image, width, height);
      if (!RoomForPixels(pixels)) {
        Platform::ReleaseHandle(image);
        ReportOverBudget(Utf8Prefix(path, kReportedPathBytes));
        return false;
      }
      g_PictureImageCache.decodedPixels += pixels;
      if (fileKey.empty()) {
        entry.ownPixels = pixels;
      } else {
        g_PictureImageCache.AddDecodedFile(fileKey, PictureDecodedFile{image, 1, pixels, filePath, stamp, g_PictureImageCache.frame});
        entry.fileKey = fileKey;
      }
      entry.graphic = image;
      // A movie starts playing as it loads; its file name says whether it
      // loops (these two spellings only, anywhere in the path).
      const bool movie = IsMovieFileName(path);
      isMovie = movie ? 1 : 0;
      const bool loops = StartLoadedPictureMovie(*this, image) &&
                         (path.find("_loop.") != std::string::npos || path.find("_LOOP.") != std::string::npos);
      entry.kindFlags = (loops ? kKindLoopingMovie : 0) | (movie ? kKindMovie : 0);
    }
    int width = 0, height = 0;
    Platform::GetImageSize(entry.graphic, &width, &height);
    entry.imageWidth = width;
    entry.imageHeight = height;
    int32_t ux = dx, uy = dy;
    if (dx > width || dy > height) {
      ShowErrorBox(true,
                   FormatCatalogText(TranslateText("分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d"),
                                     dx, dy, width, height),
                   DescribeErrorLocation(), "");
      ux = uy = 1;
    }
    entry.cellWidth = width / std::max(ux, 1);
    entry.cellHeight = height / std::max(uy, 1);
    std::vector<int32_t> cells;
    cells.reserve(static_cast<size_t>(std::max(ux, 0)) * static_cast<size_t>(std::max(uy, 0)));
    for (int32_t r = 0; r < uy; ++r)
      for (int32_t c = 0; c < ux; ++c)
        cells.push_back(Platform::CreateSubImage(c * entry.cellWidth, r * entry.cellHeight, entry.cellWidth,
                                                 entry.cellHeight, entry.graphic));
    entry.cells = PictureCells(std::move(cells));
    g_PictureImageCache.entryBytes += PictureEntryBytes(entry.fileName, static_cast<int64_t>(entry.cells.size()));
    index = g_PictureImageCache.Add(std::move(entry));
    fresh = true;
    if (ux != dx || uy != dy) {
      dx = ux;
      dy = uy;
    }
  }
  const PictureImageEntry& entry = g_PictureImageCache.entries[static_cast<size_t>(index)];
  graphicHandle = entry.graphic;
  // The entry's list itself, not a copy of it (PictureCells).
  patternCells = entry.cells;
  previousCellWidth = cellWidth;
  previousCellHeight = cellHeight;
  cellWidth = entry.cellWidth;
  cellHeight = entry.cellHeight;
  imageWidth = entry.imageWidth;
  imageHeight = entry.imageHeight;
  isMovie = entry.kindFlags & 1;
  // Written only when it changes: a plain image leaves the extras unmade.
  const int32_t loop = (entry.kindFlags >> 1) & 1;
  if (std::as_const(*this).extras->movieLoop != loop) extras->movieLoop = loop;
  shape = -1;
  shapeFilled = 1;
  divisionsX = dx;
  divisionsY = dy;
  (void)fresh;
  return true;
}

void MarkPictureImageForRelease(const std::string& name, int32_t mode, int32_t pictureNumber) {
  if (name.empty()) return;
  PictureImageCache& cache = g_PictureImageCache;
  if (mode == kPictureImageCancel) {
    cache.releaseCandidates.erase(name);
    return;
  }
  cache.releaseCandidates.insert(name);
  if (mode == kPictureImageReleaseByPicture) cache.lastOwners[name] = pictureNumber;
}

void ReleaseUnusedPictureImages() {
  PictureImageCache& cache = g_PictureImageCache;
  ReleaseUnshownOf(cache.releaseCandidates);
  cache.releaseCandidates.clear();
  cache.lastOwners.clear();
  // The looks owed and due, oldest first, as many as a frame's shows may
  // take besides their own.
  for (int64_t looks = 0; looks < kFileLooksPerFrame && !cache.owedLooks.empty() &&
                          cache.owedLooks.begin()->first <= cache.frame;
       ++looks) {
    const std::string* fileKey = cache.owedLooks.begin()->second;
    cache.owedLooks.erase(cache.owedLooks.begin());
    const auto file = cache.decodedFiles.find(*fileKey);
    if (file == cache.decodedFiles.end()) continue;
    file->second.lookDue = -1;
    LookAtDecodedFile(file, nullptr);
  }
  ++cache.frame;
  cache.looksThisFrame = 0;
}

namespace {

// Whether a picture's source in a rebuild is the one it showed before (by
// the stamps of the files decoded before it): a screenshot keyword is made
// again from the image it kept; a file, when its stamp now (once decoded
// again, the one it was decoded with) is the one it had.
bool SourceUnchangedSince(const Game_Picture& p, const DecodedStamps& before) {
  if (IsScreenshotKeyword(p.fileName)) return true;
  const std::string fileKey = StillImageFileKey(p.fileName);
  const auto old = before.find(fileKey);
  if (fileKey.empty() || old == before.end()) return false;
  const auto decoded = g_PictureImageCache.decodedFiles.find(fileKey);
  const Platform::FileStamp now = decoded != g_PictureImageCache.decodedFiles.end()
                                      ? decoded->second.stamp
                                      : Platform::QueryResolvedFileStamp(fileKey);
  return now == old->second;
}

// Loads a picture's source again, keeping what the show made of it (the
// window size, the cut cell). rebuilt: the stamps of a rebuild of the
// graphics, where a filtered picture whose source did not change keeps its
// filter copy, the pixels shown; otherwise (and for a changed source) the
// copy goes with the old image and the records are applied again to the
// new one. Mended: a rebuild (a switch to or from full screen) applied the
// records again to the unfiltered image, and once they had folded a hue
// turned a frame jumped by up to 253 levels, for good.
void ReloadPicture(Game_Picture& p, const DecodedStamps* rebuilt) {
  if (p.isText || p.erased || p.fileName.empty() || (p.isWindow && p.shape != -1)) return;
  const PictureExtras& held = *std::as_const(p).extras;
  const bool filtered = held.filterCopy != -1;
  Platform::Handle heldCopy = Platform::kNoHandle;
  PictureCells heldCopyCells;
  if (filtered) {
    heldCopy = p.extras->filterCopy;
    heldCopyCells = p.patternCells;
    p.extras->filterCopy = -1;
    p.extras->originalGraphic = -1;
    p.extras->originalCells.clear();
  }
  const auto dropHeldCopy = [&] {
    if (heldCopy == Platform::kNoHandle) return;
    for (int32_t cell : heldCopyCells) Platform::ReleaseHandle(cell);
    ReleasePictureImageCopy(heldCopy);
    heldCopy = Platform::kNoHandle;
  };
  // Looked at before the load as well: a copy that goes makes room for the
  // new image, as it did before.
  const bool keep = filtered && rebuilt && SourceUnchangedSince(p, *rebuilt);
  if (!keep) dropHeldCopy();
  const int32_t dx = p.divisionsX, dy = p.divisionsY;
  const int32_t w = p.cellWidth, h = p.cellHeight, pw = p.previousCellWidth, ph = p.previousCellHeight;
  // Loading a movie starts it from the beginning at full volume; a reload
  // keeps where the game left it, and the next update applies that again.
  const bool movie = held.moviePosition >= 0;
  const int32_t movieState[4] = {held.moviePosition, held.moviePlaying, held.movieVolume, held.movieSpeed};
  const bool cut = held.cutUsed != 0;
  const bool loaded = p.LoadSource(p.isWindow ? 3 : dx, p.isWindow ? 3 : dy, p.fileName);
  if (loaded && p.isWindow) {
    p.divisionsX = dx;
    p.divisionsY = dy;
  } else if (loaded && cut) {
    p.cellWidth = w;
    p.cellHeight = h;
  } else if (!loaded) {
    // The old image was released with its entries: a picture whose file
    // no longer loads shows nothing rather than a handle that may be given
    // to another image next.
    p.graphicHandle = Platform::kNoHandle;
    p.patternCells.clear();
  }
  p.previousCellWidth = pw;
  p.previousCellHeight = ph;
  if (movie) {
    p.extras->moviePosition = movieState[0];
    p.extras->moviePlaying = movieState[1];
    p.extras->movieVolume = movieState[2];
    p.extras->movieSpeed = movieState[3];
    p.extras->movieChanged = 1;
    HoldReloadedPictureMovie(p);
  }
  if (!filtered) return;
  if (keep && loaded && SourceUnchangedSince(p, *rebuilt)) {
    // The copy is put back over the source loaded again, as the first
    // filter made it (MakeFilterCopy): its pixels and its own cells.
    p.extras->filterCopy = heldCopy;
    p.extras->originalGraphic = p.graphicHandle;
    p.extras->originalCells = std::move(p.patternCells);
    p.graphicHandle = heldCopy;
    p.patternCells = std::move(heldCopyCells);
    return;
  }
  dropHeldCopy();
  p.ApplyFilters(p.extras->filters);
}

}  // namespace

void ReloadAllPictureImages() {
  DecodedStamps before;
  for (const auto& [fileKey, file] : g_PictureImageCache.decodedFiles) before.emplace(fileKey, file.stamp);
  g_PictureImageCache.Clear();
  for (Game_Picture& p : g_PictureList.pictures) ReloadPicture(p, &before);
}

void ReloadPictureGraphics(int32_t mode) {
  if (mode != 0) {
    // A rebuild makes the screenshots again from their kept CPU images (a
    // restore keeps them: the pictures that show them keep their handles).
    for (PictureScreenshot* shot : {&g_PictureScreenshots.map, &g_PictureScreenshots.screen}) {
      if (shot->cpuImage == Platform::kNoHandle) continue;
      Platform::ReleaseHandle(shot->graphic);
      shot->graphic = Platform::CreateImageFromCpuImage(shot->cpuImage);
    }
  }
  if (mode == 0) {
    // After a device restore every image keeps its handle (and its cells,
    // being views of it): the file is read again into the same image, once
    // for all the entries that share it.
    std::set<int32_t> reloaded;
    for (PictureImageEntry& entry : g_PictureImageCache.entries) {
      std::string path;
      if (entry.borrowedGraphic || !reloaded.insert(entry.graphic).second ||
          !ResolvePictureSourcePath(entry.fileName, &path))
        continue;
      Platform::ReloadImageFile(path, entry.graphic);
    }
  } else {
    // A rebuild loads every picture's source again, with the divisions in
    // force (a division error's single cell stays one cell; the divisions a
    // save asked for are never split again), and its filters with it.
    ReloadAllPictureImages();
  }
  // Movies are made anew with the graphics: the next update seeks, sets the
  // speed and volume and plays or halts each one as the game left it.
  for (Game_Picture& p : g_PictureList.pictures)
    if (std::as_const(p).extras->moviePosition >= 0) p.extras->movieChanged = 1;
  g_MaskScreen.Recreate();
}

void ReloadImageFileEverywhere(const std::string& name) {
  // Game data comes from Windows: a rewritten "A.PNG" is the file the
  // pictures show as "a.png". Every other spelling that shares the file's
  // decode goes with it, or a later load would find the old pixels.
  const std::string key = FoldAsciiCase(name);
  const std::string fileKey = IsScreenshotKeyword(name) ? std::string() : StillImageFileKey(name);
  std::set<std::string> purged;
  ReleaseEntriesWhere([&](const PictureImageEntry& entry) {
    if (FoldAsciiCase(entry.fileName) != key && (fileKey.empty() || entry.fileKey != fileKey)) return false;
    purged.insert(entry.fileName);
    return true;
  });
  for (Game_Picture& p : g_PictureList.pictures)
    if (FoldAsciiCase(p.fileName) == key || purged.count(p.fileName) != 0) ReloadPicture(p);
}

void ReloadPicturesOfReplacedFile(const std::string& path, const Platform::FileStamp& replaced) {
  // Matched by the file itself, not by its name: a game names one file
  // under any spelling, "Data/" in front or not, or under "<<MYGAMES>>",
  // and the writer knows it only by where it lies. Mended: every write
  // looked up and asked about every decoded image (42 ms a write with
  // 2,000 held); the file that was replaced is found by its identity, and
  // the path the writer resolved finds a decode under it whose file had
  // changed since (or an archive's member the new loose file now stands
  // for), each in one lookup.
  const PictureImageCache& cache = g_PictureImageCache;
  std::set<std::string> stale;
  const std::string full = Platform::MakeFullPath(path);
  if (replaced.exists) {
    // An identity names the file only while the file lives: a decode whose
    // file the game deleted keeps the number the system then gives the next
    // file made, and a write of that unrelated file reloaded the shown
    // picture from its missing file (it vanished, with a report naming the
    // write). A hit counts only when the decode's own path still leads to
    // the replaced file, or to the file just written there (one file under
    // two paths, as through a linked folder). Hits are rare: a look each.
    auto [first, last] = cache.decodedByIdentity.equal_range({replaced.device, replaced.fileNumber});
    Platform::FileStamp written;
    for (; first != last; ++first) {
      const Platform::FileStamp now = Platform::QueryResolvedFileStamp(first->second);
      if (!now.exists) continue;
      if (now.device == replaced.device && now.fileNumber == replaced.fileNumber) {
        stale.insert(first->second);
        continue;
      }
      if (!written.exists) written = Platform::QueryResolvedFileStamp(full);
      if (written.exists && now.device == written.device && now.fileNumber == written.fileNumber)
        stale.insert(first->second);
    }
  }
  for (const std::string& key : {full, FoldedFileCacheKey(full)})
    if (cache.decodedFiles.count(key) != 0) stale.insert(key);
  for (const std::string& fileKey : stale) ForgetDecodedFile(fileKey, nullptr);
}

int32_t CapturePictureScreenshot(int32_t kind) {
  PictureScreenshot& shot = g_PictureScreenshots.OfKind(kind);
  if (!(shot.graphic == Platform::kNoHandle || (shot.requested == 1 && shot.takenThisFrame == 0))) return 0;
  if (shot.cpuImage == Platform::kNoHandle) shot.cpuImage = Platform::CreateCpuImage(g_ScreenWidth, g_ScreenHeight);
  if (shot.cpuImage == Platform::kNoHandle) return 0;
  Platform::CopyTargetToCpuImage(0, 0, g_ScreenWidth, g_ScreenHeight, shot.cpuImage);
  const Platform::Handle graphic = Platform::CreateImageFromCpuImage(shot.cpuImage);
  if (shot.graphic != Platform::kNoHandle) Platform::ReleaseHandle(shot.graphic);
  shot.graphic = graphic;
  shot.requested = 0;
  shot.takenThisFrame = 1;
  if (kind == kPictureMapScreenshot) ReloadImageFileEverywhere(kMapScreenshotKeyword);
  return 1;
}

void ClearScreenshotTakenFlags() {
  g_PictureScreenshots.map.takenThisFrame = 0;
  g_PictureScreenshots.screen.takenThisFrame = 0;
}

void ReleasePictureScreenshots() {
  for (PictureScreenshot* shot : {&g_PictureScreenshots.map, &g_PictureScreenshots.screen}) {
    Platform::ReleaseHandle(shot->graphic);
    Platform::DestroyCpuImage(shot->cpuImage);
    *shot = PictureScreenshot();
  }
}
