// The variable store of the running game and the one value-id space through
// which every command, control code and page condition reads and writes
// values: literals, self variables, normal, spare and string variables,
// random numbers, system variables and strings, character attributes,
// common-event self slots and database cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Database;
class SaveBuffer;

enum class VariableIdRange : int32_t {
  Literal,
  MapSelfVariable,
  ThisEventSelfVariable,
  OldCommonSelfVariable,
  ThisCommonSelfVariable,
  NormalVariable,
  SpareVariable,
  StringVariable,
  RandomNumber,
  SystemVariable,
  EventAttribute,
  PartyAttribute,
  ThisEventAttribute,
  SystemString,
  CommonSelfVariable,
  UserDbCell,
  ChangeableDbCell,
  SystemDbCell,
  Unassigned,
};
// The range an id falls in (the relative ranges are named as such).
VariableIdRange ClassifyVariableId(int32_t id);

// The last digit of an attribute id.
enum class CharacterAttribute : int32_t {
  TileX = 0,
  TileY = 1,
  HalfTileX = 2,
  HalfTileY = 3,
  Height = 4,
  ExtraGraphic = 5,
  Direction = 6,
  PixelOffsetX = 7,
  PixelOffsetY = 8,
  GraphicFile = 9,
};

// The fields of the saved system-state record that the system variables
// and system strings address. The system state embeds one and installs it
// with SetLiveSystemRecord; a save snapshot holds one of its own.
struct SystemVariableRecord {
  // Record-stored system variables by index (only the indices that are
  // fields of the record are used), stored already narrowed to their width.
  std::array<int32_t, 149> values{};
  // Message text settings (system strings 26, 27), panorama and fog files
  // (30, 31), current BGM and BGS files (33, 34), window-title template (60).
  std::array<std::string, 2> messageTextSettings;
  std::string panoramaFile, fogFile, bgmFile, bgsFile, titleTemplate;
  // Font faces of slots 0..4 (system strings 62..65, 67) and whether found.
  std::array<std::string, 5> faceNames;
  std::array<int32_t, 5> faceFound{-1, -1, -1, -1, -1};
  // Configurable keys Decide, Cancel, Sub: keyboard codes and pad bit masks.
  std::array<int32_t, 3> keyboardKeys{144, 145, 146};
  std::array<uint32_t, 3> padButtons{0x10, 0x20, 0x40};

  // The defaults of a new game.
  SystemVariableRecord();
};

// The record of the live game (a record of its own until the system state
// installs its record).
SystemVariableRecord& LiveSystemRecord();
// Bytes of the texts the system strings hold (the live record's files,
// message settings, faces and title template, the free text, the game's
// clipboard text, the proxy), within the strings' total.
int64_t HeldSystemStringBytes();
void SetLiveSystemRecord(SystemVariableRecord* record);

// Whether an id names a number (false for string ids and for database
// cells that are missing or not number fields).
bool IsNumericVariableId(int32_t id);

// The last id of the run of ids from id on that hold no number: literals
// (to 999,999), the unassigned gaps between the ranges (the last to
// INT32_MAX), random numbers, texts, the self numbers of common events past
// the last one, the cells of a database type the database lacks (to the
// type's last cell) and those past a type's last field (to the row's end).
// id - 1 when id holds a number. A range of number targets passes over such
// a run at once.
int32_t LastIdHoldingNothing(int32_t id);

// The run of targets from id on, up to last, that a range finds refused
// alike, each with the reports of id: the old common self ids, the
// variables past their set's size (to the set's end) and the number cells
// of the rows past a database type's last one (to the type's end). Its last
// id (id itself when id begins no such run) and the number of targets in
// it after id.
struct RefusedRun {
  int32_t last;
  int64_t targetsAfter;
};
RefusedRun RefusedAlikeFrom(int32_t id, int32_t last);

// A held row of a database that a range of targets walks field by field:
// the row of the database cell id, when the id names a field the row holds,
// and the fields from id's to the row's last one, or to last when sooner.
struct HeldDatabaseRow {
  Database* database = nullptr;
  int32_t type = 0, data = 0, firstField = 0, lastField = 0;
};
bool HeldDatabaseRowAt(int32_t id, int32_t last, HeldDatabaseRow* row);

// Whether id is a database cell id in a row past its type's last one (of a
// type the database has).
bool IsPastTypesLastRow(int32_t id);

// When a range of targets reaches the number cell id past its type's last
// row (before its write; its read may have made id's row): grows the type at
// once to the rows the range's targets up to `last` write (writing them one
// by one grew it a row at a time, and every growth walked all rows). The
// number of rows after id's that hold targets of the range, 0 when the
// growth was refused.
int32_t GrowDatabaseTypeForRange(int32_t id, int32_t last);

// Map ids are rows of the System database's map list, which value ids
// address as rows 0..9999: no map of a higher id has self variables.
inline constexpr int32_t kMaxMapCount = 10000;

class Game_Variables {
 public:
  SystemVariableRecord* systemState = nullptr;
  int32_t selectedMapId = -1;
  std::vector<std::vector<std::vector<int32_t>>> mapSelfVariables;
  std::vector<std::vector<int32_t>> variableSets;
  std::vector<std::string> stringVariables;
  std::vector<std::vector<int32_t>> commonSelfNumbers;
  std::vector<std::vector<std::string>> commonSelfStrings;

  // Empty, pointing at the live record, then Reset.
  Game_Variables();
  // Whether a write of a self variable of `event` on map mapId stays within
  // the places for events all maps may keep (ResourceBudgets::mapSelfEvents).
  bool MayHoldMapSelfEvents(int32_t mapId, size_t event) const;
  // Sizes the common-event slots from g_CommonEvents and the variable sets
  // from System database types 14..23.
  void Reset();

  // Counts every resizing of the number containers that FindNumberSlot
  // points into; kept slots re-resolve when it changed.
  static uint64_t SlotGeneration() { return generation_; }
  // Call after the number containers were resized outside the operations of
  // this class (the save reader does).
  static void NoteSlotsChanged();

  // The int32 slot an id names, or null (see CachedNumberSlot for keeping it).
  int32_t* FindNumberSlot(int32_t id, int32_t commonEventIndex);

  int32_t GetNumber(int32_t id, Database* changeableOverride = nullptr);
  void SetNumber(int32_t id, int32_t value, Database* changeableOverride = nullptr);
  std::string GetString(int32_t id, Database* changeableOverride = nullptr);
  void SetString(int32_t id, Database* changeableOverride, std::string text);
  // SetString(id, GetString(id) + tail), costing what the tail adds for a
  // string variable or a common event's self string: their text grows in
  // place instead of being copied for every append.
  void AppendString(int32_t id, Database* changeableOverride, std::string_view tail);
  // The text a string variable or a common event's self text holds, read
  // in place; null for the other ids and for those the lists do not reach
  // yet (GetString makes their text).
  const std::string* HeldString(int32_t id);

  void SetSystemVariable(int32_t index, int32_t value);
  int32_t GetSystemVariable(int32_t index);
  void SetSystemString(int32_t index, const std::string& text);
  std::string GetSystemString(int32_t index);

  void CopyFrom(const Game_Variables& source);
  void MoveFrom(Game_Variables& source);

  // The store's part of a save file (variables_save.cpp): the random state,
  // the self variables of map events, the variable sets, the string
  // variables and the common events' self slots. Writing honours the
  // buffer's measuring pass and always succeeds; reading returns false on a
  // count that cannot be true or a shortage (overrun flag set), leaving the
  // store partly read. restoreSeed hands the saved random state to
  // GameRandom.
  bool WriteSaveData(SaveBuffer& buffer);
  bool ReadSaveData(SaveBuffer& buffer, bool restoreSeed);

 private:
  int32_t GetAttribute(int32_t characterId, int32_t digit, bool isEvent);
  static inline uint64_t generation_ = 1;

  void SetAttribute(int32_t characterId, int32_t digit, int32_t value, bool isEvent, int32_t member);
  void SetDirectionAttribute(int32_t characterId, int32_t value, bool isEvent);
  int32_t ReadViewPosition(bool vertical);
  void WriteViewPosition(bool vertical, int32_t value);
};

extern Game_Variables g_Variables;

// A number slot kept by the common-event precompiler: resolved through
// FindNumberSlot, it re-resolves after the store's containers or the rows of
// any database changed, so it never points at freed memory or the wrong row.
class CachedNumberSlot {
 public:
  CachedNumberSlot() = default;
  CachedNumberSlot(Game_Variables* store, int32_t id, int32_t commonEventIndex)
      : store_(store), id_(id), commonEventIndex_(commonEventIndex) {}
  int32_t* Get();

 private:
  Game_Variables* store_ = nullptr;
  int32_t id_ = 0, commonEventIndex_ = -1;
  int32_t* slot_ = nullptr;
  uint64_t storeGeneration_ = 0, databaseGeneration_ = 0;
};

// Programme-wide texts of the system strings (51 and the game's clipboard
// text of 57) and the once-per-run clipboard answer; ResetSystemStringState
// empties them (tests, and a new run).
void ResetSystemStringState();
