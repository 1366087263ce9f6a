// The variable store: construction and reset, the id ranges, the numeric
// test and the number slots that precompiled common events keep.
#include "gamedata/variables/variables.h"

#include <algorithm>

#include "gamedata/common_event.h"
#include "gamedata/database/database.h"

Game_Variables g_Variables;

namespace {

SystemVariableRecord* g_LiveRecord = nullptr;

// The cell of a database id: which database and the decoded address.
struct DatabaseCellId {
  Database* database = nullptr;
  int32_t type = 0, data = 0, field = 0;
};

bool DecodeDatabaseId(int32_t id, DatabaseCellId* cell) {
  int32_t base = 0;
  if (id >= 1000000000 && id <= 1099999999) {
    cell->database = &g_UserDatabase;
    base = 1000000000;
  } else if (id >= 1100000000 && id <= 1199999999) {
    cell->database = &g_ChangeableDatabase;
    base = 1100000000;
  } else if (id >= 1300000000 && id <= 1399999999) {
    cell->database = &g_SystemDatabase;
    base = 1300000000;
  } else {
    return false;
  }
  cell->type = (id - base) / 1000000;
  cell->data = (id % 1000000) / 100;
  cell->field = id % 100;
  return true;
}

}  // namespace

SystemVariableRecord::SystemVariableRecord() {
  auto& v = values;
  v[1] = v[2] = v[3] = v[4] = -1;
  v[8] = 12;
  v[9] = 120;
  v[10] = 1;
  v[11] = 1000000;
  v[14] = 1;
  v[15] = 16;
  v[16] = 5;
  v[17] = v[18] = v[19] = -1;
  v[25] = -1;
  v[37] = 2;
  v[42] = 1;
  v[61] = -1;
  v[65] = 255;
  v[66] = -1;
  v[74] = 1;
  // Mended: the follower selectors started at 0, which made the followers
  // ignore the party's extra graphic; -1 follows it.
  for (size_t follower = 87; follower <= 91; ++follower) v[follower] = -1;
  // 95 and 97, the volumes of the music and sound last started, start at 0
  // with the record's settings (they started at 100).
  v[100] = v[101] = v[102] = 100;
  v[125] = 1;
  v[129] = v[130] = 100;
  v[134] = v[135] = 1;
  // The tile range follows the view zoom: a zoomed-out map shows whole
  // instead of a screen-sized block with black around it (it started at 0).
  v[139] = 1;
  v[141] = -1;
  v[146] = 1;
}

SystemVariableRecord& LiveSystemRecord() {
  static SystemVariableRecord ownRecord;
  return g_LiveRecord ? *g_LiveRecord : ownRecord;
}

void SetLiveSystemRecord(SystemVariableRecord* record) {
  g_LiveRecord = record;
  g_Variables.systemState = &LiveSystemRecord();
}

namespace {

// The id space in id order: each range ends at `last` and starts after the
// one before it.
struct IdRangeEnd {
  int32_t last;
  VariableIdRange range;
};
constexpr IdRangeEnd kIdRanges[] = {
    {999999, VariableIdRange::Literal},
    {1099999, VariableIdRange::MapSelfVariable},
    {1199999, VariableIdRange::ThisEventSelfVariable},
    {1499999, VariableIdRange::MapSelfVariable},
    {1599999, VariableIdRange::OldCommonSelfVariable},
    {1699999, VariableIdRange::ThisCommonSelfVariable},
    {1999999, VariableIdRange::Unassigned},
    {2099999, VariableIdRange::NormalVariable},
    {2999999, VariableIdRange::SpareVariable},
    {3999999, VariableIdRange::StringVariable},
    {7999999, VariableIdRange::Unassigned},
    {8999999, VariableIdRange::RandomNumber},
    {9099999, VariableIdRange::SystemVariable},
    {9179999, VariableIdRange::EventAttribute},
    {9189999, VariableIdRange::PartyAttribute},
    {9199999, VariableIdRange::ThisEventAttribute},
    {9899999, VariableIdRange::Unassigned},
    {9999999, VariableIdRange::SystemString},
    {14999999, VariableIdRange::Unassigned},
    {15999999, VariableIdRange::CommonSelfVariable},
    {999999999, VariableIdRange::Unassigned},
    {1099999999, VariableIdRange::UserDbCell},
    {1199999999, VariableIdRange::ChangeableDbCell},
    {1299999999, VariableIdRange::Unassigned},
    {1399999999, VariableIdRange::SystemDbCell},
    {INT32_MAX, VariableIdRange::Unassigned},
};

const IdRangeEnd& IdRangeOf(int32_t id) {
  return *std::lower_bound(std::begin(kIdRanges), std::end(kIdRanges), id,
                           [](const IdRangeEnd& r, int32_t v) { return r.last < v; });
}

}  // namespace

VariableIdRange ClassifyVariableId(int32_t id) { return IdRangeOf(id).range; }

int32_t LastIdHoldingNothing(int32_t id) {
  const IdRangeEnd& r = IdRangeOf(id);
  switch (r.range) {
    case VariableIdRange::Literal:
    case VariableIdRange::Unassigned:
    case VariableIdRange::RandomNumber:  // a draw, and a write that stores nothing
    case VariableIdRange::StringVariable:
    case VariableIdRange::SystemString: return r.last;
    case VariableIdRange::CommonSelfVariable:
      // The common events past the last one hold no self numbers.
      if (static_cast<size_t>((id - 15000000) / 100) >= g_Variables.commonSelfNumbers.size()) return r.last;
      break;
    default: break;
  }
  DatabaseCellId cell;
  if (DecodeDatabaseId(id, &cell)) {
    if (cell.type >= cell.database->TypeCount()) return id - id % 1000000 + 999999;
    // The fields past the type's last one, to the end of the row.
    if (cell.field >= cell.database->FieldCount(cell.type)) return id - cell.field + 99;
  }
  return id - 1;
}

RefusedRun RefusedAlikeFrom(int32_t id, int32_t last) {
  int32_t end = id;
  if (id >= 1500000 && id <= 1599999) end = 1599999;
  if (id >= 2000000 && id <= 2999999) {
    const size_t set = static_cast<size_t>((id - 2000000) / 100000);
    const int32_t index = id % 100000;
    const size_t size = set < g_Variables.variableSets.size() ? g_Variables.variableSets[set].size() : 0;
    if (static_cast<size_t>(index) >= size) end = id - index + 99999;
  }
  DatabaseCellId cell;
  if (DecodeDatabaseId(id, &cell) && cell.type < cell.database->TypeCount() &&
      cell.data >= cell.database->DataCount(cell.type)) {
    // The number cells of the rows past the type's last one, to the type's
    // end: fields past the last and text fields are no targets.
    const Database& db = *cell.database;
    end = std::min(last, id - id % 1000000 + 999999);
    const std::vector<int32_t>& slots = db.types[static_cast<size_t>(cell.type)].fieldSlots;
    const int32_t fields = std::min<int32_t>(db.FieldCount(cell.type), static_cast<int32_t>(slots.size()));
    auto numbersBefore = [&](int32_t field) {  // number fields below field
      int64_t n = 0;
      for (int32_t f = 0; f < fields && f < field; ++f) n += IsNumberSlot(slots[static_cast<size_t>(f)]) ? 1 : 0;
      return n;
    };
    const int64_t perRow = numbersBefore(100);
    auto cellsUpTo = [&](int32_t at) {  // number cells of the type's rows up to id at
      return int64_t{(at % 1000000) / 100} * perRow + numbersBefore(at % 100 + 1);
    };
    return {end, cellsUpTo(end) - cellsUpTo(id)};
  }
  end = std::min(end, last);
  return {end, end > id ? int64_t{end} - id : 0};
}

bool HeldDatabaseRowAt(int32_t id, int32_t last, HeldDatabaseRow* row) {
  DatabaseCellId cell;
  if (!DecodeDatabaseId(id, &cell) || last < id) return false;
  const Database& db = *cell.database;
  if (cell.type >= db.TypeCount() || cell.data >= db.DataCount(cell.type) || cell.field >= db.FieldCount(cell.type))
    return false;
  const int32_t rowEnd = std::min(db.FieldCount(cell.type) - 1, 99);
  *row = {cell.database, cell.type, cell.data, cell.field,
          static_cast<int32_t>(std::min<int64_t>(rowEnd, int64_t{cell.field} + (int64_t{last} - id)))};
  return true;
}

bool IsPastTypesLastRow(int32_t id) {
  DatabaseCellId cell;
  return DecodeDatabaseId(id, &cell) && cell.type < cell.database->TypeCount() &&
         cell.data >= cell.database->DataCount(cell.type);
}

int32_t GrowDatabaseTypeForRange(int32_t id, int32_t last) {
  DatabaseCellId cell;
  if (!DecodeDatabaseId(id, &cell) || last < id) return 0;
  Database& db = *cell.database;
  if (cell.type >= db.TypeCount()) return 0;
  // The last target of the range in this type, and the row of the last
  // number field up to it: the last row the range writes.
  const int32_t end = std::min(last, id - id % 1000000 + 999999);
  int32_t row = (end % 1000000) / 100;
  const int32_t lastField = std::min(end % 100, db.FieldCount(cell.type) - 1);
  const std::vector<int32_t>& slots = db.types[static_cast<size_t>(cell.type)].fieldSlots;
  bool numberInLastRow = false;
  for (int32_t f = 0; f <= lastField && static_cast<size_t>(f) < slots.size(); ++f)
    numberInLastRow = numberInLastRow || IsNumberSlot(slots[static_cast<size_t>(f)]);
  if (!numberInLastRow) --row;
  if (row >= db.DataCount(cell.type) && !db.ResizeType(cell.type, row + 1)) return 0;
  // Every row between id's and the last holds number targets: id's fields
  // include a number one.
  return std::max(0, row - cell.data);
}

bool IsNumericVariableId(int32_t id) {
  if (id >= 3000000 && id <= 3999999) return false;
  if (id >= 1600005 && id <= 1600009) return false;
  if (id >= 15000000 && id <= 15999999 && id % 100 >= 5 && id % 100 <= 9) return false;
  if (id >= 9100000 && id <= 9199999 && id % 10 == 9) return false;
  if (id >= 9900000 && id <= 9999999) return false;
  DatabaseCellId cell;
  if (DecodeDatabaseId(id, &cell)) {
    const Database& db = *cell.database;
    if (cell.type >= db.TypeCount()) return false;
    if (cell.field >= db.FieldCount(cell.type)) return false;
    return IsNumberSlot(db.types[static_cast<size_t>(cell.type)].fieldSlots[static_cast<size_t>(cell.field)]);
  }
  return true;
}

Game_Variables::Game_Variables() {
  systemState = &LiveSystemRecord();
  Reset();
}

void Game_Variables::NoteSlotsChanged() { ++generation_; }

void Game_Variables::Reset() {
  selectedMapId = -1;
  mapSelfVariables.clear();
  variableSets.clear();
  stringVariables.clear();
  commonSelfNumbers.clear();
  commonSelfStrings.clear();
  commonSelfNumbers.assign(g_CommonEvents.size(), std::vector<int32_t>(100, 0));
  commonSelfStrings.assign(g_CommonEvents.size(), std::vector<std::string>(5));
  variableSets.assign(10, {});
  ++generation_;
  if (g_SystemDatabase.TypeCount() <= 15) return;
  for (int32_t i = 0; i < 10; ++i) {
    // A set whose type is missing stays empty.
    const int32_t rows = g_SystemDatabase.DataCount(14 + i);
    if (rows > 0) variableSets[static_cast<size_t>(i)].assign(static_cast<size_t>(rows), 0);
  }
}

int32_t* Game_Variables::FindNumberSlot(int32_t id, int32_t commonEventIndex) {
  if (id > 16000000) {
    DatabaseCellId cell;
    if (!DecodeDatabaseId(id, &cell)) return nullptr;
    return cell.database->FindNumberCell(cell.type, cell.data, cell.field);
  }
  if (id >= 2000000 && id <= 2999999) {
    const size_t set = static_cast<size_t>((id - 2000000) / 100000);
    const size_t index = static_cast<size_t>(id % 100000);
    if (set < variableSets.size() && index < variableSets[set].size()) return &variableSets[set][index];
    return nullptr;
  }
  if (commonEventIndex < 0) return nullptr;
  if (id >= 1600005 && id <= 1600009) return nullptr;
  if (id >= 1600000 && id <= 1600099) {
    const size_t c = static_cast<size_t>(commonEventIndex);
    const size_t slot = static_cast<size_t>(id % 100);
    if (c < commonSelfNumbers.size() && slot < commonSelfNumbers[c].size()) return &commonSelfNumbers[c][slot];
    return nullptr;
  }
  if (id >= 15000000 && id <= 15999999) {
    const int32_t slot = id % 100;
    if (slot >= 5 && slot <= 9) return nullptr;
    const size_t c = static_cast<size_t>((id % 1000000) / 100);
    if (c < commonSelfNumbers.size() && static_cast<size_t>(slot) < commonSelfNumbers[c].size())
      return &commonSelfNumbers[c][static_cast<size_t>(slot)];
    return nullptr;
  }
  return nullptr;
}

int32_t* CachedNumberSlot::Get() {
  if (!store_) return nullptr;
  if (storeGeneration_ != Game_Variables::SlotGeneration() ||
      databaseGeneration_ != g_DatabaseStructureGeneration) {
    slot_ = store_->FindNumberSlot(id_, commonEventIndex_);
    storeGeneration_ = Game_Variables::SlotGeneration();
    databaseGeneration_ = g_DatabaseStructureGeneration;
  }
  return slot_;
}

void Game_Variables::CopyFrom(const Game_Variables& source) {
  if (&source == this) return;
  systemState = source.systemState;
  selectedMapId = source.selectedMapId;
  mapSelfVariables = source.mapSelfVariables;
  variableSets = source.variableSets;
  stringVariables = source.stringVariables;
  commonSelfNumbers = source.commonSelfNumbers;
  commonSelfStrings = source.commonSelfStrings;
  ++generation_;
}

void Game_Variables::MoveFrom(Game_Variables& source) {
  if (&source == this) return;
  systemState = source.systemState;
  selectedMapId = source.selectedMapId;
  mapSelfVariables = std::move(source.mapSelfVariables);
  variableSets = std::move(source.variableSets);
  stringVariables = std::move(source.stringVariables);
  commonSelfNumbers = std::move(source.commonSelfNumbers);
  commonSelfStrings = std::move(source.commonSelfStrings);
  ++generation_;
}
