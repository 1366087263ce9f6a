#include "gamedata/database/changeable_database.h"

#include <algorithm>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/data_file.h"
#include "gamedata/database/database.h"
#include "gamedata/string_budget.h"
#include "gamedata/saves/save_buffer.h"
#include "gamedata/saves/save_file.h"
#include "services/crt_random.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/game_globals.h"
#include "services/resource_budgets.h"

namespace {

// Smallest saved type: marker, name source, field count, row count.
constexpr uint64_t kMinSavedTypeWidth = 16;

const DatabaseTypeDef* DefinitionOf(Database& db, int32_t type) {
  return type >= 0 && type < static_cast<int32_t>(db.typeDefs.size()) ? &db.typeDefs[static_cast<size_t>(type)]
                                                                        : nullptr;
}

// Converts every text of the types read from a save by the save's text rules.
void ConvertSavedTexts(Database& db, const SaveBuffer& in) {
  if (in.textIsUtf8 && in.version >= kFirstVersionWithMarkerLengths) return;
  for (DatabaseTypeValues& type : db.types) {
    for (DatabaseData& row : type.data) {
      for (std::string& text : row.strings) text = in.ConvertSavedText(std::move(text));
    }
  }
}

void ReportMissingProject(const std::string& path) {
  std::string text =
      FormatText(TranslateText("データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください"),
                 path.c_str());
  ShowLoaderMessageBox(text, TranslateText("読み込みエラー"), false, MissingDataFileCause(path));
  RequestFatalShutdown(1);
}

// Reads the definitions of the game's Changeable database into db.typeDefs,
// the file read the way its last whole load read it (format and
// protection). False when the file is missing (reported, shutdown asked)
// or cannot be read; db.typeDefs then stay as they were, and the game's own
// file keeps its name: it loaded before, so a failure here is no proof of
// damage.
bool ReadCurrentDefinitions(Database& db) {
  const std::string path = g_DataFolder + kChangeableDatabaseStem + ".project";
  DataFileBuffer& buffer = g_DataFileBuffer;
  const FileReadResult read = ReadWholeDataFile(path, buffer);
  if (read == FileReadResult::Missing) {
    ReportMissingProject(path);
    return false;
  }
  // Before any whole load (nothing recorded) the globals stand in.
  ChangeableDefinitionForm form = g_ChangeableDefinitionForm;
  if (!form.known) form = {false, g_DatabaseFormat, g_DatabaseProtectedSeed != 0, g_DatabaseProtectedSeed};
  std::vector<DatabaseTypeDef> definitions;
  int64_t definitionBytes = 0;
  bool ok = read == FileReadResult::Ok;
  if (ok) {
    buffer.textIsUtf8 = g_BasicGameData.isUtf8 == 1 ? 1 : 0;
    if (form.isProtected) {
      CrtRandom random(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(form.seed))));
      for (uint8_t& byte : buffer.data) byte ^= static_cast<uint8_t>(random.Next() & 0xFF);
    }
    const int32_t formatBefore = g_DatabaseFormat;
    g_DatabaseFormat = form.format;
    const int32_t count = buffer.ReadInt32();
    ok = !buffer.damaged() && count >= 0 && static_cast<uint64_t>(count) * 16 <= buffer.Remaining();
    ok = ok && db.ReadDefinitions(definitions, count, &definitionBytes);
    g_DatabaseFormat = formatBefore;
  }
  buffer.Release();
  if (read == FileReadResult::TooLarge) {
    ReportUnreadableDataFile(FormatText(TranslateText("ファイル %s は大きすぎるため読み込めません。"), path.c_str()));
    return false;
  }
  if (!ok) {
    ReportUnreadableDataFile(FormatText(
        TranslateText("データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"),
        kChangeableDatabaseStem));
    return false;
  }
  db.AdoptDefinitions(std::move(definitions), definitionBytes);
  return true;
}

}  // namespace

// ---- Row operations ----

void ResetChangeableDbType(int32_t type, int32_t data) {
  Database& db = g_ChangeableDatabase;
  if (type >= db.TypeCount()) {
    ShowErrorBox(true, FormatText(TranslateText("DB初期化:初期化しようとしたタイプ番号%dがありません"), type),
                 DescribeErrorLocation(), "");
  }
  if (data < 0) {
    ShowErrorBox(true, FormatText(TranslateText("DB初期化:初期化しようとしたデータ番号 %d はマイナスです"), data),
                 DescribeErrorLocation(), "");
  }
  if (type < 0 || type >= db.TypeCount() || data < 0 || data >= db.DataCount(type)) return;
  DatabaseTypeValues& values = db.types[static_cast<size_t>(type)];
  DatabaseData& row = values.data[static_cast<size_t>(data)];
  for (int32_t& cell : row.numbers) cell = 0;
  for (std::string& cell : row.strings) cell.clear();
  const DatabaseTypeDef* def = DefinitionOf(db, type);
  const size_t cellCount = row.numbers.size() + row.strings.size();
  for (size_t i = 0; i < cellCount && i < values.fieldSlots.size(); ++i) {
    if (!IsNumberSlot(values.fieldSlots[i])) continue;
    if (!def || i >= def->fieldInitialNumbers.size()) continue;
    db.SetNumber(type, data, static_cast<int32_t>(i), def->fieldInitialNumbers[i]);
  }
}

bool InsertChangeableDbData(int32_t type, int32_t position, int32_t count) {
  Database& db = g_ChangeableDatabase;
  if (type < 0 || position < 0 || count < 0) return false;
  // A position beyond the last row first grows the type to that many rows,
  // so the cap counts the rows the type holds after the growth.
  const int64_t rowsBefore = std::max<int64_t>(db.DataCount(type), position);
  if (rowsBefore + count > kMaxChangeableRows) return false;
  if (type >= db.TypeCount()) {
    db.ResizeType(type, 0);  // reports the missing type
    return false;
  }
  // The growth to position and the rows inserted are asked for at once;
  // a refused growth left the insert writing past the end of the rows.
  if (!db.MayGrowType(type, rowsBefore + count)) return false;
  if (position >= db.DataCount(type) && !db.ResizeType(type, position)) return false;
  DatabaseTypeValues& values = db.types[static_cast<size_t>(type)];
  const DatabaseData row = values.FreshRow(DefinitionOf(db, type));
  values.data.insert(values.data.begin() + position, static_cast<size_t>(count), row);
  db.RecountHeld();
  Database::NoteStructureChanged();
  return true;
}

bool CopyChangeableDbData(int32_t type, int32_t target, int32_t source) {
  Database& db = g_ChangeableDatabase;
  if (type < 0 || target < 0 || target > kMaxChangeableRows - 1 || source < 0 || source >= db.DataCount(type))
    return false;
  if (type >= db.TypeCount()) {
    db.ResizeType(type, 0);
    return false;
  }
  // A refused growth (reported there) left the copy writing past the end of
  // the rows.
  if (target >= db.DataCount(type) && !db.ResizeType(type, target + 1)) return false;
  std::vector<DatabaseData>& rows = db.types[static_cast<size_t>(type)].data;
  if (target == source) return true;
  // The copy holds the source's texts once more: within the total budget of
  // the strings, or not at all.
  size_t held = 0, copied = 0;
  for (const std::string& s : rows[static_cast<size_t>(target)].strings) held += s.size();
  for (const std::string& s : rows[static_cast<size_t>(source)].strings) copied += s.size();
  if (!MayHoldStringBytes(held, copied)) return false;
  rows[static_cast<size_t>(target)].numbers = rows[static_cast<size_t>(source)].numbers;
  rows[static_cast<size_t>(target)].strings = rows[static_cast<size_t>(source)].strings;
  Database::NoteStructureChanged();
  return true;
}

bool Database::SetFieldCount(int32_t type, const std::vector<uint8_t>& kinds, int32_t count,
                             const std::vector<int32_t>& initials) {
  if (type < 0 || type >= TypeCount()) return true;
  if (count < 0) count = 0;
  if (count > kDatabaseMaxFields) count = kDatabaseMaxFields;
  DatabaseTypeValues& values = types[static_cast<size_t>(type)];
  const size_t oldCount = values.fieldSlots.size();
  const size_t newCount = static_cast<size_t>(count);
  // Every row takes the new cells: a million rows of one field grown to a
  // hundred fields are 400 MB more.
  int64_t numberCells = 0, stringCells = 0;
  for (size_t i = 0; i < newCount && i < kinds.size(); ++i) {
    numberCells += kinds[i] == 1 ? 1 : 0;
    stringCells += kinds[i] == 2 ? 1 : 0;
  }
  const int64_t growth =
      static_cast<int64_t>(values.data.size()) * (DatabaseRowBytes(numberCells, stringCells) - values.RowBytes());
  if (growth > 0 && growth > RoomBytes()) return false;
  values.fieldSlots.resize(newCount, 0);
  if (DatabaseTypeDef* def = type < static_cast<int32_t>(typeDefs.size()) ? &typeDefs[static_cast<size_t>(type)] : nullptr) {
    if (newCount > def->fieldNames.size())
      definitionBytes_ += static_cast<int64_t>(newCount - def->fieldNames.size()) * kDatabaseDefinitionFieldBytes;
    def->fieldNames.resize(newCount);
    def->fieldTextLists.resize(newCount);
    def->fieldNumberLists.resize(newCount);
    def->fieldTexts.resize(newCount);
    def->fieldInitialNumbers.resize(newCount, 0);
  }
  int32_t nextNumber = 1000, nextString = 2000;
  for (size_t i = 0; i < newCount; ++i) {
    const uint8_t kind = i < kinds.size() ? kinds[i] : 0;
    if (kind == 1) values.fieldSlots[i] = nextNumber++;
    if (kind == 2) values.fieldSlots[i] = nextString++;
  }
  for (DatabaseData& row : values.data) {
    for (size_t i = oldCount; i < newCount; ++i) {
      if (IsNumberSlot(values.fieldSlots[i])) row.numbers.push_back(i < initials.size() ? initials[i] : 0);
      if (IsStringSlot(values.fieldSlots[i])) row.strings.emplace_back();
    }
  }
  RecountHeld();
  NoteStructureChanged();
  return true;
}

// ---- Save part ----

void DatabaseData::WriteData(SaveBuffer& out, int32_t numberCount, int32_t stringCount) {
  // Growing the cells moves them: kept cell addresses must resolve again.
  if (numbers.size() < static_cast<size_t>(numberCount)) {
    numbers.resize(static_cast<size_t>(numberCount), 0);
    Database::NoteStructureChanged();
  }
  if (strings.size() < static_cast<size_t>(stringCount)) strings.resize(static_cast<size_t>(stringCount));
  for (int32_t i = 0; i < numberCount; ++i) out.PutInt32(numbers[static_cast<size_t>(i)]);
  for (int32_t i = 0; i < stringCount; ++i) out.PutText(strings[static_cast<size_t>(i)]);
}

void DatabaseTypeValues::WriteSaveData(SaveBuffer& out) {
  marker = -2;
  out.PutInt32(-2);
  out.PutInt32(nameSource);
  out.PutInt32(static_cast<int32_t>(fieldSlots.size()));
  for (int32_t slot : fieldSlots) out.PutInt32(slot);
  const int32_t numberCount = NumberCellCount();
  const int32_t stringCount = StringCellCount();
  out.PutInt32(static_cast<int32_t>(data.size()));
  for (DatabaseData& row : data) row.WriteData(out, numberCount, stringCount);
}

void WriteChangeableDatabaseSaveData(Database& database, SaveBuffer& out) {
  g_DatabaseInSaveData = 1;
  out.PutByte(kDatabaseSaveMarker);
  out.PutInt32(database.TypeCount());
  for (DatabaseTypeValues& type : database.types) type.WriteSaveData(out);
  g_DatabaseInSaveData = 0;
}

bool Database::ReadSaveData(SaveBuffer& in) {
  const ReadingSavedDatabase reading;
  g_DatabaseInSaveData = 1;
  struct Done {
    ~Done() {
      g_DatabaseInSaveData = 0;
      SetDatabaseSaveReader(nullptr);
    }
  } done;
  in.ReadByte();  // the marker; its value is not tested
  const int32_t typeCount = in.ReadInt32();
  if (in.overrun() || !in.CountFits(typeCount, kMinSavedTypeWidth)) return false;
  // Within what a database file may hold: the types (a save of millions of
  // empty types took a quarter of a kilobyte each), the rows, and the bytes
  // of all databases with the save's in place of the live changeable
  // database. Past them the save is damaged, refused before the running
  // game is touched. A stated machine's lower budgets refuse none of it: a
  // save written on the defaults loads.
  if (typeCount > FormatLimits().databaseTypes) {
    in.SetOverrun();
    return false;
  }
  // The definitions read again below replace this database's and take
  // what the live ones take: the rows leave them room, so a save whose rows
  // fill the budget is damaged rather than loaded without its names.
  definitionBytes_ = g_ChangeableDatabase.definitionBytes_;
  SetDatabaseSaveReader(&in);
  types.assign(static_cast<size_t>(typeCount), DatabaseTypeValues{});
  NoteStructureChanged();
  if (!ReadTypes()) {
    in.SetOverrun();
    return false;
  }
  SetDatabaseSaveReader(nullptr);
  g_DatabaseInSaveData = 0;
  ConvertSavedTexts(*this, in);

  if (!ReadCurrentDefinitions(*this)) return true;
  const int32_t defined = static_cast<int32_t>(typeDefs.size());
  if (TypeCount() > 0) {
    while (TypeCount() < defined) {
      types.emplace_back();
      RecountHeld();
      ResizeType(TypeCount() - 1, 1);
    }
    for (int32_t t = 0; t < defined && t < static_cast<int32_t>(g_ChangeableDbLoadedFieldKinds.size()); ++t) {
      const std::vector<int32_t>& loadedKinds = g_ChangeableDbLoadedFieldKinds[static_cast<size_t>(t)];
      if (static_cast<int32_t>(loadedKinds.size()) <= FieldCount(t)) continue;
      std::vector<uint8_t> kinds;
      for (int32_t kind : loadedKinds) kinds.push_back(static_cast<uint8_t>(kind % 1000));
      static const std::vector<int32_t> kNone;
      const std::vector<int32_t>& initials = t < static_cast<int32_t>(g_ChangeableDbLoadedFieldInitials.size())
                                                 ? g_ChangeableDbLoadedFieldInitials[static_cast<size_t>(t)]
                                                 : kNone;
      if (!SetFieldCount(t, kinds, static_cast<int32_t>(kinds.size()), initials)) {
        in.SetOverrun();
        return false;
      }
    }
  }
  NoteStructureChanged();
  return true;
}
