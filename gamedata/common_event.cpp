#include "gamedata/common_event.h"

#include <algorithm>

#include "catalogue/text_catalogue.h"
#include "gamedata/data_file.h"
#include "platform/files.h"
#include "platform/system.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/resource_budgets.h"
#include "services/text/text_encoding.h"

std::deque<CommonEvent> g_CommonEvents;

namespace {

// Smallest stored common event: marker, id, trigger, condition, two bytes,
// name, line count, one line, note count, marker.
constexpr uint64_t kMinStoredEvent = 1 + 4 + 1 + 4 + 4 + 2 + 4 + 4 + 4 + 4 + 1;

void ShowVersionWarning() {
  ShowLoaderMessageBox(TranslateText("コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。"),
                       TranslateText("読み込み失敗"), false);
}

// A count read from the file that must be >= 0 and leave room for `count`
// items of at least `itemSize` bytes.
bool ReadCount(DataFileBuffer& source, uint64_t itemSize, int32_t* count) {
  *count = source.ReadInt32();
  if (source.damaged()) return false;
  if (*count < 0) {
    source.MarkDamaged();
    return false;
  }
  return source.Need(static_cast<uint64_t>(*count) * itemSize);
}

bool ReadTexts(DataFileBuffer& source, std::vector<std::string>& texts) {
  int32_t c = 0;
  if (!ReadCount(source, 4, &c)) return false;
  GrowTo(texts, c);
  for (int32_t i = 0; i < c; ++i) texts[static_cast<size_t>(i)] = source.ReadText();
  return !source.damaged();
}

bool ReadInts(DataFileBuffer& source, std::vector<int32_t>& values) {
  int32_t c = 0;
  if (!ReadCount(source, 4, &c)) return false;
  GrowTo(values, c);
  for (int32_t i = 0; i < c; ++i) values[static_cast<size_t>(i)] = source.ReadInt32();
  return !source.damaged();
}

}  // namespace

bool CommonEvent::Read(DataFileBuffer& source) {
  preparedBytes = 0;
  textSettings.assign(11, std::string());
  extraBytes.assign(10, 0);
  textLists.assign(10, std::vector<std::string>());
  valueLists.assign(10, std::vector<int32_t>());
  values.assign(5, 0);

  uint8_t start = source.ReadByte();
  if (source.damaged() || start == 0) return false;
  id = source.ReadInt32();
  trigger = source.ReadByte();
  conditionVariable = source.ReadInt32();
  conditionValue = source.ReadInt32();
  extraByte1 = source.ReadByte();
  extraByte2 = source.ReadByte();
  name = source.ReadText();
  int32_t lineCount = source.ReadInt32();
  if (source.damaged()) return false;
  // Read into a new list: a run holding the event's old lines keeps them
  // through a reload.
  commands = CommonEventLines::Lines();
  if (!ReadCommandList(source, lineCount, commands)) {
    source.MarkDamaged();
    return false;
  }
  int32_t noteCount = 0;
  if (!ReadCount(source, 1, &noteCount)) return false;
  GrowTo(noteBytes, noteCount);
  for (int32_t i = 0; i < noteCount; ++i) noteBytes[static_cast<size_t>(i)] = source.ReadByte();
  if (noteCount >= 1) noteText = source.ReadText();

  uint8_t m1 = source.ReadByte();
  if (source.damaged() || m1 == 0) return false;
  if (m1 == 0x8E) return true;
  if (m1 != 0x8F && m1 != 0x90) ShowVersionWarning();

  // Block A.
  if (!ReadTexts(source, textSettings)) return false;
  int32_t byteCount = 0;
  if (!ReadCount(source, 1, &byteCount)) return false;
  GrowTo(extraBytes, byteCount);
  for (int32_t i = 0; i < byteCount; ++i) extraBytes[static_cast<size_t>(i)] = source.ReadByte();
  int32_t listCount = 0;
  if (!ReadCount(source, 4, &listCount)) return false;
  GrowTo(textLists, listCount);
  for (int32_t i = 0; i < listCount; ++i) {
    if (!ReadTexts(source, textLists[static_cast<size_t>(i)])) return false;
  }
  if (!ReadCount(source, 4, &listCount)) return false;
  GrowTo(valueLists, listCount);
  for (int32_t i = 0; i < listCount; ++i) {
    if (!ReadInts(source, valueLists[static_cast<size_t>(i)])) return false;
  }
  if (!ReadInts(source, values)) return false;
  uint8_t m2 = source.ReadByte();
  if (source.damaged() || m2 == 0) return false;
  if (m2 != 0x90) {
    if (m2 != 0x8F) ShowVersionWarning();
    return true;
  }

  // Block B.
  extraValue = source.ReadInt32();
  GrowTo(slotNames, 100);
  for (size_t i = 0; i < 100; ++i) slotNames[i] = source.ReadText();
  uint8_t m3 = source.ReadByte();
  if (source.damaged() || m3 == 0) return false;
  if (m3 != 0x91) {
    if (m3 != 0x90) ShowVersionWarning();
    return true;
  }

  // Block C.
  extraText = source.ReadText();
  uint8_t m4 = source.ReadByte();
  if (source.damaged() || m4 == 0) return false;
  if (m4 != 0x92) {
    if (m4 != 0x91) ShowVersionWarning();
    return true;
  }

  // Block D.
  returnLabel = source.ReadText();
  returnSlot = source.ReadInt32();
  uint8_t m5 = source.ReadByte();
  if (source.damaged()) return false;
  if (m5 != 0x92) ShowVersionWarning();
  return true;
}

int64_t CommonEventCommandBytes() {
  int64_t bytes = 0;
  for (const CommonEvent& event : g_CommonEvents) bytes += event.commandBytes + event.preparedBytes;
  return bytes;
}

void ResizeCommonEventList(int32_t count) {
  g_CommonEvents.resize(static_cast<size_t>(std::max(count, 0)));
  for (size_t i = 0; i < g_CommonEvents.size(); ++i) g_CommonEvents[i].id = static_cast<int32_t>(i);
}

CommonEventLoadResult ParseCommonEvents(DataFileBuffer& buffer, const std::string& displayName) {
  DataFileHeaderInfo info;
  if (!OpenDataFileBody(buffer, 'C', &info)) return CommonEventLoadResult::Damaged;
  uint8_t format = buffer.ReadByte();
  if (buffer.damaged()) return CommonEventLoadResult::Damaged;
  if (format != 0x8F && format != 0x90 && format != 0xC9) return CommonEventLoadResult::BadFormat;
  int32_t count = buffer.ReadInt32();
  if (buffer.damaged() || count < 0 || count > FormatLimits().commonEvents ||
      !buffer.Need(static_cast<uint64_t>(count) * kMinStoredEvent))
    return CommonEventLoadResult::Damaged;
  // Within what a file may hold but past the budget: too large, not damaged.
  if (count > Budgets().commonEvents) return CommonEventLoadResult::TooLarge;
  ResizeCommonEventList(count);
  // The file replaces every common event: only the map's lines stay beside.
  CommandMeter meter(Budgets().eventCommandBytes - LoadedMapCommandBytes());
  for (int32_t i = 0; i < count; ++i) {
    CommonEvent& event = g_CommonEvents[static_cast<size_t>(i)];
    const int64_t before = meter.Used();
    bool ok = event.Read(buffer);
    event.id = i;
    event.commandBytes = meter.Used() - before;
    if (meter.Passed()) return CommonEventLoadResult::TooLarge;
    if (buffer.damaged()) return CommonEventLoadResult::Damaged;
    if (!ok) {
      std::string text =
          FormatText(TranslateText("コモンイベントファイル \"%s\"が破損しています。"), displayName.c_str());
      ShowLoaderMessageBox(text, "Error", false);
      return CommonEventLoadResult::DamagedEvent;
    }
  }
  uint8_t end = buffer.ReadByte();
  if (buffer.damaged()) return CommonEventLoadResult::Damaged;
  if (end != 0x8F && end != 0x90) return CommonEventLoadResult::BadEndByte;
  if (!VerifyDataFileBody(buffer, info)) return CommonEventLoadResult::Damaged;
  return CommonEventLoadResult::Ok;
}

CommonEventLoadResult LoadCommonEventsWithResult(const std::string& dataFolder, const std::string& fileName) {
  std::string path = dataFolder + fileName;
  DataFileBuffer& buffer = g_DataFileBuffer;
  FileReadResult read = ReadWholeDataFile(path, buffer);
  if (read == FileReadResult::Missing) {
    // The box names no file: the line under it says which and why.
    ShowLoaderMessageBox(TranslateText("コモンイベントデータの読み込みに失敗しました"),
                         TranslateText("読み込みエラー"), false, MissingDataFileCause(path));
    return CommonEventLoadResult::Missing;
  }
  if (read == FileReadResult::TooLarge) {
    buffer.Release();
    ReportTooLargeDataFile(path);
    return CommonEventLoadResult::TooLarge;
  }
  CommonEventLoadResult result =
      read == FileReadResult::Ok ? ParseCommonEvents(buffer, path) : CommonEventLoadResult::Damaged;
  if (result == CommonEventLoadResult::BadFormat || result == CommonEventLoadResult::BadEndByte) {
    // A format or end byte the runner does not know is what a newer editor
    // writes, no proof of damage: the file keeps its name, and the box
    // (the title start ends after it) says which file and which byte.
    // Mended: such a file was renamed ".broken" as damaged; before that, a
    // file of zero bytes ended the start with nothing said.
    const int32_t at = buffer.position - 1;
    const DataFileByte which =
        result == CommonEventLoadResult::BadFormat ? DataFileByte::Format : DataFileByte::End;
    ReportUnreadableDataFile(TranslateText("コモンイベントデータの読み込みに失敗しました"),
                             UnknownDataFileByteLine(path, which, at, buffer.data[static_cast<size_t>(at)], false));
  }
  buffer.Release();
  if (result == CommonEventLoadResult::Damaged) ReportFailedDataFile(path, buffer.readFrom);
  // More events or lines than the game can hold: refused as a file past the
  // file budget is, the file keeps its name; said to be the stated
  // machine's when it lowered those budgets.
  if (result == CommonEventLoadResult::TooLarge)
    ReportTooLargeDataFile(path, Budgets().commonEvents < FormatLimits().commonEvents ||
                                     Budgets().eventCommandBytes < FormatLimits().eventCommandBytes);
  return result;
}

int LoadCommonEvents(const std::string& dataFolder, const std::string& fileName) {
  return LoadCommonEventsWithResult(dataFolder, fileName) == CommonEventLoadResult::Ok ? 1 : 0;
}

int32_t ParseCommonEventImport(DataFileBuffer& buffer, int32_t firstIndex, bool* tooLarge) {
  if (tooLarge != nullptr) *tooLarge = false;
  int32_t magic = buffer.ReadInt32();
  if (buffer.damaged() || (magic != kCommonImportMagic && magic != kCommonImportMagicUtf8)) return -1;
  buffer.textIsUtf8 = magic == kCommonImportMagicUtf8 ? 1 : 0;
  int32_t count = buffer.ReadInt32();
  if (buffer.damaged() || count < 0 || firstIndex < 0 ||
      !buffer.Need(static_cast<uint64_t>(count) * kMinStoredEvent) ||
      int64_t{firstIndex} + count > FormatLimits().commonEvents)
    return -1;
  if (int64_t{firstIndex} + count > Budgets().commonEvents) {
    if (tooLarge != nullptr) *tooLarge = true;
    return -1;
  }
  // Read into a separate list first, so a damaged file changes nothing.
  std::vector<CommonEvent> imported(static_cast<size_t>(count));
  // The imported lines join those already held (an event it replaces is
  // still counted: the room is never larger than what is free).
  CommandMeter meter(Budgets().eventCommandBytes - LoadedMapCommandBytes() - CommonEventCommandBytes());
  for (int32_t i = 0; i < count; ++i) {
    size_t target = static_cast<size_t>(firstIndex) + static_cast<size_t>(i);
    CommonEvent& event = imported[static_cast<size_t>(i)];
    if (target < g_CommonEvents.size()) event = g_CommonEvents[target];
    const int64_t before = meter.Used();
    const bool ok = event.Read(buffer);
    if (meter.Passed() && tooLarge != nullptr) *tooLarge = true;
    if (!ok) return -1;
    event.commandBytes = meter.Used() - before;
    event.id = static_cast<int32_t>(target);
  }
  ResizeCommonEventList(std::max(static_cast<int32_t>(g_CommonEvents.size()), firstIndex + count));
  for (int32_t i = 0; i < count; ++i)
    g_CommonEvents[static_cast<size_t>(firstIndex + i)] = std::move(imported[static_cast<size_t>(i)]);
  return count;
}

int32_t ImportCommonEvents(const std::string& path, int32_t firstIndex) {
  DataFileBuffer& buffer = g_DataFileBuffer;
  FileReadResult read = ReadWholeDataFile(path, buffer);
  bool tooLarge = false;
  int32_t result = read == FileReadResult::Ok ? ParseCommonEventImport(buffer, firstIndex, &tooLarge) : -1;
  buffer.Release();
  if (tooLarge) {
    // The game goes on without the import, as without any file it cannot
    // read; the report says why.
    ReportUnreadableDataFile(
        FormatText(TranslateText("ファイル %s は大きすぎるため読み込めません。"), path.c_str()),
        FormatText(TranslateText("%s は使えません：そのコマンド行は、イベントコマンドの予算に残るより多くのメモリを使います"),
                   path.c_str()));
  }
  return result;
}
