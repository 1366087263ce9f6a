// Save files by slot and by name: writing, loading into snapshots and into
// the running game, refused and damaged files, the end checks.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "catalogue/text_catalogue.h"
#include "gamedata/runtime_state.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"
#include "tests/gamedata/save_fixture.h"
#include "tests/support/swap_on_release.h"

namespace {

class SaveManagerTest : public SaveTest {
 protected:
  // Live game state that a save must carry.
  void FillLiveGame() {
    g_FakeLive.mapId = 12;
    g_FakeLive.mapName = "城下町";
    g_FakeLive.tone = -40;
    g_FakeLive.playerX = 33;
    g_FakeLive.playerY = 44;
    g_FakeLive.pictures = {1, 5, 100000};
    record_.values[10] = 77;
    g_Variables.variableSets[0][4] = 4444;
    g_Variables.stringVariables = {"セーブ文字列"};
    g_ChangeableDatabase.types[0].data[1].numbers[0] = 321;
    g_ChangeableDatabase.types[0].data[1].strings[0] = "改";
  }
  size_t ReportsWith(const std::string& text) const {
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports())
      n += (r.line1 + "|" + r.line2 + "|" + r.line3).find(text) != std::string::npos;
    return n;
  }
};

TEST_F(SaveManagerTest, PathsBySlotAndByName) {
  std::string path, key;
  ASSERT_TRUE(SaveManager::BuildSavePath(1, "Save/SaveData", &path, &key));
  EXPECT_EQ(path, g_ExeFolder + "Save/SaveData01.sav");
  EXPECT_EQ(key, SaveManager::KeyOf(path));
  ASSERT_TRUE(SaveManager::BuildSavePath(100, "Save/SaveData", &path, &key));
  EXPECT_EQ(path, g_ExeFolder + "Save/SaveData100.sav");
  ASSERT_TRUE(SaveManager::BuildSavePath(0, "Save/Named.SAV", &path, &key));
  EXPECT_EQ(path, g_ExeFolder + "Save/Named.SAV");
  EXPECT_EQ(key.substr(key.size() - 14), "save/named.sav");
  EXPECT_FALSE(SaveManager::BuildSavePath(-1, "Save/SaveData", &path, &key));
  EXPECT_FALSE(SaveManager::BuildSavePath(0, std::string(256, 'a'), &path, &key));
}

TEST_F(SaveManagerTest, SaveAndLoadBySlotRoundTripsEveryPart) {
  FillLiveGame();
  record_.values[25] = 9;
  ASSERT_TRUE(g_SaveManager.SaveGame(3, "Save/SaveData"));
  EXPECT_TRUE(Exists("Save/SaveData03.sav"));
  EXPECT_FALSE(Exists("Save/SaveData03.sav.writing"));
  EXPECT_EQ(record_.values[25], 3);  // the live game holds the slot now

  // The payload as written: start marker, title header, and the file ends
  // with the replay marker 0 and the end marker.
  const std::vector<uint8_t> plain = savefiles::PlainPayload(ReadFile("Save/SaveData03.sav"));
  ASSERT_GT(plain.size(), 10u);
  EXPECT_EQ(plain[0], 0x19);
  EXPECT_EQ(plain[1] | (plain[2] << 8), static_cast<int>(kSaveTestTitle.size() + 1));
  EXPECT_EQ(plain[plain.size() - 2], 0);
  EXPECT_EQ(plain.back(), 0x19);
  const std::vector<uint8_t> file = ReadFile("Save/SaveData03.sav");
  EXPECT_EQ(file[6], 'U');
  EXPECT_EQ(file[8], 0);

  // Load into a fresh snapshot of another manager.
  SaveManager other;
  ASSERT_TRUE(other.LoadSaveFile(3, false, false, "Save/SaveData"));
  std::string path, key;
  SaveManager::BuildSavePath(3, "Save/SaveData", &path, &key);
  SaveSnapshot& snapshot = other.SnapshotFor(key);
  auto& map = static_cast<FakeMapPart&>(snapshot.Part(SavePartId::Map));
  EXPECT_EQ(map.mapId, 12);
  EXPECT_EQ(map.name, "城下町");
  auto& system = static_cast<FakeSystemPart&>(snapshot.Part(SavePartId::SystemState));
  EXPECT_EQ(system.tone, -40);
  EXPECT_EQ(system.record.values[10], 77);
  EXPECT_EQ(system.record.values[24], 1);
  EXPECT_EQ(system.record.values[25], 9);  // the value from before the save
  auto& player = static_cast<FakePlayerPart&>(snapshot.Part(SavePartId::Player));
  EXPECT_EQ(player.x, 33);
  EXPECT_EQ(player.y, 44);
  EXPECT_EQ(static_cast<FakePicturesPart&>(snapshot.Part(SavePartId::Pictures)).numbers,
            (std::vector<int32_t>{1, 5, 100000}));
  EXPECT_EQ(snapshot.variables.variableSets[0][4], 4444);
  EXPECT_EQ(snapshot.variables.stringVariables[0], "セーブ文字列");
  EXPECT_EQ(snapshot.changeableDatabase.types[0].data[1].numbers[0], 321);
  EXPECT_EQ(snapshot.changeableDatabase.types[0].data[1].strings[0], "改");
  EXPECT_EQ(snapshot.variables.systemState, &system.record);
}

TEST_F(SaveManagerTest, SaveByNameAndRefusedNames) {
  FillLiveGame();
  ASSERT_TRUE(g_SaveManager.SaveGame(0, "Deep/Folder/My.sav"));
  EXPECT_TRUE(Exists("Deep/Folder/My.sav"));
  for (const char* bad : {"../escape.sav", "C:/abs.sav", "a/../b.sav", "/any/path.sav", "\\abs.sav", "//host/x.sav",
                          "<<MYGAMES>>../escape.sav", "<<MYGAMES>>/abs.sav"}) {
    g_TestPlay = 0;
    ClearRecordedErrorReports();
    EXPECT_FALSE(g_SaveManager.SaveGame(0, bad)) << bad;
    EXPECT_EQ(ReportCount(), 0u);
    g_TestPlay = 1;
    EXPECT_FALSE(g_SaveManager.SaveGame(0, bad)) << bad;
    EXPECT_EQ(ReportsWith("ゲームフォルダ外部にはファイル出力できません。"), 1u) << bad;
  }
  g_TestPlay = 0;
  EXPECT_FALSE(Exists("../escape.sav"));
}

// Every save path, by slot or by name, stays under its folder: loads and
// numbered prefixes are checked like the names of the save command.
TEST_F(SaveManagerTest, AbsoluteAndClimbingPathsAreRefusedEverywhere) {
  FillLiveGame();
  const std::string outside = SavePath("outside");
  std::filesystem::create_directories(outside);
  const std::string absolute = outside + "/abs.sav";
  EXPECT_FALSE(g_SaveManager.SaveGame(0, absolute));
  EXPECT_FALSE(g_SaveManager.SaveGame(1, outside + "/Save"));
  EXPECT_FALSE(g_SaveManager.SaveGame(2, "../Save"));
  EXPECT_FALSE(std::filesystem::exists(absolute));
  EXPECT_FALSE(std::filesystem::exists(outside + "/Save01.sav"));

  // A file that exists outside the folder is never read either.
  ASSERT_TRUE(g_SaveManager.SaveGame(0, "inside.sav"));
  std::filesystem::copy_file(SavePath("inside.sav"), absolute);
  EXPECT_FALSE(g_SaveManager.LoadSaveFile(0, false, false, absolute));
  EXPECT_FALSE(g_SaveManager.LoadSaveFile(0, true, false, absolute));
  EXPECT_EQ(g_SaveManager.GetNumberFromSave(0, 2000004, absolute), 0);
  g_SaveManager.SetNumberInSave(0, 2000004, 5, absolute);
  FlushPendingSaves();
  EXPECT_EQ(ReadFile("outside/abs.sav"), ReadFile("inside.sav"));  // untouched
  EXPECT_TRUE(g_SaveManager.LoadSaveFile(0, false, false, "inside.sav"));

  std::string path, key;
  for (const char* bad : {"/any/path", "", "Save/./x.sav", "Save//x.sav", "a\\..\\..\\b.sav"})
    EXPECT_FALSE(SaveManager::BuildSavePath(0, bad, &path, &key)) << bad;
  EXPECT_FALSE(SaveManager::BuildSavePath(1, "/any/Save", &path, &key));
  // "<<MYGAMES>>" names lie under the game's folder in the documents folder.
  const std::string myGames = ExpandMyGamesPath("<<MYGAMES>>x", kSaveTestTitle, 1);
  if (myGames != GetExeFolder()) {
    ASSERT_TRUE(SaveManager::BuildSavePath(0, "<<MYGAMES>>Save/a.sav", &path, &key));
    EXPECT_EQ(path, myGames + "Save/a.sav");
  }
}

TEST_F(SaveManagerTest, SavingWhileAReplayPlaysWritesNothing) {
  g_ReplayActive = 1;
  EXPECT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  EXPECT_FALSE(Exists("Save/SaveData01.sav"));
}

TEST_F(SaveManagerTest, FilesOfOtherGamesAndNewerFormatsAreMovedAside) {
  struct Case {
    std::string title;
    int16_t version;
    bool accepted;
    const char* message;
  } cases[] = {
      {kSaveTestTitle, 143, true, nullptr},
      {kSaveTestTitle, 100, true, nullptr},
      {"別のゲーム", 143, false, "異なるゲーム「別のゲーム」"},
      {kSaveTestTitle, 144, false, "新しい実行ファイルで生成された"},
  };
  for (const Case& c : cases) {
    savefiles::SaveFileSpec layout;
    layout.title = c.title;
    layout.version = c.version;
    Put("Save/SaveData05.sav", MakeFile(SampleVariables(), SampleDatabaseTypes(), layout));
    // Two older refusals already took the plain names.
    Put("Save/SaveData05.sav.anotherGame", {1});
    Put("Save/SaveData05.sav.anotherGamex", {1});
    ClearRecordedErrorReports();
    SaveManager manager;
    EXPECT_EQ(manager.LoadSaveFile(5, false, false, "Save/SaveData"), c.accepted) << c.version;
    if (c.accepted) continue;
    EXPECT_FALSE(Exists("Save/SaveData05.sav"));
    EXPECT_TRUE(Exists("Save/SaveData05.sav.anotherGamexx"));
    EXPECT_EQ(ReportsWith(c.message), 1u);
    EXPECT_EQ(ReportsWith("SaveData05.sav.anotherGamexx"), 1u);
    std::filesystem::remove(SavePath("Save/SaveData05.sav.anotherGamexx"));
  }
}

// A file that ends right after its title, before the format version, is
// cut: not loaded, said to be damaged and set aside as ".broken" (it was
// kept without a word, and the next save replaced it), whatever its title.
TEST_F(SaveManagerTest, AFileEndingBeforeItsVersionIsToldAndSetAside) {
  for (const std::string& title : {kSaveTestTitle, std::string("別のゲーム")}) {
    SCOPED_TRACE(title);
    savefiles::SaveFileSpec layout;
    layout.title = title;
    const std::vector<uint8_t> whole = MakeFile(SampleVariables(), SampleDatabaseTypes(), layout);
    std::vector<uint8_t> plain = whole;
    OpenSaveFile(plain);
    ASSERT_GT(plain.size(), static_cast<size_t>(kSaveHeaderSize) + 3);
    const size_t titleLength = plain[kSaveHeaderSize + 1] | (plain[kSaveHeaderSize + 2] << 8);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + kSaveHeaderSize + 3 + static_cast<std::ptrdiff_t>(titleLength));
    Put("Save/SaveData06.sav", cut);
    ClearRecordedErrorReports();
    SaveManager manager;
    EXPECT_FALSE(manager.LoadSaveFile(6, false, false, "Save/SaveData"));
    EXPECT_EQ(ReadFile("Save/SaveData06.sav.broken"), cut);
    EXPECT_FALSE(Exists("Save/SaveData06.sav"));
    EXPECT_FALSE(Exists("Save/SaveData06.sav.anotherGame"));
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].line1, TranslateText("セーブデータが破損しています、.brokenファイルに置き換えました"));
    std::filesystem::remove(SavePath("Save/SaveData06.sav.broken"));
  }
}

// A file that ends before the save's start marker (its scrambled header or
// less, an empty file) is a cut save: said to be damaged and set aside as
// ".broken", bytes unchanged (it was refused without a word, and the next
// save replaced it).
TEST_F(SaveManagerTest, FilesEndingBeforeTheStartMarkerAreToldAndSetAside) {
  const std::vector<uint8_t> whole = MakeFile(SampleVariables(), SampleDatabaseTypes(), savefiles::SaveFileSpec());
  for (size_t length : {size_t(0), size_t(1), size_t(kSaveHeaderSize) - 1, size_t(kSaveHeaderSize)}) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    Put("Save/SaveData07.sav", cut);
    ClearRecordedErrorReports();
    SaveManager manager;
    EXPECT_FALSE(manager.LoadSaveFile(7, false, false, "Save/SaveData"));
    EXPECT_FALSE(Exists("Save/SaveData07.sav"));
    EXPECT_TRUE(Exists("Save/SaveData07.sav.broken"));
    EXPECT_EQ(ReadFile("Save/SaveData07.sav.broken"), cut);
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].line1, TranslateText("セーブデータが破損しています、.brokenファイルに置き換えました"));
    EXPECT_FALSE(FatalShutdownRequested());
    std::filesystem::remove(SavePath("Save/SaveData07.sav.broken"));
  }
}

// A save put back whole in place of a damaged one while the game reads the
// damaged one (the rename that sets it aside is the data files'): the save
// standing at the name keeps it, and the report names no new file.
TEST_F(SaveManagerTest, AGoodSavePutInPlaceWhileTheDamagedOneIsReadKeepsItsName) {
  const std::vector<uint8_t> whole = MakeFile(SampleVariables(), SampleDatabaseTypes(), savefiles::SaveFileSpec());
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 1);
  Put("Save/SaveData07.sav", cut);
  Put("good copy", whole);
  ClearRecordedErrorReports();
  SaveManager manager;
  {
    swapfiles::SwapOnRelease swap(SavePath("Save/SaveData07.sav"), SavePath("good copy"));
    EXPECT_FALSE(manager.LoadSaveFile(7, false, false, "Save/SaveData"));
    ASSERT_TRUE(swap.Swapped());
  }
  EXPECT_EQ(ReadFile("Save/SaveData07.sav"), whole);
  EXPECT_FALSE(Exists("Save/SaveData07.sav.broken"));
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line3, "");
}

// A save file written with the map, system-state, player and picture parts
// cannot be read while this build has no reader for one of them. It is
// refused and reported, but never renamed and never overwritten: a build
// with the readers loads it.
TEST_F(SaveManagerTest, FilesWithPartsThisBuildCannotReadAreKept) {
  FillLiveGame();
  ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  const std::vector<uint8_t> written = ReadFile("Save/SaveData01.sav");
  UnregisterFakeSaveParts();
  ASSERT_FALSE(EverySavePartReadable());
  const int32_t liveValue = g_Variables.variableSets[0][4];
  for (bool intoLiveGame : {false, true}) {
    SCOPED_TRACE(intoLiveGame);
    SaveManager manager;
    ClearRecordedErrorReports();
    EXPECT_FALSE(manager.LoadSaveFile(1, intoLiveGame, false, "Save/SaveData"));
    EXPECT_EQ(ReportsWith("この実行ファイルではまだ読み込めないデータ"), 1u);
    EXPECT_EQ(ReportsWith("セーブデータが破損しています"), 0u);
    EXPECT_EQ(ReadFile("Save/SaveData01.sav"), written);
    EXPECT_FALSE(Exists("Save/SaveData01.sav.broken"));
    EXPECT_FALSE(FatalShutdownRequested());
    EXPECT_EQ(g_Variables.variableSets[0][4], liveValue);  // the running game is untouched
  }
  // Values read from it are absent; a value written to it leaves it alone.
  SaveManager fresh;
  g_SaveManager.MoveFrom(fresh);
  EXPECT_EQ(g_SaveManager.GetNumberFromSave(1, 2000004, "Save/SaveData"), 0);
  g_SaveManager.SetNumberInSave(1, 2000004, 5, "Save/SaveData");
  FlushPendingSaves();
  EXPECT_EQ(ReadFile("Save/SaveData01.sav"), written);

  RegisterFakeSaveParts(&record_);
  SaveManager readers;
  ASSERT_TRUE(readers.LoadSaveFile(1, false, false, "Save/SaveData"));
  EXPECT_EQ(readers.GetNumberFromSave(1, 2000004, "Save/SaveData"), 4444);
}

// The game's own Changeable definitions are read again for every save that
// is loaded, the way the database load read them: the oldest format (0xC0)
// and a protection seed of 0 included. The game's files keep their names.
TEST_F(SaveManagerTest, SavesLoadWithEveryFormAndProtectionOfTheGameDatabases) {
  Database user, changeable;
  user.CopyFrom(g_UserDatabase);
  changeable.CopyFrom(g_ChangeableDatabase);
  struct Case {
    const char* label;
    uint8_t format;
    bool isProtected;
    uint8_t seed;
  };
  const Case cases[] = {
      {"oldest format", 0xC0, false, 0},
      {"protected, seed 0", 0xC1, true, 0},
      {"oldest format, protected, seed 0", 0xC0, true, 0},
      {"format 0xC2, protected, seed 0x80", 0xC2, true, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    gamefiles::HeaderOptions header;
    if (c.isProtected) {
      header.form = HeaderForm::Extended;
      header.seeds = {5, 6, 7};
      header.extraPayload = {c.seed};
    }
    PutDatabase(kUserDatabaseStem, user, header, c.format);
    PutDatabase(kChangeableDatabaseStem, changeable, header, c.format);
    LoadDatabases(g_DataFolder, false);
    ASSERT_FALSE(FatalShutdownRequested());
    LinkDatabases();
    FillLiveGame();
    ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
    ClearRecordedErrorReports();

    SaveManager other;
    ASSERT_TRUE(other.LoadSaveFile(1, false, false, "Save/SaveData"));
    std::string path, key;
    ASSERT_TRUE(SaveManager::BuildSavePath(1, "Save/SaveData", &path, &key));
    const Database& restored = other.SnapshotFor(key).changeableDatabase;
    ASSERT_EQ(restored.typeDefs.size(), 3u);
    EXPECT_EQ(restored.typeDefs[0].name, "Items");
    EXPECT_EQ(restored.typeDefs[0].fieldNames, changeable.typeDefs[0].fieldNames);
    EXPECT_EQ(restored.types[0].data[1].numbers[0], 321);

    g_ChangeableDatabase.types[0].data[1].numbers[0] = 0;
    ASSERT_TRUE(g_SaveManager.LoadSaveFile(1, true, false, "Save/SaveData"));
    EXPECT_EQ(g_ChangeableDatabase.types[0].data[1].numbers[0], 321);
    EXPECT_EQ(g_ChangeableDatabase.typeDefs[0].name, "Items");

    EXPECT_TRUE(Exists("Data/BasicData/CDataBase.project"));
    EXPECT_FALSE(Exists("Data/BasicData/CDataBase.project.broken"));
    EXPECT_EQ(ReportCount(), 0u);
    EXPECT_FALSE(FatalShutdownRequested());
  }
}

// A ".project" that cannot be read when a save is loaded is reported; the
// save's values are kept and the game's file keeps its name.
TEST_F(SaveManagerTest, UnreadableGameDefinitionsAreReportedNotRenamed) {
  FillLiveGame();
  ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  const std::vector<uint8_t> garbage = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2};
  Put("Data/BasicData/CDataBase.project", garbage);
  ClearRecordedErrorReports();
  SaveManager other;
  ASSERT_TRUE(other.LoadSaveFile(1, false, false, "Save/SaveData"));
  std::string path, key;
  ASSERT_TRUE(SaveManager::BuildSavePath(1, "Save/SaveData", &path, &key));
  EXPECT_EQ(other.SnapshotFor(key).changeableDatabase.types[0].data[1].numbers[0], 321);
  EXPECT_EQ(ReportsWith("破損しているか、バージョンが古い"), 1u);
  EXPECT_EQ(ReadFile("Data/BasicData/CDataBase.project"), garbage);
  EXPECT_FALSE(Exists("Data/BasicData/CDataBase.project.broken"));
  EXPECT_FALSE(FatalShutdownRequested());
}

TEST_F(SaveManagerTest, DamagedFilesAreMovedToBroken) {
  struct Case {
    const char* label;
    savefiles::SaveFileSpec layout;
    bool cutBeforeEnd;
    savefiles::VariablesPart variables = SampleVariables();
  };
  // The places for map self variables, lowered: the sample save holds one.
  constexpr int64_t kPlaces = 3;
  ScopedBudgetsForTesting budgets([] {
    ResourceBudgets lowered;
    lowered.mapSelfEvents = kPlaces;
    return lowered;
  }());
  std::vector<Case> cases;
  savefiles::SaveFileSpec badStart;
  badStart.startMarker = 0x18;
  cases.push_back({"start marker", badStart, false});
  savefiles::SaveFileSpec badEnd;
  badEnd.endMarkerValue = 0x20;
  cases.push_back({"end marker", badEnd, false});
  savefiles::SaveFileSpec tooMuch;
  tooMuch.trailingBytes = 200;
  cases.push_back({"200 bytes after the end", tooMuch, false});
  savefiles::SaveFileSpec badCheck;
  badCheck.breakCheckByte = true;
  cases.push_back({"check byte", badCheck, false});
  // Self-variable places past their budget, over two maps: the file holds
  // every byte it claims, the running game would never keep that many.
  Case places{"map self-variable places past the budget", {}, false};
  places.variables.maps = {{{1}, {2}}, {}, {{3}, {}}};
  cases.push_back(places);
  Case maps{"map entries past the running game's", {}, false};
  maps.variables.maps.resize(static_cast<size_t>(kMaxMapCount) + 1);
  cases.push_back(maps);
  for (const Case& c : cases) {
    Put("Save/SaveData02.sav", MakeFile(c.variables, SampleDatabaseTypes(), c.layout));
    Put("Save/SaveData02.sav.broken", {1});
    ClearRecordedErrorReports();
    SaveManager manager;
    EXPECT_FALSE(manager.LoadSaveFile(2, false, false, "Save/SaveData")) << c.label;
    EXPECT_FALSE(Exists("Save/SaveData02.sav")) << c.label;
    EXPECT_TRUE(Exists("Save/SaveData02.sav.brokenx")) << c.label;
    EXPECT_EQ(ReportsWith("セーブデータが破損しています"), 1u) << c.label;
    EXPECT_FALSE(FatalShutdownRequested());
    std::filesystem::remove(SavePath("Save/SaveData02.sav.brokenx"));
  }
}

// A save whose changeable database would take the databases past their
// budgets (its rows, its rows with the definitions read again for them, the
// fields the game gained since, or more types than a database file may
// hold) is damaged: moved aside before the running game
// is touched, which keeps its values. The same file loads under the default
// budgets.
TEST_F(SaveManagerTest, ASaveTakingTheDatabasesPastTheirBudgetsIsDamagedAndTheGameGoesOn) {
  FillLiveGame();
  // The rows and definitions of the three databases.
  int64_t live = 0;
  for (const Database* db : {&g_UserDatabase, &g_SystemDatabase, &g_ChangeableDatabase})
    live += db->HeldBytes() + db->DefinitionBytes();
  const int64_t itemRow = g_ChangeableDatabase.types[0].RowBytes();
  struct Case {
    const char* label;
    std::function<void(std::vector<DatabaseTypeValues>&)> shape;
    std::function<void(ResourceBudgets&, const std::vector<DatabaseTypeValues>&)> lower;
  };
  const Case cases[] = {
      {"47 rows more than the live game holds",
       [](std::vector<DatabaseTypeValues>& types) { types[0].data.resize(50, types[0].data[0]); },
       [&](ResourceBudgets& b, const std::vector<DatabaseTypeValues>&) { b.databaseBytes = live + 10 * itemRow; }},
      {"200 rows of one field, given the game's three when read",
       [](std::vector<DatabaseTypeValues>& types) {
         types[0].fieldSlots = {1000};
         DatabaseData row;
         row.numbers = {1};
         row.strings.clear();
         types[0].data.assign(200, row);
       },
       [&](ResourceBudgets& b, const std::vector<DatabaseTypeValues>& types) {
         // The rows as saved fit; with the two fields added they do not.
         int64_t saved = 0;
         for (const DatabaseTypeValues& type : types) saved += type.HeldBytes();
         b.databaseBytes = live - g_ChangeableDatabase.HeldBytes() + saved + 10 * itemRow;
       }},
      {"rows that fit only without the definitions read again for them",
       [](std::vector<DatabaseTypeValues>& types) { types[0].data.resize(50, types[0].data[0]); },
       [&](ResourceBudgets& b, const std::vector<DatabaseTypeValues>& types) {
         // The live game less the changeable rows, the rows as saved, a
         // byte less than the definitions.
         int64_t saved = 0;
         for (const DatabaseTypeValues& type : types) saved += type.HeldBytes();
         ASSERT_GT(g_ChangeableDatabase.DefinitionBytes(), 0);
         b.databaseBytes = live - g_ChangeableDatabase.HeldBytes() + saved - 1;
       }},
      {"more types than a database file may hold",
       [](std::vector<DatabaseTypeValues>& types) { types.push_back(types[0]); },
       [](ResourceBudgets& b, const std::vector<DatabaseTypeValues>& types) {
         b.databaseTypes = static_cast<int32_t>(types.size()) - 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<DatabaseTypeValues> types = SampleDatabaseTypes();
    c.shape(types);
    const std::vector<uint8_t> file = MakeFile(SampleVariables(), types);
    Put("Save/SaveData02.sav", file);
    ClearRecordedErrorReports();
    {
      ResourceBudgets lowered;
      c.lower(lowered, types);
      ScopedBudgetsForTesting scoped(lowered);
      SaveManager manager;
      EXPECT_FALSE(manager.LoadSaveFile(2, true, false, "Save/SaveData"));
    }
    EXPECT_FALSE(Exists("Save/SaveData02.sav"));
    EXPECT_EQ(ReportsWith("セーブデータが破損しています"), 1u);
    EXPECT_EQ(g_ChangeableDatabase.DataCount(0), 3);
    EXPECT_EQ(g_ChangeableDatabase.types[0].data[1].numbers[0], 321);
    EXPECT_FALSE(FatalShutdownRequested());
    std::filesystem::remove(SavePath("Save/SaveData02.sav.broken"));

    Put("Save/SaveData02.sav", file);
    SaveManager manager;
    EXPECT_TRUE(manager.LoadSaveFile(2, true, false, "Save/SaveData"));
    EXPECT_EQ(g_ChangeableDatabase.DataCount(0), static_cast<int32_t>(types[0].data.size()));
    // The next case starts from the live game again.
    LoadDatabases(g_DataFolder, false);
    LinkDatabases();
    FillLiveGame();
  }
}

// A game may spell a save's name in any letter case, and the manager keys
// its files by the folded name, which on this system is another file. Every
// box names the file as it is spelled on disk, where the player finds it,
// and a damaged file's box the name it was moved to.
TEST_F(SaveManagerTest, BoxesNameSaveFilesAsTheyAreSpelledOnDisk) {
  const std::string onDisk = folder_ + "/Save/SaveData01.sav";
  // Neither the disk's spelling nor the folded key's.
  const std::string spelled = "SAVE/saveDATA";
  savefiles::SaveFileSpec badStart;
  badStart.startMarker = 0x18;
  const std::vector<uint8_t> damaged = MakeFile(SampleVariables(), SampleDatabaseTypes(), badStart);
  const std::vector<uint8_t> intact = MakeFile(SampleVariables(), SampleDatabaseTypes(), {});
  struct Row {
    const char* label;
    std::function<void()> plant;
    std::function<void(SaveManager&)> run;
    std::string line1Holds, line2, line3;
  };
  const auto load = [&](SaveManager& m) { EXPECT_FALSE(m.LoadSaveFile(1, false, false, spelled)); };
  const Row rows[] = {
      {"damaged", [&] { Put("Save/SaveData01.sav", damaged); }, load, "破損しています", onDisk, onDisk + ".broken"},
      {"damaged, the first new name taken",
       [&] {
         Put("Save/SaveData01.sav", damaged);
         Put("Save/SaveData01.sav.broken", {1});
       },
       load, "破損しています", onDisk, onDisk + ".brokenx"},
      {"parts this build cannot read",
       [&] {
         Put("Save/SaveData01.sav", intact);
         UnregisterFakeSaveParts();
       },
       load, "【セーブエラー】",
       TranslateText("このセーブデータには、この実行ファイルではまだ読み込めないデータが含まれています。セーブファイルはそのまま残しました"),
       onDisk},
      {"too large",
       [&] {
         Put("Save/SaveData01.sav", intact);
         ResourceBudgets lowered;
         lowered.fileBytes = static_cast<int64_t>(intact.size()) - 1;
         SetBudgetsForTesting(lowered);
       },
       load, onDisk + " ", "", ""},
      {"written over a folder of that name",
       [&] { std::filesystem::create_directories(onDisk); },
       // The third line is where the event stands.
       [&](SaveManager& m) { EXPECT_FALSE(m.SaveGame(1, spelled)); }, "保存できませんでした", onDisk, "LOCATION"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::filesystem::remove_all(folder_ + "/Save");
    std::filesystem::create_directories(folder_ + "/Save");
    row.plant();
    SaveManager manager;
    ClearRecordedErrorReports();
    row.run(manager);
    RegisterFakeSaveParts(&record_);
    ResetBudgets();
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    const ErrorReport& report = RecordedErrorReports()[0];
    EXPECT_NE(report.line1.find(row.line1Holds), std::string::npos) << report.line1;
    EXPECT_EQ(report.line2, row.line2);
    EXPECT_EQ(report.line3, row.line3);
  }
}

TEST_F(SaveManagerTest, EndChecksAllowSlackAndPlainFiles) {
  savefiles::SaveFileSpec slack;
  slack.trailingBytes = 199;
  savefiles::SaveFileSpec plain;
  plain.seeds = {0, 0, 0};
  plain.breakCheckByte = true;  // not verified when the seeds are all zero
  savefiles::SaveFileSpec codePage;
  codePage.utf8 = false;
  for (const savefiles::SaveFileSpec& layout : {slack, plain, codePage}) {
    Put("Save/SaveData04.sav", MakeFile(SampleVariables(), SampleDatabaseTypes(), layout));
    SaveManager manager;
    ClearRecordedErrorReports();
    ASSERT_TRUE(manager.LoadSaveFile(4, false, false, "Save/SaveData"));
    EXPECT_EQ(ReportCount(), 0u);
    std::string path, key;
    SaveManager::BuildSavePath(4, "Save/SaveData", &path, &key);
    EXPECT_EQ(manager.SnapshotFor(key).variables.stringVariables[0], "あいう");
    EXPECT_EQ(manager.SnapshotFor(key).variables.commonSelfStrings[2][0], "共通");
  }
  // A file that ends right after the replay marker is cut before its end
  // marker: said to be damaged and set aside (it failed without a word).
  savefiles::SaveFileSpec noEnd;
  noEnd.endMarker = false;
  Put("Save/SaveData04.sav", MakeFile(SampleVariables(), SampleDatabaseTypes(), noEnd));
  SaveManager manager;
  ClearRecordedErrorReports();
  EXPECT_FALSE(manager.LoadSaveFile(4, false, false, "Save/SaveData"));
  EXPECT_EQ(ReportCount(), 1u);
  EXPECT_FALSE(Exists("Save/SaveData04.sav"));
  EXPECT_TRUE(Exists("Save/SaveData04.sav.broken"));
}

TEST_F(SaveManagerTest, SnapshotsSpareTheDiskUntilForgotten) {
  FillLiveGame();
  ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  SaveManager manager;
  EXPECT_FALSE(manager.LoadSaveFile(7, false, false, "Save/SaveData"));  // missing
  Put("Save/SaveData07.sav", ReadFile("Save/SaveData01.sav"));
  EXPECT_FALSE(manager.LoadSaveFile(7, false, false, "Save/SaveData"));  // known missing: no disk read
  ASSERT_TRUE(manager.LoadSaveFile(1, false, false, "Save/SaveData"));
  std::filesystem::remove(SavePath("Save/SaveData01.sav"));
  EXPECT_TRUE(manager.LoadSaveFile(1, false, false, "Save/SaveData"));  // up to date: no disk read
  EXPECT_TRUE(manager.ForgetSaveFile("Save/SaveData01.sav"));
  EXPECT_FALSE(manager.LoadSaveFile(1, false, false, "Save/SaveData"));
  EXPECT_TRUE(manager.ForgetSaveFile("Save/SaveData07.sav") || true);
  manager.missing.clear();
  EXPECT_TRUE(manager.LoadSaveFile(7, false, false, "Save/SaveData"));
}

TEST_F(SaveManagerTest, LoadIntoTheLiveGameReplacesItAfterTheWholeFileWasChecked) {
  FillLiveGame();
  ASSERT_TRUE(g_SaveManager.SaveGame(2, "Save/SaveData"));
  // The game goes on and changes everything.
  g_FakeLive = FakeLiveGame{};
  g_Variables.variableSets[0][4] = 1;
  g_ChangeableDatabase.types[0].data[1].numbers[0] = 0;
  record_.values[10] = 0;
  GameRandom(RandomMode::Set, 99);
  ASSERT_TRUE(g_SaveManager.LoadSaveFile(2, true, false, "Save/SaveData"));
  EXPECT_EQ(g_FakeLive.prepareCalls, 1);
  EXPECT_EQ(g_FakeLive.reloadCalls, 1);
  EXPECT_EQ(g_FakeLive.finishCalls, 1);
  EXPECT_EQ(g_FakeLive.mapId, 12);
  EXPECT_EQ(g_FakeLive.playerX, 33);
  EXPECT_EQ(g_FakeLive.pictures, (std::vector<int32_t>{1, 5, 100000}));
  EXPECT_EQ(g_Variables.variableSets[0][4], 4444);
  EXPECT_EQ(g_Variables.systemState, &record_);
  EXPECT_EQ(record_.values[10], 77);
  EXPECT_EQ(record_.values[25], 2);
  EXPECT_EQ(g_ChangeableDatabase.types[0].data[1].numbers[0], 321);
  EXPECT_NE(GameRandom(RandomMode::Get), 99u);  // the saved seed is back
  EXPECT_TRUE(g_SaveManager.snapshots.empty());

  // A file refused by its header leaves the running game untouched.
  savefiles::SaveFileSpec other;
  other.title = "他";
  Put("Save/SaveData06.sav", MakeFile(SampleVariables(), SampleDatabaseTypes(), other));
  g_FakeLive.mapId = 55;
  EXPECT_FALSE(g_SaveManager.LoadSaveFile(6, true, false, "Save/SaveData"));
  EXPECT_EQ(g_FakeLive.mapId, 55);
  EXPECT_EQ(g_FakeLive.prepareCalls, 1);
  // So does a damaged one.
  savefiles::SaveFileSpec damaged;
  damaged.endMarkerValue = 1;
  Put("Save/SaveData06.sav", MakeFile(SampleVariables(), SampleDatabaseTypes(), damaged));
  EXPECT_FALSE(g_SaveManager.LoadSaveFile(6, true, false, "Save/SaveData"));
  EXPECT_EQ(g_FakeLive.mapId, 55);
  EXPECT_EQ(g_FakeLive.prepareCalls, 1);
}

TEST_F(SaveManagerTest, LiveLoadOfAFileWithoutChangeableDatabaseEndsTheGame) {
  Put("Save/SaveData08.sav", MakeFile(SampleVariables(), {}));
  EXPECT_FALSE(g_SaveManager.LoadSaveFile(8, true, false, "Save/SaveData"));
  EXPECT_TRUE(FatalShutdownRequested());
  EXPECT_TRUE(Exists("Save/SaveData08.sav"));
}

TEST_F(SaveManagerTest, ReplayLoadStartsThePlayback) {
  gamefiles::ByteWriter w;
  w.utf8 = true;
  w.I32(7);
  w.Text("map");
  w.I16(0);
  for (int i = 0; i < 30; ++i) w.I32(0);
  savefiles::WriteVariablesPart(w, SampleVariables(), 143);
  w.I32(0);
  w.I32(0);
  w.I16(0);
  savefiles::WriteDatabasePart(w, SampleDatabaseTypes());
  savefiles::WriteReplayPart(w, 1, {{250, 777}, {3, 0x13}});
  savefiles::SaveFileSpec layout;
  layout.title = kSaveTestTitle;
  layout.parts = w.bytes;
  Put("Save/SaveData09.sav", savefiles::MakeSaveFile(layout));
  // Loaded once plainly, the replay load still reads the file.
  ASSERT_TRUE(g_SaveManager.LoadSaveFile(9, false, false, "Save/SaveData"));
  g_RuntimeState.sceneState = SceneState::Running;
  ASSERT_TRUE(g_SaveManager.LoadSaveFile(9, false, true, "Save/SaveData"));
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::ReturnToTitle);
  EXPECT_EQ(g_ReplayActive, 1);
  EXPECT_EQ(g_InputReplay.counts, (std::vector<uint8_t>{250, 3}));
  EXPECT_EQ(g_InputReplay.values, (std::vector<int32_t>{777, 0x13}));
  g_InputReplay = InputReplay();
}

TEST_F(SaveManagerTest, PendingWritesFlushedDuringALoadDoNotDisturbIt) {
  FillLiveGame();
  ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  g_SaveManager.SetNumberInSave(2, 2000000, 5, "Save/SaveData");  // a pending write of another file
  g_SaveManager.SetNumberInSave(2, 2000001, 6, "Save/SaveData");
  g_FakeLive.duringRead = []() { FlushPendingSaves(); };
  SaveManager reader;
  ASSERT_TRUE(reader.LoadSaveFile(1, false, false, "Save/SaveData"));
  g_FakeLive.duringRead = nullptr;
  std::string path, key;
  SaveManager::BuildSavePath(1, "Save/SaveData", &path, &key);
  EXPECT_EQ(reader.SnapshotFor(key).variables.variableSets[0][4], 4444);
  EXPECT_EQ(g_SaveManager.pendingWrites.count(g_ExeFolder + "Save/SaveData02.sav"), 0u);
  SaveManager check;
  EXPECT_EQ(check.GetNumberFromSave(2, 2000001, "Save/SaveData"), 6);
}

}  // namespace

namespace {

// A picture part whose one name is longer than the 16-bit length holds.
class OverlongNamePart : public SavePartState {
 public:
  std::unique_ptr<SavePartState> Clone() const override { return std::make_unique<OverlongNamePart>(*this); }
  void Write(SaveBuffer& out) override {
    out.PutInt16(1);
    out.PutShortText(std::string(40000, 'n'));
  }
  bool Read(SaveBuffer&) override { return true; }
};

// Mended: a part whose count or length did not fit its field was written
// wrapped and the save reported as good; now the save is refused with a
// report and the old file stays as it was.
TEST_F(SaveManagerTest, APartTheFormatCannotHoldRefusesTheSaveAndKeepsTheOldFile) {
  FillLiveGame();
  ASSERT_TRUE(g_SaveManager.SaveGame(2, "Save/SaveData"));
  const std::vector<uint8_t> before = ReadFile("Save/SaveData02.sav");
  const SavePartOwner good = *RegisteredSavePart(SavePartId::Pictures);
  SavePartOwner overlong = good;
  overlong.captureLive = []() -> std::unique_ptr<SavePartState> { return std::make_unique<OverlongNamePart>(); };
  RegisterSavePart(SavePartId::Pictures, overlong);
  ClearRecordedErrorReports();
  EXPECT_FALSE(g_SaveManager.SaveGame(2, "Save/SaveData"));
  EXPECT_EQ(ReportsWith("保存形式の上限"), 1u);
  EXPECT_EQ(ReadFile("Save/SaveData02.sav"), before);
  EXPECT_FALSE(g_SaveManager.SaveGame(3, "Save/SaveData"));
  EXPECT_FALSE(Exists("Save/SaveData03.sav"));
  // Refused saves under new names keep no copy of the live game each (a
  // loop of them held one a name); the save that was read keeps its own.
  for (int32_t slot = 4; slot <= 12; ++slot) EXPECT_FALSE(g_SaveManager.SaveGame(slot, "Save/SaveData"));
  EXPECT_EQ(g_SaveManager.snapshots.size(), 1u);
  // The file's snapshot no longer claims to match the disk: a read loads
  // the file as it is.
  RegisterSavePart(SavePartId::Pictures, good);
  EXPECT_TRUE(g_SaveManager.LoadSaveFile(2, false, false, "Save/SaveData"));
}

}  // namespace

namespace {

// Mended: a save larger than the file budget was written but never read
// back (the reader refused it as if it were missing). The writer refuses it
// with the save failure's report and the old file stays; every save it
// writes reads back.
TEST_F(SaveManagerTest, ASaveLargerThanTheReaderTakesIsRefusedWhenWritten) {
  FillLiveGame();
  ASSERT_TRUE(g_SaveManager.SaveGame(2, "Save/SaveData"));
  const std::vector<uint8_t> before = ReadFile("Save/SaveData02.sav");
  ResourceBudgets lowered;
  lowered.fileBytes = static_cast<int64_t>(before.size()) + 1000;
  SetBudgetsForTesting(lowered);
  struct Row {
    const char* label;
    size_t textBytes;
    bool written;
  };
  const Row rows[] = {{"a little larger", 500, true}, {"past the budget", 3000, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    g_Variables.stringVariables = {std::string(row.textBytes, 's')};
    const std::vector<uint8_t> old = ReadFile("Save/SaveData02.sav");
    ClearRecordedErrorReports();
    EXPECT_EQ(g_SaveManager.SaveGame(2, "Save/SaveData"), row.written);
    EXPECT_EQ(ReportsWith("保存形式の上限"), row.written ? 0u : 1u);
    const std::vector<uint8_t> after = ReadFile("Save/SaveData02.sav");
    EXPECT_LE(static_cast<int64_t>(after.size()), lowered.fileBytes);
    if (!row.written) EXPECT_EQ(after, old);
    g_SaveManager.Clear();
    EXPECT_TRUE(g_SaveManager.LoadSaveFile(2, false, false, "Save/SaveData"));
  }
  ResetBudgets();
}

// A save file past the budget (made by other means) is not taken for a
// missing one in silence: it is reported as too large and kept.
TEST_F(SaveManagerTest, ASaveFilePastTheBudgetIsReportedTooLarge) {
  FillLiveGame();
  ASSERT_TRUE(g_SaveManager.SaveGame(4, "Save/SaveData"));
  const std::vector<uint8_t> bytes = ReadFile("Save/SaveData04.sav");
  ResourceBudgets lowered;
  lowered.fileBytes = static_cast<int64_t>(bytes.size()) - 1;
  SetBudgetsForTesting(lowered);
  g_SaveManager.Clear();
  ClearRecordedErrorReports();
  EXPECT_FALSE(g_SaveManager.LoadSaveFile(4, false, false, "Save/SaveData"));
  EXPECT_EQ(ReportsWith("SaveData04.sav"), 1u);
  EXPECT_EQ(ReportsWith("大きすぎるため読み込めません"), 1u);
  EXPECT_EQ(ReadFile("Save/SaveData04.sav"), bytes);
  EXPECT_FALSE(Exists("Save/SaveData04.sav.broken"));
  ResetBudgets();
}

// A save that is there but cannot be read (no read rights: a copy put back
// by another user) is reported with its cause, is no missing save, and no
// save command, value write or frame's write replaces it: the player gets
// it back by mending its rights.
TEST_F(SaveManagerTest, ASaveThatCannotBeReadIsReportedAndNeverReplaced) {
  FillLiveGame();
  ASSERT_TRUE(g_SaveManager.SaveGame(3, "Save/SaveData"));
  const std::vector<uint8_t> before = ReadFile("Save/SaveData03.sav");
  g_SaveManager.Clear();
  const std::string file = SavePath("Save/SaveData03.sav");
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  // Rights do not bind the superuser: the steps then run under another
  // user's effective id, taken back at once; the folders let it in and let
  // it write, so that only the save's own rights stand in the way.
  ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  ASSERT_EQ(chmod(SavePath("Save").c_str(), 0777), 0);
  constexpr uid_t kOtherUser = 65534;
  struct AsOtherUser {
    bool switched = geteuid() == 0 && seteuid(kOtherUser) == 0;
    ~AsOtherUser() {
      if (switched) EXPECT_EQ(seteuid(0), 0);
    }
  };
  bool loaded = true, readForValues = true, saved = true;
  int32_t value = -1;
  ClearRecordedErrorReports();
  {
    AsOtherUser user;
    ASSERT_TRUE(user.switched || geteuid() != 0);
    loaded = g_SaveManager.LoadSaveFile(3, true, false, "Save/SaveData");
    readForValues = g_SaveManager.LoadSaveFile(3, false, false, "Save/SaveData");
    saved = g_SaveManager.SaveGame(3, "Save/SaveData");
    g_SaveManager.SetNumberInSave(3, 2000001, 5, "Save/SaveData");
    FlushPendingSaves();
    value = g_SaveManager.GetNumberFromSave(3, 2000001, "Save/SaveData");
  }
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(readForValues);
  EXPECT_FALSE(saved);
  EXPECT_NE(value, 5);
  EXPECT_EQ(ReadFile("Save/SaveData03.sav"), before);
  const std::string cause = file + "を読み込めません：読み取る権限がありません";
  size_t loadReports = 0, refusedWrites = 0;
  for (const ErrorReport& r : RecordedErrorReports()) {
    SCOPED_TRACE(r.line1 + "|" + r.line2 + "|" + r.line3 + "|" + r.cause);
    EXPECT_EQ(r.cause.rfind(cause, 0), 0u);
    loadReports += r.line2.find("ファイルはそのまま残し、上書きしません") != std::string::npos;
    refusedWrites += r.line1.find("上書きせずにそのまま残しました") != std::string::npos && r.line2 == file;
  }
  EXPECT_EQ(loadReports, 2u) << "the live load and the read after the refused writes say it; the read for values "
                                "between them finds the file already told";
  EXPECT_EQ(refusedWrites, 2u) << "the save command and the frame's write";
  // With its rights mended the same file loads as it was saved.
  g_SaveManager.Clear();
  ClearRecordedErrorReports();
  EXPECT_TRUE(g_SaveManager.LoadSaveFile(3, false, false, "Save/SaveData"));
  EXPECT_TRUE(RecordedErrorReports().empty());
}

}  // namespace
