/*
 * Reads a game data file into memory, undoes its scrambling and hands out bounded little-endian
 * numbers and texts. The steps build on each other: ReadWholeDataFile fills the buffer,
 * OpenDataFileBody takes the header and unscrambles in place, the parser moves the cursor with the
 * read methods, and VerifyDataFileBody sums the bytes up to where that cursor stopped. The reads
 * share one cursor and one damage flag, so a parser may read several values and test damaged()
 * afterwards. The functions at the end build and show the messages for files that are missing,
 * unreadable, failed or of an unknown format.
 */
#include "gamedata/data_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/archive/archive_reader.h"
#include "gamedata/format_settings.h"
#include "platform/files.h"
#include "platform/system.h"
#include "services/crt_random.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/file_causes.h"
#include "services/resource_budgets.h"
#include "services/text/text_encoding.h"

// Shared by its users: filling it for another file discards the bytes, cursor and flags of the one
// before, so a loader must be done with them first.
DataFileBuffer g_DataFileBuffer;

namespace {
// Data files are addressed by a signed 32-bit cursor.
constexpr int64_t kMaxDataFileSize = 0x7FFFFFF0;
}  // namespace

// ---- ByteReader ----

bool ByteReader::Need(uint64_t n) {
  // Damage is sticky: after one failed read the later ones fail too, even those that would fit,
  // until Reset clears the flag.
  if (damaged_) return false;
  // Compared with what is left rather than as position + n, which could wrap for a huge n.
  if (n > Remaining()) {
    damaged_ = true;
    return false;
  }
  return true;
}

uint8_t ByteReader::ReadByte() {
  if (!Need(1)) return 0;
  return data[static_cast<size_t>(position++)];
}

int16_t ByteReader::ReadInt16() {
  if (!Need(2)) return 0;
  const uint8_t* p = data.data() + position;
  position += 2;
  // Low byte first, then reinterpreted as signed: FE FF becomes 0xFFFE, which is -2.
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

int32_t ByteReader::ReadInt32() {
  if (!Need(4)) return 0;
  const uint8_t* p = data.data() + position;
  position += 4;
  // Each byte is widened to unsigned before the shift; a top byte of 0x80 or more shifted by 24 as
  // a plain int would run into the sign bit.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}

bool ByteReader::Skip(uint64_t n) {
  if (!Need(n)) return false;
  // The narrowing cast loses nothing, because Need has already held n to the bytes left and a data
  // file is kept below 2 GB.
  position += static_cast<int32_t>(n);
  return true;
}

std::string ByteReader::ReadZeroCutBytes(uint64_t n) {
  if (!Need(n)) return {};
  const char* p = reinterpret_cast<const char*>(data.data() + position);
  // The cursor passes all n bytes even when the text ends sooner: the five bytes "ab", 0, "cd"
  // give "ab" and move it by 5, so the next field is still found.
  position += static_cast<int32_t>(n);
  size_t len = strnlen(p, static_cast<size_t>(n));
  return std::string(p, len);
}

void ByteReader::Reset(std::vector<uint8_t> bytes) {
  data = std::move(bytes);
  position = 0;
  damaged_ = false;
}

void ByteReader::Release() {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  // The damage flag is left as it was, so it can still be tested after the release.
  std::vector<uint8_t>().swap(data);
  position = 0;
}

// ---- DataFileBuffer ----

std::string DataFileBuffer::ReadText() {
  int32_t length = ReadInt32();
  // A failed length read yields 0, which would otherwise pass for a stored text of no bytes.
  if (damaged_) return {};
  if (length < 0) {
    damaged_ = true;
    return {};
  }
  std::string raw = ReadZeroCutBytes(static_cast<uint64_t>(length));
  // Only a non-empty text in the game's code page needs converting. "AB" is stored as length 3 and
  // the bytes 41 42 00, and raw is then "AB" without the zero.
  if (damaged_ || textIsUtf8 || raw.empty()) return raw;
  int32_t outLength = 0;
  return GameTextToUtf8(raw, &outLength, CurrentLocaleName());
}

void DataFileBuffer::SkipText() {
  const int32_t length = ReadInt32();
  if (damaged_) return;
  if (length < 0) {
    damaged_ = true;
    return;
  }
  Skip(static_cast<uint64_t>(length));
}

// ---- Whole-file read ----

FileReadResult ReadWholeDataFile(const std::string& utf8Path, DataFileBuffer& buffer, int64_t maxBytes) {
  // Emptied before anything can fail, so a result other than Ok leaves no bytes of an earlier file
  // to be parsed by mistake.
  buffer.Reset({});
  buffer.textIsUtf8 = 0;
  buffer.readFrom = {};
  Platform::Handle file = Platform::OpenReadFile(utf8Path);
  if (file == Platform::kNoHandle || file == 0) return FileReadResult::Missing;
  // Taken from the descriptor now: a file put at the name while the start
  // reads this one is another file, and never the one a failed check
  // renames.
  buffer.readFrom = Platform::QueryOpenFileStamp(file);
  int64_t size = Platform::QueryFileSize(utf8Path);
  if (size < 0) {
    Platform::ReleaseHandle(file);
    return FileReadResult::Missing;
  }
  if (maxBytes < 0) maxBytes = Budgets().fileBytes;
  // The cursor limit holds whatever maxBytes the caller passes. Both tests come before the
  // allocation, so an oversized file costs no memory.
  if (size > kMaxDataFileSize || size > maxBytes) {
    Platform::ReleaseHandle(file);
    return FileReadResult::TooLarge;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
  // An empty file is not read at all and ends as Ok with no bytes; the header check in
  // OpenDataFileBody then refuses it.
  int64_t got = size > 0 ? Platform::ReadFileBytes(bytes.data(), size, file) : 0;
  Platform::ReleaseHandle(file);
  if (got != size) return FileReadResult::Damaged;
  buffer.Reset(std::move(bytes));
  return FileReadResult::Ok;
}

// ---- Header and scrambler ----

HeaderForm ClassifyDataFileHeader(const uint8_t* h, uint8_t kindLetter) {
  // The caller must supply at least 9 bytes. Bytes 0, 2, 3, 6 and 9 are not compared because they
  // carry the seeds, the check byte and the text flag. A header matching neither pattern counts as
  // scrambled.
  if (h[1] == 'Z' && h[4] == 'A' && h[5] == 'R' && h[7] == 'N' && h[8] == kindLetter)
    return HeaderForm::Plain;
  if (h[1] == 'P' && h[5] == 'T' && h[7] == 'K') return HeaderForm::Extended;
  return HeaderForm::Scrambled;
}

uint8_t DataFileCheckSum(const uint8_t* buffer, int32_t start, int32_t end) {
  uint32_t sum = 0;
  for (int32_t i = start; i < end; ++i) sum += buffer[i];
  // Only the low 8 bits are kept: 200 + 100 = 300 gives 44. Wrapping of the 32-bit sum does not
  // change them.
  return static_cast<uint8_t>(sum);
}

bool ScrambleDataFile(uint8_t* buffer, int32_t start, int32_t end, int32_t seedCount,
                      const uint8_t* seeds, int32_t checkMode, uint8_t* checkByte) {
  // The passes are exclusive-ors, so the same seeds, start and strides both scramble and restore.
  // With seedCount 0 no pass runs and only the check remains, which VerifyDataFileBody relies on.
  if (seedCount > 3) seedCount = 3;
  if (seedCount >= 1) {
    bool allZero = true;
    for (int32_t k = 0; k < seedCount; ++k) allZero = allZero && seeds[k] == 0;
    // Returns before checkByte is read or written, in each check mode.
    if (allZero) return true;
  }
  // The sum covers the plain bytes, so it has to be taken before the passes change them; the
  // verification below comes after them for the same reason.
  if (checkMode < 0) *checkByte = start < end ? DataFileCheckSum(buffer, start, end) : 0;
  const int32_t shift = g_FormatSettings.scramblerShift;
  for (int32_t pass = 0; pass < seedCount; ++pass) {
    int32_t stride = g_FormatSettings.scramblerStrides[pass];
    // A stride of 0 would keep the loop below on one byte forever.
    if (stride < 1) stride = 1;
    CrtRandom random(seeds[pass]);
    // One draw is used per byte touched, not per byte passed: stride 2 from 10 changes bytes 10,
    // 12, 14 and so on. The 64-bit index cannot overflow when the last step goes beyond end.
    for (int64_t i = start; i < end; i += stride) {
      buffer[i] ^= static_cast<uint8_t>((random.Next() >> shift) & 0xFF);
    }
  }
  if (checkMode > 0) {
    uint8_t sum = start < end ? DataFileCheckSum(buffer, start, end) : 0;
    return sum == *checkByte;
  }
  return true;
}

bool OpenDataFileBody(DataFileBuffer& buffer, uint8_t kindLetter, DataFileHeaderInfo* info,
                      std::vector<uint8_t>* extraBlock) {
  if (buffer.Size() < 10) {
    buffer.MarkDamaged();
    return false;
  }
  const uint8_t* h = buffer.data.data();
  info->form = ClassifyDataFileHeader(h, kindLetter);
  info->seeds[0] = h[0];
  info->seeds[1] = h[3];
  info->seeds[2] = h[9];
  info->checkByte = h[2];
  info->textIsUtf8 = h[6] == 'U';
  buffer.position = 10;
  if (info->form != HeaderForm::Plain) {
    // Starts behind the header, which is stored unscrambled. Check mode 0 never touches the null
    // check byte. A second call on the same buffer would scramble the body again.
    ScrambleDataFile(buffer.data.data(), 10, static_cast<int32_t>(buffer.Size()), 3, info->seeds, 0,
                     nullptr);
  }
  if (info->form == HeaderForm::Extended) {
    // The block is 5 bytes, an int32 length and that many bytes. A length of 7 makes 16 bytes,
    // moving the cursor from 10 to 26; extraBlock receives all 16.
    int32_t blockStart = buffer.position;
    buffer.Skip(5);
    int32_t length = buffer.ReadInt32();
    if (length < 0) buffer.MarkDamaged();
    if (!buffer.damaged()) buffer.Skip(static_cast<uint64_t>(length));
    if (buffer.damaged()) return false;
    if (extraBlock)
      extraBlock->assign(buffer.data.begin() + blockStart, buffer.data.begin() + buffer.position);
  }
  buffer.textIsUtf8 = info->textIsUtf8 ? 1 : 0;
  return true;
}

bool VerifyDataFileBody(DataFileBuffer& buffer, const DataFileHeaderInfo& info) {
  if (info.SeedsAllZero()) return true;
  uint8_t check = info.checkByte;
  // Call this when parsing has ended: bytes behind the cursor count, bytes after it do not, so
  // stopping early or late changes the sum.
  return ScrambleDataFile(buffer.data.data(), 10, buffer.position, 0, nullptr, 3, &check);
}

// ---- Messages ----

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatCatalogTextV(format, args);
  va_end(args);
  return out;
}

void ShowLoaderMessageBox(const std::string& text, const std::string& caption, bool okCancel,
                          const std::string& cause) {
  std::u16string wideText = Utf8ToWide(text);
  std::u16string wideCaption = Utf8ToWide(caption);
  ShowErrorMessageBox(wideText, wideCaption,
                      okCancel ? Platform::MessageBoxButtons::OkCancel : Platform::MessageBoxButtons::Ok, cause);
}

std::string MissingDataFileCause(const std::string& path) {
  // An archive standing in for the folder explains the loss best, so it is asked before the loose
  // path is examined.
  if (const std::string archive = ArchiveCauseOfMissingFile(path); !archive.empty())
    return CannotBeReadLine(path, archive);
  const std::string why = ReadRefusalText(path);
  if (!why.empty() && Platform::ResolveExistingPath(path).empty()) {
    // A file an earlier start found damaged was renamed, never deleted: the
    // player who reads only "missing" looks for a lost file, not for the
    // damaged copy beside it to replace.
    if (const std::string broken = Platform::ResolveExistingPath(path + ".broken"); !broken.empty())
      return FormatCatalogText(
          TranslateText("%s がありません。隣の %s は、以前の起動で破損が見つかり名前を変えたファイルです（正常なファイルを元の名前で置いてください）"),
          path.c_str(), broken.c_str());
  }
  return CannotBeReadLine(path, why);
}

void ReportUnreadableDataFile(const std::string& text, const std::string& cause) {
  // The message box is a fallback, so the player is not shown the same text twice.
  const bool visible = ErrorBoxShowsReports();
  ShowErrorBoxWithCause(cause, true, text, "", "");
  if (visible) return;
  ShowLoaderMessageBox(text, TranslateText("エラー"), false, cause);
}

void ReportFailedDataFile(const std::string& utf8Path, const Platform::FileStamp& readFrom) {
  const std::string settings = ScramblerSettingsInForce();
  if (settings.empty()) {
    ReportDamagedDataFile(utf8Path, readFrom);
  } else {
    ReportDataFileFailingUnderSettings(utf8Path, settings);
  }
}

std::string UnknownDataFileByteLine(const std::string& path, DataFileByte which, int32_t offset, uint8_t value,
                                    bool goesOn) {
  // Each format takes path, offset and value in this order, and its translations must too. goesOn
  // has no effect for an end byte.
  const char* format =
      which == DataFileByte::End
          ? TranslateText("%s の %d バイト目の終端バイト 0x%02X は、この runner の知らない値です（新しいエディタで書かれたファイルかもしれません）")
      : goesOn
          ? TranslateText("%s の %d バイト目の形式バイト 0x%02X は、この runner の知らない形式です（新しいエディタで書かれたファイルかもしれません）。このファイルなしでゲームを続けます")
          : TranslateText("%s の %d バイト目の形式バイト 0x%02X は、この runner の知らない形式です（新しいエディタで書かれたファイルかもしれません）");
  return FormatCatalogText(format, path.c_str(), offset, static_cast<unsigned>(value));
}
