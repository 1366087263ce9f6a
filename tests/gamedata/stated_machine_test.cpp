// A stated machine (RUNNER_MEMORY_MB) against the readers of a game's files
// and of saves. Its lower budgets bound what play grows; they never make a
// valid file damaged or too large: a game's own files start as on the
// defaults (its databases included, whose rows play then grows by the
// machine's budget), and a save written on the defaults loads. A count past
// what a file may hold is still damage, as on the defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/common_event.h"
#include "gamedata/data_file.h"
#include "interpreter/command_dispatch.h"
#include "presentation/pictures/picture_save.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/resource_budgets.h"
#include "tests/gamedata/save_fixture.h"
#include "tests/support/command_list_builder.h"
#include "tests/support/database_writer.h"
#include "tests/support/scoped_environment.h"

namespace {

constexpr int32_t kSlot = 1;
constexpr char kSaveFile[] = "Save/SaveData01.sav";
constexpr char kMarkerText[] = "loaded";

class StatedMachineTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    g_CommonEvents.clear();
    RegisterPictureSavePart();
  }
  void TearDown() override {
    memory_.reset();
    ResetBudgets();
    g_CommonEvents.clear();
    ClearFatalShutdownRequest();
    SaveTest::TearDown();
  }
  // A save of the variables (string variable 0 holds kMarkerText), the
  // pictures and the changeable database's types given, as the writer makes
  // it.
  std::vector<uint8_t> SaveOf(savefiles::VariablesPart variables, const std::vector<savefiles::PictureRecord>& pictures,
                              const std::vector<DatabaseTypeValues>& database) {
    variables.strings = {kMarkerText};
    gamefiles::ByteWriter w;
    w.utf8 = true;
    w.I32(7);  // the fixture's map part
    w.Text("map");
    w.I16(5);  // and system part
    for (int i = 0; i < 30; ++i) w.I32(i == 24 ? 1 : 100 + i);
    savefiles::WriteVariablesPart(w, variables, 143);
    w.I32(3);  // the fixture's player part
    w.I32(4);
    savefiles::WritePicturePart(w, pictures, 143);
    savefiles::WriteDatabasePart(w, database);
    savefiles::WriteReplayPart(w, 0, {});
    savefiles::SaveFileSpec layout;
    layout.title = kSaveTestTitle;
    layout.version = 143;
    layout.parts = w.bytes;
    return savefiles::MakeSaveFile(layout);
  }
  // The budgets RUNNER_MEMORY_MB=`mb` gives the runner at its start, lowered
  // from `limits` (what a file may hold); the variable stays stated until
  // the next case.
  void StateMachine(const std::string& mb, const ResourceBudgets& limits = {}) {
    SetBudgetsForTesting(limits);
    memory_.reset();
    memory_.emplace("RUNNER_MEMORY_MB", mb);
    UseBudgetsOfStatedMachine();
  }
  // Database files of `types` types of `rows` rows of one number cell.
  static gamefiles::DatabaseFiles DatabaseOf(int32_t types, int32_t rows) {
    Database db;
    for (int32_t t = 0; t < types; ++t) {
      gamefiles::SimpleType type{"Type", {1000}, {}, {}, {"value"}, {}, {}, 0};
      type.numbers.assign(static_cast<size_t>(rows), {t});
      gamefiles::AddSimpleType(db, type);
    }
    gamefiles::HeaderOptions header;
    header.utf8 = true;
    return gamefiles::MakeDatabaseFiles(db, header);
  }
  void PutUserDatabase(int32_t types, int32_t rows) {
    ASSERT_TRUE(gamefiles::WriteDatabaseFiles(folder_ + "/Data/", kUserDatabaseStem, DatabaseOf(types, rows)));
    Platform::InvalidateFolderCache();
  }
  // The cases of game files (`ordinary`: those that load, else those
  // refused) through the readers the start takes.
  void CheckGameFiles(bool ordinary) {
    const auto eventsOfLines = [](int32_t events, int32_t lines) {
      std::vector<gamefiles::StoredCommonEvent> stored(static_cast<size_t>(events));
      gamefiles::CommandListBuilder list;
      for (int32_t i = 1; i < lines; ++i) list.Add(0, {EventCommandCode::Comment}, {"a line of an ordinary length"});
      for (auto& e : stored) e.event.commands = list.Build();
      return stored;
    };
    enum class Outcome { Loads, Damaged };
    struct FileCase {
      const char* name;
      const char* path;  // the file judged, under the game folder
      std::function<void()> put;
      std::function<bool()> load;
      Outcome outcome;
    };
    const auto loadCommon = [] {
      return LoadCommonEventsWithResult("Data/", "BasicData/CommonEvent.dat") == CommonEventLoadResult::Ok;
    };
    const auto loadDatabases = [] {
      LoadDatabases("Data/", false);
      return !FatalShutdownRequested();
    };
    const auto putUser = [this](int32_t types, int32_t rows) { PutUserDatabase(types, rows); };
    const std::vector<FileCase> cases = {
        {"3,000 one-line common events", "Data/BasicData/CommonEvent.dat",
         [&] { Put("Data/BasicData/CommonEvent.dat", gamefiles::MakeCommonEventFile(eventsOfLines(3000, 1), {})); },
         loadCommon, Outcome::Loads},
        {"200 common events of 1,000 lines", "Data/BasicData/CommonEvent.dat",
         [&] { Put("Data/BasicData/CommonEvent.dat", gamefiles::MakeCommonEventFile(eventsOfLines(200, 1000), {})); },
         loadCommon, Outcome::Loads},
        {"a system database of 30 types", "Data/BasicData/SysDataBase.dat",
         [&] {
           ASSERT_TRUE(gamefiles::WriteDatabaseFiles(folder_ + "/Data/", kSystemDatabaseStem, DatabaseOf(30, 2)));
           Platform::InvalidateFolderCache();
         },
         loadDatabases, Outcome::Loads},
        // Past the rows a machine of 64 MB lets play grow (15,625), as the
        // machine of 512 MB (125,000): it was refused as too large for the
        // memory stated, though it starts on the defaults.
        {"a user type of 130,000 rows", "Data/BasicData/DataBase.dat", [&] { putUser(1, 130000); }, loadDatabases,
         Outcome::Loads},
        {"a user database of 1,001 types", "Data/BasicData/DataBase.dat", [&] { putUser(1001, 0); }, loadDatabases,
         Outcome::Damaged},
    };
    for (const FileCase& c : cases) {
      if ((c.outcome == Outcome::Loads) != ordinary) continue;
      ResetBudgets();
      c.put();
      const std::vector<uint8_t> file = ReadFile(c.path);
      for (const char* mb : {"512", "64"}) {
        SCOPED_TRACE(std::string(mb) + " MB: " + c.name);
        StateMachine(mb);
        ClearRecordedErrorReports();
        ClearFatalShutdownRequest();
        const bool loaded = c.load();
        EXPECT_EQ(loaded, c.outcome == Outcome::Loads);
        if (c.outcome == Outcome::Damaged) {
          EXPECT_TRUE(Exists(std::string(c.path) + ".broken"));
          std::filesystem::rename(folder_ + "/" + c.path + ".broken", folder_ + "/" + c.path);
          Platform::InvalidateFolderCache();
        } else {
          EXPECT_FALSE(Exists(std::string(c.path) + ".broken"));
          EXPECT_EQ(ReadFile(c.path), file);
        }
        if (c.outcome == Outcome::Loads) EXPECT_TRUE(RecordedErrorReports().empty());
        g_CommonEvents.clear();
      }
      ResetBudgets();
      ClearFatalShutdownRequest();
      putUser(1, 1);
      g_CommonEvents.clear();
      ClearFatalShutdownRequest();
    }
  }
  std::optional<ScopedEnvironment> memory_;
};

struct MachineCase {
  const char* name;
  // The budget the case passes on the stated machine (so that it shows the
  // machine, not a case within every budget).
  std::function<int64_t(const ResourceBudgets&)> budget;
  int64_t held;
};

// Pictures: 200 hue filters on one picture (125 kept at 512 MB), and 13,000
// pictures holding filters (12,500 at 512 MB).
std::vector<savefiles::PictureRecord> FilteredPictures(int32_t pictures, int32_t filters) {
  std::vector<savefiles::PictureRecord> records(static_cast<size_t>(pictures));
  for (int32_t n = 0; n < pictures; ++n) {
    records[static_cast<size_t>(n)].number = n + 1;
    records[static_cast<size_t>(n)].name = "Picture/A.png";
    records[static_cast<size_t>(n)].filters.assign(static_cast<size_t>(filters), {0, 3, 0, 0, 0});
  }
  return records;
}

// Saves written on the default budgets, each holding more than a stated
// machine's budget lets play grow: each loads whole on 512 and 64 MB (the
// running game's load of the first: StatedMachineScenario), and its file
// keeps its name and bytes.
TEST_F(StatedMachineTest, SavesWrittenOnTheDefaultsLoadOnAStatedMachine) {
  constexpr int32_t kPlaces = 200000, kPictures = 13000, kRows = 130000;
  struct SaveCase {
    MachineCase machine;
    savefiles::VariablesPart variables;
    std::vector<savefiles::PictureRecord> pictures;
    std::vector<DatabaseTypeValues> database;
  };
  std::vector<SaveCase> cases;
  const std::vector<DatabaseTypeValues> database = SampleDatabaseTypes();
  cases.push_back({{"one picture of 200 hue filters", [](const ResourceBudgets& b) { return b.pictureFilters; }, 200},
                   {},
                   FilteredPictures(1, 200),
                   database});
  cases.push_back(
      {{"13,000 pictures holding filters", [](const ResourceBudgets& b) { return b.pictureExtras; }, kPictures},
       {},
       FilteredPictures(kPictures, 1),
       database});
  {
    SaveCase c{{"200,000 self-variable places", [](const ResourceBudgets& b) { return b.mapSelfEvents; }, kPlaces},
               {},
               {},
               database};
    c.variables.maps = {std::vector<std::vector<int32_t>>(kPlaces)};
    cases.push_back(c);
  }
  {
    SaveCase c{{"a changeable type of 130,000 rows", [](const ResourceBudgets& b) { return b.databaseRows; }, kRows},
               {},
               {},
               database};
    ASSERT_FALSE(c.database.empty());
    ASSERT_FALSE(c.database[0].data.empty());
    c.database[0].data.resize(kRows, c.database[0].data[0]);
    cases.push_back(c);
  }
  for (const SaveCase& c : cases) {
    ResetBudgets();
    const std::vector<uint8_t> file = SaveOf(c.variables, c.pictures, c.database);
    Put(kSaveFile, file);
    for (const char* mb : {"512", "64"}) {
      SCOPED_TRACE(std::string(mb) + " MB: " + c.machine.name);
      StateMachine(mb);
      // Only the machine's budget keeps it out; the defaults hold it.
      EXPECT_GT(c.machine.held, c.machine.budget(Budgets()));
      EXPECT_LE(c.machine.held, c.machine.budget(ResourceBudgets{}));
      ClearRecordedErrorReports();
      SaveManager manager;
      EXPECT_TRUE(manager.LoadSaveFile(kSlot, false, false, "Save/SaveData"));
      EXPECT_EQ(manager.GetStringFromSave(kSlot, 3000000, "Save/SaveData"), kMarkerText);
      EXPECT_TRUE(RecordedErrorReports().empty()) << RecordedErrorReports()[0].line1;
      EXPECT_FALSE(Exists(std::string(kSaveFile) + ".broken"));
      EXPECT_EQ(ReadFile(kSaveFile), file);
      ResetBudgets();
      ResetStore();
    }
  }
}

// The game's own files on a stated machine: those of ordinary games start as
// on the defaults (3,000 one-line common events, 200 of 1,000 lines, a
// system database of 30 types, a user type of more rows than the machine
// lets play grow); a count past what a file may hold is damaged, as on the
// defaults.
TEST_F(StatedMachineTest, OrdinaryGameFilesStartAsOnTheDefaults) { CheckGameFiles(true); }

TEST_F(StatedMachineTest, GameFilesPastWhatAFileMayHoldAreDamagedAsOnTheDefaults) { CheckGameFiles(false); }

// The databases' bytes on a stated machine are read to what a file may hold,
// as on the defaults, at each step of the read: rows taking exactly the room
// are read (there the definitions read after them find none, and their file
// is the one set aside), rows and definitions taking exactly the room load
// with both files kept, and a byte less sets the definitions aside. (Rows
// taking exactly the room were called damaged and renamed on a stated
// machine whose lowered room they passed.)
TEST_F(StatedMachineTest, ADatabaseTakingExactlyTheRoomAFileMayHoldLoadsOnAStatedMachine) {
  PutUserDatabase(2, 3000);
  const std::string values = "Data/BasicData/DataBase.dat", definitions = "Data/BasicData/DataBase.project";
  const std::vector<uint8_t> valuesFile = ReadFile(values), definitionsFile = ReadFile(definitions);
  // What it takes, read on the defaults beside the other databases held.
  const int64_t others = g_SystemDatabase.HeldBytes() + g_SystemDatabase.DefinitionBytes() +
                         g_ChangeableDatabase.HeldBytes() + g_ChangeableDatabase.DefinitionBytes();
  int64_t rows = 0, whole = 0;
  {
    Database measured;
    measured.kind = DatabaseKind::User;
    ASSERT_TRUE(measured.Load("Data/", kUserDatabaseStem));
    rows = others + measured.HeldBytes();
    whole = rows + measured.DefinitionBytes();
  }
  enum class Outcome { Loads, DefinitionsSetAside, ValuesSetAside };
  const std::vector<std::pair<int64_t, Outcome>> rooms = {
      {whole, Outcome::Loads},
      {whole - 1, Outcome::DefinitionsSetAside},
      {rows, Outcome::DefinitionsSetAside},
      {rows - 1, Outcome::ValuesSetAside},
  };
  for (const char* mb : {"512", "64"}) {
    for (const auto& [room, outcome] : rooms) {
      SCOPED_TRACE(std::string(mb) + " MB, room " + std::to_string(room) + " of " + std::to_string(whole));
      ResourceBudgets limits;
      limits.databaseBytes = room;
      StateMachine(mb, limits);
      ASSERT_LT(Budgets().databaseBytes, rows / 2) << "the machine lowers the room play grows in";
      ClearRecordedErrorReports();
      Database loaded;
      loaded.kind = DatabaseKind::User;
      EXPECT_EQ(loaded.Load("Data/", kUserDatabaseStem), outcome == Outcome::Loads);
      EXPECT_EQ(RecordedErrorReports().empty(), outcome == Outcome::Loads);
      for (const auto& [path, bytes, setAside] :
           {std::tuple{values, valuesFile, outcome == Outcome::ValuesSetAside},
            std::tuple{definitions, definitionsFile, outcome == Outcome::DefinitionsSetAside}}) {
        SCOPED_TRACE(path);
        const std::string kept = setAside ? path + ".broken" : path;
        ASSERT_TRUE(Exists(kept));
        EXPECT_EQ(ReadFile(kept), bytes);
        EXPECT_NE(Exists(path), setAside);
        if (setAside) std::filesystem::rename(folder_ + "/" + kept, folder_ + "/" + path);
      }
      Platform::InvalidateFolderCache();
      ClearFatalShutdownRequest();
    }
  }
}

// Rows play adds on a stated machine: the machine's budget on top of the
// rows the game's file brought. At 64 MB a user type of 130,000 rows (past
// the 15,625 the machine lets play grow) grows by 15,625 rows and no more,
// the refusal reported; on the defaults the same growth is taken.
TEST_F(StatedMachineTest, RowsPlayAddsToAGamesDatabaseHaveTheMachinesBudget) {
  constexpr int32_t kFileRows = 130000;
  PutUserDatabase(1, kFileRows);
  const int64_t playRows = BudgetsOfMachine(uint64_t{64} << 20).databaseRows;
  for (const char* mb : {"64", "4096"}) {
    SCOPED_TRACE(std::string(mb) + " MB");
    StateMachine(mb);
    ClearRecordedErrorReports();
    LoadDatabases("Data/", false);
    ASSERT_FALSE(FatalShutdownRequested());
    ASSERT_EQ(g_UserDatabase.DataCount(0), kFileRows);
    EXPECT_TRUE(RecordedErrorReports().empty());
    const auto rowsAfter = [](int64_t rows) { return static_cast<int32_t>(kFileRows + rows); };
    EXPECT_TRUE(g_UserDatabase.ResizeType(0, rowsAfter(playRows)));
    EXPECT_TRUE(RecordedErrorReports().empty());
    const bool lowered = std::string(mb) == "64";
    EXPECT_EQ(g_UserDatabase.ResizeType(0, rowsAfter(playRows + 1)), !lowered);
    EXPECT_EQ(RecordedErrorReports().empty(), !lowered);
    EXPECT_EQ(g_UserDatabase.DataCount(0), rowsAfter(lowered ? playRows : playRows + 1));
  }
}

}  // namespace
