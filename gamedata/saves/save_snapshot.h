// A save snapshot: everything one save file holds, as live objects of the
// types the running game uses, kept in memory by the save manager.
//
// The variable store, the changeable database and the key-input replay are
// held here directly. The map state, the system state, the player with
// the followers and the picture list belong to the map world and the
// presentation: their owners register a SavePartOwner for each (the
// program does at start-up, shell/live_load.cpp), and the snapshot holds a
// SavePartState made by it. A program that registers no owner (a tool, the
// tests of this layer) gets a stand-in that saves nothing (the picture
// list: an empty list), so it still writes and reads whole files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "gamedata/database/database.h"
#include "gamedata/saves/input_replay.h"
#include "gamedata/variables/variables.h"

class SaveBuffer;

// The parts that other subsystems own, in the order of a save file:
// map state, system state, (variable store), player, pictures.
enum class SavePartId : int32_t { Map = 0, SystemState = 1, Player = 2, Pictures = 3 };
inline constexpr size_t kForeignSavePartCount = 4;

// One part's state held by a snapshot.
class SavePartState {
 public:
  virtual ~SavePartState() = default;
  // A deep copy.
  virtual std::unique_ptr<SavePartState> Clone() const = 0;
  // Appends the part to the buffer (both passes, the same bytes each time).
  virtual void Write(SaveBuffer& out) = 0;
  // Reads the part into this state (snapshot form). False on a shortage
  // (with the overrun flag set) or bad data.
  virtual bool Read(SaveBuffer& in) = 0;
  // The system-state part gives the record its system variables live in;
  // the snapshot's variable store is linked to it.
  virtual SystemVariableRecord* SystemRecord() { return nullptr; }
  // The bytes the part holds in memory (its records, their allocations and
  // texts; HeapBlockBytes), 0 for a part that holds no more than its bytes in
  // the file. Walks the part: asked after a read, a capture or a reset,
  // which cost as much.
  virtual int64_t HeldBytes() const { return 0; }
};

// What an owner registers for its part.
struct SavePartOwner {
  // A fresh state for a new snapshot (a new game's part).
  std::unique_ptr<SavePartState> (*makeFresh)() = nullptr;
  // A copy of the live game's part (the save command).
  std::unique_ptr<SavePartState> (*captureLive)() = nullptr;
  // Reads the part into the live game, already reset (a load into the
  // running game). False on a shortage or bad data.
  bool (*readLive)(SaveBuffer& in) = nullptr;
};
// Registers (or with a null makeFresh removes) the owner of a part.
void RegisterSavePart(SavePartId id, const SavePartOwner& owner);
const SavePartOwner* RegisteredSavePart(SavePartId id);
// True when every part has its owner's reader. Until then a save file
// written with those parts cannot be read here: the stand-ins read nothing
// of them, so such a file fails to load without being damaged.
bool EverySavePartReadable();

// The steps of a load into the running game that belong to other
// subsystems, around the reading of the parts.
struct LiveLoadHooks {
  // Before reading: stop music and background sound, release graphics,
  // request the reload of the map scene, reset the map, fonts and icons,
  // fresh system state, player and picture list, the common events again in
  // test play, the frame-skip level, the list of playing sound effects.
  void (*prepare)() = nullptr;
  // The three databases loaded again from their files (default: the
  // database loader on the game's data folder, then the links).
  void (*reloadDatabases)() = nullptr;
  // After reading: input-enable flags from the system state, the player's
  // graphic selector, events marked for refresh, transition rule, font
  // faces, the window title.
  void (*finish)() = nullptr;
};
void SetLiveLoadHooks(const LiveLoadHooks& hooks);
const LiveLoadHooks& CurrentLiveLoadHooks();

class SaveSnapshot {
 public:
  std::array<std::unique_ptr<SavePartState>, kForeignSavePartCount> parts;
  Game_Variables variables;
  Database changeableDatabase;
  InputReplay replay;

  // Every member fresh, the variable store linked to the snapshot's system
  // record, system variable 24 at 0.
  SaveSnapshot();
  SaveSnapshot(const SaveSnapshot&) = delete;
  SaveSnapshot& operator=(const SaveSnapshot&) = delete;

  SavePartState& Part(SavePartId id) { return *parts[static_cast<size_t>(id)]; }
  SystemVariableRecord& SystemRecord();

  // Replaces the saved members (not the replay) by fresh ones; the variable
  // store is linked again.
  void ResetParts();
  // Copies the live game into the snapshot (the save command).
  void CaptureLiveGame();
  // A deep copy of another snapshot, linked to its own system record.
  void CopyConstruct(const SaveSnapshot& source);
  // Takes over another snapshot's members.
  void MoveFrom(SaveSnapshot& source);
  // Links the variable store to this snapshot's system record.
  void LinkVariables();

  // Appends every part from the map state to the end of the changeable
  // database, then the replay marker 0 (the start marker and the title
  // header are the save manager's).
  void WriteParts(SaveBuffer& out);
  // Reads the parts into this snapshot (snapshot form). False when a part
  // failed; the overrun flag tells shortages.
  bool ReadSaveData(SaveBuffer& in);
  // Reads the parts into the running game after resetting it (live form).
  static bool ReadIntoLiveGame(SaveBuffer& in);

  // What the parts, the changeable database and the replay hold in memory
  // beyond their bytes in the file when last read or written, each where
  // it passes them (a move command stored in 3 bytes is a 64-B record, a
  // character record of 72 bytes one of 544). The parts are measured when
  // they are read, captured or made fresh; the database's count is kept as
  // it grows. Constant time.
  int64_t HeldBeyondFile() const;

 private:
  // Slots of the measures: the four parts, the database, the replay.
  static constexpr size_t kDatabaseSlot = kForeignSavePartCount;
  static constexpr size_t kReplaySlot = kForeignSavePartCount + 1;
  static constexpr size_t kMeasuredSlots = kForeignSavePartCount + 2;
  // Measures what each part and the replay hold (the database's count is
  // its own).
  void MeasureHeld();
  // Bytes each held in memory when measured, and each took in the file
  // when last read or written (0 until then).
  std::array<int64_t, kMeasuredSlots> heldBytes_{};
  std::array<int64_t, kMeasuredSlots> storedBytes_{};
};

// System variable 24 (whether a snapshot holds a file's data).
inline constexpr int32_t kSnapshotHoldsFileVariable = 24;
// System variable 25 (slot of the last save or load into the running game).
inline constexpr int32_t kLastSaveSlotVariable = 25;
