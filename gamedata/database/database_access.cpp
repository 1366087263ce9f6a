// Cell access of the databases with the reports of reads of missing parts,
// the names of types, fields and data rows, and the resizing of types.
#include <algorithm>
#include <cstdint>

#include "catalogue/text_catalogue.h"
#include "gamedata/data_file.h"
#include "gamedata/database/database.h"
#include "gamedata/string_budget.h"
#include "services/error_report.h"
#include "services/resource_budgets.h"

namespace {

const char* const kErrorText = "<<ERROR>>";

// Number chains of name sources longer than this are loops.
constexpr int32_t kMaxNameDepth = 51;

}  // namespace

// ---- Kept cell addresses ----

DatabaseCellRef::DatabaseCellRef(Database* database, int32_t type, int32_t data, int32_t field)
    : database_(database), type_(type), data_(data), field_(field) {}

int32_t* DatabaseCellRef::Get() {
  if (!database_) return nullptr;
  if (generation_ != g_DatabaseStructureGeneration) {
    cell_ = database_->FindNumberCell(type_, data_, field_);
    generation_ = g_DatabaseStructureGeneration;
  }
  return cell_;
}

// ---- Names ----

std::string Database::DisplayName() const {
  switch (kind) {
    case DatabaseKind::User: return TranslateText("ユーザDB");
    case DatabaseKind::Changeable: return TranslateText("可変DB");
    case DatabaseKind::System: return TranslateText("システムDB");
  }
  return "Error DB";
}

const DatabaseTypeDef* Database::Definition(int32_t type) const {
  if (type < 0 || type >= static_cast<int32_t>(typeDefs.size())) return nullptr;
  return &typeDefs[static_cast<size_t>(type)];
}

std::string_view Database::TypeNameView(int32_t type) const {
  const DatabaseTypeDef* def = Definition(type);
  return def ? std::string_view(def->name) : std::string_view(TranslateText("×NoData"));
}

std::string_view Database::FieldNameView(int32_t type, int32_t field) const {
  const DatabaseTypeDef* def = Definition(type);
  if (!def || field < 0 || field >= static_cast<int32_t>(def->fieldNames.size()))
    return TranslateText("×NoData");
  return def->fieldNames[static_cast<size_t>(field)];
}

std::string_view Database::DataNameView(int32_t type, int32_t data, int32_t depth) const {
  if (depth >= kMaxNameDepth) return TranslateText("×LoopError");
  const DatabaseTypeDef* def = Definition(type);
  if (!def || data < 0 || data >= static_cast<int32_t>(def->dataNames.size())) return TranslateText("×NoData");
  // A definition without values has no name source: names come from it.
  const int32_t source = type < TypeCount() ? types[static_cast<size_t>(type)].nameSource : 0;
  if (source == kNameFromDefinition) return def->dataNames[static_cast<size_t>(data)];
  if (source == kNameFromFirstString) {
    if (data < DataCount(type)) {
      const DatabaseData& row = types[static_cast<size_t>(type)].data[static_cast<size_t>(data)];
      if (!row.strings.empty()) return row.strings[0];
    }
    return {};
  }
  if (source == kNameFromPreviousType) {
    int32_t u = type - 1;
    while (u >= 0 && u < TypeCount() && types[static_cast<size_t>(u)].nameSource == kNameFromPreviousType) --u;
    const DatabaseTypeDef* previous = Definition(u);
    if (u < 0 || !previous || data >= static_cast<int32_t>(previous->dataNames.size()))
      return TranslateText("×NoData");
    return DataNameView(u, data, depth + 1);
  }
  if (source >= 10000 && source <= 39999) {
    const Database* linked = links[static_cast<size_t>(source / 10000 - 1)];
    if (!linked) return {};
    const int32_t u = source % 10000;
    const DatabaseTypeDef* target = linked->Definition(u);
    if (!target || data >= static_cast<int32_t>(target->dataNames.size())) return TranslateText("×NoData");
    if (u < linked->TypeCount() && linked->types[static_cast<size_t>(u)].nameSource == source)
      return TranslateText("×NoData");
    return linked->DataNameView(u, data, depth + 1);
  }
  return {};
}

// ---- Cells ----

int32_t* Database::FindNumberCell(int32_t type, int32_t data, int32_t field) {
  if (type < 0 || type >= TypeCount()) return nullptr;
  DatabaseTypeValues& values = types[static_cast<size_t>(type)];
  if (data < 0 || data >= static_cast<int32_t>(values.data.size())) return nullptr;
  if (field < 0 || field >= static_cast<int32_t>(values.fieldSlots.size())) return nullptr;
  const int32_t slot = values.fieldSlots[static_cast<size_t>(field)];
  if (!IsNumberSlot(slot)) return nullptr;
  std::vector<int32_t>& numbers = values.data[static_cast<size_t>(data)].numbers;
  const size_t cell = static_cast<size_t>(slot - 1000);
  return cell < numbers.size() ? &numbers[cell] : nullptr;
}

bool Database::ReportChangeableWithoutTypes() {
  if (kind != DatabaseKind::Changeable || !types.empty()) return false;
  ShowErrorBox(true, TranslateText("【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！"),
               TranslateText("※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません"),
               DescribeErrorLocation());
  g_DbReadMissed = 1;
  return true;
}

namespace {

// The checks shared by the reads: 0 when the cell's row and field exist,
// else what the read must return. Reports as it goes.
enum class ReadCheck { Ok, MissingType, MissingRow, MissingField };

}  // namespace

static ReadCheck CheckRead(Database& db, int32_t type, int32_t data, int32_t field) {
  // Within a range that has its first report, the others are only counted.
  if (type < 0 || type >= db.TypeCount()) {
    if (!GatheredReportCounted())
      ShowErrorBox(true,
                   FormatText(TranslateText("【%s】エラー：存在しないタイプ番号 %d を読みに行っています"),
                              db.DisplayName().c_str(), type),
                   DescribeErrorLocation(), "");
    g_DbReadMissed = 1;
    return ReadCheck::MissingType;
  }
  if (data < 0 || data >= db.DataCount(type)) {
    if (db.kind != DatabaseKind::Changeable) {
      if (!GatheredReportCounted())
        ShowErrorBox(true,
                     FormatText(TranslateText("【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"),
                                db.DisplayName().c_str(), type, data),
                     DescribeErrorLocation(), "");
      g_DbReadMissed = 1;
    }
    return ReadCheck::MissingRow;
  }
  if (field < 0 || field >= db.FieldCount(type)) {
    if (!GatheredReportCounted())
      ShowErrorBox(true, TranslateText("エラー：存在しない内容番号を読みに行っています"),
                   FormatText(TranslateText("【%s】タイプ %d データ番号%d 項目%d(Max%d種)"), db.DisplayName().c_str(),
                              type, data, field, db.FieldCount(type)),
                   DescribeErrorLocation());
    g_DbReadMissed = 1;
    return ReadCheck::MissingField;
  }
  return ReadCheck::Ok;
}

int32_t Database::GetNumber(int32_t type, int32_t data, int32_t field) {
  if (ReportChangeableWithoutTypes()) return 0;
  switch (CheckRead(*this, type, data, field)) {
    case ReadCheck::Ok: break;
    case ReadCheck::MissingRow: {
      const DatabaseTypeDef* def = Definition(type);
      if (def && field >= 0 && field < static_cast<int32_t>(def->fieldInitialNumbers.size()))
        return def->fieldInitialNumbers[static_cast<size_t>(field)];
      return 0;
    }
    default: return 0;
  }
  const int32_t* cell = FindNumberCell(type, data, field);
  return cell ? *cell : 0;
}

std::string Database::GetString(int32_t type, int32_t data, int32_t field, std::string* destination) {
  if (ReportChangeableWithoutTypes()) return kErrorText;
  switch (CheckRead(*this, type, data, field)) {
    case ReadCheck::Ok: break;
    case ReadCheck::MissingRow:
      if (kind == DatabaseKind::Changeable && field >= 0 && field < FieldCount(type) &&
          IsStringSlot(types[static_cast<size_t>(type)].fieldSlots[static_cast<size_t>(field)]))
        return {};
      return kErrorText;
    default: return kErrorText;
  }
  const DatabaseTypeValues& values = types[static_cast<size_t>(type)];
  const int32_t slot = values.fieldSlots[static_cast<size_t>(field)];
  if (!IsStringSlot(slot)) return kErrorText;
  const std::vector<std::string>& strings = values.data[static_cast<size_t>(data)].strings;
  const size_t cell = static_cast<size_t>(slot - 2000);
  if (cell >= strings.size()) return kErrorText;
  if (destination) *destination = strings[cell];
  return strings[cell];
}

bool Database::SetNumber(int32_t type, int32_t data, int32_t field, int32_t value) {
  if (ReportChangeableWithoutTypes()) return true;
  int32_t* cell = FindNumberCell(type, data, field);
  if (!cell) return false;
  *cell = value;
  return true;
}

bool Database::SetString(int32_t type, int32_t data, int32_t field, const std::string& text) {
  if (ReportChangeableWithoutTypes()) return true;
  if (type < 0 || type >= TypeCount()) return false;
  DatabaseTypeValues& values = types[static_cast<size_t>(type)];
  if (data < 0 || data >= static_cast<int32_t>(values.data.size())) return false;
  if (field < 0 || field >= static_cast<int32_t>(values.fieldSlots.size())) return false;
  const int32_t slot = values.fieldSlots[static_cast<size_t>(field)];
  if (!IsStringSlot(slot)) return false;
  std::vector<std::string>& strings = values.data[static_cast<size_t>(data)].strings;
  const size_t cell = static_cast<size_t>(slot - 2000);
  if (cell >= strings.size()) return false;
  // Past the total budget of the strings the write is refused, and reported
  // there: the caller has nothing more to tell.
  if (!MayHoldStringBytes(strings[cell].size(), text.size())) return true;
  strings[cell] = text;
  return true;
}

// ---- Row structure ----

DatabaseData DatabaseTypeValues::FreshRow(const DatabaseTypeDef* def) const {
  DatabaseData row;
  const size_t numberCount = static_cast<size_t>(NumberCellCount());
  const size_t stringCount = static_cast<size_t>(StringCellCount());
  row.numbers.assign(numberCount, 0);
  row.strings.assign(stringCount, std::string());
  const size_t cellCount = numberCount + stringCount;
  for (size_t i = 0; i < cellCount && i < fieldSlots.size(); ++i) {
    const int32_t slot = fieldSlots[i];
    if (!IsNumberSlot(slot)) continue;
    const size_t cell = static_cast<size_t>(slot - 1000);
    if (cell < row.numbers.size() && def && i < def->fieldInitialNumbers.size())
      row.numbers[cell] = def->fieldInitialNumbers[i];
  }
  return row;
}

bool Database::MayGrowType(int32_t type, int64_t rowsAfter) {
  if (type < 0 || type >= TypeCount()) return true;  // nothing to grow: the callers report it
  const int64_t added = rowsAfter - DataCount(type);
  if (added <= 0) return true;
  // Mended: a CSV import at a data index near 2^31 grew the type to that
  // many rows and ended the game out of memory. The rows of one database
  // stay within the budget its files are loaded under, and the bytes of
  // all databases within theirs (a range write over 100 types of 10,000
  // rows took 400 MB a database). A stated machine's budget is what play
  // adds to the rows the game's file brought.
  const int64_t rowBudget = std::min(FormatLimits().databaseRows, Budgets().databaseRows + fileRows_);
  if (heldRows_ + added <= rowBudget &&
      added * types[static_cast<size_t>(type)].RowBytes() <= RoomBytes())
    return true;
  ShowErrorBox(true, TranslateText("DB操作：データ数が上限を超えるため、データを増やせませんでした"),
               FormatText(TranslateText("タイプ%d データ数%d"), type,
                          static_cast<int32_t>(std::min<int64_t>(rowsAfter, INT32_MAX))),
               DescribeErrorLocation());
  return false;
}

void Database::RemoveRows(int32_t type, int32_t first, int32_t count) {
  DatabaseTypeValues& values = types[static_cast<size_t>(type)];
  values.data.erase(values.data.begin() + first, values.data.begin() + first + count);
  heldRows_ -= count;
  heldBytes_ -= int64_t{count} * values.RowBytes();
  NoteStructureChanged();
}

bool Database::ResizeType(int32_t type, int32_t n) {
  if (type < 0 || type >= TypeCount()) {
    ShowErrorBox(true,
                 FormatText(TranslateText("このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"), type),
                 DescribeErrorLocation(), "");
    return false;
  }
  if (n < 0) n = 0;
  if (!MayGrowType(type, n)) return false;
  DatabaseTypeValues& values = types[static_cast<size_t>(type)];
  const int32_t old = static_cast<int32_t>(values.data.size());
  heldRows_ += n - old;
  heldBytes_ += int64_t{n - old} * values.RowBytes();
  DatabaseTypeDef* def = type < static_cast<int32_t>(typeDefs.size()) ? &typeDefs[static_cast<size_t>(type)] : nullptr;
  if (n <= old) {
    values.data.resize(static_cast<size_t>(n));
    if (def) def->dataNames.resize(static_cast<size_t>(n));
  }
  const size_t numberCount = static_cast<size_t>(values.NumberCellCount());
  const size_t stringCount = static_cast<size_t>(values.StringCellCount());
  // Rows read or saved with fewer cells take the type's; a row already
  // sized is only compared (each write past the last row walks them all).
  for (DatabaseData& row : values.data) {
    if (row.numbers.size() != numberCount) row.numbers.resize(numberCount, 0);
    if (row.strings.size() != stringCount) row.strings.resize(stringCount);
  }
  // New rows are copies of one fresh row: setting each initial number
  // through the cell lookup took seconds for a million rows of a hundred
  // fields.
  if (old < n) {
    values.data.resize(static_cast<size_t>(n), values.FreshRow(def));
    if (def) def->dataNames.resize(def->dataNames.size() + static_cast<size_t>(n - old));
  }
  NoteStructureChanged();
  return true;
}
