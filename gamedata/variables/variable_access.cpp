// Reading and writing by value id: the four access operations with their
// first-match orders, character attributes and the error reports.
#include <algorithm>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/data_file.h"
#include "gamedata/database/database.h"
#include "gamedata/event_page.h"
#include "gamedata/string_budget.h"
#include "gamedata/variables/character_access.h"
#include "gamedata/variables/variables.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/game_random.h"
#include "services/resource_budgets.h"
#include "services/text/text_utils.h"

namespace {

// Resolves a value id by its numeric range into a literal number, a variable, a random number, a
// system value, a character attribute or a database cell. The reading and writing methods test the
// ranges in order and the first match wins, so moving a test can change what an id means. A map
// chosen through selectedMapId applies to one access and is then cleared, though number access to
// databases returns before touching it. Text stores are held to a budget for one string, and
// variables and character names also ask for room in the total.
const char* const kErrorText = "<<ERROR>>";

// Keeps the low 32 bits, so 3000000000 becomes -1294967296 instead of overflowing a signed
// multiplication or subtraction.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// One database cell taken apart from its id; the database is not owned and may be null when the
// reader picks it later.
struct DbId {
  Database* database = nullptr;
  int32_t type = 0, data = 0, field = 0;
};

// The base must be a multiple of one million, because row and field come straight from the id.
// With base 1100000000 the id 1102003405 gives type 2, row 34 and field 5.
DbId Decode(int32_t id, int32_t base, Database* database) {
  return {database, (id - base) / 1000000, (id % 1000000) / 100, id % 100};
}

void ReportOldCommonSelf() {
  ShowErrorBox(true, TranslateText("読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"),
               DescribeErrorLocation(), "");
}

// Grows the rows when the write reaches beyond the last one, writes, and
// reports a failed write with the range's message.
void WriteDatabaseCell(const DbId& cell, int32_t id, const char* failureKey, const int32_t* number,
                       const std::string* text) {
  // The caller passes exactly one of number and text; a non-null number decides for SetNumber, and
  // otherwise text is dereferenced.
  Database& db = *cell.database;
  // Row 34 needs 35 rows, hence the added 1; existing rows are not cut back, since this runs only
  // when there are too few.
  if (db.DataCount(cell.type) <= cell.data) db.ResizeType(cell.type, cell.data + 1);
  const bool ok = number ? db.SetNumber(cell.type, cell.data, cell.field, *number)
                         : db.SetString(cell.type, cell.data, cell.field, *text);
  if (!ok)
    ShowErrorBox(true, TranslateText(failureKey), DescribeErrorLocation(), FormatText(TranslateText("格納先 %d"), id));
}

// The changeable database of a read: the override, or the live one grown
// for old game data when the read reaches beyond the last row.
Database* ChangeableForRead(const DbId& cell, Database* override) {
  // A given override is returned as it is, without growing it.
  if (override) return override;
  if (g_DataVersion < 319 && g_ChangeableDatabase.DataCount(cell.type) <= cell.data)
    g_ChangeableDatabase.ResizeType(cell.type, cell.data + 1);
  return &g_ChangeableDatabase;
}

// Member 0 is character -2 and member 5 is -7, which keeps the party apart from events, whose ids
// here are not negative.
int32_t PartyCharacter(int32_t member) { return -2 - member; }

}  // namespace

// ---- Attributes ----

int32_t Game_Variables::GetAttribute(int32_t characterId, int32_t digit, bool /*isEvent*/) {
  // Positions are kept in half tiles, so digits 0 and 1 halve them: 7 reads as tile 3. An unknown
  // digit reads 0.
  MapWorldAccess& world = MapWorld();
  switch (digit) {
    case 0: return world.HalfTileX(characterId) / 2;
    case 1: return world.HalfTileY(characterId) / 2;
    case 2: return world.HalfTileX(characterId);
    case 3: return world.HalfTileY(characterId);
    case 4: return world.Height(characterId);
    case 5: {
      uint8_t value = 0;
      // The value counts only if the call reports success; otherwise the attribute reads 0.
      return world.ExtraGraphic(characterId, &value) ? value : 0;
    }
    case 6: return world.Direction(characterId);
    case 7: return world.PixelOffsetX(characterId);
    case 8: return world.PixelOffsetY(characterId);
    default: return 0;
  }
}

// Turns a written number into a direction the character can show. Without eight-direction graphics
// an odd number becomes 2 for an event, while for a party member 1, 3 and 5 become 2 and 7 and 9
// become 8. With such graphics only 5 is replaced, so 5 is never set in either case.
void Game_Variables::SetDirectionAttribute(int32_t characterId, int32_t value, bool isEvent) {
  MapWorldAccess& world = MapWorld();
  int32_t d = std::clamp(value, 1, 9);
  if (!world.HasEightDirectionGraphics(characterId) && d % 2 == 1) {
    d = isEvent ? 2 : (d < 7 ? 2 : 8);
  } else if (d == 5) {
    d = 2;
  }
  world.SetDirection(characterId, static_cast<int16_t>(d));
}

// The member number matters only for digit 5 of a party character; events pass -1 there, and their
// branch does not use it.
void Game_Variables::SetAttribute(int32_t characterId, int32_t digit, int32_t value, bool isEvent, int32_t member) {
  MapWorldAccess& world = MapWorld();
  switch (digit) {
    // A whole tile is two half tiles, so the value is doubled in 64 bits first and then wrapped.
    case 0: world.SetHalfTileX(characterId, Wrap(int64_t{value} * 2)); break;
    case 1: world.SetHalfTileY(characterId, Wrap(int64_t{value} * 2)); break;
    case 2: world.SetHalfTileX(characterId, value); break;
    case 3: world.SetHalfTileY(characterId, value); break;
    case 4: world.SetHeight(characterId, value); break;
    case 5:
      if (isEvent) {
        world.RefreshEvent(characterId, 1);
      } else {
        SystemVariableRecord& live = LiveSystemRecord();
        // The party's extra graphic is also kept in the live record: member 0 in system variable
        // 36, members 1 to 5 in 87 to 91. The record must change together with the character, or
        // reading those variables would give the old number.
        if (member == 0) live.values[36] = static_cast<int16_t>(value);
        else if (member <= 5) live.values[static_cast<size_t>(86 + member)] = value;
      }
      // The character receives only the low 8 bits: 300 arrives as 44.
      world.SetExtraGraphic(characterId, static_cast<uint8_t>(value));
      break;
    case 6:
      if (isEvent) world.RefreshEvent(characterId, 1);
      SetDirectionAttribute(characterId, value, isEvent);
      break;
    // The variable names a target offset but the call moves by a distance, so the present offset
    // is subtracted: from 4 to 10 moves 6.
    case 7: world.MoveByPixels(characterId, Wrap(int64_t{value} - world.PixelOffsetX(characterId)), 0); break;
    case 8: world.MoveByPixels(characterId, 0, Wrap(int64_t{value} - world.PixelOffsetY(characterId))); break;
    default: break;
  }
}

// ---- Numbers ----

int32_t Game_Variables::GetNumber(int32_t id, Database* override) {
  // Database ids return inside this block, so a map chosen through selectedMapId stays pending for
  // the next access.
  if (id >= 1000000000) {
    if (id <= 1099999999) {
      DbId c = Decode(id, 1000000000, &g_UserDatabase);
      return g_UserDatabase.GetNumber(c.type, c.data, c.field);
    }
    if (id <= 1199999999) {
      DbId c = Decode(id, 1100000000, nullptr);
      return ChangeableForRead(c, override)->GetNumber(c.type, c.data, c.field);
    }
    // This range has no database and reads 0 without a report.
    if (id <= 1299999999) return 0;
    if (id <= 1399999999) {
      DbId c = Decode(id, 1300000000, &g_SystemDatabase);
      return g_SystemDatabase.GetNumber(c.type, c.data, c.field);
    }
    return 0;
  }
  // The chosen map is taken and cleared before the id is examined, so any id below 1000000000 uses
  // it up. With nothing chosen the current map applies.
  const int32_t mapId = selectedMapId >= 0 ? selectedMapId : MapWorld().CurrentMapId();
  selectedMapId = -1;
  if (id >= 1500000 && id <= 1599999) {
    ReportOldCommonSelf();
    return 0;
  }
  // Small ids, negative ones included, are the number itself, which lets a command argument be a
  // constant or a variable.
  if (id < 1000000) return id;
  if (id <= 1499999) {
    // The id 1000123 means event 12, slot 3, on the map picked above.
    const size_t event = static_cast<size_t>((id % 100000) / 10);
    const size_t slot = static_cast<size_t>(id % 10);
    // Reading does not grow the lists; a map, event or slot not yet written reads 0.
    if (mapId >= 0 && static_cast<size_t>(mapId) < mapSelfVariables.size()) {
      const auto& events = mapSelfVariables[static_cast<size_t>(mapId)];
      if (event < events.size() && slot < events[event].size()) return events[event][slot];
    }
    return 0;
  }
  if (id >= 15000000 && id <= 15999999) {
    const int32_t slot = id % 100;
    // Slots 5 to 9 belong to the common self strings, so as numbers they read 0. The id 15003412
    // is event 34, slot 12.
    if (slot < 5 || slot > 9) {
      const size_t c = static_cast<size_t>((id % 1000000) / 100);
      if (c < commonSelfNumbers.size() && static_cast<size_t>(slot) < commonSelfNumbers[c].size())
        return commonSelfNumbers[c][static_cast<size_t>(slot)];
    }
    return 0;
  }
  if (id < 2000000) return 0;
  if (id <= 2999999) {
    // The id 2100007 is entry 7 of set 1; set 0 starts at 2000000.
    const size_t set = static_cast<size_t>((id - 2000000) / 100000);
    const size_t index = static_cast<size_t>(id % 100000);
    if (set < variableSets.size() && index < variableSets[set].size()) return variableSets[set][index];
    return 0;
  }
  if (id <= 3999999) {
    // These ids name string variables, so a numeric read is reported and gives -1.
    ShowErrorBox(true, FormatText(TranslateText("「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), id),
                 DescribeErrorLocation(), "");
    return -1;
  }
  if (id <= 7999999) return 0;
  if (id <= 8999999) {
    // The 1 makes the upper end inclusive and keeps the divisor above zero: 8000005 gives 0 to 5,
    // and 8000000 gives 0.
    const uint32_t bound = static_cast<uint32_t>(id - 8000000) + 1;
    return static_cast<int32_t>(GameRandom(RandomMode::Next) % bound);
  }
  if (id <= 9099999) return GetSystemVariable(id % 1000000);
  if (id <= 9179999) {
    // The id 9100123 is event 12, attribute digit 3; an event that does not exist reads 0.
    const int32_t event = (id % 9100000) / 10;
    if (!MapWorld().HasCharacter(event)) return 0;
    return GetAttribute(event, id % 10, true);
  }
  if (id <= 9189999) {
    const int32_t member = (id % 9180000) / 10;
    // Unlike a missing event, a missing party member reads -1.
    if (member > 5 || !MapWorld().HasCharacter(PartyCharacter(member))) return -1;
    return GetAttribute(PartyCharacter(member), id % 10, false);
  }
  return 0;
}

// The map id must not be negative, since it is converted to an unsigned index; SetNumber turns
// such ids away before calling.
bool Game_Variables::MayHoldMapSelfEvents(int32_t mapId, size_t event) const {
  const size_t map = static_cast<size_t>(mapId);
  const size_t held = map < mapSelfVariables.size() ? mapSelfVariables[map].size() : 0;
  if (event < held) return true;
  // Each map keeps a place for every event up to the highest written: one
  // write at event 9,999 of each of 10,000 maps asked for 100 million
  // places (2.4 GB). The places of all maps are counted afresh at each
  // growth, which ordinary games make once per event.
  int64_t places = 0;
  for (const auto& events : mapSelfVariables) places += static_cast<int64_t>(events.size());
  // Only the new places are added: a map holding 3 that needs event 9 asks for 7 more.
  return places + static_cast<int64_t>(event + 1 - held) <= Budgets().mapSelfEvents;
}

void Game_Variables::SetNumber(int32_t id, int32_t value, Database* override) {
  if (id >= 1000000000) {
    if (id >= 1100000000 && id <= 1199999999) {
      // An override replaces the live changeable database for this write; the other two databases
      // ignore it.
      DbId c = Decode(id, 1100000000, override ? override : &g_ChangeableDatabase);
      WriteDatabaseCell(c, id, "可変DBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました", &value, nullptr);
    } else if (id <= 1099999999) {
      WriteDatabaseCell(Decode(id, 1000000000, &g_UserDatabase), id,
                        "ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました", &value, nullptr);
    } else if (id >= 1300000000 && id <= 1399999999) {
      WriteDatabaseCell(Decode(id, 1300000000, &g_SystemDatabase), id,
                        "システムDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました", &value, nullptr);
    } else {
      ShowErrorBox(true, FormatText(TranslateText("格納先 %d 代入値 %d  変数処理:エラー、代入できません"), id, value),
                   DescribeErrorLocation(), "");
    }
    return;
  }
  // As in GetNumber the chosen map serves a single access; database writes have returned by now
  // and leave it pending.
  const int32_t mapId = selectedMapId >= 0 ? selectedMapId : MapWorld().CurrentMapId();
  selectedMapId = -1;
  if (id >= 1000000 && id <= 1499999) {
    // With no map chosen and none current there is nowhere to store, so the write is dropped
    // without a report.
    if (mapId < 0) return;
    // The map id may come from a command argument: one beyond the map list
    // would size the self variables by it.
    if (mapId >= kMaxMapCount) {
      ShowErrorBox(true, FormatText(TranslateText("格納先 %d 代入値 %d  変数処理:エラー、代入できません"), id, value),
                   DescribeErrorLocation(), "");
      return;
    }
    const size_t event = static_cast<size_t>((id % 100000) / 10);
    const size_t slot = static_cast<size_t>(id % 10);
    // The budget is asked before any list is resized, so a refused write leaves the lists
    // unchanged.
    if (!MayHoldMapSelfEvents(mapId, event)) {
      ShowErrorBox(true, FormatText(TranslateText("格納先 %d 代入値 %d  変数処理:エラー、代入できません"), id, value),
                   DescribeErrorLocation(), "");
      return;
    }
    // The lists grow from the outside in, and the reference to the map's events is taken only
    // afterwards because resizing the outer list may move them. New slots start at 0.
    if (mapSelfVariables.size() <= static_cast<size_t>(mapId)) mapSelfVariables.resize(static_cast<size_t>(mapId) + 1);
    auto& events = mapSelfVariables[static_cast<size_t>(mapId)];
    if (events.size() <= event) events.resize(event + 1);
    if (events[event].size() <= slot) events[event].resize(slot + 1, 0);
    events[event][slot] = value;
    return;
  }
  if (id >= 15000000 && id <= 15999999) {
    const int32_t slot = id % 100;
    if (slot >= 5 && slot <= 9) {
      ShowErrorBox(true, TranslateText("整数をコモンセルフの文字列域に代入しようとしました"), DescribeErrorLocation(),
                   IntToText(id));
      return;
    }
    const size_t c = static_cast<size_t>((id % 1000000) / 100);
    // The number lists are not grown here; a write beyond them is ignored without a report.
    if (c < commonSelfNumbers.size() && static_cast<size_t>(slot) < commonSelfNumbers[c].size())
      commonSelfNumbers[c][static_cast<size_t>(slot)] = value;
    return;
  }
  if (id >= 2000000 && id <= 2999999) {
    const int32_t set = (id - 2000000) / 100000;
    const int32_t index = id % 100000;
    // A variable set has a fixed size at this point, so a write past its end is reported with the
    // size that would be needed, index + 1.
    if (static_cast<size_t>(set) < variableSets.size() &&
        static_cast<size_t>(index) < variableSets[static_cast<size_t>(set)].size()) {
      variableSets[static_cast<size_t>(set)][static_cast<size_t>(index)] = value;
      return;
    }
    std::string message =
        set == 0 ? FormatText(TranslateText("エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください"),
                              index + 1)
                 : FormatText(TranslateText("エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください"),
                              set, index + 1);
    ShowErrorBox(true, DescribeErrorLocation(), message, IntToText(id));
    return;
  }
  if (id >= 9000000 && id <= 9099999) {
    SetSystemVariable(id % 1000000, value);
    return;
  }
  if (id >= 9100000 && id <= 9179999) {
    const int32_t event = (id % 9100000) / 10;
    if (MapWorld().HasCharacter(event)) SetAttribute(event, id % 10, value, true, -1);
    return;
  }
  // An id that matches none of the ranges, such as a literal below 1000000 or a string variable,
  // falls out of the method without a report.
  if (id >= 9180000 && id <= 9189999) {
    const int32_t member = (id % 9180000) / 10;
    if (member <= 5 && MapWorld().HasCharacter(PartyCharacter(member)))
      SetAttribute(PartyCharacter(member), id % 10, value, false, member);
    return;
  }
}

// ---- Strings ----

namespace {

// A common self string (slots 5..9) or a string variable: the texts the
// variables hold themselves.
bool IsStoredStringId(int32_t id) {
  return (id >= 15000000 && id <= 15999999 && id % 100 >= 5 && id % 100 <= 9) || (id >= 3000000 && id <= 3999999);
}

// The text such an id names where it exists already; null where the lists
// do not reach it yet.
std::string* StoredString(Game_Variables& v, int32_t id) {
  // Works only for ids that IsStoredStringId accepts, because subtracting 5 relies on slots 5 to
  // 9. The pointer holds until the lists are next resized.
  if (id >= 15000000) {
    const size_t c = static_cast<size_t>((id % 1000000) / 100);
    const size_t slot = static_cast<size_t>(id % 100 - 5);
    return c < v.commonSelfStrings.size() && slot < v.commonSelfStrings[c].size() ? &v.commonSelfStrings[c][slot]
                                                                                    : nullptr;
  }
  const size_t index = static_cast<size_t>(id % 1000000);
  return index < v.stringVariables.size() ? &v.stringVariables[index] : nullptr;
}

}  // namespace

std::string Game_Variables::GetString(int32_t id, Database* override) {
  // Read in order, the first matching range answers. Literals and ids without text give the error
  // text, whereas a string variable not yet created gives an empty string.
  if (id >= 1500000 && id <= 1599999) {
    ReportOldCommonSelf();
    return kErrorText;
  }
  if (id >= 0 && id <= 999999) return kErrorText;
  if (IsStoredStringId(id)) {
    const std::string* stored = StoredString(*this, id);
    return stored ? *stored : std::string();
  }
  if (id >= 9900000 && id <= 9999999) return GetSystemString(id % 100000);
  if (id >= 1000000000 && id <= 1099999999) {
    DbId c = Decode(id, 1000000000, &g_UserDatabase);
    return g_UserDatabase.GetString(c.type, c.data, c.field);
  }
  if (id >= 1100000000 && id <= 1199999999) {
    DbId c = Decode(id, 1100000000, nullptr);
    // The override travels along as for numbers, and old game data may gain rows by this read.
    return ChangeableForRead(c, override)->GetString(c.type, c.data, c.field);
  }
  if (id >= 1300000000 && id <= 1399999999) {
    DbId c = Decode(id, 1300000000, &g_SystemDatabase);
    return g_SystemDatabase.GetString(c.type, c.data, c.field);
  }
  // Only digit 9 of a character id is text, the graphic file; the other digits give the error
  // text.
  if (id >= 9100000 && id <= 9179999 && id % 10 == 9) {
    const int32_t event = (id % 9100000) / 10;
    return MapWorld().HasCharacter(event) ? MapWorld().GraphicFile(event) : std::string(kErrorText);
  }
  if (id >= 9180000 && id <= 9189999 && id % 10 == 9) {
    const int32_t member = (id % 9180000) / 10;
    if (member > 5 || !MapWorld().HasCharacter(PartyCharacter(member))) return kErrorText;
    return MapWorld().GraphicFile(PartyCharacter(member));
  }
  return kErrorText;
}

namespace {

// A string appended to itself doubles each time: past the budget of one
// string it is cut (at a character boundary) instead of taking the
// machine's memory. Mended: that cap held one string at a time, so 40
// variables of the largest size took the memory all the same; string
// variables, common self strings and database cells also keep to one total
// budget, past which a store is refused with a report (MayHoldStringBytes).
void CutToStringBudget(std::string& text) {
  if (static_cast<int64_t>(text.size()) <= Budgets().stringBytes) return;
  // The cut may fall a few bytes below the budget so that no character is split.
  const size_t cut = Utf8CutLength(text, static_cast<size_t>(Budgets().stringBytes));
  text.resize(cut);
  ReportStringCut(cut);
}

}  // namespace

void ReportStringCut(size_t keptBytes) {
  // Outside test play the text is shortened without a message.
  if (g_TestPlay)
    ShowErrorBox(true, TranslateText("【テストプレイ専用エラー】"),
                 FormatCatalogText(TranslateText("文字列が長すぎます：%I64d バイトに切り詰めました"), static_cast<int64_t>(keptBytes)),
                 DescribeErrorLocation());
}

// Appends to a text the variables hold without copying it, while other ids are read, extended and
// written back through SetString, whose checks then apply.
void Game_Variables::AppendString(int32_t id, Database* override, std::string_view tail) {
  if (std::string* stored = IsStoredStringId(id) ? StoredString(*this, id) : nullptr) {
    // The text grows where it is, within both string budgets: what the
    // total one refuses leaves the text as it was.
    // Only what the budget of one string keeps is appended (and one byte
    // more, for the cut to find where its last character begins): a tail
    // of megabytes past it grew the text whole before the cut.
    const size_t before = stored->size();
    const size_t budget = static_cast<size_t>(Budgets().stringBytes);
    // With a budget of 100 and 98 bytes held, 3 more may be appended; the 101st is the extra byte
    // that makes the cut run. A text already at its budget still takes one.
    const size_t room = budget > before ? budget - before + 1 : 1;
    stored->append(tail.substr(0, room));
    CutToStringBudget(*stored);
    // The old length is passed as the bytes being replaced, and cutting back to it undoes the
    // append.
    if (!MayHoldStringBytes(before, stored->size())) stored->resize(before);
    // SetString clears the map choice too, so both ways through this method leave the same state.
    selectedMapId = -1;
    return;
  }
  std::string text = GetString(id, override);
  text.append(tail);
  SetString(id, override, std::move(text));
}

const std::string* Game_Variables::HeldString(int32_t id) {
  // Null means either that the id is not a stored text or that its list is still too short, so
  // callers have to tell these apart from an empty string. The pointer is not to be kept across
  // writes that may grow the lists.
  return IsStoredStringId(id) ? StoredString(*this, id) : nullptr;
}

void Game_Variables::SetString(int32_t id, Database* override, std::string text) {
  selectedMapId = -1;
  // Cutting comes before the range tests, so whichever store follows receives text within the
  // budget of one string.
  CutToStringBudget(text);
  if (id >= 1500000 && id <= 1599999) {
    ShowErrorBox(true, TranslateText("格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"),
                 DescribeErrorLocation(), "");
    return;
  }
  if (id >= 15000000 && id <= 15999999) {
    const int32_t slot = id % 100;
    if (slot >= 5 && slot <= 9) {
      const size_t c = static_cast<size_t>((id % 1000000) / 100);
      // Text lists grow on demand, unlike the common self numbers.
      if (commonSelfStrings.size() <= c) commonSelfStrings.resize(c + 1);
      auto& strings = commonSelfStrings[c];
      // Slot 7 needs 3 entries and is held at position 2, since the text slots begin at 5.
      if (strings.size() < static_cast<size_t>(slot - 4)) strings.resize(static_cast<size_t>(slot - 4));
      std::string& stored = strings[static_cast<size_t>(slot - 5)];
      if (MayHoldStringBytes(stored.size(), text.size())) stored = std::move(text);
    } else {
      ShowErrorBox(true, TranslateText("文字列をコモンセルフの整数域に代入しようとしました"), DescribeErrorLocation(),
                   FormatText(TranslateText("格納先 %d"), id));
    }
    return;
  }
  if (id >= 3000000 && id <= 3999999) {
    const size_t index = static_cast<size_t>(id % 1000000);
    if (stringVariables.size() <= index) stringVariables.resize(index + 1);
    // The size of the replaced text is passed along with the new one. On refusal the old text
    // stays, though the list may already have grown.
    if (MayHoldStringBytes(stringVariables[index].size(), text.size())) stringVariables[index] = std::move(text);
    return;
  }
  if (id >= 9900000 && id <= 9999999) {
    SetSystemString(id % 100000, text);
    return;
  }
  if (id >= 1100000000 && id <= 1199999999) {
    WriteDatabaseCell(Decode(id, 1100000000, override ? override : &g_ChangeableDatabase), id,
                      "可変DBの「変数」を格納すべき場所に「文字列」を代入しようとしました", nullptr, &text);
    return;
  }
  if (id >= 9100000 && id <= 9189999) {
    // Writing text to a numeric attribute is ignored without a report.
    if (id % 10 != 9) return;
    MapWorldAccess& world = MapWorld();
    // The characters' graphic names count in the strings' total budget: a
    // name past it is refused (reported) and the character keeps its own
    // (the check every command line's names take).
    const auto setGraphic = [&](int32_t character) {
      if (MayHoldStringBytes(world.GraphicFile(character).size(), text.size())) world.SetGraphic(character, text);
    };
    if (id <= 9179999) {
      const int32_t event = (id % 9100000) / 10;
      if (!world.HasCharacter(event)) return;
      world.RefreshEvent(event, 1);
      setGraphic(event);
    } else {
      const int32_t member = (id % 9180000) / 10;
      // The member number is limited to 0..5 before it becomes a character id; a missing member
      // ends the write without marking graphics as changed.
      if (member > 5 || !world.HasCharacter(PartyCharacter(member))) return;
      setGraphic(PartyCharacter(member));
    }
    world.MarkCharacterGraphicsChanged();
    return;
  }
  if (id >= 1000000000 && id <= 1099999999) {
    WriteDatabaseCell(Decode(id, 1000000000, &g_UserDatabase), id,
                      "ユーザDBの「変数」を格納すべき場所に「文字列」を代入しようとしました", nullptr, &text);
    return;
  }
  if (id >= 1300000000 && id <= 1399999999) {
    WriteDatabaseCell(Decode(id, 1300000000, &g_SystemDatabase), id,
                      "システムDBの「変数」を格納すべき場所に「文字列」を代入しようとしました", nullptr, &text);
    return;
  }
  // What remains, such as literals, number variables and unused ranges, cannot hold text and is
  // reported with the id and the text.
  ShowErrorBox(true,
               FormatText(TranslateText("格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました"),
                          id, text.c_str()),
               DescribeErrorLocation(), "");
}

// ---- Page conditions on the live store ----

namespace {
// Lets the page conditions read their values from the game's variables through the
// ConditionValueSource interface. No override is passed, so a changeable database id reads the
// live database.
class LiveVariables : public ConditionValueSource {
 public:
  int32_t GetNumber(int32_t valueId) override { return g_Variables.GetNumber(valueId); }
};
}  // namespace

// Hands the decision to the overload that takes a value source. Each value it asks for goes
// through GetNumber, so checking a page can use up a pending map choice or advance the random
// numbers.
bool EventPage::ConditionsMet(int32_t eventId) const {
  LiveVariables live;
  return ConditionsMet(eventId, live);
}
