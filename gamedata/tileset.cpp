#include "gamedata/tileset.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "catalogue/text_catalogue.h"
#include "gamedata/data_file.h"
#include "platform/files.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/resource_budgets.h"

int32_t g_TilesetFormat = 4;

namespace {
// Stored texts' length field, and the fixed bytes of a stored tile set
// beside its texts: marker, tag count, skipped byte, flag count.
constexpr uint64_t kStoredTextLength = 4;
constexpr uint64_t kStoredTilesetFixedBytes = 1 + 4 + 1 + 4;
// Image names a tile set stores in format levels 1 and 2, 3, and 4.
constexpr uint64_t kImagesOfFormat[] = {8, 8, 16, 32};
// Formats 1 and 2: a flag with either drawing bit gets the "decided by the
// layer below" passability bit added.
constexpr int32_t kOldDrawingFlags = 0x110;
constexpr uint32_t kPassLowerLayerFlag = 0x200;

// Entries older formats (levels 1 to 3) insert into each table, or pad it
// with, at most.
constexpr uint64_t kMostInsertedEntries = 32;

// Takes `bytes` from the room left, when there is one; false past it.
bool TakeTilesetRoom(int64_t* room, uint64_t bytes) {
  if (!room) return true;
  if (bytes > static_cast<uint64_t>(*room)) return false;
  *room -= static_cast<int64_t>(bytes);
  return true;
}

// Inserts `count` zeros at `index`; a table shorter than the index is padded
// with zeros up to it first, so the inserted block always starts at `index`.
template <typename T>
void InsertZeros(std::vector<T>& table, size_t index, size_t count) {
  if (table.size() < index) table.resize(index, T{0});
  table.insert(table.begin() + static_cast<std::ptrdiff_t>(index), count, T{0});
}
}  // namespace

Tileset::Tileset() : tileBytes(32), tileFlags(32, 0) {
  for (size_t i = 0; i < 32; ++i) tileBytes[i] = static_cast<uint8_t>(i);
}

uint64_t MinStoredTileset(int32_t format) {
  const size_t level = static_cast<size_t>(std::clamp(format, 1, 4)) - 1;
  return kStoredTextLength * (1 + kImagesOfFormat[level]) + kStoredTilesetFixedBytes;
}

bool Tileset::Read(DataFileBuffer& source, int64_t* room) {
  const int32_t format = g_TilesetFormat;
  name = source.ReadText();
  for (size_t i = 0; i < 8; ++i) images[i] = source.ReadText();
  for (size_t i = 8; i < 16; ++i) images[i] = format >= 3 ? source.ReadText() : std::string();
  for (size_t i = 16; i < 32; ++i) images[i] = format >= 4 ? source.ReadText() : std::string();
  uint8_t marker = source.ReadByte();
  if (source.damaged()) return false;
  if (marker != 0xFF) {
    ShowLoaderMessageBox(TranslateText("タイルセットのロードに失敗しました、ファイル破損の可能性があります"), "",
                         false);
  }
  // The names as stored (each at most its own bytes, read before they are
  // counted), then each table before it is made, with the entries older
  // formats insert.
  uint64_t nameBytes = name.size();
  for (const std::string& image : images) nameBytes += image.size();
  if (!TakeTilesetRoom(room, nameBytes)) return false;
  const uint64_t inserted = format <= 3 ? kMostInsertedEntries : 0;
  int32_t n = source.ReadInt32();
  if (source.damaged() || n < 0 || !source.Need(static_cast<uint64_t>(n))) return false;
  if (!TakeTilesetRoom(room, static_cast<uint64_t>(n) + inserted)) return false;
  tileBytes.assign(source.data.begin() + source.position, source.data.begin() + source.position + n);
  source.position += n;
  source.Skip(1);
  int32_t m = source.ReadInt32();
  uint64_t flagSize = format == 1 ? 1 : 4;
  if (source.damaged() || m < 0 || !source.Need(static_cast<uint64_t>(m) * flagSize)) return false;
  if (!TakeTilesetRoom(room, (static_cast<uint64_t>(m) + inserted) * sizeof(int32_t))) return false;
  tileFlags.resize(static_cast<size_t>(m));
  for (auto& f : tileFlags) f = format == 1 ? source.ReadByte() : source.ReadInt32();
  if (format <= 2) {
    InsertZeros(tileBytes, 8, 8);
    InsertZeros(tileFlags, 8, 8);
    for (auto& f : tileFlags) {
      // Adds in 32 bits and wraps like the stored flag word: a damaged file
      // may hold a flag near INT32_MAX, where a plain int addition overflows.
      if (f & kOldDrawingFlags) f = static_cast<int32_t>(static_cast<uint32_t>(f) + kPassLowerLayerFlag);
    }
  }
  if (format <= 3) {
    InsertZeros(tileBytes, 16, 16);
    InsertZeros(tileFlags, 16, 16);
  }
  return !source.damaged();
}

std::vector<Tileset> InitTilesetList() { return std::vector<Tileset>(1); }

TilesetLoadResult ParseTilesets(DataFileBuffer& buffer, std::vector<Tileset>& list) {
  DataFileHeaderInfo info;
  if (!OpenDataFileBody(buffer, 'M', &info)) return TilesetLoadResult::Damaged;
  uint8_t format = buffer.ReadByte();
  if (buffer.damaged()) return TilesetLoadResult::Damaged;
  if (format < 0xCF || format > 0xD2) return TilesetLoadResult::BadFormat;
  g_TilesetFormat = format - 0xCF + 1;
  int32_t count = buffer.ReadInt32();
  // A count the file's bytes or the budget cannot hold is damage found before
  // the list grows: a record takes some 2 KB where the file stores 46 to 142
  // bytes, and 64 MB of empty tile sets asked for 3.4 GB.
  if (buffer.damaged() || count < 0 || count > Budgets().tilesets ||
      !buffer.Need(static_cast<uint64_t>(count) * MinStoredTileset(g_TilesetFormat)))
    return TilesetLoadResult::Damaged;
  list.resize(static_cast<size_t>(count));
  int64_t room = Budgets().fileBytes;
  for (auto& tileset : list) {
    if (!tileset.Read(buffer, &room)) return TilesetLoadResult::Damaged;
  }
  uint8_t end = buffer.ReadByte();
  if (buffer.damaged()) return TilesetLoadResult::Damaged;
  if (end != 0xCF) {
    ShowLoaderMessageBox(TranslateText("タイルセットデータの読み込みに失敗しました"),
                         TranslateText("ファイル読み込みエラー"), true);
    return TilesetLoadResult::BadEndByte;
  }
  if (!VerifyDataFileBody(buffer, info)) return TilesetLoadResult::Damaged;
  return TilesetLoadResult::Ok;
}

TilesetLoadResult LoadTilesetsWithResult(std::vector<Tileset>& list, const std::string& gameDataPath) {
  std::string path = gameDataPath + "BasicData/TileSetData.dat";
  DataFileBuffer& buffer = g_DataFileBuffer;
  FileReadResult read = ReadWholeDataFile(path, buffer);
  if (read == FileReadResult::Missing) {
    // A missing file is no report of its own (the game goes on with the
    // default tile set), but one an earlier start found damaged and renamed
    // ".broken" is: the next start was silent and drew wrong tiles. So is
    // whatever stands at the name and is not read (a pipe, a device, a
    // link out of the game's folder or to nothing, a folder), as it is for
    // every other data file; the game goes on as without the file.
    // Mended: such a file was taken for a missing one without a word.
    if (Platform::ReadRefusalReason(path).kind != Platform::ReadRefusalKind::NoSuchFile ||
        !Platform::ResolveExistingPath(path + ".broken").empty())
      ReportUnreadableDataFile(TranslateText("タイルセットデータの読み込みに失敗しました"), MissingDataFileCause(path));
    return TilesetLoadResult::Missing;
  }
  if (read == FileReadResult::TooLarge) {
    buffer.Release();
    ReportTooLargeDataFile(path);
    return TilesetLoadResult::TooLarge;
  }
  TilesetLoadResult result =
      read == FileReadResult::Ok ? ParseTilesets(buffer, list) : TilesetLoadResult::Damaged;
  if (result == TilesetLoadResult::BadFormat) {
    // A format byte the runner does not know is what a newer editor writes:
    // the game goes on with the tile sets it had, as when the file is
    // missing, and the file keeps its name. It is said which file and
    // which byte (the game drew the default tiles without a word).
    const int32_t at = buffer.position - 1;
    SayCauseLine(UnknownDataFileByteLine(path, DataFileByte::Format, at, buffer.data[static_cast<size_t>(at)], true));
  }
  buffer.Release();
  if (result == TilesetLoadResult::Damaged) ReportFailedDataFile(path, buffer.readFrom);
  return result;
}

int LoadTilesets(std::vector<Tileset>& list, const std::string& gameDataPath) {
  return LoadTilesetsWithResult(list, gameDataPath) == TilesetLoadResult::Ok ? 1 : 0;
}

int32_t ChipNumberToTileIndex(int32_t c) {
  // Base tiles whose index would pass the 32-bit range are invalid like any
  // other number outside the table, never returned unchanged.
  if (c >= 8 && c <= INT32_MAX - 24) return c + 24;
  if (c >= 0 && c <= 7) return c;
  if (c <= -11 && c >= -34) return -c - 3;
  ShowErrorBox(true, TranslateText("チップ番号変換に失敗しました、開発者に連絡してください"),
               FormatText(TranslateText("変換しようとしたチップ番号 [%d]"), c), DescribeErrorLocation());
  return 0;
}
