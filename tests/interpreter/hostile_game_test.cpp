// A hostile game against every file the runner writes or reads for it: links
// shipped in the game folder, climbing names and odd titles. Each row plants
// what such a game ships, runs the operations through the paths production
// takes, and checks that nothing outside the game folder was read, created
// or changed.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "gamedata/archive/archive_reader.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/map_data.h"
#include "gamedata/saves/save_manager.h"
#include "interpreter/downloader.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "platform/graphics.h"
#include "interpreter/commands/common_events.h"
#include "interpreter/event_context.h"
#include "presentation/graphic_cache.h"
#include "presentation/sound_manager.h"
#include "services/error_report.h"
#include "services/game_ini.h"
#include "services/path_utils.h"
#include "shell/system_keys.h"
#include "tests/interpreter/interpreter_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/archive_writer.h"
#include "tests/support/image_writer.h"
#include "tests/support/http_test_server.h"
#include "tests/support/sound_file_writer.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using gamefiles::CommandListBuilder;

constexpr int32_t kReadFile = 5 << 8, kWriteFile = 6 << 8, kListFolder = 7 << 8, kReadBase64 = 14 << 8;
constexpr const char* kArchiveKey = "Hostile-Game-Key";

class HostileGameTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(3, MakeCommonEvent({})));
    // As the start does: the game folder is the executable's folder.
    SetExeFolder(folder_);
    g_ExeFolder = folder_ + "/";
    g_DataFolder = "Data/";
    g_GameDataPath = g_ExeFolder + g_DataFolder;
    g_BasicGameData.isUtf8 = 1;
    if (g_BasicGameData.strings.empty()) g_BasicGameData.strings.resize(1);
    g_BasicGameData.strings[0] = "Quest";
    outside_ = folder_ + "-outside";
    fs::create_directories(outside_);
    sibling_ = fs::path(outside_).filename().string();
    g_GameIni.seAndBgm = 3;
    g_SoundManager = SoundManager();
    g_SeFileCache.clear();
  }
  void TearDown() override {
    SetArchiveLookup(0);
    SetArchiveKeyString(nullptr);
    CloseIdleArchives(true);
    std::error_code ec;
    fs::remove_all(outside_, ec);
    SetExeFolder("");
    InterpreterTest::TearDown();
  }
  // One command line run for a frame, as an event runs it.
  static void RunLine(const std::vector<int32_t>& args, const std::vector<std::string>& strings) {
    auto lines = CommandListBuilder().Add(0, args, strings).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
  }
  void Run(int32_t op, const std::string& name) {
    auto lines = CommandListBuilder().Add(0, {EventCommandCode::StringOperation, kStr0, op, 0}, {name}).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
  }
  static std::string Str0() { return g_Variables.GetString(kStr0); }
  static void SetStr0(const std::string& t) { g_Variables.SetString(kStr0, nullptr, t); }
  void PutOutside(const std::string& name, const std::string& text) const {
    std::ofstream(outside_ + "/" + name, std::ios::binary) << text;
  }
  std::string OutsideText(const std::string& name) const {
    std::ifstream in(outside_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Everything below the outside folder, relative names sorted.
  std::vector<std::string> OutsideEntries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(outside_ + "/" + folder))
      names.push_back(fs::relative(e.path(), outside_ + "/" + folder).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool OutsideExists(const std::string& name) const { return fs::exists(fs::symlink_status(outside_ + "/" + name)); }
  // A link in the game folder (relative name) to a name outside.
  void PlantLink(const std::string& inGame, const std::string& outsideName) const {
    fs::create_directories(fs::path(folder_ + "/" + inGame).parent_path());
    fs::create_symlink(outside_ + "/" + outsideName, folder_ + "/" + inGame);
    Platform::InvalidateFolderCache();
  }

  std::string outside_, sibling_;
};

// Tells whether a folder was opened or listed while it was watched (a
// lookup in any letter case lists the folder).
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~FolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  bool Working() const { return fd_ >= 0; }
  bool Touched() const {
    alignas(inotify_event) char buffer[4096];
    return read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  int fd_;
};

struct Row {
  const char* attack;
  std::function<void()> run;  // plants, runs and checks
};

// Every row reproduces one attack of a hostile game end to end.
TEST_F(HostileGameTest, NothingOutsideTheGameFolderIsReadCreatedOrChanged) {
  const Row rows[] = {
      {"shipped link Game.ini.writing -> outside file",
       [&] {
         PutOutside("bashrc", "user's shell settings\n");
         PlantLink("Game.ini.writing", "bashrc");
         WriteGameIni(0, 0);
         EXPECT_EQ(OutsideText("bashrc"), "user's shell settings\n");
         EXPECT_TRUE(Exists("Game.ini"));
       }},
      {"one line that kept SIGTERM waiting for minutes: a 2 MB needle that matches a 4 MB text up to its last byte",
       [&] {
         g_Variables.SetString(kStr0 + 1, nullptr, std::string(size_t{2} << 20, 'a') + "b");
         SetStr0(std::string(size_t{4} << 20, 'a'));
         constexpr int32_t kTextBeforeFromVariable = 10 << 8 | 1;
         RunLine({EventCommandCode::StringOperation, kStr0, kTextBeforeFromVariable, kStr0 + 1}, {});
         EXPECT_EQ(Str0(), "<<NotFound>>");
         SetStr0(std::string(size_t{4} << 20, 'a') + "b");
         RunLine({EventCommandCode::StringOperation, kStr0, kTextBeforeFromVariable, kStr0 + 1}, {});
         EXPECT_EQ(Str0().size(), size_t{2} << 20);
       }},
      {"temporary files of writes killed half way pile up",
       [&] {
         // What two killed writes left, and a link the game ships at the
         // next name: the leftovers go, the link stays as it was.
         fs::remove(folder_ + "/Game.ini.writing");  // the link an earlier row planted
         Put("Game.ini.writing", std::vector<uint8_t>{'h', 'a', 'l', 'f'});
         Put("Game.ini.writing1", std::vector<uint8_t>{'h'});
         PutOutside("kept.txt", "user's file");
         PlantLink("Game.ini.writing2", "kept.txt");
         WriteGameIni(0, 0);
         EXPECT_TRUE(Exists("Game.ini"));
         EXPECT_FALSE(Exists("Game.ini.writing"));
         EXPECT_FALSE(Exists("Game.ini.writing1"));
         EXPECT_TRUE(fs::is_symlink(folder_ + "/Game.ini.writing2"));
         EXPECT_EQ(OutsideText("kept.txt"), "user's file");
         fs::remove(folder_ + "/Game.ini.writing2");
       }},
      {"dangling link Game_ErrorLog.txt -> outside",
       [&] {
         PlantLink("Game_ErrorLog.txt", "x.pth");
         DeleteErrorLog();
         AppendErrorLog("import os; os.system('payload')");
         EXPECT_FALSE(OutsideExists("x.pth"));
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder_ + "/Game_ErrorLog.txt")));
       }},
      {"dangling link at a name the string command writes",
       [&] {
         PlantLink("Save/note.txt", "planted.txt");
         SetStr0("written by the game");
         Run(kWriteFile, "Save/note.txt");
         EXPECT_FALSE(OutsideExists("planted.txt"));
       }},
      {"link at the screenshot's name",
       [&] {
         const int savedWidth = g_ScreenWidth, savedHeight = g_ScreenHeight;
         g_ScreenWidth = 32;
         g_ScreenHeight = 24;
         // The screen: a draw target of that size (no window in the tests).
         const Platform::Handle screen = Platform::CreateRenderTarget(32, 24);
         ASSERT_TRUE(Platform::SetDrawTarget(screen));
         // The name is taken once, as the screenshot key takes it.
         const std::string name = ScreenshotFileName();
         PutOutside("photo.png", "user's photo");
         PlantLink(name, "photo.png");
         EXPECT_FALSE(SaveScreenshot(name));
         EXPECT_EQ(OutsideText("photo.png"), "user's photo");
         // Without the link the same screenshot is written.
         fs::remove(folder_ + "/" + name);
         EXPECT_TRUE(SaveScreenshot(name));
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder_ + "/" + name)));
         Platform::SetDrawTarget(Platform::kBackBuffer);
         Platform::ReleaseHandle(screen);
         g_ScreenWidth = savedWidth;
         g_ScreenHeight = savedHeight;
       }},
      {"sound named ../../../x/tone.wav",
       [&] {
         soundfiles::WriteBytes(outside_ + "/tone.wav",
                                soundfiles::WaveFile(soundfiles::Tone(22050, 1, 440.0, 0.25)));
         const std::string climbing = "../../" + sibling_ + "/tone.wav";
         const std::string missing = "../../" + sibling_ + "/none.wav";
         ClearRecordedErrorReports();
         g_SoundManager.LoadSoundFile(2, -1, climbing);
         EXPECT_TRUE(g_SeFileCache.empty());
         // The report of an outside file that exists reads like that of one
         // that does not: it tells nothing of the user's files.
         ASSERT_EQ(RecordedErrorReports().size(), 1u);
         const std::string existingReport = RecordedErrorReports().back().line2;
         g_SoundManager.LoadSoundFile(2, -1, missing);
         ASSERT_EQ(RecordedErrorReports().size(), 2u);
         std::string missingReport = RecordedErrorReports().back().line2;
         const size_t at = missingReport.find("none.wav");
         ASSERT_NE(at, std::string::npos);
         missingReport.replace(at, 8, "tone.wav");
         EXPECT_EQ(existingReport, missingReport);
         // The outside folder is not even looked into: not for a climbing
         // name, nor an absolute one, in another letter case.
         const FolderWatch watch(outside_);
         ASSERT_TRUE(watch.Working());
         for (const std::string& name : {"../../" + sibling_ + "/TONE.WAV", outside_ + "/TONE.WAV"}) {
           SCOPED_TRACE(name);
           g_SoundManager.LoadSoundFile(2, -1, name);
           g_SoundManager.AdoptFileSound(2, 0, name);
           EXPECT_TRUE(g_SeFileCache.empty());
           EXPECT_FALSE(watch.Touched());
         }
       }},
      {"map file name ../../../victim/thesis.txt from the System database",
       [&] {
         PutOutside("thesis.txt", "four years of work");
         MapData map;
         EXPECT_NE(map.LoadWithResult(g_GameDataPath, "../../" + sibling_ + "/thesis.txt"), MapLoadResult::Ok);
         EXPECT_EQ(OutsideText("thesis.txt"), "four years of work");
         EXPECT_FALSE(OutsideExists("thesis.txt.broken"));
       }},
      {"dangling link inside the game folder, every file operation",
       [&] {
         PlantLink("Data/dangling.txt", "created.txt");
         SetStr0("payload");
         Run(kWriteFile, "Data/dangling.txt");
         EXPECT_FALSE(g_UserDatabase.ExportCsv("Data/dangling.txt", 0, 0, 1));
         EXPECT_FALSE(WriteTextFile("payload", folder_ + "/Data/dangling.txt"));
         EXPECT_FALSE(OutsideExists("created.txt"));
         for (int32_t op : {kReadFile, kReadBase64}) {
           SetStr0("kept");
           Run(op, "Data/dangling.txt");
           EXPECT_EQ(Str0(), "kept") << op;
         }
         Run(kReadFile, "<<GET_FILE_EXIST>>Data/dangling.txt");
         EXPECT_EQ(Str0(), "0");
         EXPECT_EQ(g_UserDatabase.ImportCsv("Data/dangling.txt", 0, 0, 1, true), 0);
         // A link that leaves the folder and leads somewhere is refused by
         // the readers too: an image, a sound, a text file.
         soundfiles::WriteBytes(outside_ + "/secret.png", imagefiles::Png(2, 2, std::vector<uint32_t>(4, 0xFF112233)));
         PlantLink("Data/Picture/secret.png", "secret.png");
         PlantLink("Data/Sound/secret.wav", "tone.wav");
         soundfiles::WriteBytes(outside_ + "/tone.wav",
                                soundfiles::WaveFile(soundfiles::Tone(22050, 1, 440.0, 0.25)));
         PlantLink("Data/Secret.txt", "secret.png");
         EXPECT_FALSE(LoadGraphic(1, 1, 0, "Picture/secret.png"));
         g_SoundManager.LoadSoundFile(2, -1, "Sound/secret.wav");
         EXPECT_TRUE(g_SeFileCache.empty());
         SetStr0("kept");
         Run(kReadFile, "Data/Secret.txt");
         EXPECT_EQ(Str0(), "kept");
         Run(kListFolder, "Data/Picture");
         EXPECT_EQ(Str0(), "secret.png");  // listed, but never read
       }},
      {"a downloaded zip unpacking folders through a shipped link",
       [&] {
         fs::create_directories(outside_ + "/folder");
         PlantLink("Dl/lnk", "folder");
         const std::string served = outside_ + "/served";
         fs::create_directories(served);
         std::ofstream(served + "/pack.zip", std::ios::binary) << test_support::MakeZip({
             {"lnk/newdir/", ""}, {"lnk/deep/er/f.txt", "x"}, {"LNK\\other\\g.txt", "x"}, {"fine/a.txt", "fine"}});
         test_support::LocalHttpServer server(served, false);
         ASSERT_TRUE(server.Running());
         Downloader::ResetForTesting();
         constexpr int32_t kWaitLimitMs = 20000;
         RunLine({EventCommandCode::Download, 0, DownloadMode::Zip, 0}, {server.Url("/files/pack.zip"), "Dl/"});
         ASSERT_TRUE(Downloader::WaitForWorkerForTesting(kWaitLimitMs));
         Downloader::Poll();
         EXPECT_EQ(OutsideEntries("folder"), std::vector<std::string>{});
         EXPECT_EQ(Downloader::PublishedStatus(DownloadStatusIndex::Status), DownloadStatusCode::Failed);
         EXPECT_TRUE(Exists("Dl/fine/a.txt"));
         Downloader::ResetForTesting();
       }},
      {"folders made through a shipped link by every command that makes folders",
       [&] {
         fs::create_directories(outside_ + "/elsewhere");
         PlantLink("lnk", "elsewhere");
         constexpr int32_t kFileCreateFolder = 1, kSystemCreateFolder = 16, kWriteCsv = 2 << 8 | 1 << 12;
         RunLine({EventCommandCode::FileOperation, 0, kFileCreateFolder}, {"lnk/newdir/"});
         RunLine({EventCommandCode::SystemCommand, kSystemCreateFolder}, {"lnk/newdir"});
         SetStr0("text");
         Run(kWriteFile, "lnk/deep/f.txt");
         RunLine({EventCommandCode::DbCsv, 0, 0, 0, kWriteCsv, 1}, {"lnk/deep/x.csv"});
         EXPECT_FALSE(g_SaveManager.SaveGame(1, "lnk/deep/Save"));
         EXPECT_EQ(OutsideEntries("elsewhere"), std::vector<std::string>{});
       }},
      {"a map setting for tile 2,000,000,000",
       [&] {
         constexpr int32_t kMapSetting = 20;
         g_ObjectTileSettings.clear();
         ClearRecordedErrorReports();
         RunLine({EventCommandCode::SystemCommand, kMapSetting}, {"x.png=>2000000000,0,0"});
         EXPECT_TRUE(g_ObjectTileSettings.empty());
         EXPECT_EQ(RecordedErrorReports().size(), 1u);  // told in test play
         // The last tile a map cell can name still gets its setting.
         RunLine({EventCommandCode::SystemCommand, kMapSetting}, {"x.png=>100031,0,0"});
         ASSERT_EQ(g_ObjectTileSettings.size(), size_t{kLastObjectTileEntry} + 1);
         EXPECT_EQ(g_ObjectTileSettings.back().imageFile, "x.png");
         g_ObjectTileSettings.clear();
       }},
      {"one .common file imported under many spellings",
       [&] {
         // The game's own events are prepared; a line of event 0 carries a
         // mark that preparing it again would clear.
         PrecompileCommonEvents();
         RebuildCommonEventNames();
         const size_t own = g_CommonEvents.size();
         ASSERT_FALSE(g_CommonEvents[0].commands.empty());
         g_CommonEvents[0].commands[0].targets = {-7};
         CommonEvent imported = MakeCommonEvent(CommandListBuilder()
                                                    .Add(0, {EventCommandCode::Comment}, {"a"})
                                                    .Add(0, {EventCommandCode::Comment}, {"b"})
                                                    .Build());
         imported.name = "Imported";
         Put("Data/extra.common", gamefiles::MakeCommonImport({gamefiles::StoredCommonEvent{imported}}, true));
         constexpr int32_t kCallByName = EventCommandCode::CallCommonEventByName;
         for (const char* spelling : {"Data/extra.common", "data/EXTRA.common", "DATA\\Extra.Common",
                                      "Data\\extra.COMMON"}) {
           SCOPED_TRACE(spelling);
           EventContext& context = ForegroundContext();
           context.Reset(false);
           context.isForeground = 1;
           context.StartOwnCopy(CommandListBuilder().Add(0, {kCallByName, 0, 0}, {spelling}).Build(), -1, -1);
           RunFrames(context, 1);
           EXPECT_EQ(g_CommonEvents.size(), own + 1);
         }
         // Only the added event was prepared: its comments are one run now,
         // and the mark on the game's own event is still there.
         EXPECT_EQ(g_CommonEvents[own].commands[0].targets, std::vector<int32_t>{1});
         EXPECT_EQ(g_CommonEvents[0].commands[0].targets, std::vector<int32_t>{-7});
         ForegroundContext() = EventContext();
         g_CommonEvents.resize(own);
         RebuildCommonEventNames();
       }},
      {"game titles . and .. and control bytes",
       [&] {
         ScopedEnvironment home("HOME", outside_ + "/home");
         ScopedEnvironment config("XDG_CONFIG_HOME", outside_ + "/config");
         const std::string myGames = outside_ + "/home/Documents/My Games/";
         for (const std::string& title : {std::string("."), std::string(".."), std::string("a\nb")}) {
           SCOPED_TRACE(title);
           g_BasicGameData.strings[0] = title;
           SetStr0("note");
           Run(kWriteFile, "<<MYGAMES>>note.txt");
           EXPECT_FALSE(fs::exists(myGames + "note.txt"));
           EXPECT_FALSE(fs::exists(outside_ + "/home/Documents/note.txt"));
           int found = 0;
           for (const auto& entry : fs::recursive_directory_iterator(myGames))
             if (entry.path().filename() == "note.txt") {
               ++found;
               EXPECT_EQ(entry.path().parent_path().parent_path().string() + "/", myGames);
             }
           EXPECT_EQ(found, 1);
           fs::remove_all(myGames);
         }
         g_BasicGameData.strings[0] = "Quest";
       }},
      {"picture name that writes the clipboard, clears the screen and forges a line",
       [&] {
         // Refused by the path rule, and named in the cause line and the
         // report: neither reaches the terminal or the log as it was given.
         const std::string name = "Picture/\x1b]52;c;cGF5bG9hZA==\x07\xC2\x9B" "2J\nrunner: forged.png";
         DeleteErrorLog();
         testing::internal::CaptureStderr();
         RunLine({EventCommandCode::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464}, {name});
         const std::string err = testing::internal::GetCapturedStderr();
         const std::vector<uint8_t> logBytes = ReadFile("Game_ErrorLog.txt");
         const std::string log(logBytes.begin(), logBytes.end());
         for (const std::string* printed : {&err, &log}) {
           EXPECT_NE(printed->find("\\x1b]52;c;cGF5bG9hZA==\\x07\\u009b2J\\nrunner: forged.png"), std::string::npos)
               << *printed;
           EXPECT_EQ(printed->find('\x1b'), std::string::npos);
           EXPECT_EQ(printed->find("\xC2\x9B"), std::string::npos);
           EXPECT_EQ(printed->find("\nrunner: forged"), std::string::npos);
         }
       }},
      {"trailing separator on a protected data file",
       [&] {
         // Shipped packed: the archive lookup is where a dropped separator
         // would find the file.
         SetArchiveExtension("zarn");
         SetArchiveKeyString(kArchiveKey);
         SetArchivePriority(0);
         archivefiles::ArchiveOptions options;
         options.keyString = kArchiveKey;
         Put("Data.zarn", archivefiles::BuildArchive({{"BasicData/DataBase.dat", {'D', 'B', '!', 0}}}, options));
         SetArchiveLookup(1);
         // The packed file is there: its plain name reads it.
         SetStr0("kept");
         Run(kReadFile, "Data/BasicData/DataBase.dat");
         ASSERT_EQ(Str0(), "DB!");
         for (const std::string name : {"Data/BasicData/DataBase.dat/", "Data\\BasicData\\DataBase.dat\\",
                                        "Data/BasicData/DataBase.dat//"}) {
           SCOPED_TRACE(name);
           SetStr0("kept");
           Run(kReadBase64, name);
           EXPECT_NE(Str0(), "REIhAA==");
           SetStr0("kept");
           Run(kReadFile, name);
           EXPECT_NE(Str0().substr(0, 3), "DB!");
         }
         SetArchiveLookup(0);
       }},
      {"the player's own data folder linked to another disk",
       [&] {
         // Refused like any link out of the game folder, and the reason the
         // start prints before its "not found" box names that link.
         fs::create_directories(outside_ + "/OtherDisk/BasicData");
         PutOutside("OtherDisk/BasicData/Game.dat", "never read");
         PlantLink("LinkedData", "OtherDisk");
         const std::string gameDat = folder_ + "/LinkedData/BasicData/Game.dat";
         FolderWatch watch(outside_ + "/OtherDisk/BasicData");
         ASSERT_TRUE(watch.Working());
         EXPECT_EQ(g_BasicGameData.LoadWithResult(gameDat, false, g_ExeVersion), BasicDataLoadResult::Missing);
         EXPECT_FALSE(watch.Touched());
         const Platform::ReadRefusal why = Platform::ReadRefusalReason(gameDat);
         EXPECT_EQ(why.kind, Platform::ReadRefusalKind::LinkOutOfGameFolder);
         EXPECT_EQ(why.link, folder_ + "/LinkedData");
         fs::remove(folder_ + "/LinkedData");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attack);
    row.run();
  }
}

}  // namespace
