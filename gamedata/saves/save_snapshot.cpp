#include "gamedata/saves/save_snapshot.h"

#include <algorithm>

#include "gamedata/database/changeable_database.h"
#include "gamedata/event_command.h"
#include "gamedata/saves/save_buffer.h"
#include "services/game_globals.h"
#include "services/resource_budgets.h"

namespace {

std::array<SavePartOwner, kForeignSavePartCount> g_owners{};
LiveLoadHooks g_hooks{};

// Stand-in of the map state and of the player: saves nothing.
class EmptyPart : public SavePartState {
 public:
  std::unique_ptr<SavePartState> Clone() const override { return std::make_unique<EmptyPart>(); }
  void Write(SaveBuffer&) override {}
  bool Read(SaveBuffer&) override { return true; }
};

// Stand-in of the system state: holds the record of the system variables
// (so values read and written in save files work), saves nothing.
class RecordPart : public SavePartState {
 public:
  SystemVariableRecord record;
  std::unique_ptr<SavePartState> Clone() const override {
    auto copy = std::make_unique<RecordPart>();
    copy->record = record;
    return copy;
  }
  void Write(SaveBuffer&) override {}
  bool Read(SaveBuffer&) override { return true; }
  SystemVariableRecord* SystemRecord() override { return &record; }
};

// Stand-in of the picture list: an empty list (int16 count 0). A saved list
// with pictures cannot be read without the picture owner.
bool ReadEmptyPictureList(SaveBuffer& in) {
  const int16_t count = in.ReadInt16();
  if (in.overrun()) return false;
  if (count != 0) {
    in.SetOverrun();
    return false;
  }
  return true;
}

class EmptyPicturesPart : public SavePartState {
 public:
  std::unique_ptr<SavePartState> Clone() const override { return std::make_unique<EmptyPicturesPart>(); }
  void Write(SaveBuffer& out) override { out.PutInt16(0); }
  bool Read(SaveBuffer& in) override { return ReadEmptyPictureList(in); }
};

std::unique_ptr<SavePartState> MakeStandIn(SavePartId id) {
  switch (id) {
    case SavePartId::SystemState: return std::make_unique<RecordPart>();
    case SavePartId::Pictures: return std::make_unique<EmptyPicturesPart>();
    default: return std::make_unique<EmptyPart>();
  }
}

std::unique_ptr<SavePartState> MakeFresh(SavePartId id) {
  const SavePartOwner& owner = g_owners[static_cast<size_t>(id)];
  if (owner.makeFresh) {
    if (std::unique_ptr<SavePartState> state = owner.makeFresh()) return state;
  }
  return MakeStandIn(id);
}

std::unique_ptr<SavePartState> CaptureLive(SavePartId id) {
  const SavePartOwner& owner = g_owners[static_cast<size_t>(id)];
  if (owner.makeFresh && owner.captureLive) {
    if (std::unique_ptr<SavePartState> state = owner.captureLive()) return state;
  }
  std::unique_ptr<SavePartState> state = MakeStandIn(id);
  if (SystemVariableRecord* record = state->SystemRecord()) *record = LiveSystemRecord();
  return state;
}

bool ReadLive(SavePartId id, SaveBuffer& in) {
  const SavePartOwner& owner = g_owners[static_cast<size_t>(id)];
  if (owner.makeFresh && owner.readLive) return owner.readLive(in);
  if (id == SavePartId::Pictures) return ReadEmptyPictureList(in);
  return true;
}

constexpr SavePartId kAllParts[] = {SavePartId::Map, SavePartId::SystemState, SavePartId::Player,
                                    SavePartId::Pictures};

void DefaultReloadDatabases() {
  LoadDatabases(g_DataFolder, false);
  LinkDatabases();
}

}  // namespace

void RegisterSavePart(SavePartId id, const SavePartOwner& owner) { g_owners[static_cast<size_t>(id)] = owner; }

const SavePartOwner* RegisteredSavePart(SavePartId id) {
  const SavePartOwner& owner = g_owners[static_cast<size_t>(id)];
  return owner.makeFresh ? &owner : nullptr;
}

bool EverySavePartReadable() {
  for (SavePartId id : kAllParts) {
    if (!RegisteredSavePart(id)) return false;
  }
  return true;
}

void SetLiveLoadHooks(const LiveLoadHooks& hooks) { g_hooks = hooks; }
const LiveLoadHooks& CurrentLiveLoadHooks() { return g_hooks; }

SaveSnapshot::SaveSnapshot() {
  ResetParts();
}

SystemVariableRecord& SaveSnapshot::SystemRecord() {
  SystemVariableRecord* record = Part(SavePartId::SystemState).SystemRecord();
  if (!record) {
    // An owner whose state keeps no record: fall back to a stand-in part.
    parts[static_cast<size_t>(SavePartId::SystemState)] = MakeStandIn(SavePartId::SystemState);
    record = Part(SavePartId::SystemState).SystemRecord();
  }
  return *record;
}

void SaveSnapshot::LinkVariables() { variables.systemState = &SystemRecord(); }

void SaveSnapshot::ResetParts() {
  for (SavePartId id : kAllParts) parts[static_cast<size_t>(id)] = MakeFresh(id);
  Game_Variables freshVariables;
  variables.MoveFrom(freshVariables);
  Database freshDatabase;
  changeableDatabase.MoveFrom(freshDatabase);
  changeableDatabase.kind = DatabaseKind::Changeable;
  changeableDatabase.links = g_ChangeableDatabase.links;
  LinkVariables();
  SystemRecord().values[kSnapshotHoldsFileVariable] = 0;
  storedBytes_.fill(0);
  MeasureHeld();
}

void SaveSnapshot::CaptureLiveGame() {
  for (SavePartId id : kAllParts) parts[static_cast<size_t>(id)] = CaptureLive(id);
  variables.CopyFrom(g_Variables);
  changeableDatabase.CopyFrom(g_ChangeableDatabase);
  changeableDatabase.kind = DatabaseKind::Changeable;
  LinkVariables();
  // What the file will take is known once it is written.
  storedBytes_.fill(0);
  MeasureHeld();
}

void SaveSnapshot::CopyConstruct(const SaveSnapshot& source) {
  if (&source == this) return;
  for (size_t i = 0; i < kForeignSavePartCount; ++i) parts[i] = source.parts[i]->Clone();
  variables.CopyFrom(source.variables);
  changeableDatabase.CopyFrom(source.changeableDatabase);
  replay = source.replay;
  LinkVariables();
  heldBytes_ = source.heldBytes_;
  storedBytes_ = source.storedBytes_;
}

void SaveSnapshot::MoveFrom(SaveSnapshot& source) {
  if (&source == this) return;
  for (size_t i = 0; i < kForeignSavePartCount; ++i) {
    parts[i] = std::move(source.parts[i]);
    source.parts[i] = MakeFresh(static_cast<SavePartId>(i));
  }
  variables.MoveFrom(source.variables);
  changeableDatabase.MoveFrom(source.changeableDatabase);
  replay.runWord = source.replay.runWord;
  replay.runCount = source.replay.runCount;
  replay.position = source.replay.position;
  replay.framesPlayed = source.replay.framesPlayed;
  replay.counts = std::move(source.replay.counts);
  replay.values = std::move(source.replay.values);
  source.replay.counts.clear();
  source.replay.values.clear();
  LinkVariables();
  source.LinkVariables();
  heldBytes_ = source.heldBytes_;
  storedBytes_ = source.storedBytes_;
  source.storedBytes_.fill(0);
  source.MeasureHeld();
}

void SaveSnapshot::MeasureHeld() {
  for (size_t i = 0; i < kForeignSavePartCount; ++i) heldBytes_[i] = parts[i]->HeldBytes();
  heldBytes_[kReplaySlot] = static_cast<int64_t>(HeapBlockBytes(replay.counts.size() * sizeof(uint8_t)) +
                                                 HeapBlockBytes(replay.values.size() * sizeof(int32_t)));
}

int64_t SaveSnapshot::HeldBeyondFile() const {
  int64_t beyond = 0;
  for (size_t i = 0; i < kMeasuredSlots; ++i) {
    const int64_t held =
        i == kDatabaseSlot ? changeableDatabase.HeldBytes() + changeableDatabase.DefinitionBytes() : heldBytes_[i];
    beyond += std::max<int64_t>(0, held - storedBytes_[i]);
  }
  return beyond;
}

void SaveSnapshot::WriteParts(SaveBuffer& out) {
  // Each part's bytes in the file, noted as it is written.
  const auto write = [&](size_t slot, auto&& put) {
    const int32_t start = out.position;
    put();
    storedBytes_[slot] = out.position - start;
  };
  write(static_cast<size_t>(SavePartId::Map), [&] { Part(SavePartId::Map).Write(out); });
  write(static_cast<size_t>(SavePartId::SystemState), [&] { Part(SavePartId::SystemState).Write(out); });
  variables.WriteSaveData(out);
  write(static_cast<size_t>(SavePartId::Player), [&] { Part(SavePartId::Player).Write(out); });
  write(static_cast<size_t>(SavePartId::Pictures), [&] { Part(SavePartId::Pictures).Write(out); });
  write(kDatabaseSlot, [&] { WriteChangeableDatabaseSaveData(changeableDatabase, out); });
  write(kReplaySlot, [&] {
    std::vector<uint8_t> replayPart;
    replay.WriteSaveData(replayPart, false);
    out.PutBytes(replayPart);
  });
}

bool SaveSnapshot::ReadSaveData(SaveBuffer& in) {
  // Each part's bytes in the file, noted as it is read; what the parts hold
  // is measured once all are read (or the read failed).
  storedBytes_.fill(0);
  // The parts are held at many times their bytes in the file (a move
  // command of 3 bytes is a 64-B record, a character record of 72 bytes one
  // of 544, a party text of 4 bytes a 32-B string): their records, routes
  // and lists are counted as they are read, each count before it is made,
  // and a file whose parts alone would pass what all snapshots together
  // may hold under the defaults is damaged (64 MB of routes asked for 1.4
  // GB); a stated machine's lower budget gives snapshots back sooner but
  // refuses no save written on the defaults.
  CommandMeter meter(FormatLimits().saveSnapshotBytes);
  const auto read = [&](size_t slot, auto&& take) {
    const int32_t start = in.position;
    const bool ok = take();
    storedBytes_[slot] = in.position - start;
    return ok;
  };
  const bool ok = [&] {
    if (!read(static_cast<size_t>(SavePartId::Map), [&] { return Part(SavePartId::Map).Read(in); })) return false;
    if (!read(static_cast<size_t>(SavePartId::SystemState), [&] { return Part(SavePartId::SystemState).Read(in); }))
      return false;
    LinkVariables();
    if (!variables.ReadSaveData(in, false)) return false;
    if (!read(static_cast<size_t>(SavePartId::Player), [&] { return Part(SavePartId::Player).Read(in); })) return false;
    if (!read(static_cast<size_t>(SavePartId::Pictures), [&] { return Part(SavePartId::Pictures).Read(in); }))
      return false;
    if (!read(kDatabaseSlot, [&] { return changeableDatabase.ReadSaveData(in); })) return false;
    return read(kReplaySlot, [&] { return replay.ReadSaveData(in); });
  }();
  MeasureHeld();
  return ok;
}

bool SaveSnapshot::ReadIntoLiveGame(SaveBuffer& in) {
  if (g_hooks.prepare) g_hooks.prepare();
  {
    Game_Variables fresh;
    g_Variables.MoveFrom(fresh);
  }
  {
    Database fresh;
    g_ChangeableDatabase.MoveFrom(fresh);
    g_ChangeableDatabase.kind = DatabaseKind::Changeable;
  }
  (g_hooks.reloadDatabases ? g_hooks.reloadDatabases : DefaultReloadDatabases)();
  if (!ReadLive(SavePartId::Map, in)) return false;
  if (!ReadLive(SavePartId::SystemState, in)) return false;
  g_Variables.systemState = &LiveSystemRecord();
  if (!g_Variables.ReadSaveData(in, true)) return false;
  g_Variables.systemState = &LiveSystemRecord();
  if (!ReadLive(SavePartId::Player, in)) return false;
  if (!ReadLive(SavePartId::Pictures, in)) return false;
  if (!g_ChangeableDatabase.ReadSaveData(in)) return false;
  if (g_hooks.finish) g_hooks.finish();
  return g_InputReplay.ReadSaveData(in);
}
