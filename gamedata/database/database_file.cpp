// Loading of the databases: the ".dat" values file, the ".project"
// definitions file, the three globals and their name indexes.
#include <algorithm>
#include <array>
#include <utility>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/data_file.h"
#include "gamedata/database/database.h"
#include "services/crt_random.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/resource_budgets.h"

Database g_UserDatabase;
Database g_ChangeableDatabase;
Database g_SystemDatabase;

int32_t g_DatabaseFormat = 0xC1;
uint8_t g_DatabaseInSaveData = 0;
int32_t g_DbReadMissed = 0;
uint8_t g_DatabaseProtectedSeed = 0;
uint64_t g_DatabaseStructureGeneration = 1;

std::array<DatabaseNameIndex, 3> g_DatabaseTypeNameIndex;
std::array<std::vector<DatabaseNameIndex>, 3> g_DatabaseDataNameIndex;
std::array<std::vector<DatabaseNameIndex>, 3> g_DatabaseFieldNameIndex;

std::vector<int32_t> g_ChangeableDbLoadedDataCounts;
std::vector<std::vector<int32_t>> g_ChangeableDbLoadedFieldKinds;
std::vector<std::vector<int32_t>> g_ChangeableDbLoadedFieldInitials;
ChangeableDefinitionForm g_ChangeableDefinitionForm;

namespace {

ByteReader* g_SaveReader = nullptr;

// Bytes the name indexes hold (DatabaseNameIndexBytes).
int64_t g_nameIndexBytes = 0;
// Set while database files are read anew (LoadDatabases, Database::Load):
// the name indexes held then were built from the databases being replaced,
// so the room of the files leaves them out, and the LinkDatabases that
// follows every load builds them again within what the loaded ones leave
// (until then the old ones still serve the lines prepared at a title start).
bool g_readingDatabaseFiles = false;

struct ReadingDatabaseFiles {
  bool before = g_readingDatabaseFiles;
  ReadingDatabaseFiles() { g_readingDatabaseFiles = true; }
  ~ReadingDatabaseFiles() { g_readingDatabaseFiles = before; }
  ReadingDatabaseFiles(const ReadingDatabaseFiles&) = delete;
  ReadingDatabaseFiles& operator=(const ReadingDatabaseFiles&) = delete;
};

// Rows without any cell take no bytes; a count beyond this in such a type
// only comes from a damaged file.
constexpr int64_t kMaxEmptyRows = 100000;

int g_readingSave = 0;

// What the databases' bytes may reach. The game's own files and a save are
// read to what a file may hold (FormatLimits), so a game that starts on the
// defaults starts on any stated machine (at 64 MB a database file of 17 MB
// was refused as too large) and a save written on the defaults loads whole.
// What play adds (rows and fields grown, CSV imports) has the machine's
// budget on top of what the game's files brought and the name indexes
// built for what was read: on the defaults the budget itself.
int64_t DatabaseBytesBudget() {
  const int64_t limit = FormatLimits().databaseBytes;
  if (g_readingSave > 0 || g_readingDatabaseFiles) return limit;
  int64_t fromFiles = g_nameIndexBytes;
  for (const Database* db : {&g_UserDatabase, &g_ChangeableDatabase, &g_SystemDatabase}) fromFiles += db->FileBytes();
  return std::min(limit, Budgets().databaseBytes + fromFiles);
}

ByteReader& Source() {
  if (g_DatabaseInSaveData && g_SaveReader) return *g_SaveReader;
  return g_DataFileBuffer;
}

bool SourceUsable() { return !g_DatabaseInSaveData || g_SaveReader != nullptr; }

// A text of the source in use: the data-file buffer converts from the game's
// code page; save data holds UTF-8.
std::string ReadSourceText() {
  ByteReader& source = Source();
  if (&source == &g_DataFileBuffer) return g_DataFileBuffer.ReadText();
  int32_t length = source.ReadInt32();
  if (source.damaged()) return {};
  if (length < 0) {
    source.MarkDamaged();
    return {};
  }
  return source.ReadZeroCutBytes(static_cast<uint64_t>(length));
}

// Reads a count and checks that at least count * minBytes bytes follow.
bool ReadCount(ByteReader& source, int32_t* count, uint64_t minBytes) {
  *count = source.ReadInt32();
  if (source.damaged()) return false;
  if (*count < 0) {
    source.MarkDamaged();
    return false;
  }
  return source.Need(static_cast<uint64_t>(*count) * minBytes);
}

void ShowMissingDatabaseFile(const std::string& path) {
  std::string text =
      FormatText(TranslateText("データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください"),
                 path.c_str());
  // The line under the box says why the file was not read.
  ShowLoaderMessageBox(text, TranslateText("読み込みエラー"), false, MissingDataFileCause(path));
  RequestFatalShutdown(1);
}

}  // namespace

void SetDatabaseSaveReader(ByteReader* reader) { g_SaveReader = reader; }
ReadingSavedDatabase::ReadingSavedDatabase() { ++g_readingSave; }
ReadingSavedDatabase::~ReadingSavedDatabase() { --g_readingSave; }

// ---- Records ----

int32_t DatabaseTypeValues::NumberCellCount() const {
  return static_cast<int32_t>(std::count_if(fieldSlots.begin(), fieldSlots.end(), IsNumberSlot));
}

int32_t DatabaseTypeValues::StringCellCount() const {
  return static_cast<int32_t>(std::count_if(fieldSlots.begin(), fieldSlots.end(), IsStringSlot));
}

bool DatabaseData::Read(int32_t numberCount, int32_t stringCount) {
  if (!SourceUsable()) return false;
  ByteReader& source = Source();
  if (numberCount < 0 || stringCount < 0) return false;
  if (!source.Need(static_cast<uint64_t>(numberCount) * 4 + static_cast<uint64_t>(stringCount) * 4))
    return false;
  numbers.assign(static_cast<size_t>(numberCount), 0);
  strings.assign(static_cast<size_t>(stringCount), std::string());
  for (int32_t& cell : numbers) cell = source.ReadInt32();
  for (std::string& cell : strings) {
    cell = ReadSourceText();
    if (source.damaged()) return false;
  }
  return !source.damaged();
}

bool DatabaseTypeValues::Read(int64_t* roomBytes) {
  if (!SourceUsable()) return false;
  ByteReader& source = Source();
  int32_t first = source.ReadInt32();
  if (source.damaged()) return false;
  int32_t fieldCount = first;
  if (first == -1) {
    marker = -1;
    fieldCount = source.ReadInt32();
  } else if (first <= -2) {
    nameSource = source.ReadInt32();
    marker = first;
    fieldCount = source.ReadInt32();
  }
  if (source.damaged()) return false;
  if (fieldCount < 0 || !source.Need(static_cast<uint64_t>(fieldCount) * 4)) {
    source.MarkDamaged();
    return false;
  }
  fieldSlots.assign(static_cast<size_t>(fieldCount), 0);
  for (int32_t& slot : fieldSlots) slot = source.ReadInt32();
  const int32_t numberCount = NumberCellCount();
  const int32_t stringCount = StringCellCount();
  const uint64_t rowBytes = static_cast<uint64_t>(numberCount + stringCount) * 4;
  int32_t rowCount = 0;
  if (!ReadCount(source, &rowCount, rowBytes)) return false;
  if ((rowBytes == 0 && rowCount > kMaxEmptyRows) || rowCount > FormatLimits().databaseRows) {
    source.MarkDamaged();
    return false;
  }
  // Checked before the rows are allocated: a few bytes a cell in the file
  // are some tens of bytes a row in memory.
  const int64_t heldBytes = int64_t{rowCount} * DatabaseRowBytes(numberCount, stringCount);
  if (heldBytes > *roomBytes) {
    source.MarkDamaged();
    return false;
  }
  *roomBytes -= heldBytes;
  data.assign(static_cast<size_t>(rowCount), DatabaseData{});
  for (DatabaseData& row : data) {
    if (!row.Read(numberCount, stringCount)) {
      source.MarkDamaged();
      return false;
    }
  }
  return true;
}

bool DatabaseTypeDef::Read(int64_t* roomBytes) {
  DataFileBuffer& source = g_DataFileBuffer;
  // Takes bytes from the room; past it the file is damaged.
  auto take = [&](int64_t bytes) {
    if (bytes <= *roomBytes) {
      *roomBytes -= bytes;
      return true;
    }
    source.MarkDamaged();
    return false;
  };
  name = source.ReadText();
  if (!take(kDatabaseDefinitionTextBytes + static_cast<int64_t>(name.size()))) return false;
  int32_t fieldCount = 0;
  if (!ReadCount(source, &fieldCount, 4) || !take(int64_t{fieldCount} * kDatabaseDefinitionFieldBytes)) return false;
  fieldNames.assign(static_cast<size_t>(fieldCount), std::string());
  for (std::string& text : fieldNames) {
    text = source.ReadText();
    if (source.damaged() || !take(static_cast<int64_t>(text.size()))) return false;
  }
  int32_t dataCount = 0;
  if (!ReadCount(source, &dataCount, 4) || !take(int64_t{dataCount} * kDatabaseDefinitionTextBytes)) return false;
  dataNames.assign(static_cast<size_t>(dataCount), std::string());
  for (std::string& text : dataNames) {
    text = source.ReadText();
    if (source.damaged() || !take(static_cast<int64_t>(text.size()))) return false;
  }
  const size_t fields = static_cast<size_t>(fieldCount);
  fieldTexts.resize(fields);
  fieldTextLists.resize(fields);
  fieldNumberLists.resize(fields);
  fieldInitialNumbers.resize(fields, 0);
  typeText = source.ReadText();
  if (source.damaged() || !take(kDatabaseDefinitionTextBytes + static_cast<int64_t>(typeText.size()))) return false;
  if (g_DatabaseFormat == 0xC0) return true;

  int32_t count = 0;
  if (!ReadCount(source, &count, 1)) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t value = source.ReadByte();
    if (i < kDatabaseMaxFields) fieldBytes[static_cast<size_t>(i)] = value;
  }
  if (!ReadCount(source, &count, 4)) return false;
  for (int32_t i = 0; i < count; ++i) {
    std::string text = source.ReadText();
    if (source.damaged()) return false;
    if (static_cast<size_t>(i) < fields) {
      if (!take(static_cast<int64_t>(text.size()))) return false;
      fieldTexts[static_cast<size_t>(i)] = std::move(text);
    }
  }
  // A list past the field count is read into a temporary and dropped: it
  // must fit the room as well, but leaves it as it was.
  if (!ReadCount(source, &count, 4)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t k = 0;
    if (!ReadCount(source, &k, 4)) return false;
    int64_t bytes = DatabaseDefinitionListBytes(k, kDatabaseDefinitionTextBytes);
    if (bytes > *roomBytes) return take(bytes);
    std::vector<std::string> list(static_cast<size_t>(k));
    for (std::string& text : list) {
      text = source.ReadText();
      bytes += static_cast<int64_t>(text.size());
    }
    if (source.damaged()) return false;
    if (static_cast<size_t>(i) < fields) {
      if (!take(bytes)) return false;
      fieldTextLists[static_cast<size_t>(i)] = std::move(list);
    }
  }
  if (!ReadCount(source, &count, 4)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t k = 0;
    if (!ReadCount(source, &k, 4)) return false;
    const int64_t bytes = DatabaseDefinitionListBytes(k, static_cast<int64_t>(sizeof(int32_t)));
    if (bytes > *roomBytes) return take(bytes);
    std::vector<int32_t> list(static_cast<size_t>(k));
    for (int32_t& value : list) value = source.ReadInt32();
    if (static_cast<size_t>(i) < fields) {
      if (!take(bytes)) return false;
      fieldNumberLists[static_cast<size_t>(i)] = std::move(list);
    }
  }
  if (!ReadCount(source, &count, 4)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t value = source.ReadInt32();
    if (static_cast<size_t>(i) < fields) fieldInitialNumbers[static_cast<size_t>(i)] = value;
  }
  return !source.damaged();
}

// ---- Database ----

Database::Database() {
  g_DatabaseInSaveData = 0;
  g_DatabaseFormat = 0xC1;
}

void Database::MoveFrom(Database& source) {
  if (&source == this) return;
  kind = source.kind;
  links = source.links;
  types = std::move(source.types);
  typeDefs = std::move(source.typeDefs);
  definitionBytes_ = source.definitionBytes_;
  protectedSeed = source.protectedSeed;
  source.types.clear();
  source.typeDefs.clear();
  source.definitionBytes_ = 0;
  RecountHeld();
  source.RecountHeld();
  NoteStructureChanged();
}

void Database::CopyFrom(const Database& source) {
  if (&source == this) return;
  kind = source.kind;
  links = source.links;
  types = source.types;
  typeDefs = source.typeDefs;
  definitionBytes_ = source.definitionBytes_;
  protectedSeed = source.protectedSeed;
  RecountHeld();
  NoteStructureChanged();
}

void Database::RecountHeld() {
  heldRows_ = 0;
  heldBytes_ = 0;
  for (const DatabaseTypeValues& type : types) {
    heldRows_ += static_cast<int64_t>(type.data.size());
    heldBytes_ += type.HeldBytes();
  }
}

int64_t Database::RoomBytes() const {
  const std::array<std::pair<const Database*, DatabaseKind>, 3> live = {{{&g_UserDatabase, DatabaseKind::User},
                                                                         {&g_ChangeableDatabase, DatabaseKind::Changeable},
                                                                         {&g_SystemDatabase, DatabaseKind::System}}};
  const bool isLive = this == &g_UserDatabase || this == &g_ChangeableDatabase || this == &g_SystemDatabase;
  int64_t others = 0;
  for (const auto& [database, liveKind] : live) {
    if (isLive ? database != this : liveKind != kind) others += database->heldBytes_ + database->definitionBytes_;
  }
  const int64_t indexes = g_readingDatabaseFiles ? 0 : g_nameIndexBytes;
  return DatabaseBytesBudget() - others - indexes - heldBytes_ - definitionBytes_;
}

bool Database::ReadDefinitions(std::vector<DatabaseTypeDef>& defs, int32_t count, int64_t* bytes) const {
  // The definitions read replace this database's own.
  const int64_t start = RoomBytes() + definitionBytes_;
  int64_t room = start;
  const int64_t fixedBytes = int64_t{count} * static_cast<int64_t>(sizeof(DatabaseTypeDef));
  bool ok = count >= 0 && fixedBytes <= room;
  if (ok) {
    room -= fixedBytes;
    defs.assign(static_cast<size_t>(count), DatabaseTypeDef{});
    for (DatabaseTypeDef& def : defs) {
      if (!(ok = def.Read(&room))) break;
    }
  }
  *bytes = start - room;
  return ok;
}

void Database::AdoptDefinitions(std::vector<DatabaseTypeDef>&& defs, int64_t bytes) {
  typeDefs = std::move(defs);
  definitionBytes_ = bytes;
}

bool Database::ReadTypes() {
  // The types assigned hold a row of one text each: counted from nothing.
  heldRows_ = 0;
  heldBytes_ = 0;
  int64_t room = RoomBytes();
  // Rows of all types together stay within the budget too: millions of
  // small rows cost far more memory than their bytes in the file.
  int64_t rows = 0;
  bool ok = true;
  for (DatabaseTypeValues& type : types) {
    ok = type.Read(&room);
    rows += static_cast<int64_t>(type.data.size());
    if (!ok || rows > FormatLimits().databaseRows) {
      ok = false;
      break;
    }
  }
  RecountHeld();
  return ok;
}

int32_t Database::DataCount(int32_t type) const {
  if (type < 0 || type >= TypeCount()) return -1;
  return static_cast<int32_t>(types[static_cast<size_t>(type)].data.size());
}

int32_t Database::FieldCount(int32_t type) const {
  if (type < 0 || type >= TypeCount()) return 0;
  return static_cast<int32_t>(types[static_cast<size_t>(type)].fieldSlots.size());
}

bool Database::Load(const std::string& dataFolder, const std::string& stem) {
  const ReadingDatabaseFiles reading;
  fileRows_ = 0;
  fileBytes_ = 0;
  const std::string datPath = dataFolder + stem + ".dat";
  DataFileBuffer& buffer = g_DataFileBuffer;
  FileReadResult read = ReadWholeDataFile(datPath, buffer);
  if (read == FileReadResult::Missing) {
    ShowMissingDatabaseFile(datPath);
    return false;
  }
  auto damaged = [&](const std::string& path) {
    buffer.Release();
    ReportFailedDataFile(path, buffer.readFrom);
    return false;
  };
  auto tooLarge = [&](const std::string& path) {
    buffer.Release();
    ReportTooLargeDataFile(path);
    return false;
  };
  if (read == FileReadResult::TooLarge) return tooLarge(datPath);
  if (read != FileReadResult::Ok) return damaged(datPath);
  DataFileHeaderInfo info;
  std::vector<uint8_t> extra;
  if (!OpenDataFileBody(buffer, 'M', &info, &extra)) return damaged(datPath);
  const bool isProtected = info.form == HeaderForm::Extended;
  // The extra block: 5 bytes, int32 L, L bytes; the first of those is the seed.
  const uint8_t seed = isProtected && extra.size() > 9 ? extra[9] : 0;
  g_DatabaseFormat = 0xC0;
  uint8_t format = buffer.ReadByte();
  if (buffer.damaged()) return damaged(datPath);
  // A format byte the runner does not know is what a newer editor writes:
  // the database stays as it was and the game goes on, the file under its
  // name; it is said which file and which byte (it went unsaid: zero bytes
  // there ended the start without a word).
  if (format < 0xC0 || format > 0xC2) {
    SayCauseLine(UnknownDataFileByteLine(datPath, DataFileByte::Format, buffer.position - 1, format, true));
    buffer.Release();
    return false;
  }
  g_DatabaseFormat = format;
  int32_t typeCount = 0;
  if (!ReadCount(buffer, &typeCount, 8) || typeCount > FormatLimits().databaseTypes) return damaged(datPath);
  types.assign(static_cast<size_t>(typeCount), DatabaseTypeValues{});
  NoteStructureChanged();
  if (!ReadTypes()) return damaged(datPath);
  uint8_t endByte = buffer.ReadByte();
  if (buffer.damaged()) return damaged(datPath);
  if (endByte < 0xC0 || endByte > 0xC2) {
    buffer.Release();
    ShowLoaderMessageBox(
        FormatText(TranslateText("データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"),
                   stem.c_str()),
        "MsgBox", false);
    return false;
  }
  if (!VerifyDataFileBody(buffer, info)) return damaged(datPath);
  buffer.Release();

  const std::string projectPath = dataFolder + stem + ".project";
  const int32_t textIsUtf8 = buffer.textIsUtf8;
  read = ReadWholeDataFile(projectPath, buffer);
  if (read == FileReadResult::Missing) {
    ShowMissingDatabaseFile(projectPath);
    return false;
  }
  if (read == FileReadResult::TooLarge) return tooLarge(projectPath);
  if (read != FileReadResult::Ok) return damaged(projectPath);
  // The texts of the definitions are in the form of the values file's texts.
  buffer.textIsUtf8 = textIsUtf8;
  if (isProtected) {
    CrtRandom random(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(seed))));
    for (uint8_t& byte : buffer.data) byte ^= static_cast<uint8_t>(random.Next() & 0xFF);
  }
  int32_t defCount = 0;
  if (!ReadCount(buffer, &defCount, 16) || defCount > FormatLimits().databaseTypes) return damaged(projectPath);
  // The editor writes a definition (the type's name) for every type of the
  // values file, but none beside stored types proves nothing damaged (the
  // file has no check byte): the database is read without names, and it is
  // said which file holds none for how many types. Mended: the game played
  // on without a word until a name was looked up.
  if (defCount == 0 && typeCount > 0)
    SayCauseLine(FormatCatalogText(
        TranslateText("%s の 0 バイト目の定義の数が 0 です：%d 個のタイプを持つ %s の定義が一つもありません。タイプ名・データ名・項目名なしでゲームを続けます"),
        projectPath.c_str(), typeCount, datPath.c_str()));
  // Definitions and rows together stay within the bytes of all databases:
  // a crafted file of empty names and lists made ~1.8 GB of a 64 MB file.
  int64_t definitionBytes = 0;
  const bool defsRead = ReadDefinitions(typeDefs, defCount, &definitionBytes);
  definitionBytes_ = definitionBytes;  // those read so far are held even when refused
  if (!defsRead) return damaged(projectPath);
  buffer.Release();
  if (isProtected) protectedSeed = seed;
  if (stem == kChangeableDatabaseStem) g_ChangeableDefinitionForm = {true, format, isProtected, seed};
  fileRows_ = heldRows_;
  fileBytes_ = heldBytes_ + definitionBytes_;
  return true;
}

// ---- The three databases ----

void LoadDatabases(const std::string& dataFolder, bool skipChangeable) {
  const ReadingDatabaseFiles reading;
  {
    Database fresh;
    g_SystemDatabase.MoveFrom(fresh);
  }
  {
    Database fresh;
    g_UserDatabase.MoveFrom(fresh);
  }
  g_SystemDatabase.kind = DatabaseKind::System;
  g_UserDatabase.kind = DatabaseKind::User;
  g_SystemDatabase.Load(dataFolder, kSystemDatabaseStem);
  if (FatalShutdownRequested()) return;
  g_UserDatabase.Load(dataFolder, kUserDatabaseStem);
  if (FatalShutdownRequested()) return;
  g_DatabaseProtectedSeed = g_UserDatabase.protectedSeed;
  for (int32_t t = 1; t <= 3; ++t) g_SystemDatabase.ResizeType(t, g_SystemDatabase.DataCount(t) + 10);
  if (skipChangeable) return;

  {
    Database fresh;
    g_ChangeableDatabase.MoveFrom(fresh);
  }
  g_ChangeableDatabase.kind = DatabaseKind::Changeable;
  g_ChangeableDatabase.Load(dataFolder, kChangeableDatabaseStem);
  if (FatalShutdownRequested()) return;

  const Database& db = g_ChangeableDatabase;
  g_ChangeableDbLoadedDataCounts.clear();
  g_ChangeableDbLoadedFieldKinds.assign(static_cast<size_t>(db.TypeCount()), {});
  g_ChangeableDbLoadedFieldInitials.assign(static_cast<size_t>(db.TypeCount()), {});
  for (int32_t t = 0; t < db.TypeCount(); ++t) {
    g_ChangeableDbLoadedDataCounts.push_back(db.DataCount(t));
    const DatabaseTypeValues& values = db.types[static_cast<size_t>(t)];
    const DatabaseTypeDef* def = t < static_cast<int32_t>(db.typeDefs.size()) ? &db.typeDefs[static_cast<size_t>(t)] : nullptr;
    for (size_t k = 0; k < values.fieldSlots.size(); ++k) {
      g_ChangeableDbLoadedFieldKinds[static_cast<size_t>(t)].push_back(values.fieldSlots[k] / 1000);
      int32_t initial = def && k < def->fieldInitialNumbers.size() ? def->fieldInitialNumbers[k] : 0;
      g_ChangeableDbLoadedFieldInitials[static_cast<size_t>(t)].push_back(initial);
    }
  }
}

namespace {

// Work of entering one name into an index beside its bytes: its view, its
// share of the sort and its entry (about as long as walking 64 bytes).
constexpr size_t kNameIndexEntryWork = 64;

int64_t LiveDatabaseBytes() {
  int64_t bytes = 0;
  for (const Database* db : {&g_ChangeableDatabase, &g_SystemDatabase, &g_UserDatabase})
    bytes += db->HeldBytes() + db->DefinitionBytes();
  return bytes;
}

// Bytes of the per-type lists of indexes of a database of typeCount types.
int64_t PerTypeIndexBytes(size_t typeCount) {
  return typeCount > 0 ? 2 * (static_cast<int64_t>(typeCount * sizeof(DatabaseNameIndex)) + kDatabaseAllocationHeaderBytes)
                       : 0;
}

// Builds the index of count names (nameAt(i) the name of number i) when its
// bytes fit the room, and takes them from it. False, with nothing built,
// when they do not fit (*tooLarge set) or the program is asked to end.
template <typename NameAt>
bool BuildNameIndex(DatabaseNameIndex& index, int32_t count, NameAt nameAt, std::vector<DatabaseNameIndex::NameAt>& names,
                    int64_t* room, bool* tooLarge) {
  names.clear();
  names.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    const std::string_view name = nameAt(i);
    if (EndRequestedDuringWork(name.size() + kNameIndexEntryWork)) return false;
    names.emplace_back(name, i);
  }
  DatabaseNameIndex::SortNames(names);
  if (DatabaseNameIndex::BytesFor(names) > *room) {
    *tooLarge = true;
    return false;
  }
  index.Assign(names);
  *room -= index.HeldBytes();
  g_nameIndexBytes += index.HeldBytes();
  return true;
}

// Where the last build stopped for the budget ({nullptr, -1} after a whole
// one): a start links the databases two or three times over the same files,
// and says so once.
std::pair<const Database*, int32_t> g_lastStop{nullptr, -1};

void ReportNameIndexesPastBudget(const Database& db, int32_t type) {
  if (g_lastStop == std::pair<const Database*, int32_t>{&db, type}) return;
  g_lastStop = {&db, type};
  const std::string line1 = TranslateText("DBの名前の索引が上限を超えたため、これより後の名前は探せません");
  const std::string line2 = db.DisplayName() + " " + FormatText(TranslateText("タイプ%d データ数%d"), type, db.DataCount(type));
  // The box shows reports only while the game runs: at the start and the
  // title start the lines go to standard error and the error log.
  if (!ErrorBoxShowsReports()) {
    SayCauseLine(line1);
    SayCauseLine(line2);
  }
  ShowErrorBox(true, line1, line2, "");
}

}  // namespace

void ReleaseDatabaseNameIndexes() {
  for (size_t which = 0; which < 3; ++which) {
    g_DatabaseTypeNameIndex[which] = DatabaseNameIndex();
    std::vector<DatabaseNameIndex>().swap(g_DatabaseDataNameIndex[which]);
    std::vector<DatabaseNameIndex>().swap(g_DatabaseFieldNameIndex[which]);
  }
  g_nameIndexBytes = 0;
}

void LinkDatabases() {
  Database* const all[3] = {&g_ChangeableDatabase, &g_SystemDatabase, &g_UserDatabase};
  for (Database* db : all) db->links = {&g_SystemDatabase, &g_UserDatabase, &g_ChangeableDatabase};
  // The indexes copy every type, data and field name (names from a row's
  // first text and from other databases included): 2.6 million names took
  // ~290 MB beside the databases' budget. They now count in it, built in
  // the room the databases leave; a growth of rows later leaves them theirs.
  ReleaseDatabaseNameIndexes();
  // Built for what was read, within what a file may hold: a stated
  // machine's budget bounds what play adds (DatabaseBytesBudget).
  int64_t room = FormatLimits().databaseBytes - LiveDatabaseBytes();
  std::vector<DatabaseNameIndex::NameAt> names;
  bool tooLarge = false;
  for (size_t which = 0; which < 3; ++which) {
    const Database& db = *all[which];
    const size_t typeCount = static_cast<size_t>(db.TypeCount());
    const int64_t listBytes = PerTypeIndexBytes(typeCount);
    if (listBytes > room) tooLarge = true;
    // A request to end the program stops the build where it is (the game
    // ends before another line runs): 2.4 million names took 4 s at the
    // start, at every save loaded and every reload, without a look.
    const auto stop = [&](int32_t type) {
      if (tooLarge) ReportNameIndexesPastBudget(db, type);
    };
    if (tooLarge) return stop(0);
    room -= listBytes;
    g_nameIndexBytes += listBytes;
    g_DatabaseDataNameIndex[which].resize(typeCount);
    g_DatabaseFieldNameIndex[which].resize(typeCount);
    if (!BuildNameIndex(g_DatabaseTypeNameIndex[which], db.TypeCount(), [&](int32_t t) { return db.TypeNameView(t); },
                        names, &room, &tooLarge))
      return stop(0);
    for (int32_t t = 0; t < db.TypeCount(); ++t) {
      if (!BuildNameIndex(g_DatabaseDataNameIndex[which][static_cast<size_t>(t)], db.DataCount(t),
                          [&](int32_t d) { return db.DataNameView(t, d); }, names, &room, &tooLarge) ||
          !BuildNameIndex(g_DatabaseFieldNameIndex[which][static_cast<size_t>(t)], db.FieldCount(t),
                          [&](int32_t f) { return db.FieldNameView(t, f); }, names, &room, &tooLarge))
        return stop(t);
    }
  }
  g_lastStop = {nullptr, -1};
}

int64_t DatabaseNameIndexBytes() { return g_nameIndexBytes; }

void ShiftDatabaseNameIndex(int32_t which, int32_t type, int32_t first, int32_t delta) {
  if (which < 0 || which > 2) return;
  auto& perType = g_DatabaseDataNameIndex[static_cast<size_t>(which)];
  if (type < 0 || static_cast<size_t>(type) >= perType.size()) return;
  perType[static_cast<size_t>(type)].Shift(first, delta);
}
