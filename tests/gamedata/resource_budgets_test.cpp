// What a game's data may make the player allocate: each crafted input claims
// more than its budget and is refused (or cut) before anything is allocated,
// while the same input passes under the default budgets. The budgets are
// lowered so that the inputs stay small.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/archive/archive_reader.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/common_event.h"
#include "gamedata/data_file.h"
#include "gamedata/database/changeable_database.h"
#include "gamedata/map_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/string_budget.h"
#include "gamedata/tileset.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "platform/files.h"
#include "shell/errors/error_box.h"
#include "services/resource_budgets.h"
#include "tests/gamedata/database_fixture.h"
#include "tests/support/archive_writer.h"
#include "tests/support/command_list_builder.h"

namespace {

constexpr char kKey[] = "BudgetTestKey-0123456789";

class ResourceBudgetsTest : public DatabaseTest {
 public:
  using DatabaseTest::EmptyAll;
  using DatabaseTest::Put;
  using DatabaseTest::PutDatabase;

 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    SetArchiveExtension("zarn");
    SetArchiveKeyString(kKey);
    SetArchivePriority(0);
    SetArchiveLookup(1);
    g_CommonEvents.clear();
  }
  void TearDown() override {
    ResetBudgets();
    g_CommonEvents.clear();
    SetArchiveLookup(0);
    SetArchiveKeyString(nullptr);
    CloseIdleArchives(true);
    DatabaseTest::TearDown();
  }
};

// Reads a whole game file through the platform's game-file operations;
// false when the open or a read fails.
bool ReadGameFileWhole(const std::string& path) {
  Platform::Handle h = Platform::OpenReadFile(path);
  if (h == Platform::kNoHandle) return false;
  const int64_t size = Platform::QueryFileSize(path);
  std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
  const int64_t got = bytes.empty() ? 0 : Platform::ReadFileBytes(bytes.data(), size, h);
  Platform::ReleaseHandle(h);
  return got == size;
}

// An archive of one member of a few bytes, and the bytes its header block
// decodes to (the same for every name of seven bytes).
std::vector<uint8_t> ArchiveOfOneNamedMember(const std::string& name) {
  archivefiles::ArchiveOptions options;
  options.keyString = kKey;
  return archivefiles::BuildArchive({{name, {1, 2, 3}, archivefiles::Stage::Stored}}, options);
}
int64_t ArchiveOfOneNamedMemberHeaderBytes() {
  return archive::ParseHeader(ArchiveOfOneNamedMember("One.dat").data()).headerBlockSize;
}

// Bytes the rows of the sample database hold, and one row of its items.
int64_t SampleDatabaseBytes() {
  Database db;
  FillSampleDatabase(db);
  return db.HeldBytes();
}
int64_t ItemRowBytes() {
  Database db;
  FillSampleDatabase(db);
  return db.types[0].RowBytes();
}

// Bytes the sample database written as the User database holds once
// loaded: its rows and its definitions.
int64_t LoadedSampleBytes() {
  Database loaded;
  loaded.kind = DatabaseKind::User;
  EXPECT_TRUE(loaded.Load("Data/", kUserDatabaseStem));
  return loaded.HeldBytes() + loaded.DefinitionBytes();
}

// The room crafted definitions are read against: the sample's rows, and
// some hundred kilobytes where each definition below asks for more.
constexpr int64_t kDefinitionRoom = int64_t{1} << 20;

// Writes the User database: the sample's values, and defs as its
// definitions.
void PutDefinitions(ResourceBudgetsTest& t, const std::vector<DatabaseTypeDef>& defs) {
  ResourceBudgetsTest::EmptyAll();
  Database db;
  FillSampleDatabase(db);
  const gamefiles::DatabaseFiles files = gamefiles::MakeDatabaseFiles(db, {});
  t.Put("Data/" + std::string(kUserDatabaseStem) + ".dat", files.dat);
  t.Put("Data/" + std::string(kUserDatabaseStem) + ".project", gamefiles::MakeDatabaseProject(defs, 0xC1, false, -1));
}

bool LoadUserDatabase() {
  Database loaded;
  loaded.kind = DatabaseKind::User;
  return loaded.Load("Data/", kUserDatabaseStem);
}

// A definition of one field whose member `change` makes it.
DatabaseTypeDef CraftedDefinition(const std::function<void(DatabaseTypeDef&)>& change) {
  DatabaseTypeDef def;
  def.name = "Crafted";
  change(def);
  return def;
}

// The sample in the User and the Changeable database, nothing else held.
void FillTwoSampleDatabases() {
  for (Database* db : {&g_UserDatabase, &g_ChangeableDatabase, &g_SystemDatabase}) {
    Database fresh;
    db->MoveFrom(fresh);
  }
  g_UserDatabase.kind = DatabaseKind::User;
  g_SystemDatabase.kind = DatabaseKind::System;
  FillSampleDatabase(g_UserDatabase);
  FillSampleDatabase(g_ChangeableDatabase);
}

// Runs a command list for a frame, its reports shown and not waited on.
void RunOneFrame(const std::vector<EventCommandLine>& lines) {
  g_RuntimeState.sceneState = SceneState::Running;
  SetErrorBoxShowsReports(true);
  EventContext context;
  context.Start(lines, -1, -1);
  context.RunFrame();
  SetErrorBoxShowsReports(false);
}

// The event-command budget of the rows below: about 330 lines in memory,
// while kLinesPastTheBudget lines take about 200 KB and their file 13 KB.
constexpr int64_t kLoweredCommandBytes = 64 * 1024;
constexpr int32_t kLinesPastTheBudget = 1000;
constexpr int32_t kRouteCommandsPastTheBudget = 4000;  // 12 KB stored, 256 KB held

// `lines` command lines (a variable operation each) and the end line.
std::vector<EventCommandLine> LinesOf(int32_t lines) {
  gamefiles::CommandListBuilder builder;
  for (int32_t i = 0; i < lines; ++i) builder.Add(0, {EventCommandCode::VariableOperation, 1000000 + i, i, 0, 0});
  return builder.Build();
}

gamefiles::StoredCommonEvent CommonEventOfLines(int32_t lines) {
  gamefiles::StoredCommonEvent stored;
  stored.event.commands = LinesOf(lines);
  return stored;
}

// A map storing no tiles whose one event has `lines` lines and a route of
// `routeCommands` commands.
std::vector<uint8_t> MapOfLines(int32_t lines, int32_t routeCommands) {
  MapData m;
  for (auto& layer : m.layers) layer.clear();
  MapEventDefinition event;
  event.id = 1;
  event.pages[0].commands = LinesOf(lines);
  event.pages[0].route.commands.assign(static_cast<size_t>(routeCommands), MoveCommand{});
  m.events = {event};
  m.header.eventCount = 1;
  gamefiles::MapFileOptions o;
  o.omitTiles = true;
  return gamefiles::MakeMapFile(m, o);
}

// A map storing no tiles of `events` events of `pages` pages each, every
// page holding only its end line: records beside next to no lines.
std::vector<uint8_t> MapOfEmptyPages(int32_t events, int32_t pages) {
  MapData m;
  for (auto& layer : m.layers) layer.clear();
  MapEventDefinition event;
  event.pageCount = pages;
  event.pages.assign(static_cast<size_t>(pages), EventPage{});
  for (int32_t id = 0; id < events; ++id) {
    event.id = id;
    m.events.push_back(event);
  }
  m.header.eventCount = events;
  gamefiles::MapFileOptions o;
  o.omitTiles = true;
  return gamefiles::MakeMapFile(m, o);
}

// A map of `events` events of one empty page, each named with `nameBytes`
// bytes and its page showing a graphic file named with `graphicBytes`.
std::vector<uint8_t> MapOfNamedEvents(int32_t events, size_t nameBytes, size_t graphicBytes) {
  MapData m;
  for (auto& layer : m.layers) layer.clear();
  MapEventDefinition event;
  event.name.assign(nameBytes, 'n');
  event.pages[0].graphicFile.assign(graphicBytes, 'g');
  for (int32_t id = 0; id < events; ++id) {
    event.id = id;
    m.events.push_back(event);
  }
  m.header.eventCount = events;
  gamefiles::MapFileOptions o;
  o.omitTiles = true;
  return gamefiles::MakeMapFile(m, o);
}

bool LoadMapOfLines() {
  MapData map;
  return map.LoadWithResult("Data/", "MapData/Lines.mps") == MapLoadResult::Ok;
}

struct BudgetRow {
  const char* label;
  // Lowers the one budget the row is about.
  std::function<void(ResourceBudgets&)> lower;
  // Writes the crafted input into the test folder.
  std::function<void(ResourceBudgetsTest&)> write;
  // Reads it; true when the reader took it.
  std::function<bool()> read;
};

// The game's title of 100 bytes, and a window-title template (system
// string 60) of 20 "<TITLE>" markers: whether the template was taken.
void PutTitleOfAHundredBytes(ResourceBudgetsTest&) {
  g_BasicGameData.strings.assign(13, "");
  g_BasicGameData.strings[0] = std::string(100, 'T');
  LiveSystemRecord().titleTemplate.clear();
}
bool SetTitleOfTwentyMarkers() {
  std::string markers;
  for (int i = 0; i < 20; ++i) markers += "<TITLE>";
  SetErrorBoxShowsReports(true);  // the refusal is reported, not waited on
  g_Variables.SetString(9900060, nullptr, markers);
  SetErrorBoxShowsReports(false);
  return g_Variables.GetString(9900060) == std::string(2000, 'T');
}

// The texts the system strings hold count in the strings' total when they
// are written and when the total is counted again. Mended: they were
// counted nowhere, so a game writing 64 MB into each held about a gigabyte
// beside the total. Past it the write is refused with the strings' report
// and the old text stays.
TEST_F(ResourceBudgetsTest, TheTextsOfTheSystemStringsCountInTheStringsTotal) {
  constexpr size_t kText = 600 * 1024;
  for (const int32_t id : {9900026, 9900027, 9900030, 9900031, 9900051, 9900057}) {
    SCOPED_TRACE(id);
    ResourceBudgets lowered;
    lowered.stringTotalBytes = 1 << 20;
    SetBudgetsForTesting(lowered);
    g_Variables.SetString(3000000, nullptr, "");
    g_Variables.SetString(id, nullptr, "");
    MarkHeldStringsChanged();
    SetErrorBoxShowsReports(true);
    ClearRecordedErrorReports();
    const std::string text(kText, 's');
    g_Variables.SetString(id, nullptr, text);
    EXPECT_EQ(g_Variables.GetString(id), text);
    EXPECT_TRUE(RecordedErrorReports().empty());
    // The variable finds the system string's text in the total, as written
    // and as counted again.
    g_Variables.SetString(3000000, nullptr, text);
    EXPECT_EQ(g_Variables.GetString(3000000), "");
    MarkHeldStringsChanged();
    g_Variables.SetString(3000000, nullptr, text);
    EXPECT_EQ(g_Variables.GetString(3000000), "");
    EXPECT_EQ(RecordedErrorReports().size(), 2u);
    // And the other way: the variable's text leaves no room for the string.
    g_Variables.SetString(id, nullptr, "old");
    g_Variables.SetString(3000000, nullptr, text);
    ASSERT_EQ(g_Variables.GetString(3000000), text);
    g_Variables.SetString(id, nullptr, text);
    EXPECT_EQ(g_Variables.GetString(id), "old");
    EXPECT_EQ(RecordedErrorReports().size(), 3u);
    SetErrorBoxShowsReports(false);
    g_Variables.SetString(3000000, nullptr, "");
    g_Variables.SetString(id, nullptr, "");
    ResetBudgets();
  }
}

TEST_F(ResourceBudgetsTest, EachReaderRefusesWhatItsBudgetDoesNotCover) {
  const std::vector<BudgetRow> rows = {
      {"a data file larger than the file budget",
       [](ResourceBudgets& b) { b.fileBytes = 4096; },
       [](ResourceBudgetsTest& t) { t.Put("Data/BasicData/Big.dat", std::vector<uint8_t>(8192, 7)); },
       [] {
         DataFileBuffer buffer;
         return ReadWholeDataFile("Data/BasicData/Big.dat", buffer) == FileReadResult::Ok;
       }},
      {"an archive member of zeros claiming more than the member budget",
       [](ResourceBudgets& b) { b.decodedMemberBytes = 64 * 1024; },
       [](ResourceBudgetsTest& t) {
         archivefiles::ArchiveOptions options;
         options.keyString = kKey;
         t.Put("Data.zarn", archivefiles::BuildArchive(
                                {{"BasicData/Zeros.dat", std::vector<uint8_t>(1 << 20, 0), archivefiles::Stage::Lz}},
                                options));
       },
       [] { return ReadGameFileWhole("Data/BasicData/Zeros.dat"); }},
      {"an archive whose header block of many names is larger than the file budget",
       [](ResourceBudgets& b) { b.fileBytes = 8 * 1024; },
       [](ResourceBudgetsTest& t) {
         // 200 members of 40-byte names: a header block of about 30 KB
         // around a member of a few bytes.
         std::vector<archivefiles::Member> members;
         for (int i = 0; i < 200; ++i) {
           members.push_back({"BasicData/" + std::string(32, 'n') + std::to_string(1000 + i) + ".dat", {1, 2, 3},
                              archivefiles::Stage::Stored});
         }
         archivefiles::ArchiveOptions options;
         options.keyString = kKey;
         t.Put("Data.zarn", archivefiles::BuildArchive(members, options));
       },
       [] { return ReadGameFileWhole("Data/BasicData/" + std::string(32, 'n') + "1000.dat"); }},
      {"archives whose header blocks together pass their total",
       [](ResourceBudgets& b) { b.archiveHeaderBytes = 2 * ArchiveOfOneNamedMemberHeaderBytes() - 1; },
       [](ResourceBudgetsTest& t) {
         // No archive of the whole data folder, which would win.
         std::filesystem::remove("Data.zarn");
         Platform::InvalidateFolderCache();
         t.Put("Data/First.zarn", ArchiveOfOneNamedMember("One.dat"));
         t.Put("Data/Second.zarn", ArchiveOfOneNamedMember("Two.dat"));
       },
       [] {
         // The first archive in use while the second is opened.
         Platform::Handle first = Platform::OpenReadFile("Data/First/One.dat");
         if (first == Platform::kNoHandle) return false;
         const bool read = ReadGameFileWhole("Data/Second/Two.dat");
         Platform::ReleaseHandle(first);
         return read;
       }},
      {"more common events than the budget",
       [](ResourceBudgets& b) { b.commonEvents = 3; },
       [](ResourceBudgetsTest& t) {
         t.Put("Data/BasicData/CommonEvent.dat",
               gamefiles::MakeCommonEventFile(std::vector<gamefiles::StoredCommonEvent>(5), {}));
       },
       [] { return LoadCommonEvents("Data/", "BasicData/CommonEvent.dat") != 0; }},
      {"common-event lines taking more memory than the event-command budget",
       [](ResourceBudgets& b) { b.eventCommandBytes = kLoweredCommandBytes; },
       [](ResourceBudgetsTest& t) {
         t.Put("Data/BasicData/CommonEvent.dat",
               gamefiles::MakeCommonEventFile({CommonEventOfLines(kLinesPastTheBudget)}, {}));
       },
       [] { return LoadCommonEvents("Data/", "BasicData/CommonEvent.dat") != 0; }},
      {"an import whose lines pass what the event-command budget leaves",
       [](ResourceBudgets& b) { b.eventCommandBytes = kLoweredCommandBytes; },
       [](ResourceBudgetsTest& t) {
         g_CommonEvents.clear();
         t.Put("Data/Lines.common", gamefiles::MakeCommonImport({CommonEventOfLines(kLinesPastTheBudget)}, false));
       },
       [] {
         SetErrorBoxShowsReports(true);  // the refusal is reported, not waited on
         const int32_t imported = ImportCommonEvents("Data/Lines.common", 0);
         SetErrorBoxShowsReports(false);
         return imported == 1;
       }},
      {"a map's lines taking more memory than the event-command budget",
       [](ResourceBudgets& b) { b.eventCommandBytes = kLoweredCommandBytes; },
       [](ResourceBudgetsTest& t) {
         g_CommonEvents.clear();
         t.Put("Data/MapData/Lines.mps", MapOfLines(kLinesPastTheBudget, 0));
       },
       LoadMapOfLines},
      {"a map's route commands taking more memory than the event-command budget",
       [](ResourceBudgets& b) { b.eventCommandBytes = kLoweredCommandBytes; },
       [](ResourceBudgetsTest& t) {
         g_CommonEvents.clear();
         t.Put("Data/MapData/Lines.mps", MapOfLines(1, kRouteCommandsPastTheBudget));
       },
       LoadMapOfLines},
      // The lines of these two fit the lowered budget: their records do not.
      {"the records of a map of many events, and the live events they become, past the event-command budget",
       [](ResourceBudgets& b) { b.eventCommandBytes = kLoweredCommandBytes; },
       [](ResourceBudgetsTest& t) {
         g_CommonEvents.clear();
         t.Put("Data/MapData/Lines.mps", MapOfEmptyPages(60, 1));
       },
       LoadMapOfLines},
      // These pass the lowered budget counted without what the map keeps
      // beside each live event: its sprite, its entry in the index of names
      // with the second copy of its name, the sprite's copy of the graphic
      // name.
      {"the sprites and name entries of a map's events past the event-command budget",
       [](ResourceBudgets& b) { b.eventCommandBytes = kLoweredCommandBytes; },
       [](ResourceBudgetsTest& t) {
         g_CommonEvents.clear();
         t.Put("Data/MapData/Lines.mps", MapOfNamedEvents(36, 0, 0));
       },
       LoadMapOfLines},
      {"the index's copies of long event names past the event-command budget",
       [](ResourceBudgets& b) { b.eventCommandBytes = kLoweredCommandBytes; },
       [](ResourceBudgetsTest& t) {
         g_CommonEvents.clear();
         t.Put("Data/MapData/Lines.mps", MapOfNamedEvents(6, 6000, 0));
       },
       LoadMapOfLines},
      {"the sprites' copies of long graphic names past the event-command budget",
       [](ResourceBudgets& b) { b.eventCommandBytes = kLoweredCommandBytes; },
       [](ResourceBudgetsTest& t) {
         g_CommonEvents.clear();
         t.Put("Data/MapData/Lines.mps", MapOfNamedEvents(3, 0, 6000));
       },
       LoadMapOfLines},
      {"the page records of a map event of many pages past the event-command budget",
       [](ResourceBudgets& b) { b.eventCommandBytes = kLoweredCommandBytes; },
       [](ResourceBudgetsTest& t) {
         g_CommonEvents.clear();
         t.Put("Data/MapData/Lines.mps", MapOfEmptyPages(1, 200));
       },
       LoadMapOfLines},
      {"a map storing no tiles whose events pass the file budget",
       [](ResourceBudgets& b) { b.fileBytes = 4096; },
       [](ResourceBudgetsTest& t) {
         g_CommonEvents.clear();
         t.Put("Data/MapData/Lines.mps", MapOfLines(kLinesPastTheBudget, 0));
       },
       LoadMapOfLines},
      {"more database types than the budget",
       [](ResourceBudgets& b) { b.databaseTypes = 2; },
       [](ResourceBudgetsTest& t) {
         Database db;
         FillSampleDatabase(db);  // three types
         t.PutDatabase(kUserDatabaseStem, db);
       },
       [] {
         Database loaded;
         loaded.kind = DatabaseKind::User;
         return loaded.Load("Data/", kUserDatabaseStem);
       }},
      {"more database rows than the budget",
       [](ResourceBudgets& b) { b.databaseRows = 4; },
       [](ResourceBudgetsTest& t) {
         Database db;
         FillSampleDatabase(db);  // five rows in all, none more than three in a type
         t.PutDatabase(kUserDatabaseStem, db);
       },
       [] {
         Database loaded;
         loaded.kind = DatabaseKind::User;
         return loaded.Load("Data/", kUserDatabaseStem);
       }},
      {"a CSV import growing a type past the row budget",
       [](ResourceBudgets& b) { b.databaseRows = 6; },
       [](ResourceBudgetsTest& t) {
         DatabaseTest::EmptyAll();
         FillSampleDatabase(g_UserDatabase);  // five rows, three of them items
         const std::string csv = "price,name,weight\r\n1,\"a\",2\r\n3,\"b\",4\r\n";
         t.Put("rows.csv", std::vector<uint8_t>(csv.begin(), csv.end()));
       },
       [] {
         // The CSV command reads two rows into items 4 and 5: six items.
         constexpr int32_t kImportIntoUserDatabase = 2 << 8;
         auto lines = gamefiles::CommandListBuilder()
                          .Add(0, {EventCommandCode::DbCsv, 0, 4, 0, kImportIntoUserDatabase, 2}, {"rows.csv"})
                          .Build();
         g_RuntimeState.sceneState = SceneState::Running;
         SetErrorBoxShowsReports(true);  // the refusal is reported, not waited on
         EventContext context;
         context.Start(lines, -1, -1);
         context.RunFrame();
         SetErrorBoxShowsReports(false);
         return g_UserDatabase.DataCount(0) == 6 && g_UserDatabase.GetNumber(0, 5, 0) == 3;
       }},
      {"database files together past the bytes of all databases",
       // One fits whole; the rows of the second do not.
       [](ResourceBudgets& b) { b.databaseBytes = LoadedSampleBytes() + SampleDatabaseBytes() / 2; },
       [](ResourceBudgetsTest& t) {
         DatabaseTest::EmptyAll();
         Database db;
         FillSampleDatabase(db);
         t.PutDatabase(kSystemDatabaseStem, db);
         t.PutDatabase(kUserDatabaseStem, db);
       },
       [] {
         DatabaseTest::EmptyAll();
         return g_SystemDatabase.Load("Data/", kSystemDatabaseStem) && g_UserDatabase.Load("Data/", kUserDatabaseStem);
       }},
      {"a write past the last row growing the databases past their bytes",
       [](ResourceBudgets& b) { b.databaseBytes = 2 * SampleDatabaseBytes() + 10 * ItemRowBytes(); },
       [](ResourceBudgetsTest&) { FillTwoSampleDatabases(); },
       [] {
         SetErrorBoxShowsReports(true);  // the refusal is reported, not waited on
         g_Variables.SetNumber(1000004000, 5);  // User type 0, row 40: 38 rows more
         SetErrorBoxShowsReports(false);
         return g_UserDatabase.DataCount(0) == 41 && g_UserDatabase.GetNumber(0, 40, 0) == 5;
       }},
      {"a range write growing a type past the bytes of all databases",
       [](ResourceBudgets& b) { b.databaseBytes = 2 * SampleDatabaseBytes() + 10 * ItemRowBytes(); },
       [](ResourceBudgetsTest&) { FillTwoSampleDatabases(); },
       [] {
         // 6 into User type 0 from row 0 to row 99: 97 rows more.
         constexpr int32_t kSetConstantsOverARange = 0x10000 | 0xC;
         auto lines = gamefiles::CommandListBuilder()
                          .Add(0, {EventCommandCode::VariableOperation, 1000000000, 6, 0, kSetConstantsOverARange, 9999})
                          .Build();
         RunOneFrame(lines);
         // The rows held before the range keep what it wrote into them.
         EXPECT_EQ(g_UserDatabase.GetNumber(0, 2, 0), 6);
         return g_UserDatabase.DataCount(0) == 100 && g_UserDatabase.GetNumber(0, 99, 0) == 6;
       }},
      {"a CSV import growing a type past the bytes of all databases",
       [](ResourceBudgets& b) { b.databaseBytes = SampleDatabaseBytes() + 2 * ItemRowBytes(); },
       [](ResourceBudgetsTest& t) {
         DatabaseTest::EmptyAll();
         FillSampleDatabase(g_UserDatabase);  // three items: the two rows read into items 4 and 5 add three
         const std::string csv = "price,name,weight\r\n1,\"a\",2\r\n3,\"b\",4\r\n";
         t.Put("rows.csv", std::vector<uint8_t>(csv.begin(), csv.end()));
       },
       [] {
         constexpr int32_t kImportIntoUserDatabase = 2 << 8;
         RunOneFrame(gamefiles::CommandListBuilder()
                         .Add(0, {EventCommandCode::DbCsv, 0, 4, 0, kImportIntoUserDatabase, 2}, {"rows.csv"})
                         .Build());
         return g_UserDatabase.DataCount(0) == 6 && g_UserDatabase.GetNumber(0, 5, 0) == 3;
       }},
      {"rows inserted into the changeable database past the bytes of all databases",
       [](ResourceBudgets& b) { b.databaseBytes = 2 * SampleDatabaseBytes() + 2 * ItemRowBytes(); },
       [](ResourceBudgetsTest&) { FillTwoSampleDatabases(); },
       [] {
         SetErrorBoxShowsReports(true);
         const bool inserted = InsertChangeableDbData(0, 1, 3);
         SetErrorBoxShowsReports(false);
         return inserted && g_ChangeableDatabase.DataCount(0) == 6;
       }},
      {"strings of every store past the total string budget",
       [](ResourceBudgets& b) { b.stringTotalBytes = 100; },
       [](ResourceBudgetsTest&) {
         DatabaseTest::EmptyAll();
         FillSampleDatabase(g_UserDatabase);
         FillSampleDatabase(g_ChangeableDatabase);
         g_Variables.Reset();
       },
       [] {
         // 40 bytes each in a string variable, a common self string and a
         // database cell, then a row of 40 more copied: 160 bytes in all.
         const std::string text(40, 'x');
         SetErrorBoxShowsReports(true);  // the refusal is reported, not waited on
         g_Variables.SetString(3000000, nullptr, text);
         g_Variables.SetString(15000005, nullptr, text);
         g_UserDatabase.SetString(0, 0, 1, text);
         g_ChangeableDatabase.SetString(0, 0, 1, text);
         const bool copied = CopyChangeableDbData(0, 1, 0);
         SetErrorBoxShowsReports(false);
         return copied && g_Variables.GetString(3000000) == text && g_Variables.GetString(15000005) == text &&
                g_UserDatabase.GetString(0, 0, 1) == text && g_ChangeableDatabase.GetString(0, 1, 1) == text;
       }},
      {"a string variable appended to past the total string budget",
       [](ResourceBudgets& b) { b.stringTotalBytes = 100; },
       [](ResourceBudgetsTest&) {
         // No string of an earlier row is held.
         DatabaseTest::EmptyAll();
         g_Variables.stringVariables.clear();
         g_Variables.commonSelfStrings.clear();
         Game_Variables::NoteSlotsChanged();
       },
       [] {
         SetErrorBoxShowsReports(true);
         g_Variables.SetString(3000000, nullptr, std::string(60, 'x'));
         g_Variables.AppendString(3000000, nullptr, std::string(60, 'y'));
         SetErrorBoxShowsReports(false);
         const std::string text = g_Variables.GetString(3000000);
         // Refused, the text stays as it was: never lost.
         EXPECT_TRUE(text.size() == 120 || text == std::string(60, 'x')) << text;
         return text == std::string(60, 'x') + std::string(60, 'y');
       }},
      // A definition file's empty names and lists are some bytes each in
      // the file and tens in memory: each kind past the room is refused
      // before its entries are made.
      {"a definition of more data names than the bytes of all databases hold",
       [](ResourceBudgets& b) { b.databaseBytes = kDefinitionRoom; },
       [](ResourceBudgetsTest& t) {
         PutDefinitions(t, {CraftedDefinition([](DatabaseTypeDef& d) { d.dataNames.assign(40000, ""); })});
       },
       LoadUserDatabase},
      {"a definition of more field names than the bytes of all databases hold",
       [](ResourceBudgets& b) { b.databaseBytes = kDefinitionRoom; },
       [](ResourceBudgetsTest& t) {
         PutDefinitions(t, {CraftedDefinition([](DatabaseTypeDef& d) { d.fieldNames.assign(10000, ""); })});
       },
       LoadUserDatabase},
      {"a definition's text list longer than the bytes of all databases hold",
       [](ResourceBudgets& b) { b.databaseBytes = kDefinitionRoom; },
       [](ResourceBudgetsTest& t) {
         PutDefinitions(t, {CraftedDefinition(
                               [](DatabaseTypeDef& d) { d.fieldTextLists = {std::vector<std::string>(40000)}; })});
       },
       LoadUserDatabase},
      {"a definition's text list past its field count, read and dropped, longer than the room",
       [](ResourceBudgets& b) { b.databaseBytes = kDefinitionRoom; },
       [](ResourceBudgetsTest& t) {
         PutDefinitions(t, {CraftedDefinition([](DatabaseTypeDef& d) {
                          d.fieldTextLists = {{}, std::vector<std::string>(40000)};
                        })});
       },
       LoadUserDatabase},
      {"a definition's number list longer than the bytes of all databases hold",
       [](ResourceBudgets& b) { b.databaseBytes = kDefinitionRoom; },
       [](ResourceBudgetsTest& t) {
         PutDefinitions(t, {CraftedDefinition(
                               [](DatabaseTypeDef& d) { d.fieldNumberLists = {std::vector<int32_t>(300000)}; })});
       },
       LoadUserDatabase},
      {"many definitions, each of a few fields and names, together past the bytes of all databases",
       [](ResourceBudgets& b) { b.databaseBytes = kDefinitionRoom; },
       [](ResourceBudgetsTest& t) {
         // About 2.4 KB each in memory, 1,000 of them: each alone fits.
         PutDefinitions(t, std::vector<DatabaseTypeDef>(1000, CraftedDefinition([](DatabaseTypeDef& d) {
                                                          d.fieldNames.assign(10, "");
                                                          d.dataNames.assign(30, "");
                                                        })));
       },
       LoadUserDatabase},
      {"definitions past the room the rows of the other databases leave",
       [](ResourceBudgets& b) { b.databaseBytes = kDefinitionRoom; },
       [](ResourceBudgetsTest& t) {
         // ~800 KB of names, which alone fit; the System database's 2,000
         // rows hold ~300 KB more.
         PutDefinitions(t, {CraftedDefinition([](DatabaseTypeDef& d) { d.dataNames.assign(25000, ""); })});
         FillSampleDatabase(g_SystemDatabase);
         ASSERT_TRUE(g_SystemDatabase.ResizeType(0, 2000));
         ASSERT_GT(g_SystemDatabase.HeldBytes() + 25000 * kDatabaseDefinitionTextBytes, kDefinitionRoom);
       },
       LoadUserDatabase},
      {"more tile sets than the budget",
       [](ResourceBudgets& b) { b.tilesets = 3; },
       [](ResourceBudgetsTest& t) {
         t.Put("Data/BasicData/TileSetData.dat", gamefiles::MakeTilesetFile(std::vector<Tileset>(5), 4, {}));
       },
       [] {
         std::vector<Tileset> list = InitTilesetList();
         return LoadTilesets(list, "Data/") != 0;
       }},
      {"tile sets whose flag bytes take more memory than the file budget",
       [](ResourceBudgets& b) { b.fileBytes = 16 * 1024; },
       [](ResourceBudgetsTest& t) {
         // Format 1 stores a flag in a byte and holds it in 4: 6,000 bytes
         // of flags hold 24 KB.
         Tileset flags;
         flags.tileBytes.assign(6000, 1);
         flags.tileFlags.assign(6000, 0x10);
         t.Put("Data/BasicData/TileSetData.dat", gamefiles::MakeTilesetFile({flags}, 1, {}));
       },
       [] {
         std::vector<Tileset> list = InitTilesetList();
         return LoadTilesets(list, "Data/") != 0;
       }},
      {"a map without tiles declaring more cells than the budget",
       [](ResourceBudgets& b) { b.mapCells = 100; },
       [](ResourceBudgetsTest& t) {
         MapData m;  // 20 x 15 cells
         for (auto& layer : m.layers) layer.clear();
         gamefiles::MapFileOptions o;
         o.omitTiles = true;
         t.Put("Data/MapData/Wide.mps", gamefiles::MakeMapFile(m, o));
       },
       [] {
         MapData map;
         return map.LoadWithResult("Data/", "MapData/Wide.mps") == MapLoadResult::Ok;
       }},
      // 20 markers of 7 bytes each become the title's 100: 2,000 bytes
      // counted before they are built.
      {"a window-title template whose markers pass one string's budget",
       [](ResourceBudgets& b) { b.stringBytes = 1000; }, PutTitleOfAHundredBytes, SetTitleOfTwentyMarkers},
      {"a window-title template whose markers pass the total string budget",
       [](ResourceBudgets& b) { b.stringTotalBytes = 1000; }, PutTitleOfAHundredBytes, SetTitleOfTwentyMarkers},
  };
  for (const BudgetRow& row : rows) {
    SCOPED_TRACE(row.label);
    row.write(*this);
    ResourceBudgets lowered;
    row.lower(lowered);
    SetBudgetsForTesting(lowered);
    EXPECT_FALSE(row.read());
    // A refused data file may have been moved aside as damaged: the same
    // input again, under the default budgets, is read.
    ResetBudgets();
    CloseIdleArchives(true);
    ClearFatalShutdownRequest();
    row.write(*this);
    EXPECT_TRUE(row.read());
    CloseIdleArchives(true);
    ClearFatalShutdownRequest();
  }
}

// A budget is what a file may hold: a database with exactly as many types,
// rows in all, or bytes of rows and definitions as its budget allows is
// read; a byte less is refused.
TEST_F(ResourceBudgetsTest, ADatabaseExactlyAtItsBudgetIsRead) {
  Database db;
  FillSampleDatabase(db);
  PutDatabase(kUserDatabaseStem, db);
  const int64_t loadedBytes = LoadedSampleBytes();
  EXPECT_GT(loadedBytes, SampleDatabaseBytes());  // the definitions count too
  const std::function<void(ResourceBudgets&)> budgets[] = {
      [](ResourceBudgets& b) { b.databaseTypes = 3; },  // the sample's three types
      [](ResourceBudgets& b) { b.databaseRows = 5; },   // and its five rows in all
      [&](ResourceBudgets& b) { b.databaseBytes = loadedBytes; },  // and their bytes
  };
  for (const auto& lower : budgets) {
    PutDatabase(kUserDatabaseStem, db);
    ResourceBudgets exact;
    lower(exact);
    SetBudgetsForTesting(exact);
    Database loaded;
    loaded.kind = DatabaseKind::User;
    EXPECT_TRUE(loaded.Load("Data/", kUserDatabaseStem)) << exact.databaseTypes << " " << exact.databaseRows;
    EXPECT_EQ(loaded.TypeCount(), 3);
    ResetBudgets();
  }
  ResourceBudgets lessByOne;
  lessByOne.databaseBytes = loadedBytes - 1;
  SetBudgetsForTesting(lessByOne);
  Database refused;
  refused.kind = DatabaseKind::User;
  EXPECT_FALSE(refused.Load("Data/", kUserDatabaseStem));
  ResetBudgets();
}

// The bytes of all databases hold a big definition a game may well have:
// 300 types of 100 fields, lists of 100 choices, a type of 10,000 named
// rows; under the default budgets it loads whole, with the rows of the
// three databases beside it.
TEST_F(ResourceBudgetsTest, ABigButOrdinaryDatabaseDefinitionIsRead) {
  constexpr int32_t kTypes = 300, kFields = kDatabaseMaxFields, kNamedRows = kDatabaseAddressableRows;
  DatabaseTypeDef def;
  def.name = "Monsters";
  def.typeText = "The monsters of the game and what they drop";
  def.fieldNames.clear();
  for (int32_t f = 0; f < kFields; ++f) def.fieldNames.push_back("Field number " + std::to_string(f));
  def.fieldTexts.assign(kFields, "What the field holds, as the author wrote it");
  // Fields choosing from a list: five a type, of 100 choices each.
  def.fieldTextLists.assign(kFields, {});
  def.fieldNumberLists.assign(kFields, {});
  for (int32_t f = 0; f < 5; ++f) {
    def.fieldTextLists[static_cast<size_t>(f)].assign(100, "A choice of the field's list");
    def.fieldNumberLists[static_cast<size_t>(f)].assign(100, 7);
  }
  def.fieldInitialNumbers.assign(kFields, 3);
  std::vector<DatabaseTypeDef> defs(kTypes, def);
  defs[0].dataNames.clear();
  for (int32_t d = 0; d < kNamedRows; ++d) defs[0].dataNames.push_back("Monster " + std::to_string(d));
  Database db;
  FillSampleDatabase(db);
  gamefiles::HeaderOptions header;
  header.utf8 = true;  // no conversion of 200,000 texts each way
  gamefiles::DatabaseFiles files = gamefiles::MakeDatabaseFiles(db, header);
  files.project = gamefiles::MakeDatabaseProject(defs, 0xC1, true, -1);
  Put("Data/" + std::string(kUserDatabaseStem) + ".dat", files.dat);
  Put("Data/" + std::string(kUserDatabaseStem) + ".project", files.project);
  FillSampleDatabase(g_SystemDatabase);
  FillSampleDatabase(g_ChangeableDatabase);
  ClearRecordedErrorReports();
  ASSERT_TRUE(g_UserDatabase.Load("Data/", kUserDatabaseStem));
  EXPECT_TRUE(RecordedErrorReports().empty());
  ASSERT_EQ(g_UserDatabase.typeDefs.size(), static_cast<size_t>(kTypes));
  EXPECT_EQ(g_UserDatabase.typeDefs[0].dataNames[kNamedRows - 1], "Monster 9999");
  EXPECT_EQ(g_UserDatabase.typeDefs[kTypes - 1].fieldNames[kFields - 1], "Field number 99");
  EXPECT_EQ(g_UserDatabase.typeDefs[kTypes - 1].fieldTextLists[4].size(), 100u);
  EXPECT_EQ(g_UserDatabase.typeDefs[kTypes - 1].fieldNumberLists[4][99], 7);
  // About 15 MB of the 400 MiB counted: the rows keep nearly all of it.
  EXPECT_GT(g_UserDatabase.DefinitionBytes(), int64_t{kTypes} * kFields * kDatabaseDefinitionFieldBytes);
  EXPECT_LT(g_UserDatabase.DefinitionBytes(), Budgets().databaseBytes / 16);
  // Its name indexes are built whole beside it, in far less than it takes.
  LinkDatabases();
  EXPECT_TRUE(RecordedErrorReports().empty());
  EXPECT_EQ(g_DatabaseFieldNameIndex[2][0].at("Field number 2"), 2);  // the values hold three fields
  EXPECT_EQ(g_DatabaseDataNameIndex[2][0].at("Monster 2"), 2);
  EXPECT_EQ(g_DatabaseTypeNameIndex[2].at("Monsters"), 0);
  EXPECT_LT(DatabaseNameIndexBytes(), g_UserDatabase.DefinitionBytes() / 2);
}

// The name indexes hold a copy of every name; they count in the bytes of
// all databases. Built in the room the databases leave, an index past it
// is not built (one report names where the build stopped; its names are
// not found) and the game goes on; rows grown later leave the indexes their
// bytes.
TEST_F(ResourceBudgetsTest, TheNameIndexesCountInTheDatabasesBytes) {
  constexpr int32_t kNamedRows = 20000;
  Database user;
  FillSampleDatabase(user);
  gamefiles::SimpleType named{"Named", {1000}, {}, {}, {"value"}, {}, {}, 0};
  for (int32_t d = 0; d < kNamedRows; ++d) {
    named.numbers.push_back({d});
    named.dataNames.push_back("a data name of row " + std::to_string(d));
  }
  gamefiles::AddSimpleType(user, named);
  PutDatabase(kUserDatabaseStem, user);
  Database sample, system;
  FillSampleDatabase(sample);
  FillSampleDatabase(system);
  gamefiles::AddSimpleType(system, {"Sounds", {1000}, {{1}}, {}, {}, {}, {}, 0});  // types 1 to 3 get spare rows
  PutDatabase(kSystemDatabaseStem, system);
  PutDatabase(kChangeableDatabaseStem, sample);
  const auto liveBytes = [] {
    int64_t bytes = 0;
    for (const Database* db : {&g_UserDatabase, &g_ChangeableDatabase, &g_SystemDatabase})
      bytes += db->HeldBytes() + db->DefinitionBytes();
    return bytes;
  };
  constexpr int32_t kNamedType = 3;
  const char* const kStopped = "DBの名前の索引が上限を超えたため、これより後の名前は探せません";
  // Under the default budgets: whole, at least a name and its entry a row.
  LoadDatabases(DataFolder(), false);
  ASSERT_EQ(ReportCount(), 0u);
  const int64_t databases = liveBytes();
  LinkDatabases();
  const int64_t whole = DatabaseNameIndexBytes();
  EXPECT_EQ(ReportCount(), 0u);
  EXPECT_EQ(g_DatabaseDataNameIndex[2][kNamedType].at("a data name of row 19999"), kNamedRows - 1);
  EXPECT_GT(whole, int64_t{kNamedRows} * static_cast<int64_t>(sizeof("a data name of row 12345")));

  struct Case {
    const char* label;
    int64_t budget;
    bool built;       // whole
    bool namedFound;  // the names of the type of many rows entered
  };
  const Case cases[] = {
      {"the databases and their indexes exactly", databases + whole, true, true},
      {"a byte less: the last index is not built", databases + whole - 1, false, true},
      {"room for a tenth of the names", databases + whole / 10, false, false},
      {"the databases alone", databases, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LinkDatabases();  // whole under the defaults: a stop is reported anew
    ResourceBudgets budgets;
    budgets.databaseBytes = c.budget;
    ScopedBudgetsForTesting scoped(budgets);
    ClearRecordedErrorReports();
    LoadDatabases(DataFolder(), false);
    ASSERT_EQ(ReportCount(), 0u);  // the files fit: only the indexes do not
    LinkDatabases();
    EXPECT_LE(liveBytes() + DatabaseNameIndexBytes(), c.budget);
    const DatabaseNameIndex* named = g_DatabaseDataNameIndex[2].size() > kNamedType
                                         ? &g_DatabaseDataNameIndex[2][kNamedType]
                                         : nullptr;
    EXPECT_EQ(named && named->Find("a data name of row 19999"), c.namedFound);
    if (c.built) {
      EXPECT_EQ(DatabaseNameIndexBytes(), whole);
      EXPECT_EQ(ReportCount(), 0u);
    } else {
      ASSERT_EQ(ReportCount(), 1u);
      EXPECT_EQ(RecordedErrorReports()[0].line1, TranslateText(kStopped));
      // A start links the same databases again: it stops where it stopped,
      // without a second report.
      const int64_t held = DatabaseNameIndexBytes();
      LinkDatabases();
      EXPECT_EQ(DatabaseNameIndexBytes(), held);
      EXPECT_EQ(ReportCount(), 1u);
    }
  }

  // Rows grown after the build leave the indexes their bytes: two rows fit
  // beside them, a third does not.
  const int64_t rowBytes = g_UserDatabase.types[0].RowBytes();
  ResourceBudgets budgets;
  budgets.databaseBytes = databases + whole + 2 * rowBytes;
  ScopedBudgetsForTesting scoped(budgets);
  LoadDatabases(DataFolder(), false);
  LinkDatabases();
  ASSERT_EQ(DatabaseNameIndexBytes(), whole);
  ClearRecordedErrorReports();
  const int32_t rows = g_UserDatabase.DataCount(0);
  EXPECT_FALSE(g_UserDatabase.ResizeType(0, rows + 3));
  EXPECT_EQ(ReportCount(), 1u);
  EXPECT_TRUE(g_UserDatabase.ResizeType(0, rows + 2));
  EXPECT_EQ(liveBytes() + DatabaseNameIndexBytes(), budgets.databaseBytes);
}

// Growth in play is held to the same rule: rows that take the databases'
// bytes exactly to their budget are made, through each way a game grows a
// type. (The rows above refuse the same growths with less room.)
TEST_F(ResourceBudgetsTest, GrowthFillingTheDatabasesBytesExactlyIsMade) {
  struct Row {
    const char* label;
    int64_t rowsAdded;           // item rows the growth makes
    std::function<bool()> grow;  // true when the rows were made and written
  };
  const std::vector<Row> rows = {
      {"a write past the last row", 38,
       [] {
         SetErrorBoxShowsReports(true);
         g_Variables.SetNumber(1000004000, 5);  // User type 0, row 40
         SetErrorBoxShowsReports(false);
         return g_UserDatabase.DataCount(0) == 41 && g_UserDatabase.GetNumber(0, 40, 0) == 5;
       }},
      {"a range write", 97,
       [] {
         constexpr int32_t kSetConstantsOverARange = 0x10000 | 0xC;
         RunOneFrame(gamefiles::CommandListBuilder()
                         .Add(0, {EventCommandCode::VariableOperation, 1000000000, 6, 0, kSetConstantsOverARange, 9999})
                         .Build());
         return g_UserDatabase.DataCount(0) == 100 && g_UserDatabase.GetNumber(0, 99, 0) == 6;
       }},
      {"rows inserted into the changeable database", 3,
       [] {
         SetErrorBoxShowsReports(true);
         const bool inserted = InsertChangeableDbData(0, 1, 3);
         SetErrorBoxShowsReports(false);
         return inserted && g_ChangeableDatabase.DataCount(0) == 6;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    FillTwoSampleDatabases();
    ResourceBudgets exact;
    exact.databaseBytes = 2 * SampleDatabaseBytes() + row.rowsAdded * ItemRowBytes();
    SetBudgetsForTesting(exact);
    EXPECT_TRUE(row.grow());
    EXPECT_EQ(g_UserDatabase.HeldBytes() + g_ChangeableDatabase.HeldBytes(), exact.databaseBytes);
    ResetBudgets();
  }
}

// A file past its size budget says nothing about its content: it is
// reported as too large and keeps its name (it was renamed ".broken" and
// reported as altered or damaged).
TEST_F(ResourceBudgetsTest, DataFilesPastTheFileBudgetAreTooLargeNotDamaged) {
  struct Row {
    const char* path;
    std::function<std::vector<uint8_t>()> make;
    std::function<bool()> load;  // true when the loader took the file
  };
  const std::vector<Row> rows = {
      {"Data/BasicData/Game.dat", [] { return gamefiles::MakeGameDat(gamefiles::DefaultGameDat(), {}); },
       [] {
         BasicGameData data;
         return data.Load("Data/BasicData/Game.dat", true, 10000) != 0;
       }},
      {"Data/BasicData/CommonEvent.dat",
       [] { return gamefiles::MakeCommonEventFile(std::vector<gamefiles::StoredCommonEvent>(2), {}); },
       [] { return LoadCommonEvents("Data/", "BasicData/CommonEvent.dat") != 0; }},
      {"Data/BasicData/TileSetData.dat", [] { return gamefiles::MakeTilesetFile({Tileset{}}, 2, {}); },
       [] {
         std::vector<Tileset> list;
         return LoadTilesets(list, "Data/") != 0;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const std::vector<uint8_t> bytes = row.make();
    Put(row.path, bytes);
    ResourceBudgets lowered;
    lowered.fileBytes = 16;
    SetBudgetsForTesting(lowered);
    ClearRecordedErrorReports();
    ClearFatalShutdownRequest();
    EXPECT_FALSE(row.load());
    EXPECT_TRUE(Exists(row.path));
    EXPECT_FALSE(Exists(std::string(row.path) + ".broken"));
    EXPECT_EQ(ReadFile(row.path), bytes);
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].line1,
              FormatText(TranslateText("ファイル %s は大きすぎるため読み込めません。"), row.path));
    EXPECT_TRUE(FatalShutdownRequested());
    EXPECT_EQ(FatalShutdownExitCode(), 1);
    ResetBudgets();
    ClearFatalShutdownRequest();
    EXPECT_TRUE(row.load());
  }
}

// Lines past the event-command budget say nothing about the file's
// content: CommonEvent.dat is reported as too large (the game ends, as for a
// file past the file budget) and keeps its name, an import is reported and
// the game goes on without it, a map shows the too-large box.
TEST_F(ResourceBudgetsTest, FilesWhoseLinesPassTheBudgetAreTooLargeNotDamaged) {
  const std::vector<uint8_t> commonFile = gamefiles::MakeCommonEventFile({CommonEventOfLines(kLinesPastTheBudget)}, {});
  Put("Data/BasicData/CommonEvent.dat", commonFile);
  Put("Data/Lines.common", gamefiles::MakeCommonImport({CommonEventOfLines(kLinesPastTheBudget)}, false));
  // Three quarters of the lines: ~150 KB, held once.
  Put("Data/MapData/Lines.mps", MapOfLines(kLinesPastTheBudget * 3 / 4, 0));
  ResourceBudgets lowered;
  lowered.eventCommandBytes = kLoweredCommandBytes;
  SetBudgetsForTesting(lowered);
  const std::string tooLarge = TranslateText("ファイル %s は大きすぎるため読み込めません。");

  ClearRecordedErrorReports();
  EXPECT_EQ(LoadCommonEventsWithResult("Data/", "BasicData/CommonEvent.dat"), CommonEventLoadResult::TooLarge);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, FormatText(tooLarge.c_str(), "Data/BasicData/CommonEvent.dat"));
  EXPECT_TRUE(FatalShutdownRequested());
  EXPECT_EQ(ReadFile("Data/BasicData/CommonEvent.dat"), commonFile);
  EXPECT_FALSE(Exists("Data/BasicData/CommonEvent.dat.broken"));
  ClearFatalShutdownRequest();

  // Under a budget with room for one list of lines (~200 KB), the import
  // that would be the second is refused; the events held stay as they were.
  lowered.eventCommandBytes = 300 * 1024;
  SetBudgetsForTesting(lowered);
  ASSERT_EQ(LoadCommonEventsWithResult("Data/", "BasicData/CommonEvent.dat"), CommonEventLoadResult::Ok);
  ClearRecordedErrorReports();
  g_RuntimeState.sceneState = SceneState::Running;
  SetErrorBoxShowsReports(true);
  EXPECT_EQ(ImportCommonEvents("Data/Lines.common", 1), -1);
  SetErrorBoxShowsReports(false);
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, FormatText(tooLarge.c_str(), "Data/Lines.common"));
  EXPECT_FALSE(FatalShutdownRequested());
  EXPECT_EQ(g_CommonEvents.size(), 1u);
  EXPECT_EQ(g_CommonEvents[0].commands.size(), static_cast<size_t>(kLinesPastTheBudget) + 1);

  // The map's lines do not fit beside the common events'.
  Platform::ClearRecordedMessageBoxes();
  MapData map;
  EXPECT_EQ(map.LoadWithResult("Data/", "MapData/Lines.mps"), MapLoadResult::TooLarge);
  ASSERT_EQ(Platform::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(Platform::RecordedMessageBoxes()[0].text, Utf8ToWide(FormatText(tooLarge.c_str(), "MapData/Lines.mps")));
  EXPECT_FALSE(Exists("Data/MapData/Lines.mps.broken"));
  // Without the common events' lines it fits; a map left gives its lines
  // back, so the import then fits beside the next, empty, map.
  g_CommonEvents.clear();
  ASSERT_EQ(map.LoadWithResult("Data/", "MapData/Lines.mps"), MapLoadResult::Ok);
  EXPECT_EQ(ImportCommonEvents("Data/Lines.common", 0), -1);
  Put("Data/MapData/Empty.mps", MapOfLines(1, 0));
  ASSERT_EQ(map.LoadWithResult("Data/", "MapData/Empty.mps"), MapLoadResult::Ok);
  SetErrorBoxShowsReports(true);
  EXPECT_EQ(ImportCommonEvents("Data/Lines.common", 0), 1);
  SetErrorBoxShowsReports(false);
  g_RuntimeState.sceneState = SceneState::ReturnToTitle;
  ClearFatalShutdownRequest();
}

// A large game is far from the event-command budget: 200,000 lines in its
// common events, 20,000 in a map of 1,000 events of four pages and their
// routes load.
TEST_F(ResourceBudgetsTest, ALargeGamesLinesLoadUnderTheDefaultBudget) {
  constexpr int32_t kEvents = 100, kLinesEach = 2000;
  std::vector<gamefiles::StoredCommonEvent> events(kEvents, CommonEventOfLines(kLinesEach));
  for (auto& stored : events) stored.event.commands[0].strings = {"a message line of an ordinary length, not short"};
  Put("Data/BasicData/CommonEvent.dat", gamefiles::MakeCommonEventFile(events, {}));
  ASSERT_EQ(LoadCommonEventsWithResult("Data/", "BasicData/CommonEvent.dat"), CommonEventLoadResult::Ok);
  EXPECT_EQ(g_CommonEvents.size(), static_cast<size_t>(kEvents));
  // Events of several pages, one of them parallel: their records and the
  // live events they become count beside the lines.
  constexpr int32_t kPagesEach = 4;
  MapData m;
  for (int32_t id = 0; id < 1000; ++id) {
    MapEventDefinition event;
    event.id = id;
    event.pageCount = kPagesEach;
    event.pages.resize(kPagesEach);
    for (EventPage& page : event.pages) {
      page.commands = LinesOf(5);
      page.route.commands.assign(20, MoveCommand{});
      page.graphicFile = "CharaChip/a character of an ordinary name.png";
    }
    event.pages[1].trigger = static_cast<uint8_t>(EventTrigger::Parallel);
    m.events.push_back(event);
  }
  m.header.eventCount = 1000;
  Put("Data/MapData/Large.mps", gamefiles::MakeMapFile(m, {}));
  MapData map;
  ASSERT_EQ(map.LoadWithResult("Data/", "MapData/Large.mps"), MapLoadResult::Ok);
  EXPECT_EQ(map.events.size(), 1000u);
  Put("Data/Lines.common", gamefiles::MakeCommonImport({CommonEventOfLines(kLinesEach)}, false));
  EXPECT_EQ(ImportCommonEvents("Data/Lines.common", kEvents), 1);
  EXPECT_FALSE(FatalShutdownRequested());
}

// A large map inside the cell budget is valid game data: the map file
// budget follows the cell budget (it was the file budget, so a 2,400 x 2,400
// map of 69 MB was refused, renamed ".broken" and reported as damaged under
// the default budgets). Past its budget a map is reported as too large, the
// game goes on with an empty map as after a map past the cell budget, and
// the file keeps its name.
TEST_F(ResourceBudgetsTest, MapFilesFollowTheCellBudgetAndAreNeverRenamedForTheirSize) {
  MapData large;
  large.header.width = 40;
  large.header.height = 40;
  ASSERT_TRUE(large.ResizeLayers());
  large.layers[1][40 * 40 - 1] = 77;
  const std::vector<uint8_t> bytes = gamefiles::MakeMapFile(large, {});
  Put("Data/MapData/Large.mps", bytes);
  const std::string tooLarge = FormatText(TranslateText("ファイル %s は大きすぎるため読み込めません。"), "MapData/Large.mps");
  struct Row {
    const char* label;
    int64_t mapCells;
    MapLoadResult expected;
  };
  // The file budget is lowered below the stored tiles (19,200 bytes); the
  // cell budget decides.
  const Row rows[] = {
      {"cells within the budget", 40 * 40, MapLoadResult::Ok},
      {"the file past the map file budget", 1000, MapLoadResult::TooLarge},
      {"the file within it, the cells past the budget", 40 * 40 - 1, MapLoadResult::TooLarge},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ResourceBudgets lowered;
    lowered.fileBytes = 4096;
    lowered.mapCells = row.mapCells;
    SetBudgetsForTesting(lowered);
    ASSERT_GT(static_cast<int64_t>(bytes.size()), lowered.fileBytes);
    Platform::ClearRecordedMessageBoxes();
    MapData map;
    ASSERT_EQ(map.LoadWithResult("Data/", "MapData/Large.mps"), row.expected);
    if (row.expected == MapLoadResult::Ok) {
      EXPECT_EQ(map.Tile(1, 39, 39), 77);
      EXPECT_TRUE(Platform::RecordedMessageBoxes().empty());
    } else {
      ASSERT_EQ(Platform::RecordedMessageBoxes().size(), 1u);
      EXPECT_EQ(Platform::RecordedMessageBoxes()[0].text, Utf8ToWide(tooLarge));
      EXPECT_EQ(map.header.width, 20);  // the empty default map
    }
    EXPECT_TRUE(RecordedErrorReports().empty());
    EXPECT_FALSE(FatalShutdownRequested());
    EXPECT_EQ(ReadFile("Data/MapData/Large.mps"), bytes);
    EXPECT_FALSE(Exists("Data/MapData/Large.mps.broken"));
  }
}

// A map storing no tiles is small on disk whatever size it declares, and
// the cell budget allows 1 x 100,000,000. Drawn positions and the view's
// scroll count quarter pixels in 32 bits, which a side past kMaxSideTiles
// overflows at 48-pixel tiles: such a map is refused as too large before
// its layers are made, and one at the bound loads.
TEST_F(ResourceBudgetsTest, AMapSidePastWhatQuarterPixelsHoldIsTooLarge) {
  constexpr int32_t kSide = MapData::kMaxSideTiles;
  struct Row {
    const char* label;
    int32_t width, height;
    MapLoadResult expected;
  };
  const Row rows[] = {
      {"as tall as the bound", 1, kSide, MapLoadResult::Ok},
      {"as wide as the bound", kSide, 1, MapLoadResult::Ok},
      {"one row past it", 1, kSide + 1, MapLoadResult::TooLarge},
      {"one column past it", kSide + 1, 1, MapLoadResult::TooLarge},
      {"the cell budget's whole height", 1, 100000000, MapLoadResult::TooLarge},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    MapData written;
    written.header.width = row.width;
    written.header.height = row.height;
    for (auto& layer : written.layers) layer.clear();
    gamefiles::MapFileOptions options;
    options.omitTiles = true;
    const std::vector<uint8_t> bytes = gamefiles::MakeMapFile(written, options);
    Put("Data/MapData/Tall.mps", bytes);
    Platform::ClearRecordedMessageBoxes();
    MapData map;
    ASSERT_EQ(map.LoadWithResult("Data/", "MapData/Tall.mps"), row.expected);
    if (row.expected == MapLoadResult::Ok) {
      EXPECT_EQ(map.header.height, row.height);
      EXPECT_EQ(map.layers[0].size(), static_cast<size_t>(row.width) * static_cast<size_t>(row.height));
      EXPECT_TRUE(Platform::RecordedMessageBoxes().empty());
    } else {
      ASSERT_EQ(Platform::RecordedMessageBoxes().size(), 1u);
      EXPECT_EQ(Platform::RecordedMessageBoxes()[0].text,
                Utf8ToWide(FormatText(TranslateText("ファイル %s は大きすぎるため読み込めません。"), "MapData/Tall.mps")));
      EXPECT_EQ(map.header.height, 15);  // the empty default map
    }
    EXPECT_TRUE(RecordedErrorReports().empty());
    EXPECT_FALSE(FatalShutdownRequested());
    EXPECT_FALSE(Exists("Data/MapData/Tall.mps.broken"));
  }
}

// A string appended to itself doubles each time: past its budget it is cut
// at a character boundary and never grows further.
TEST_F(ResourceBudgetsTest, AStringPastItsBudgetIsCutAtACharacterBoundary) {
  ResourceBudgets lowered;
  lowered.stringBytes = 16;
  SetBudgetsForTesting(lowered);
  g_Variables.Reset();
  std::string text = "ab";
  for (int i = 0; i < 5; ++i) {
    g_Variables.SetString(3000000, nullptr, text + text);
    text = g_Variables.GetString(3000000);
  }
  EXPECT_EQ(text, "abababababababab");
  // "あ" takes three bytes: the cut never leaves half of one.
  g_Variables.SetString(3000001, nullptr, std::string("abcdefghijklmn") + "あ");
  EXPECT_EQ(g_Variables.GetString(3000001), "abcdefghijklmn");
}

}  // namespace
