// The three databases (User, Changeable, System): types with field slots,
// data rows of number and string cells, the definitions with their names,
// loading from the ".dat" and ".project" files, the name indexes and cell
// access with its diagnostics.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/database/database_name_index.h"

class SaveBuffer;

enum class DatabaseKind : int32_t { User = 0, Changeable = 1, System = 2 };

// A field's slot code: 1000 + k is number cell k, 2000 + k string cell k;
// any other code has no cell.
inline bool IsNumberSlot(int32_t slot) { return slot >= 1000 && slot <= 1999; }
inline bool IsStringSlot(int32_t slot) { return slot >= 2000 && slot <= 2999; }

// Where a type takes the names of its data rows.
enum DatabaseNameSource : int32_t {
  kNameFromDefinition = 0,
  kNameFromFirstString = 1,
  kNameFromPreviousType = 2,
  kNameFromSystemType = 10000,      // + type
  kNameFromUserType = 20000,        // + type
  kNameFromChangeableType = 30000,  // + type
};

// Capacity of the per-field byte table of a definition (fields per type).
inline constexpr int32_t kDatabaseMaxFields = 100;
// Data rows a value id can address: 0..9999.
inline constexpr int32_t kDatabaseAddressableRows = 10000;

struct DatabaseData {
  std::vector<int32_t> numbers;
  std::vector<std::string> strings{std::string()};

  // Reads n number cells and s texts from the database buffer in use.
  bool Read(int32_t numberCount, int32_t stringCount);
  // Saved form of a row (changeable_database.cpp): grows the cells to n
  // numbers and s texts when shorter, then writes exactly those.
  void WriteData(SaveBuffer& out, int32_t numberCount, int32_t stringCount);
};

// Bytes a data row holds beside its cells: its two vectors, the headers of
// their two allocations, and its data name.
inline constexpr int64_t kDatabaseAllocationHeaderBytes = 16;
inline constexpr int64_t kDatabaseRowOverheadBytes =
    static_cast<int64_t>(sizeof(DatabaseData) + sizeof(std::string)) + 2 * kDatabaseAllocationHeaderBytes;
// Bytes a data row of numberCells and stringCells holds (the texts count in
// the strings' total, the string objects here).
inline int64_t DatabaseRowBytes(int64_t numberCells, int64_t stringCells) {
  return kDatabaseRowOverheadBytes + numberCells * static_cast<int64_t>(sizeof(int32_t)) +
         stringCells * static_cast<int64_t>(sizeof(std::string));
}

// Bytes a definition holds in memory, counted with the rows against the
// bytes of all databases: a few bytes of a ".project" file are tens of bytes
// in memory (an empty name of 4 bytes is a string object of 32; a field name
// brings four lists and an initial number along). A text is its object and
// its bytes, a field its name, text, two lists and initial number, a list of
// n entries its allocation.
inline constexpr int64_t kDatabaseDefinitionTextBytes = static_cast<int64_t>(sizeof(std::string));
inline constexpr int64_t kDatabaseDefinitionFieldBytes =
    2 * kDatabaseDefinitionTextBytes + static_cast<int64_t>(sizeof(std::vector<std::string>)) +
    static_cast<int64_t>(sizeof(std::vector<int32_t>)) + static_cast<int64_t>(sizeof(int32_t));
inline int64_t DatabaseDefinitionListBytes(int64_t entries, int64_t entryBytes) {
  return entries > 0 ? kDatabaseAllocationHeaderBytes + entries * entryBytes : 0;
}

struct DatabaseTypeDef;

struct DatabaseTypeValues {
  std::vector<int32_t> fieldSlots{2000};
  std::vector<DatabaseData> data{DatabaseData{}};
  int32_t marker = -2;
  int32_t nameSource = 0;

  // Numbers of number and string slot codes.
  int32_t NumberCellCount() const;
  int32_t StringCellCount() const;
  // Bytes one of its rows holds, and all of them.
  int64_t RowBytes() const { return DatabaseRowBytes(NumberCellCount(), StringCellCount()); }
  int64_t HeldBytes() const { return static_cast<int64_t>(data.size()) * RowBytes(); }
  // A new row: sized to the cells, the number fields at def's initial
  // numbers (0 without a definition).
  DatabaseData FreshRow(const DatabaseTypeDef* def) const;
  // Reads one stored type (all three stored forms). False when the data is
  // damaged (past the end, or counts that cannot be true), or when its rows
  // would take more than *roomBytes; what they take is deducted from it.
  bool Read(int64_t* roomBytes);
  // Saved form of a type (changeable_database.cpp): marker -2, name source,
  // slot codes, row count and rows.
  void WriteSaveData(SaveBuffer& out);
};

struct DatabaseTypeDef {
  std::string name;
  std::string typeText;
  std::vector<std::string> dataNames{std::string()};
  std::vector<std::string> fieldNames{std::string()};
  std::array<uint8_t, kDatabaseMaxFields> fieldBytes{};
  std::vector<std::string> fieldTexts{std::string()};
  std::vector<std::vector<std::string>> fieldTextLists{std::vector<std::string>()};
  std::vector<std::vector<int32_t>> fieldNumberLists{std::vector<int32_t>()};
  std::vector<int32_t> fieldInitialNumbers{0};

  // Reads one definition from g_DataFileBuffer (the layout depends on
  // g_DatabaseFormat). Lists longer than the field count (and field bytes
  // beyond 100) are read and their excess dropped. False when damaged, or
  // when what it holds in memory would pass *roomBytes (each count checked
  // before its entries are made, a list dropped after reading too); what it
  // holds is deducted from *roomBytes.
  bool Read(int64_t* roomBytes);
};

class Database;

// A kept address of a number cell that stays right while rows are inserted,
// removed or resized: it re-resolves by type, data and field after every
// change of row structure of any database, and gives none when the cell is
// gone.
class DatabaseCellRef {
 public:
  DatabaseCellRef() = default;
  DatabaseCellRef(Database* database, int32_t type, int32_t data, int32_t field);
  int32_t* Get();
  bool valid() { return Get() != nullptr; }

 private:
  Database* database_ = nullptr;
  int32_t type_ = 0, data_ = 0, field_ = 0;
  int32_t* cell_ = nullptr;
  uint64_t generation_ = 0;
};

// Counts every change of row or field structure of any database (rows
// inserted, removed, resized; types replaced by loading, copying, moving).
// Kept cell addresses are valid only while it is unchanged.
extern uint64_t g_DatabaseStructureGeneration;

class Database {
 public:
  DatabaseKind kind = DatabaseKind::Changeable;
  std::array<Database*, 3> links{nullptr, nullptr, nullptr};  // System, User, Changeable
  std::vector<DatabaseTypeValues> types;
  std::vector<DatabaseTypeDef> typeDefs;
  uint8_t protectedSeed = 0;

  // Sets g_DatabaseInSaveData to 0 and g_DatabaseFormat to 0xC1.
  Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  int32_t TypeCount() const { return static_cast<int32_t>(types.size()); }
  // Rows of the type, -1 when it does not exist.
  int32_t DataCount(int32_t type) const;
  // Field slots of the type, 0 when it does not exist.
  int32_t FieldCount(int32_t type) const;

  void MoveFrom(Database& source);
  void CopyFrom(const Database& source);
  void CopyConstruct(const Database& source) { CopyFrom(source); }

  // Loads dataFolder + stem + ".dat" and ".project". False when the format
  // byte or the end byte of the ".dat" is wrong. A missing file shows its
  // box and asks for the shutdown with exit code 1; a damaged file takes the
  // damaged-file path; both return false too.
  bool Load(const std::string& dataFolder, const std::string& stem);

  // Cell access (see the diagnostics in database_access.cpp).
  int32_t* FindNumberCell(int32_t type, int32_t data, int32_t field);
  int32_t GetNumber(int32_t type, int32_t data, int32_t field);
  std::string GetString(int32_t type, int32_t data, int32_t field, std::string* destination = nullptr);
  bool SetNumber(int32_t type, int32_t data, int32_t field, int32_t value);
  bool SetString(int32_t type, int32_t data, int32_t field, const std::string& text);

  std::string TypeName(int32_t type) const { return std::string(TypeNameView(type)); }
  std::string FieldName(int32_t type, int32_t field) const { return std::string(FieldNameView(type, field)); }
  std::string DataName(int32_t type, int32_t data, int32_t depth = 0) const {
    return std::string(DataNameView(type, data, depth));
  }
  // The same names where they are held (a definition, a row's first text,
  // the texts of missing entries), valid until the database changes.
  std::string_view TypeNameView(int32_t type) const;
  std::string_view FieldNameView(int32_t type, int32_t field) const;
  std::string_view DataNameView(int32_t type, int32_t data, int32_t depth = 0) const;

  // Grows or shrinks a type to n rows; new rows take the fields' initial
  // numbers. Reports a missing type, and growth that would take the rows of
  // the database past their budget or the bytes of all databases past
  // theirs (nothing changes); false then.
  bool ResizeType(int32_t type, int32_t n);
  // Whether an existing type may grow to rowsAfter rows within both
  // budgets; reports the refusal of the growth when not.
  bool MayGrowType(int32_t type, int64_t rowsAfter);
  // Removes rows first .. first + count - 1 of a type (all inside it).
  void RemoveRows(int32_t type, int32_t first, int32_t count);

  // Rows and bytes (DatabaseRowBytes a row) this database holds, kept by
  // every change of rows or fields made through it. The budget of the bytes
  // counts the three live databases together, a database that is not live
  // (a save's) standing in for the live one of its kind: a check is three
  // additions, never a walk of the rows.
  int64_t HeldRows() const { return heldRows_; }
  int64_t HeldBytes() const { return heldBytes_; }
  // Counts both again from the types (a step a type, not a row): after the
  // types or rows were replaced directly.
  void RecountHeld();
  // Bytes its definitions hold (kDatabaseDefinitionTextBytes and the rest),
  // counted as read and as fields are added; within the same budget of the
  // bytes of all databases as the rows. Definitions set directly count 0.
  int64_t DefinitionBytes() const { return definitionBytes_; }
  // Rows, and bytes of rows and definitions, the game's own file brought
  // at its last read (Load): what play adds has a stated machine's budget
  // on top of them (0 for a database no file was read into).
  int64_t FileRows() const { return fileRows_; }
  int64_t FileBytes() const { return fileBytes_; }
  // Reads count definitions from g_DataFileBuffer into defs (replacing what
  // they held) within the room the budget leaves once the rows and the
  // other databases are counted, this database's own definitions being
  // replaced; *bytes gets what those read hold. False when one is damaged
  // or they pass the room (those read so far stay in defs).
  bool ReadDefinitions(std::vector<DatabaseTypeDef>& defs, int32_t count, int64_t* bytes) const;
  // Takes definitions read by ReadDefinitions as this database's own.
  void AdoptDefinitions(std::vector<DatabaseTypeDef>&& defs, int64_t bytes);

  // The name of this database in diagnostics.
  std::string DisplayName() const;

  // ---- Changeable database (changeable_database.cpp) ----
  // Sets the type's field count to `count` and renumbers the slots by the
  // kinds (1 number, 2 string, one byte per field); new fields get their
  // initial number (0 when initials is shorter) or an empty text in every row.
  // False, and nothing changes, when the new cells would take the bytes of
  // all databases past their budget.
  bool SetFieldCount(int32_t type, const std::vector<uint8_t>& kinds, int32_t count,
                     const std::vector<int32_t>& initials);
  // Reads the changeable-database part of a save (marker byte, type count,
  // types), then the definitions of the game's changeable database file,
  // and completes types and fields that the game gained since the save.
  // False when the buffer ran short (overrun flag set), or when the types
  // or the bytes of the rows pass their budgets (the save is damaged). A missing or damaged
  // definitions file asks for the shutdown (FatalShutdownRequested) and
  // returns true.
  bool ReadSaveData(SaveBuffer& in);

  // ---- CSV (database_csv.cpp) ----
  // The CSV text of rows first .. first + count - 1 of a type: UTF-8
  // signature, header line of quoted field names, one line per row; every
  // cell followed by a comma, quotes inside texts doubled, lines end CR LF.
  // A request to end the program stops it where it is, with *stoppedForEnd
  // set (when given): the text is then incomplete.
  std::string FormatCsv(int32_t type, int32_t first, int32_t count, bool* stoppedForEnd = nullptr);
  // Writes FormatCsv to path (UTF-8, relative to the current folder). False
  // when the file could not be written, or was not because the program is
  // ending (the old file stays whole).
  bool ExportCsv(const std::string& path, int32_t type, int32_t first, int32_t count);
  // Reads a CSV game file (archives included) and parses it; a missing file
  // is reported and gives 0.
  int32_t ImportCsv(const std::string& path, int32_t type, int32_t first, int32_t count, bool store);
  // Parses CSV text: the header line skipped, then rows from first on, at
  // most count rows (at least one). With store the cells are written into
  // the type; without it the rows are only counted. Returns the rows read.
  int32_t ParseCsv(const std::string& text, int32_t type, int32_t first, int32_t count, bool store);

  // Call after any change of the row or field structure made outside the
  // operations above (row insertion, removal, field changes).
  static void NoteStructureChanged() { ++g_DatabaseStructureGeneration; }

 private:
  const DatabaseTypeDef* Definition(int32_t type) const;
  bool ReportChangeableWithoutTypes();
  // Bytes this database may still take within the budget of all databases
  // (the name indexes count there too, except while the files are read
  // anew: see LinkDatabases).
  int64_t RoomBytes() const;
  // Reads the types of a file or save into the types assigned: false when
  // one is damaged, or the rows of all pass the row budget or the room
  // left in the bytes of all databases.
  bool ReadTypes();

  int64_t heldRows_ = 0;
  int64_t heldBytes_ = 0;
  int64_t definitionBytes_ = 0;
  int64_t fileRows_ = 0;
  int64_t fileBytes_ = 0;
};

extern Database g_UserDatabase;
extern Database g_ChangeableDatabase;
extern Database g_SystemDatabase;

// Format byte of the database files as last set (0xC0, 0xC1, 0xC2).
extern int32_t g_DatabaseFormat;
// 1 while the changeable-database part of a save is read or written: the
// readers then read from the save buffer (see SetDatabaseSaveReader).
extern uint8_t g_DatabaseInSaveData;
// 1 after a read of a missing database part was reported; the interpreter
// tests and clears it after each command line.
extern int32_t g_DbReadMissed;
// The protection seed of the User database, copied by LoadDatabases.
extern uint8_t g_DatabaseProtectedSeed;

// Name indexes, each in the order Changeable 0, System 1, User 2.
extern std::array<DatabaseNameIndex, 3> g_DatabaseTypeNameIndex;
extern std::array<std::vector<DatabaseNameIndex>, 3> g_DatabaseDataNameIndex;
extern std::array<std::vector<DatabaseNameIndex>, 3> g_DatabaseFieldNameIndex;
// Bytes the name indexes hold (their blocks and the per-type lists), counted
// in the bytes of all databases.
int64_t DatabaseNameIndexBytes();
// Gives the name indexes back (empty until the next LinkDatabases).
void ReleaseDatabaseNameIndexes();

// The Changeable database as loaded: rows per type, slot code / 1000 per
// field, initial number per field.
extern std::vector<int32_t> g_ChangeableDbLoadedDataCounts;
extern std::vector<std::vector<int32_t>> g_ChangeableDbLoadedFieldKinds;
extern std::vector<std::vector<int32_t>> g_ChangeableDbLoadedFieldInitials;

// How the Changeable database's ".project" was read by the last load that
// read it whole: the format byte of its ".dat" and its protection. A save's
// changeable part is completed from that ".project" read again the same way
// (the format and seed globals change with every database constructed or
// loaded since, a snapshot's included).
struct ChangeableDefinitionForm {
  bool known = false;
  int32_t format = 0xC1;
  bool isProtected = false;
  uint8_t seed = 0;
};
extern ChangeableDefinitionForm g_ChangeableDefinitionForm;

// Loads the System and the User database and, unless skipChangeable, the
// Changeable database from dataFolder + "BasicData/...". No caller can do
// anything with a failed load: the program goes on with what was read, each
// database having shown its own message, and fatal failures have asked for
// the shutdown (FatalShutdownRequested).
void LoadDatabases(const std::string& dataFolder, bool skipChangeable);
// Links the three databases to each other and rebuilds the name indexes
// within the room the databases leave in their budget; past it the build
// stops with a report (names not entered are not found) and the game goes
// on.
void LinkDatabases();
// Adjusts the data-name index of one type after rows were inserted
// (delta > 0) or removed (delta < 0) at first. which: 0 Changeable,
// 1 System, 2 User.
void ShiftDatabaseNameIndex(int32_t which, int32_t type, int32_t first, int32_t delta);

// The reader the stored types use while g_DatabaseInSaveData is 1 (the save
// buffer installs itself here). Without one, reads in save mode fail.
class ByteReader;
void SetDatabaseSaveReader(ByteReader* reader);
// While one lives, the database reads (the saved types and the definitions
// read again for them) take what a file may hold (FormatLimits) for their
// room: a save written on the defaults loads on a stated machine.
class ReadingSavedDatabase {
 public:
  ReadingSavedDatabase();
  ~ReadingSavedDatabase();
  ReadingSavedDatabase(const ReadingSavedDatabase&) = delete;
  ReadingSavedDatabase& operator=(const ReadingSavedDatabase&) = delete;
};

// Stems of the three databases inside the data folder.
inline constexpr const char* kUserDatabaseStem = "BasicData/DataBase";
inline constexpr const char* kChangeableDatabaseStem = "BasicData/CDataBase";
inline constexpr const char* kSystemDatabaseStem = "BasicData/SysDataBase";
