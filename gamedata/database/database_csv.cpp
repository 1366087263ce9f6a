#include "gamedata/database/database_csv.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/data_file.h"
#include "platform/files.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/file_writer.h"
#include "services/path_utils.h"
#include "services/text/text_encoding.h"

namespace {

enum class CsvState { Start, Quoted, Plain, Closed };

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

// Length of the display-code marker unit at i (the 0x01, the length byte b
// and b - 1 further bytes), never past end and never less than one byte.
size_t MarkerUnitLength(const std::string& text, size_t i, size_t end) {
  size_t length = 2;
  if (i + 1 < end) {
    const int8_t b = static_cast<int8_t>(text[i + 1]);
    length = b >= 0 ? static_cast<size_t>(b) + 1 : 2;
  }
  if (length < 1) length = 1;
  return i + length > end ? end - i : length;
}

// Work of one cell written or read beside its bytes (a number formatted or
// parsed, a cell stored): tens of nanoseconds.
constexpr size_t kCsvWorkPerCell = 64;

// The title that names the game's "<<MYGAMES>>" folder.
// CSV names are relative to the current folder (the game folder while the
// game runs).
std::string CsvBaseFolder() { return Platform::ReadCurrentFolder(); }

}  // namespace

int32_t CsvTextToInt(const std::string& cell) {
  size_t i = 0;
  while (i < cell.size() && (cell[i] == ' ' || (cell[i] >= '\t' && cell[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) negative = cell[i++] == '-';
  int64_t value = 0;
  for (; i < cell.size() && cell[i] >= '0' && cell[i] <= '9'; ++i) {
    value = value * 10 + (cell[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

std::string Database::FormatCsv(int32_t type, int32_t first, int32_t count, bool* stoppedForEnd) {
  if (stoppedForEnd) *stoppedForEnd = false;
  const int32_t fields = FieldCount(type);
  std::string out = kCsvUtf8Signature;
  const DatabaseTypeDef* def = type >= 0 && type < static_cast<int32_t>(typeDefs.size())
                                   ? &typeDefs[static_cast<size_t>(type)]
                                   : nullptr;
  for (int32_t i = 0; i < fields; ++i) {
    const bool named = def && static_cast<size_t>(i) < def->fieldNames.size();
    out += Quoted(named ? def->fieldNames[static_cast<size_t>(i)] : std::string());
    out += ",";
  }
  out += "\r\n";
  // The count comes from a command argument: the rows written stop at the
  // last row a value id can address (or the type's last row, when it holds
  // more), so a bad count cannot grow the text until memory runs out.
  const int64_t limit = std::max<int64_t>(DataCount(type), kDatabaseAddressableRows);
  const int64_t end = std::min<int64_t>(int64_t{first} + count, limit);
  const int64_t begin = std::max<int64_t>(first, end - limit);
  // A type of a million rows, or of the texts' whole budget, takes seconds:
  // a close is looked for after each cell.
  size_t looked = out.size();
  for (int64_t d = begin; d < end; ++d) {
    const int32_t row = static_cast<int32_t>(d);
    for (int32_t i = 0; i < fields; ++i) {
      const int32_t kind = types[static_cast<size_t>(type)].fieldSlots[static_cast<size_t>(i)] / 1000;
      if (kind == 1) {
        out += std::to_string(GetNumber(type, row, i));
        out += ",";
      } else if (kind == 2) {
        out += Quoted(GetString(type, row, i));
        out += ",";
      }
      if (EndRequestedDuringWork(kCsvWorkPerCell + (out.size() - looked))) {
        if (stoppedForEnd) *stoppedForEnd = true;
        return out;
      }
      looked = out.size();
    }
    out += "\r\n";
  }
  return out;
}

bool Database::ExportCsv(const std::string& path, int32_t type, int32_t first, int32_t count) {
  // The path comes from an event: it stays under the game folder (or the
  // documents base), links resolved.
  EventPath resolved;
  if (!ResolveEventPath(path, CsvBaseFolder(), g_BasicGameData.GameTitle(), &resolved)) return false;
  bool stoppedForEnd = false;
  const std::string text = FormatCsv(type, first, count, &stoppedForEnd);
  // Half a table is never written: the program ends with the file as it was.
  if (stoppedForEnd) return false;
  // Through the one writer: a failed write leaves the old file whole and
  // is returned (the old code truncated first and could report success).
  return WriteWholeFileAtomically(resolved.full, text) == FileWriteResult::Ok;
}

int32_t Database::ImportCsv(const std::string& path, int32_t type, int32_t first, int32_t count, bool store) {
  DataFileBuffer& buffer = g_DataFileBuffer;
  // Loose files and archives are read by the name relative to the game
  // folder; a "<<MYGAMES>>" name by its full path.
  EventPath resolved;
  const bool inside = ResolveEventPath(path, CsvBaseFolder(), g_BasicGameData.GameTitle(), &resolved);
  const std::string readName = resolved.myGames ? resolved.full : resolved.relative;
  if (!inside || ReadWholeDataFile(readName, buffer) != FileReadResult::Ok) {
    buffer.Release();
    ShowErrorBox(true, TranslateText("読み込みエラー"),
                 FormatText(TranslateText("データファイル %s がありません"), path.c_str()), DescribeErrorLocation());
    return 0;
  }
  const std::string text(buffer.data.begin(), buffer.data.end());
  const int32_t rows = ParseCsv(text, type, first, count, store);
  buffer.Release();
  return rows;
}

int32_t Database::ParseCsv(const std::string& fullText, int32_t type, int32_t first, int32_t count, bool store) {
  // The text ends at its first zero byte.
  const size_t zero = fullText.find('\0');
  const std::string text = zero == std::string::npos ? fullText : fullText.substr(0, zero);
  const size_t end = text.size();

  std::vector<int32_t> kinds;
  if (type >= 0 && type < TypeCount()) {
    for (int32_t slot : types[static_cast<size_t>(type)].fieldSlots) kinds.push_back(slot / 1000);
  }
  size_t i = 0;
  bool utf8 = false;
  if (text.compare(0, 3, kCsvUtf8Signature) == 0) {
    utf8 = true;
    i = 3;
  } else {
    utf8 = IsValidUtf8(text.c_str());
  }
  g_DataFileBuffer.textIsUtf8 = utf8 ? 1 : 0;

  const size_t lineEnd = text.find('\n', i);
  if (lineEnd == std::string::npos) return 1;
  i = lineEnd + 1;

  int64_t row = first;
  int32_t column = 0;
  int32_t done = 0;
  std::string cell;
  CsvState state = CsvState::Start;

  auto storeCell = [&]() {
    if (!store || column < 0 || static_cast<size_t>(column) >= kinds.size()) return;
    const int32_t dataRow = static_cast<int32_t>(row);
    if (kinds[static_cast<size_t>(column)] == 1) {
      SetNumber(type, dataRow, column, CsvTextToInt(cell));
    } else if (kinds[static_cast<size_t>(column)] == 2) {
      if (utf8) {
        SetString(type, dataRow, column, cell);
      } else {
        int32_t length = 0;
        SetString(type, dataRow, column, GameTextToUtf8(cell, &length, CurrentLocaleName()));
      }
    }
  };
  // A file at its budget holds tens of millions of cells, seconds of work:
  // a close is looked for after each cell, and the reading stops where it
  // is (the rows stored so far stay).
  size_t looked = i;
  auto endAsked = [&]() {
    const size_t walked = i - looked;
    looked = i;
    return EndRequestedDuringWork(walked + (store ? kCsvWorkPerCell : 0));
  };
  // Ends a line; true when enough rows were read.
  auto endLine = [&]() {
    cell.clear();
    ++row;
    ++done;
    if (done >= count) return true;
    column = 0;
    state = CsvState::Start;
    return false;
  };

  while (i < end) {
    const char c = text[i];
    if (c == '\x01') {
      const size_t unit = MarkerUnitLength(text, i, end);
      if (state == CsvState::Start && store) state = CsvState::Plain;
      if (state != CsvState::Closed && store) cell.append(text, i, unit);
      i += unit;
      continue;
    }
    switch (c) {
      case '"':
        if (state == CsvState::Start) {
          state = CsvState::Quoted;
        } else if (state == CsvState::Quoted) {
          if (i + 1 < end && text[i + 1] == '"') {
            cell.push_back('"');
            ++i;
          } else {
            storeCell();
            cell.clear();
            state = CsvState::Closed;
          }
        }
        break;
      case ',':
        if (state == CsvState::Quoted) {
          cell.push_back(',');
        } else {
          if (state != CsvState::Closed) storeCell();
          cell.clear();
          ++column;
          state = CsvState::Start;
          if (endAsked()) return done;
        }
        break;
      case '\n':
        if (state == CsvState::Quoted) {
          if (store) cell += "\r\n";
        } else {
          if (state == CsvState::Plain) storeCell();
          if (endLine() || endAsked()) return done;
        }
        break;
      case '\r': break;
      default:
        if (state == CsvState::Start && store) state = CsvState::Plain;
        if ((state == CsvState::Plain || state == CsvState::Quoted) && store) cell.push_back(c);
        break;
    }
    ++i;
  }
  if (state == CsvState::Plain) storeCell();
  const int64_t result = state == CsvState::Start && column == 0 ? row - first : row - first + 1;
  return static_cast<int32_t>(result);
}
