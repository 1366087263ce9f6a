// Fixture of the save tests: a game folder that plays the executable's
// folder, the three databases written to it and loaded, a game title, a
// fresh save manager, and fake owners of the map, system-state, player and
// picture parts that save a few values of their own.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "gamedata/basic_game_data.h"
#include "gamedata/saves/input_replay.h"
#include "gamedata/saves/save_buffer.h"
#include "gamedata/saves/save_file.h"
#include "gamedata/saves/save_manager.h"
#include "services/file_writer.h"
#include "services/game_globals.h"
#include "tests/gamedata/variables_fixture.h"
#include "tests/support/save_writer.h"

// The live state of the fake parts.
struct FakeLiveGame {
  int32_t mapId = 0;
  std::string mapName;
  int16_t tone = 0;
  int32_t playerX = 0, playerY = 0;
  std::vector<int32_t> pictures;
  int32_t prepareCalls = 0, finishCalls = 0, reloadCalls = 0;
  // Called from inside a part's reader (to act during a load).
  void (*duringRead)() = nullptr;
};
inline FakeLiveGame g_FakeLive;

class FakeMapPart : public SavePartState {
 public:
  int32_t mapId = 0;
  std::string name;
  std::unique_ptr<SavePartState> Clone() const override { return std::make_unique<FakeMapPart>(*this); }
  void Write(SaveBuffer& out) override {
    out.PutInt32(mapId);
    out.PutText(name);
  }
  bool Read(SaveBuffer& in) override {
    mapId = in.ReadInt32();
    name = in.ReadSavedText();
    if (g_FakeLive.duringRead) g_FakeLive.duringRead();
    return !in.overrun();
  }
};

class FakeSystemPart : public SavePartState {
 public:
  SystemVariableRecord record;
  int16_t tone = 0;
  std::unique_ptr<SavePartState> Clone() const override { return std::make_unique<FakeSystemPart>(*this); }
  // The tone and system variables 0..29 (24 and 25 among them).
  static void WriteRecord(SaveBuffer& out, const SystemVariableRecord& r, int16_t tone) {
    out.PutInt16(tone);
    for (int i = 0; i < 30; ++i) out.PutInt32(r.values[static_cast<size_t>(i)]);
  }
  static bool ReadRecord(SaveBuffer& in, SystemVariableRecord& r, int16_t& tone) {
    tone = in.ReadInt16();
    for (int i = 0; i < 30; ++i) r.values[static_cast<size_t>(i)] = in.ReadInt32();
    return !in.overrun();
  }
  void Write(SaveBuffer& out) override { WriteRecord(out, record, tone); }
  bool Read(SaveBuffer& in) override { return ReadRecord(in, record, tone); }
  SystemVariableRecord* SystemRecord() override { return &record; }
};

class FakePlayerPart : public SavePartState {
 public:
  int32_t x = 0, y = 0;
  std::unique_ptr<SavePartState> Clone() const override { return std::make_unique<FakePlayerPart>(*this); }
  void Write(SaveBuffer& out) override {
    out.PutInt32(x);
    out.PutInt32(y);
  }
  bool Read(SaveBuffer& in) override {
    x = in.ReadInt32();
    y = in.ReadInt32();
    return !in.overrun();
  }
};

class FakePicturesPart : public SavePartState {
 public:
  std::vector<int32_t> numbers;
  std::unique_ptr<SavePartState> Clone() const override { return std::make_unique<FakePicturesPart>(*this); }
  static void WriteList(SaveBuffer& out, const std::vector<int32_t>& list) {
    out.PutInt16(static_cast<int16_t>(list.size()));
    for (int32_t n : list) out.PutInt32(n);
  }
  static bool ReadList(SaveBuffer& in, std::vector<int32_t>& list) {
    const int16_t count = in.ReadInt16();
    if (in.overrun() || !in.CountFits(count, 4)) return false;
    list.assign(static_cast<size_t>(count), 0);
    for (int32_t& n : list) n = in.ReadInt32();
    return !in.overrun();
  }
  void Write(SaveBuffer& out) override { WriteList(out, numbers); }
  bool Read(SaveBuffer& in) override { return ReadList(in, numbers); }
};

inline void RegisterFakeSaveParts(SystemVariableRecord* liveRecord) {
  static SystemVariableRecord* live = nullptr;
  live = liveRecord;
  RegisterSavePart(SavePartId::Map, {[]() -> std::unique_ptr<SavePartState> { return std::make_unique<FakeMapPart>(); },
                                     []() -> std::unique_ptr<SavePartState> {
                                       auto p = std::make_unique<FakeMapPart>();
                                       p->mapId = g_FakeLive.mapId;
                                       p->name = g_FakeLive.mapName;
                                       return p;
                                     },
                                     [](SaveBuffer& in) {
                                       g_FakeLive.mapId = in.ReadInt32();
                                       g_FakeLive.mapName = in.ReadSavedText();
                                       return !in.overrun();
                                     }});
  RegisterSavePart(SavePartId::SystemState,
                   {[]() -> std::unique_ptr<SavePartState> { return std::make_unique<FakeSystemPart>(); },
                    []() -> std::unique_ptr<SavePartState> {
                      auto p = std::make_unique<FakeSystemPart>();
                      p->record = *live;
                      p->tone = g_FakeLive.tone;
                      return p;
                    },
                    [](SaveBuffer& in) { return FakeSystemPart::ReadRecord(in, *live, g_FakeLive.tone); }});
  RegisterSavePart(SavePartId::Player,
                   {[]() -> std::unique_ptr<SavePartState> { return std::make_unique<FakePlayerPart>(); },
                    []() -> std::unique_ptr<SavePartState> {
                      auto p = std::make_unique<FakePlayerPart>();
                      p->x = g_FakeLive.playerX;
                      p->y = g_FakeLive.playerY;
                      return p;
                    },
                    [](SaveBuffer& in) {
                      g_FakeLive.playerX = in.ReadInt32();
                      g_FakeLive.playerY = in.ReadInt32();
                      return !in.overrun();
                    }});
  RegisterSavePart(SavePartId::Pictures,
                   {[]() -> std::unique_ptr<SavePartState> { return std::make_unique<FakePicturesPart>(); },
                    []() -> std::unique_ptr<SavePartState> {
                      auto p = std::make_unique<FakePicturesPart>();
                      p->numbers = g_FakeLive.pictures;
                      return p;
                    },
                    [](SaveBuffer& in) { return FakePicturesPart::ReadList(in, g_FakeLive.pictures); }});
  LiveLoadHooks hooks;
  hooks.prepare = []() {
    ++g_FakeLive.prepareCalls;
    g_FakeLive.mapId = -1;
    g_FakeLive.pictures.clear();
  };
  hooks.reloadDatabases = []() {
    ++g_FakeLive.reloadCalls;
    LoadDatabases(g_DataFolder, false);
    LinkDatabases();
  };
  hooks.finish = []() { ++g_FakeLive.finishCalls; };
  SetLiveLoadHooks(hooks);
}

inline void UnregisterFakeSaveParts() {
  for (SavePartId id : {SavePartId::Map, SavePartId::SystemState, SavePartId::Player, SavePartId::Pictures})
    RegisterSavePart(id, {});
  SetLiveLoadHooks({});
}

inline const std::string kSaveTestTitle = "テストゲーム";

class SaveTest : public VariablesTest {
 protected:
  void SetUp() override {
    VariablesTest::SetUp();
    previousExe_ = g_ExeFolder;
    previousData_ = g_DataFolder;
    g_ExeFolder = folder_ + "/";
    g_DataFolder = "Data/";
    g_BasicGameData.strings[0] = kSaveTestTitle;
    g_TestPlay = 0;
    std::filesystem::create_directories(folder_ + "/Save");
    Platform::InvalidateFolderCache();
    // The databases as the game ships them, loaded as at the start.
    PutDatabase(kSystemDatabaseStem, g_SystemDatabase);
    PutDatabase(kUserDatabaseStem, g_UserDatabase);
    PutDatabase(kChangeableDatabaseStem, g_ChangeableDatabase);
    LoadDatabases(g_DataFolder, false);
    ASSERT_FALSE(FatalShutdownRequested());
    LinkDatabases();
    ResetStore();
    SaveManager fresh;
    g_SaveManager.MoveFrom(fresh);
    g_FakeLive = FakeLiveGame{};
    RegisterFakeSaveParts(&record_);
    g_ReplayActive = 0;
    g_ReplayEnded = 0;
    SetFileWriterFreeSpaceFunction(nullptr);
    SetFileWriteFaultForTesting(-1);
    SetFileRenameFaultForTesting(false);
  }
  void TearDown() override {
    SetFileWriterFreeSpaceFunction(nullptr);
    SetFileWriteFaultForTesting(-1);
    SetFileRenameFaultForTesting(false);
    UnregisterFakeSaveParts();
    SaveManager fresh;
    g_SaveManager.MoveFrom(fresh);
    g_ReplayActive = 0;
    g_ExeFolder = previousExe_;
    g_DataFolder = previousData_;
    VariablesTest::TearDown();
  }
  void ResetStore() {
    Game_Variables fresh;
    g_Variables.MoveFrom(fresh);
    g_Variables.systemState = &record_;
  }
  std::string SavePath(const std::string& relative) const { return folder_ + "/" + relative; }
  // A whole save file made by the test-side writer with the given parts.
  std::vector<uint8_t> MakeFile(const savefiles::VariablesPart& vars, const std::vector<DatabaseTypeValues>& db,
                                savefiles::SaveFileSpec layout = {}) {
    if (layout.title == "Game") layout.title = kSaveTestTitle;
    gamefiles::ByteWriter w;
    w.utf8 = layout.utf8;
    w.I32(7);                     // map id
    w.Text("map");                // map name
    w.I16(5);                     // tone
    for (int i = 0; i < 30; ++i) w.I32(i == 24 ? 1 : 100 + i);
    savefiles::WriteVariablesPart(w, vars, layout.version);
    w.I32(3);                     // player
    w.I32(4);
    w.I16(1);                     // one picture
    w.I32(42);
    savefiles::WriteDatabasePart(w, db);
    savefiles::WriteReplayPart(w, 0, {});
    layout.parts = w.bytes;
    return savefiles::MakeSaveFile(layout);
  }
  static savefiles::VariablesPart SampleVariables() {
    savefiles::VariablesPart v;
    v.maps = {{}, {{1, 2, 3}}};
    v.sets = std::vector<std::vector<int32_t>>(10);
    v.sets[0] = std::vector<int32_t>(10, 0);
    v.sets[0][3] = 33;
    v.strings = {"あいう", "", "x"};
    v.commonNumbers = std::vector<std::vector<int32_t>>(3, std::vector<int32_t>(100, 0));
    v.commonNumbers[1][2] = 12;
    v.commonStrings = std::vector<std::vector<std::string>>(3, std::vector<std::string>(5));
    v.commonStrings[2][0] = "共通";
    return v;
  }
  std::vector<DatabaseTypeValues> SampleDatabaseTypes() const { return g_ChangeableDatabase.types; }

  std::string previousExe_, previousData_;
};
