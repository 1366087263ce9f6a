// The data-file core: the one buffer every data file is parsed from, bounded
// reads of the primitive encodings, the 10-byte data-file header and the
// scrambler with its check byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

// A cursor over bytes in memory. Every read is bounded by the size: a read
// that does not fit marks the reader damaged, yields zeros and leaves the
// position where it was. Loaders test damaged() and fail the file.
class ByteReader {
 public:
  std::vector<uint8_t> data;
  int32_t position = 0;

  size_t Size() const { return data.size(); }
  size_t Remaining() const {
    return position >= 0 && static_cast<size_t>(position) < data.size()
               ? data.size() - static_cast<size_t>(position)
               : 0;
  }
  // True when n more bytes can be read; marks the reader damaged otherwise.
  bool Need(uint64_t n);
  bool damaged() const { return damaged_; }
  void MarkDamaged() { damaged_ = true; }

  uint8_t ReadByte();
  int8_t ReadInt8() { return static_cast<int8_t>(ReadByte()); }
  int16_t ReadInt16();
  int32_t ReadInt32();
  bool Skip(uint64_t n);
  // n raw bytes, cut at the first zero (the stored text of n bytes).
  std::string ReadZeroCutBytes(uint64_t n);

  // Puts bytes in and starts over at position 0, not damaged.
  void Reset(std::vector<uint8_t> bytes);
  void Release();

 protected:
  bool damaged_ = false;
};

// The data-file buffer: a reader with the flag that marks its texts UTF-8.
class DataFileBuffer : public ByteReader {
 public:
  int32_t textIsUtf8 = 0;
  // The loose file the bytes were read from, by its identity (taken from
  // the open descriptor): the file a failed check may rename. exists is
  // false for a member of an archive. Kept when the bytes are released.
  Platform::FileStamp readFrom;

  // A stored text: int32 length L counting the terminating zero, then L
  // bytes; the text ends at the first zero. Converted from the game's code
  // page (the locale of g_LocaleIndex) unless textIsUtf8 is set. A negative
  // length or one past the end marks the buffer damaged and yields "".
  std::string ReadText();
  // Steps over a stored text that is not kept, with the checks of ReadText.
  void SkipText();
};

extern DataFileBuffer g_DataFileBuffer;

// Grows a list read from a file to at least count entries (a file may hold
// fewer entries than the list the game already knows).
template <typename T>
void GrowTo(std::vector<T>& v, int32_t count) {
  if (v.size() < static_cast<size_t>(count)) v.resize(static_cast<size_t>(count));
}

// How reading a whole file into a buffer went. TooLarge: the file is larger
// than its budget; that says nothing about its content (it is not damage).
enum class FileReadResult { Ok, Missing, Damaged, TooLarge };

// Opens the game file (through the platform's game-file layer, archives
// included), reads it whole into `buffer` (zero-filled, position 0, not
// damaged, not UTF-8) and releases the file handle at once. A short read is
// Damaged; a file that cannot be opened or sized is Missing; a file larger
// than maxBytes (negative: the file budget, Budgets().fileBytes) is
// TooLarge and not read.
FileReadResult ReadWholeDataFile(const std::string& utf8Path, DataFileBuffer& buffer, int64_t maxBytes = -1);

// The three forms of a data-file header.
enum class HeaderForm { Plain, Extended, Scrambled };

// The classification of a 10-byte header: plain when bytes 1, 4, 5, 7 spell
// the product word and byte 8 is the kind letter; extended when bytes 1, 5, 7
// are "P", "T", "K"; else scrambled.
HeaderForm ClassifyDataFileHeader(const uint8_t* header, uint8_t kindLetter);

// The data-file scrambler. Scrambles or unscrambles buffer[start, end) with
// seedCount (0..3) passes; checkMode < 0 computes the 8-bit sum of the plain
// range into *checkByte first, checkMode > 0 verifies the sum after the
// passes against *checkByte. Returns false only when a verification fails;
// the caller reports the damaged file (ReportDamagedDataFile). Strides and
// shift come from g_FormatSettings.
bool ScrambleDataFile(uint8_t* buffer, int32_t start, int32_t end, int32_t seedCount,
                      const uint8_t* seeds, int32_t checkMode, uint8_t* checkByte);

// The 8-bit sum of buffer[start, end).
uint8_t DataFileCheckSum(const uint8_t* buffer, int32_t start, int32_t end);

// Header of TileSetData.dat, CommonEvent.dat and the database .dat files:
// seeds at bytes 0, 3, 9, check byte at 2, "U" at 6, kind letter at 8.
struct DataFileHeaderInfo {
  HeaderForm form = HeaderForm::Plain;
  uint8_t seeds[3] = {0, 0, 0};
  uint8_t checkByte = 0;
  bool textIsUtf8 = false;
  bool SeedsAllZero() const { return seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0; }
};

// Takes the header of the file in `buffer` (position becomes 10), unscrambles
// the body unless plain, skips the extended header's extra block (or hands
// it over when extraBlock is given) and sets textIsUtf8. False when the file
// is too short for its header or its extra block (damaged).
bool OpenDataFileBody(DataFileBuffer& buffer, uint8_t kindLetter, DataFileHeaderInfo* info,
                      std::vector<uint8_t>* extraBlock = nullptr);

// Verifies the check byte over bytes [10, position) unless the seeds are all
// zero. False on a mismatch.
bool VerifyDataFileBody(DataFileBuffer& buffer, const DataFileHeaderInfo& info);

// printf-style formatting into a UTF-8 string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A message box without owner window: UTF-8 text and caption (both already
// translated and filled).
// The cause line, when given, is shown under the text (ShowErrorMessageBox).
// MissingDataFileCause gives it for a data file that was not found.
void ShowLoaderMessageBox(const std::string& text, const std::string& caption, bool okCancel,
                          const std::string& cause = "");

// A data file that cannot be read although nothing proves it damaged (it
// has no check byte, or its check was never reached): reports the text
// through the error box (pending saves flushed), in a message box while the
// error box does not show reports, and leaves the file under its name. A
// cause the text does not name goes in the line before the report.
// The line that says why a data file was not found: the archive standing
// for one of its folders and why it could not be read or does not hold it,
// else the path rule's refusal, else that there is no such file.
std::string MissingDataFileCause(const std::string& path);

void ReportUnreadableDataFile(const std::string& text, const std::string& cause = "");

// A data file that failed its check or does not parse: reported and renamed
// as damaged (ReportDamagedDataFile), unless scrambler values of the
// settings file are in force, which may be what does not match the data:
// then the report names them and the file keeps its name. readFrom is the
// stamp of the file the bytes came from (DataFileBuffer::readFrom): only
// that file is renamed, never one put at its name since.
void ReportFailedDataFile(const std::string& utf8Path, const Platform::FileStamp& readFrom);

// A byte that names a data file's format, or ends it, that this runner does
// not know: what a newer editor writes, so nothing proves the file damaged
// and it keeps its name. The line names the file, the byte's offset and its
// value; goesOn says that the game goes on without the file.
enum class DataFileByte { Format, End };
std::string UnknownDataFileByteLine(const std::string& path, DataFileByte which, int32_t offset, uint8_t value,
                                    bool goesOn);
