// A stated machine (RUNNER_MEMORY_MB) against the readers of a game's files
// and of saves. Its lower budgets bound what play grows; they never make a
// valid file damaged: a game's own files start as on the defaults, a save
// written on the defaults loads, and what passes a budget within what a file
// may hold is refused as too large for the memory stated, its file kept
// under its name with its bytes. A count past what a file may hold is still
// damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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
  // The budgets RUNNER_MEMORY_MB=`mb` gives the runner at its start; the
  // variable stays stated until the next case.
  void StateMachine(const std::string& mb) {
    ResetBudgets();
    memory_.reset();
    memory_.emplace("RUNNER_MEMORY_MB", mb);
    UseBudgetsOfStatedMachine();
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
    const auto typesOf = [](int32_t types, int32_t rows) {
      Database db;
      for (int32_t t = 0; t < types; ++t) {
        gamefiles::SimpleType type{"Type", {1000}, {}, {}, {"value"}, {}, {}, 0};
        type.numbers.assign(static_cast<size_t>(rows), {t});
        gamefiles::AddSimpleType(db, type);
      }
      gamefiles::HeaderOptions header;
      header.utf8 = true;
      return gamefiles::MakeDatabaseFiles(db, header);
    };
    enum class Outcome { Loads, TooLarge, Damaged };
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
    const auto putUser = [this, typesOf](int32_t types, int32_t rows) {
      ASSERT_TRUE(gamefiles::WriteDatabaseFiles(folder_ + "/Data/", kUserDatabaseStem, typesOf(types, rows)));
      Platform::InvalidateFolderCache();
    };
    const std::vector<FileCase> cases = {
        {"3,000 one-line common events", "Data/BasicData/CommonEvent.dat",
         [&] { Put("Data/BasicData/CommonEvent.dat", gamefiles::MakeCommonEventFile(eventsOfLines(3000, 1), {})); },
         loadCommon, Outcome::Loads},
        {"200 common events of 1,000 lines", "Data/BasicData/CommonEvent.dat",
         [&] { Put("Data/BasicData/CommonEvent.dat", gamefiles::MakeCommonEventFile(eventsOfLines(200, 1000), {})); },
         loadCommon, Outcome::Loads},
        {"a system database of 30 types", "Data/BasicData/SysDataBase.dat",
         [&] {
           ASSERT_TRUE(gamefiles::WriteDatabaseFiles(folder_ + "/Data/", kSystemDatabaseStem, typesOf(30, 2)));
           Platform::InvalidateFolderCache();
         },
         loadDatabases, Outcome::Loads},
        {"a user type of 130,000 rows", "Data/BasicData/DataBase.dat", [&] { putUser(1, 130000); }, loadDatabases,
         Outcome::TooLarge},
        {"a user database of 1,001 types", "Data/BasicData/DataBase.dat", [&] { putUser(1001, 0); }, loadDatabases,
         Outcome::Damaged},
    };
    const std::string tooLarge = TranslateText("ファイル %s は大きすぎるため読み込めません。");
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
        if (c.outcome == Outcome::TooLarge) {
          ASSERT_EQ(RecordedErrorReports().size(), 1u);
          EXPECT_EQ(RecordedErrorReports()[0].line1, FormatText(tooLarge.c_str(), c.path));
          // In the game's language (here Japanese), as the box is.
          EXPECT_NE(RecordedErrorReports()[0].cause.find(std::string("申告されたメモリ ") + mb +
                                                         " MB(RUNNER_MEMORY_MB)には大きすぎます。破損ではない"),
                    std::string::npos)
              << RecordedErrorReports()[0].cause;
        }
        g_CommonEvents.clear();
      }
      // The same file on the defaults: the budget's refusal was the machine's
      // alone.
      ResetBudgets();
      ClearFatalShutdownRequest();
      if (c.outcome == Outcome::TooLarge) EXPECT_TRUE(c.load());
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
// system database of 30 types); rows past the machine's database budget
// are too large for the memory stated, not damaged; a count past what a
// file may hold is damaged, as on the defaults.
TEST_F(StatedMachineTest, OrdinaryGameFilesStartAsOnTheDefaults) { CheckGameFiles(true); }

TEST_F(StatedMachineTest, GameFilesPastALoweredBudgetAreTooLargeAndKeepTheirNamesPastTheFormatDamaged) {
  CheckGameFiles(false);
}

}  // namespace
