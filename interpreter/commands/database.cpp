// Database commands: cell writes and reads (numbers, texts, names, counts),
// CSV export and import of data rows, and inserting, removing and copying
// rows of the changeable database.
#include <algorithm>
#include <cstdint>
#include <string>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/database/changeable_database.h"
#include "gamedata/database/database.h"
#include "gamedata/value_ids.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "platform/files.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "services/text/control_codes.h"

namespace {

// Flag word (args[4]).
constexpr uint32_t kTypeByName = 1u << 16;
constexpr uint32_t kDataByName = 1u << 17;
constexpr uint32_t kFieldByName = 1u << 18;
constexpr uint32_t kAnyName = kTypeByName | kDataByName | kFieldByName;
constexpr size_t kNameStrings = 4;
enum ValueKind : int32_t { kDirect = 0, kIndirect = 1, kText = 2 };
enum Operator : int32_t { kAssign = 0, kAdd, kSubtract, kMultiply, kDivide, kRemainder, kAtLeast, kAtMost };
constexpr int32_t kAppend = 1;
// Databases in the order of the name indexes.
enum Which : int32_t { kChangeable = 0, kSystem = 1, kUser = 2 };
// Directions: command 250 write / read; 251 import / export; 252 insert,
// remove, copy.
constexpr int32_t kWrite = 0, kRead = 1;
constexpr int32_t kImport = 0, kExport = 1;
constexpr int32_t kInsert = 0, kRemove = 1, kCopy = 2;

// Special stored values of args[2] and args[3].
constexpr int32_t kCount = -1;
constexpr int32_t kReset = -2;
constexpr int32_t kNameLevel = -3;

// Cell-id bases of the three databases.
constexpr int64_t kUserBase = ValueId::kUserDatabaseFirst;
constexpr int64_t kChangeableBase = ValueId::kChangeableDatabaseFirst;
constexpr int64_t kSystemBase = ValueId::kSystemDatabaseFirst;
constexpr int64_t kTypeStride = ValueId::kDatabaseTypeStride, kDataStride = ValueId::kDatabaseDataStride;
// System types 1..3 (sounds) keep ten spare rows the count leaves out.
constexpr int32_t kSoundSpareRows = 10;

Database* DatabaseOf(int32_t which) {
  switch (which) {
    case kChangeable: return &g_ChangeableDatabase;
    case kSystem: return &g_SystemDatabase;
    case kUser: return &g_UserDatabase;
    default: return nullptr;
  }
}

int32_t CellId(int32_t which, int32_t type, int32_t data, int32_t field) {
  const int64_t base = which == kUser ? kUserBase : which == kSystem ? kSystemBase : kChangeableBase;
  return static_cast<int32_t>(base + type * kTypeStride + data * kDataStride + field);
}

// The numeric operator rule: divisors of 0 count as 1; other codes change
// nothing (false).
bool Combine(int32_t op, int32_t current, int32_t value, int32_t* result) {
  const int32_t divisor = value == 0 ? 1 : value;
  switch (op) {
    case kAssign: *result = value; return true;
    case kAdd: *result = static_cast<int32_t>(static_cast<uint32_t>(current) + static_cast<uint32_t>(value)); return true;
    case kSubtract: *result = static_cast<int32_t>(static_cast<uint32_t>(current) - static_cast<uint32_t>(value)); return true;
    case kMultiply: *result = static_cast<int32_t>(static_cast<uint32_t>(current) * static_cast<uint32_t>(value)); return true;
    case kDivide: *result = (current == INT32_MIN && divisor == -1) ? current : current / divisor; return true;
    case kRemainder: *result = divisor == -1 ? 0 : current % divisor; return true;
    case kAtLeast: *result = std::max(current, value); return true;
    case kAtMost: *result = std::min(current, value); return true;
    default: return false;
  }
}

void Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  ShowErrorBox(true, line1, line2, line3);
}
void ReportNegativeData(int32_t data) {
  Report(FormatCatalogText(TranslateText("DB操作：データ番号がマイナスです！ => データ %d"), data), DescribeErrorLocation(),
         "");
}

// The addressed type, data and field of a line (numbers, or names by the
// flag bits); false after a name that was not found (reported).
struct Address {
  int32_t which = 0;
  int32_t type = 0, data = 0, field = 0;
};

bool ResolveNames(const EventCommandLine& line, int32_t flags, Address& a, bool fields) {
  if (!(static_cast<uint32_t>(flags) & kAnyName) || line.strings.size() < kNameStrings) return true;
  const size_t which = static_cast<size_t>(a.which);
  if (which >= g_DatabaseTypeNameIndex.size()) return true;
  if (Flag(flags, kTypeByName)) {
    const int32_t* found = g_DatabaseTypeNameIndex[which].Find(line.strings[1]);
    if (!found) {
      Report(TranslateText("【DB操作】 以下のタイプ名は存在しません"), line.strings[1], DescribeErrorLocation());
      return false;
    }
    a.type = *found;
  }
  if (Flag(flags, kDataByName)) {
    const auto& perType = g_DatabaseDataNameIndex[which];
    bool ok = a.type >= 0 && static_cast<size_t>(a.type) < perType.size();
    if (ok) {
      const int32_t* found = perType[static_cast<size_t>(a.type)].Find(line.strings[2]);
      ok = found != nullptr;
      if (ok) a.data = *found;
    }
    if (!ok) {
      Report(FormatCatalogText(TranslateText("【DB操作】 タイプ%d  には以下のデータ名は存在しません"), a.type),
             line.strings[2], DescribeErrorLocation());
      return false;
    }
  }
  if (fields && Flag(flags, kFieldByName)) {
    const auto& perType = g_DatabaseFieldNameIndex[which];
    bool ok = a.type >= 0 && static_cast<size_t>(a.type) < perType.size();
    if (ok) {
      const int32_t* found = perType[static_cast<size_t>(a.type)].Find(line.strings[3]);
      ok = found != nullptr;
      if (ok) a.field = *found;
    }
    if (!ok) {
      Report(FormatCatalogText(TranslateText("【DB操作】 タイプ%d データ%d には以下の項目名は存在しません"), a.type, a.data),
             line.strings[3], DescribeErrorLocation());
      return false;
    }
  }
  return true;
}

// The names of a whole-row command resolved and its type and row not
// negative, each refusal reported; false ends the command.
bool ResolveRowAddress(const EventCommandLine& line, int32_t flags, Address& a) {
  if (!ResolveNames(line, flags, a, false)) return false;
  if (a.type < 0) {
    Report(TranslateText("DB操作：タイプ番号がマイナスです！"), DescribeErrorLocation(), "");
    return false;
  }
  if (a.data < 0) {
    ReportNegativeData(a.data);
    return false;
  }
  return true;
}

// Work of one field of a row reset to its initial value: some nanoseconds.
constexpr size_t kResetWorkPerField = 8;

// Resets a whole changeable type to its rows as loaded. A type beyond the
// loaded list is reported and left alone (reading the list there went past
// its end).
void ResetWholeType(int32_t type) {
  if (type < 0 || static_cast<size_t>(type) >= g_ChangeableDbLoadedDataCounts.size()) {
    Report(FormatCatalogText(TranslateText("DB初期化:初期化しようとしたタイプ番号%dがありません"), type),
           DescribeErrorLocation(), "");
    return;
  }
  const int32_t rows = g_ChangeableDbLoadedDataCounts[static_cast<size_t>(type)];
  g_ChangeableDatabase.ResizeType(type, rows);
  // A type of a million rows of a hundred fields takes most of a second: a
  // close is looked for after each row, and the reset stops there.
  const size_t workPerRow = kResetWorkPerField * static_cast<size_t>(std::max(g_ChangeableDatabase.FieldCount(type), 1));
  for (int32_t row = 0; row < rows; ++row) {
    ResetChangeableDbType(type, row);
    if (EndRequestedDuringWork(workPerRow)) return;
  }
}

// Negative numbers of a cell access are reported; `write` puts the number
// in the second line, as the write direction does.
bool CheckAddress(const Address& a, bool write) {
  if (a.type < 0) {
    Report(TranslateText("DB操作：タイプ番号がマイナスです！"), write ? std::to_string(a.type) : DescribeErrorLocation(),
           write ? DescribeErrorLocation() : "");
    return false;
  }
  if (a.data < 0) {
    ReportNegativeData(a.data);
    return false;
  }
  if (a.field < 0) {
    Report(TranslateText("DB操作：内容番号がマイナスです！"), write ? std::to_string(a.field) : DescribeErrorLocation(),
           write ? DescribeErrorLocation() : "");
    return false;
  }
  return true;
}

void WriteCell(EventContext& context, const EventCommandLine& line, int32_t flags, const Address& a) {
  const int32_t kind = Field(flags, 0, 4), op = Field(flags, 4, 4);
  const int32_t id = CellId(a.which, a.type, a.data, a.field);
  const int32_t source = Arg(line, 5);
  if (IsNumericVariableId(id)) {
    int32_t value = 0;
    if (kind == kDirect) {
      if (!IsNumericVariableId(source)) {
        Report(TranslateText("DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"), DescribeErrorLocation(), "");
        return;
      }
      value = context.GetNumber(source);
    } else if (kind == kIndirect) {
      const int32_t held = context.GetNumber(source);
      if (!IsNumericVariableId(held)) {
        Report(TranslateText("DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
               FormatCatalogText(TranslateText("代入先 %d"), id), DescribeErrorLocation());
        return;
      }
      value = context.GetNumber(held);
    } else if (kind == kText) {
      Report(TranslateText("DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"), DescribeErrorLocation(), "");
      return;
    } else {
      return;
    }
    int32_t result = 0;
    if (Combine(op, context.GetNumber(id), value, &result)) context.SetNumber(id, result);
    return;
  }
  std::string text;
  if (kind == kDirect) {
    if (IsNumericVariableId(source)) {
      Report(TranslateText("DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"), DescribeErrorLocation(),
             std::to_string(id));
      return;
    }
    text = context.GetString(source);
  } else if (kind == kIndirect) {
    const int32_t held = context.GetNumber(source);
    if (IsNumericVariableId(held)) {
      Report(TranslateText("DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました"), DescribeErrorLocation(), "");
      return;
    }
    text = context.GetString(held);
  } else if (kind == kText) {
    // A text whose expansion stopped (at the budget of one string) is not stored.
    bool stopped = false;
    text = context.ExpandText(StringArg(line, 0), &stopped);
    if (stopped) return;
  } else {
    return;
  }
  if (op == kAssign) context.SetString(id, text);
  if (op == kAppend) context.SetString(id, context.GetString(id) + text);
}

// A number read into the target by the operator rule; a text target is refused.
void ReadNumberInto(EventContext& context, int32_t target, int32_t op, int32_t value) {
  if (!IsNumericVariableId(target)) {
    Report(TranslateText("DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"), DescribeErrorLocation(), "");
    return;
  }
  int32_t result = 0;
  if (Combine(op, context.GetNumber(target), value, &result)) context.SetNumber(target, result);
}

// A name read into a text target (expanded; assigned or appended); a
// number target is refused with the kind of name in the message.
void ReadNameInto(EventContext& context, int32_t target, int32_t op, const std::string& name, const char* errorKey) {
  if (IsNumericVariableId(target)) {
    Report(FormatCatalogText(TranslateText(errorKey), target), DescribeErrorLocation(), "");
    return;
  }
  bool stopped = false;
  const std::string text = context.ExpandText(name, &stopped);
  if (stopped) return;
  if (op == kAssign) context.SetString(target, text);
  if (op == kAppend) context.SetString(target, context.GetString(target) + text);
}

// A field name with every "\d[n]" as the decimal of n + offset; a "\d["
// without its "]" loses the two characters "\d".
std::string NumberedFieldName(const std::string& name, int32_t offset) {
  std::string out;
  size_t i = 0;
  // Once no "]" follows, none follows any later "\d[": searching again for
  // each one took a time of the name's length squared without a "]".
  size_t close = 0;
  while (i < name.size()) {
    if (name.compare(i, 3, "\\d[") == 0) {
      if (close != std::string::npos && close < i + 3) close = name.find(']', i + 3);
      if (close == std::string::npos) {
        i += 2;
        continue;
      }
      out += std::to_string(LeadingInteger(name.substr(i + 3, close - i - 3)) + offset);
      i = close + 1;
      continue;
    }
    out.push_back(name[i++]);
  }
  return out;
}

void ReadFromDatabase(EventContext& context, const EventCommandLine& line, int32_t flags, const Address& a,
                      Database& db) {
  const int32_t kind = Field(flags, 0, 4), op = Field(flags, 4, 4);
  const int32_t target = kind == kIndirect ? ArgValue(context, line, 5) : Arg(line, 5);
  const int32_t storedData = Arg(line, 2), storedField = Arg(line, 3);
  if (storedData == kNameLevel && storedField == kNameLevel) {
    if (Flag(flags, kTypeByName)) {
      ReadNumberInto(context, target, op, a.type);
    } else {
      ReadNameInto(context, target, op, db.TypeName(ArgValue(context, line, 1)),
                   "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)");
    }
    return;
  }
  if (storedField == kNameLevel) {
    if (Flag(flags, kDataByName)) {
      ReadNumberInto(context, target, op, a.data);
    } else {
      ReadNameInto(context, target, op, db.DataName(a.type, a.data, 0),
                   "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (データ名を%dに)");
    }
    return;
  }
  if (storedData == kNameLevel) {
    if (Flag(flags, kFieldByName)) {
      ReadNumberInto(context, target, op, a.field);
    } else {
      ReadNameInto(context, target, op, NumberedFieldName(db.FieldName(a.type, a.field), ArgValue(context, line, 3)),
                   "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (項目名を%dに)");
    }
    return;
  }
  if (storedData == kCount || storedField == kCount) {
    int32_t count = 0;
    if (storedField == kCount) {
      count = db.FieldCount(a.type);
    } else {
      count = db.DataCount(a.type);
      if (a.which == kSystem && a.type >= 1 && a.type <= 3 && count >= 0) count -= kSoundSpareRows;
    }
    if (count == -1) {
      const char* which = a.which == kUser ? "ユーザDB タイプ%d" : a.which == kSystem ? "ｼｽﾃﾑDB タイプ%d" : "可変DB タイプ%d";
      Report(TranslateText("DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
             FormatCatalogText(TranslateText(which), a.type), DescribeErrorLocation());
      return;
    }
    ReadNumberInto(context, target, op, count);
    return;
  }
  if (!CheckAddress(a, false)) return;
  const int32_t id = CellId(a.which, a.type, a.data, a.field);
  if (!IsNumericVariableId(id)) {
    if (IsNumericVariableId(target)) {
      Report(FormatCatalogText(TranslateText("DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (%dを%dに)"), id,
                               target),
             DescribeErrorLocation(), "");
      return;
    }
    bool stopped = false;
    const std::string text = context.ExpandText(context.GetString(id), &stopped);
    if (stopped) return;
    if (op == kAssign) context.SetString(target, text);
    if (op == kAppend) context.SetString(target, context.GetString(target) + text);
    return;
  }
  if (!IsNumericVariableId(target)) {
    Report(TranslateText("DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"),
           FormatCatalogText(TranslateText("代入先 %d 代入元 %d"), target, id), DescribeErrorLocation());
    return;
  }
  int32_t result = 0;
  if (Combine(op, context.GetNumber(target), context.GetNumber(id), &result)) context.SetNumber(target, result);
}

bool ExecDbOperation(EventContext& context, const EventCommandLine& line) {
  const int32_t flags = Arg(line, 4);
  Address a;
  a.which = Field(flags, 8, 4);
  a.type = ArgValue(context, line, 1);
  a.data = ArgValue(context, line, 2);
  a.field = ArgValue(context, line, 3);
  Database* db = DatabaseOf(a.which);
  if (!db) return true;
  if (!ResolveNames(line, flags, a, true)) return true;
  const int32_t direction = Field(flags, 12, 4);
  if (direction == kWrite) {
    if (Arg(line, 2) == kReset || Arg(line, 3) == kReset) {
      if (ArgValue(context, line, 2) == kReset) {
        ResetWholeType(a.type);
      } else if (ArgValue(context, line, 3) == kReset) {
        ResetChangeableDbType(a.type, a.data);
      }
      return true;
    }
    if (CheckAddress(a, true)) WriteCell(context, line, flags, a);
  } else if (direction == kRead) {
    ReadFromDatabase(context, line, flags, a, *db);
  }
  return true;
}

bool ExecDbCsv(EventContext& context, const EventCommandLine& line) {
  const int32_t flags = Arg(line, 4);
  Address a;
  a.which = Field(flags, 8, 4);
  a.type = ArgValue(context, line, 1);
  a.data = ArgValue(context, line, 2);
  Database* db = DatabaseOf(a.which);
  if (!db) {
    Report(TranslateText("DB操作：CSV読み書き　データベース指定がおかしいです"), DescribeErrorLocation(), "");
    return true;
  }
  if (!ResolveRowAddress(line, flags, a)) return true;
  int32_t count = ArgValue(context, line, 5);
  if (count <= 0) return true;
  const std::string name = MarkersToEscapeText(context.ExpandText(StringArg(line, 0)));
  const std::string title = g_BasicGameData.GameTitle();
  // The one path rule, checked here to name the refusal; the export and
  // import resolve the name again themselves.
  EventPath resolved;
  if (!ResolveEventPath(name, Platform::ReadCurrentFolder(), title, &resolved)) {
    Report(TranslateText("エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), name,
           DescribeErrorLocation());
    return true;
  }
  const int32_t rows = db->DataCount(a.type);
  if (Field(flags, 12, 4) == kExport) {
    count = std::min(count, rows - a.data);
    if (count <= 0) return true;
    // The folders go where the resolver puts the file: the game's "My Games"
    // folder for a marked name (made on its first write, as the other
    // writers make it; the export wrote nothing before it existed), else
    // the current (game) folder.
    if (resolved.myGames) MakeFoldersForPath(resolved.base.substr(1), "/");
    MakeFoldersForPath(resolved.relative, resolved.base);
    // The CSV name goes to the one path resolver as the game gave it.
    db->ExportCsv(name, a.type, a.data, count);
  } else if (Field(flags, 12, 4) == kImport) {
    if (int64_t{a.data} + count >= rows) {
      const int32_t n = db->ImportCsv(name, a.type, a.data, count, false);
      // Past the row budget the growth is refused with a report and the
      // import stores nothing (a data index near 2^31 used to wrap here).
      const int64_t grown = int64_t{a.data} + n;
      if (grown >= rows && n > 0 &&
          !db->ResizeType(a.type, static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX))))
        return true;
    }
    db->ImportCsv(name, a.type, a.data, count, true);
  }
  return true;
}

// Removes rows data .. data + count - 1 of a changeable type; the rows after
// them move up.
void RemoveRows(int32_t type, int32_t data, int32_t count) {
  g_ChangeableDatabase.RemoveRows(type, data, count);
  ShiftDatabaseNameIndex(kChangeable, type, data, -count);
}

bool ExecDbInsertRemove(EventContext& context, const EventCommandLine& line) {
  const int32_t flags = Arg(line, 4);
  Address a;
  a.which = Field(flags, 8, 4);
  if (a.which != kChangeable) {
    Report(TranslateText("DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"), DescribeErrorLocation(), "");
    return true;
  }
  a.type = ArgValue(context, line, 1);
  a.data = ArgValue(context, line, 2);
  if (!ResolveRowAddress(line, flags, a)) return true;
  int32_t count = ArgValue(context, line, 5);
  const int32_t rows = g_ChangeableDatabase.DataCount(a.type);
  switch (Field(flags, 12, 4)) {
    case kInsert:
      if (count <= 0) break;
      count = std::min(count, kMaxChangeableRows - rows);
      if (InsertChangeableDbData(a.type, a.data, count)) ShiftDatabaseNameIndex(kChangeable, a.type, a.data, count);
      break;
    case kRemove:
      if (count <= 0 || rows < 0 || a.data >= rows) break;
      RemoveRows(a.type, a.data, std::min(count, rows - a.data));
      break;
    case kCopy:
      if (!CopyChangeableDbData(a.type, a.data, std::max(count, 0)))
        Report(FormatCatalogText(TranslateText("DB操作：データのコピーができません (タイプ%d データ%d -> データ%d)"), a.type, std::max(count, 0), a.data),
               DescribeErrorLocation(), "");
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

void RegisterDatabaseCommands() {
  RegisterCommand(EventCommandCode::DbOperation, HandlerKind::Continue, ExecDbOperation);
  RegisterCommand(EventCommandCode::DbCsv, HandlerKind::Continue, ExecDbCsv);
  RegisterCommand(EventCommandCode::DbInsertRemove, HandlerKind::Continue, ExecDbInsertRemove);
}
