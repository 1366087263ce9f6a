// Image files that a game rewrites while pictures show them: the copies and
// screen saves of the file and system commands and a download replace the
// file under any spelling, below Data/ or "<<MYGAMES>>", and every picture
// of that file, with any name and divisions, shows the new image; a file
// changed behind the writer's back is noticed by the next show.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "interpreter/downloader.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "platform/net.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/presentation_access.h"
#include "services/error_report.h"
#include "services/file_writer.h"
#include "services/path_utils.h"
#include "tests/interpreter/interpreter_fixture.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/support/http_test_server.h"
#include "tests/support/image_writer.h"
#include "tests/support/scoped_environment.h"

namespace {

namespace fs = std::filesystem;
using gamefiles::CommandListBuilder;

constexpr int32_t kCopyFile = 2, kSaveScreenPng = 4;
constexpr int32_t kSystemSaveScreenJpeg = 17, kSystemCopy = 18;
constexpr int32_t kDownloadWaits = 2, kDownloadToFile = 0;
constexpr int32_t kDownloadLimitMs = 20000;
// The picture command's options: a window-kind picture (its divisions are
// the box it fills with the image's nine cells).
constexpr int32_t kWindowKind = 3 << 4;
// The old image and the new one differ in size, so a picture's cells tell
// which one it was cut from.
constexpr int kOldSide = 100, kNewWidth = 320, kNewHeight = 240;

class RewrittenPictureFilesTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    InstallPresentationAccess();  // as the program start does: the writer's listener
    SetExeFolder(folder_ + "/");
    g_ExeFolder = GetExeFolder();
    g_DataFolder = "Data/";
    g_GameDataPath = g_ExeFolder + g_DataFolder;
    if (g_BasicGameData.strings.empty()) g_BasicGameData.strings.resize(1);
    g_BasicGameData.strings[0] = "Quest";
    g_ScreenWidth = kNewWidth;
    g_ScreenHeight = kNewHeight;
    Platform::Internal::ResizeBackBuffer(kNewWidth, kNewHeight);
    outside_ = folder_ + "-outside";
    fs::create_directories(outside_);
    served_ = outside_ + "/served";
    fs::create_directories(served_);
    Downloader::ResetForTesting();
    ForgetPictures();
  }
  void TearDown() override {
    ForgetPictures();
    Downloader::ResetForTesting();
    SetFileChangeAccess(nullptr);
    SetPresentationAccess(nullptr);
    std::error_code ec;
    fs::remove_all(outside_, ec);
    SetExeFolder("");
    InterpreterTest::TearDown();
  }
  static void ForgetPictures() {
    g_PictureList.Clear(true);
    g_KnownPictureFiles.Clear();
  }
  // The documents folder's game folder, as "<<MYGAMES>>" names it here.
  std::string MyGamesFolder() const { return outside_ + "/home/Documents/My Games/Quest/"; }

  static void RunLines(const CommandListBuilder& lines) {
    EventContext context;
    const auto built = lines.Build();
    context.Start(built, -1, -1);
    RunFrames(context, 1);
    UpdateAllPictures();
  }
  // Shows picture `number` from the named file with dx x dy divisions.
  static void Show(int32_t number, const std::string& name, int32_t dx, int32_t dy, int32_t options = 0) {
    RunLines(CommandListBuilder().Add(
        0, {EventCommandCode::Picture, options, number, 0, dx, dy, 1, 255, 0, 0, 100, 0, 0, 0x646464}, {name}));
  }
  static void FileCommand(int32_t operation, std::vector<std::string> paths) {
    RunLines(CommandListBuilder().Add(0, {EventCommandCode::FileOperation, operation}, std::move(paths)));
  }
  static void SystemCommand(int32_t operation, const std::string& text) {
    RunLines(CommandListBuilder().Add(0, {EventCommandCode::SystemCommand, operation}, {text}));
  }
  static void Download(const std::string& url, const std::string& folder) {
    EventContext context;
    const auto lines =
        CommandListBuilder().Add(0, {EventCommandCode::Download, kDownloadWaits, kDownloadToFile, 0}, {url, folder})
            .Build();
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
    ASSERT_TRUE(Downloader::WaitForWorkerForTesting(kDownloadLimitMs));
    Downloader::Poll();
    UpdateAllPictures();
  }
  static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Platform::InvalidateFolderCache();
  }
  // Image and cell sizes of a picture, and the colour of its first cell.
  struct Shown {
    int32_t imageWidth = 0, imageHeight = 0, cellWidth = 0, cellHeight = 0;
    uint32_t colour = 0;
  };
  static Shown ShownBy(int32_t number) {
    const Game_Picture* p = g_PictureList.Find(number);
    if (p == nullptr || p->patternCells.empty()) return {};
    return {p->imageWidth, p->imageHeight, p->cellWidth, p->cellHeight,
            gfxtest::ImagePixel(p->patternCells[0], 1, 1) | 0xFF000000u};
  }

  std::string outside_, served_;
};

// Pictures 10 (1 x 1) and 14 (2 x 2) show the file; the writer replaces it
// under another spelling; then 11 shows the same name with 2 x 2, 12 another
// spelling and 13 the same name and divisions as 10.
TEST_F(RewrittenPictureFilesTest, EveryPictureOfAReplacedFileShowsTheNewImage) {
  ScopedEnvironment home("HOME", outside_ + "/home");
  ScopedEnvironment config("XDG_CONFIG_HOME", outside_ + "/config");
  test_support::LocalHttpServer server(served_, false);
  ASSERT_TRUE(server.Running());
  const std::vector<uint8_t> fresh = imagefiles::SolidPng(kNewWidth, kNewHeight, gfxtest::kBlue);
  WriteBytes(served_ + "/quad.png", fresh);
  WriteBytes(folder_ + "/Source/New.png", fresh);

  enum class Writer { Copy, ScreenSave, Download, SystemCopy, SystemScreenSave };
  struct Case {
    const char* what;
    Writer writer;
    bool myGames;
    std::string target;  // the writer's spelling (a folder for the download)
  } cases[] = {
      {"copy into Data/", Writer::Copy, false, "Data/picture/QUAD.png"},
      {"copy under <<MYGAMES>>", Writer::Copy, true, "<<MYGAMES>>picture/QUAD.png"},
      {"screen save into Data/", Writer::ScreenSave, false, "Data/PICTURE/quad.png"},
      {"screen save under <<MYGAMES>>", Writer::ScreenSave, true, "<<MYGAMES>>Picture/Quad.PNG"},
      {"download into Data/", Writer::Download, false, "Data/picture/"},
      {"download under <<MYGAMES>>", Writer::Download, true, "<<MYGAMES>>PICTURE\\"},
      {"system command's copy into Data/", Writer::SystemCopy, false, "data\\Picture\\quad.png"},
      {"system command's screen save under <<MYGAMES>>", Writer::SystemScreenSave, true, "<<MYGAMES>>picture/quad.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetPictures();
    // On the disk in a letter case that neither picture's name has.
    const std::string file = (c.myGames ? MyGamesFolder() : folder_ + "/Data/") + "Picture/Quad.png";
    WriteBytes(file, imagefiles::SolidPng(kOldSide, kOldSide, gfxtest::kRed));
    const std::string prefix = c.myGames ? "<<MYGAMES>>" : "";
    const std::string name = prefix + "Picture/quad.png", otherSpelling = prefix + "picture/Quad.png";
    Show(10, name, 1, 1);
    Show(14, name, 2, 2);
    ASSERT_EQ(ShownBy(10).imageWidth, kOldSide);
    ASSERT_EQ(ShownBy(14).cellWidth, kOldSide / 2);

    switch (c.writer) {
      case Writer::Copy: FileCommand(kCopyFile, {"Source/new.png", c.target}); break;
      case Writer::ScreenSave: FileCommand(kSaveScreenPng, {c.target}); break;
      case Writer::Download: Download(server.Url("/files/quad.png"), c.target); break;
      case Writer::SystemCopy: SystemCommand(kSystemCopy, "Source/new.png>>" + c.target); break;
      case Writer::SystemScreenSave: SystemCommand(kSystemSaveScreenJpeg, c.target); break;
    }
    ASSERT_TRUE(RecordedErrorReports().empty()) << RecordedErrorReports().front().line1;
    // The pictures on the screen change with the write, before any new show.
    EXPECT_EQ(ShownBy(10).imageWidth, kNewWidth);
    EXPECT_EQ(ShownBy(14).cellWidth, kNewWidth / 2);
    Show(11, name, 2, 2);
    Show(12, otherSpelling, 1, 1);
    Show(13, name, 1, 1);

    for (int32_t whole : {10, 12, 13}) {
      SCOPED_TRACE(whole);
      EXPECT_EQ(ShownBy(whole).imageWidth, kNewWidth);
      EXPECT_EQ(ShownBy(whole).cellHeight, kNewHeight);
    }
    for (int32_t quarters : {11, 14}) {
      SCOPED_TRACE(quarters);
      EXPECT_EQ(ShownBy(quarters).cellWidth, kNewWidth / 2);
      EXPECT_EQ(ShownBy(quarters).cellHeight, kNewHeight / 2);
    }
    // A copy and a download bring the new pixels themselves (a screen save
    // brings the screen).
    if (c.writer != Writer::ScreenSave && c.writer != Writer::SystemScreenSave)
      EXPECT_EQ(ShownBy(12).colour, gfxtest::kBlue);
  }
}

TEST_F(RewrittenPictureFilesTest, AWriteOfAnotherFileLeavesThePicturesAsTheyAre) {
  WriteBytes(folder_ + "/Data/Picture/quad.png", imagefiles::SolidPng(kOldSide, kOldSide, gfxtest::kRed));
  Show(10, "Picture/quad.png", 2, 2);
  const int32_t graphic = g_PictureList.Find(10)->graphicHandle;
  const std::vector<int32_t> cells = g_PictureList.Find(10)->patternCells;
  for (const char* other : {"Data/Picture/quad.png.txt", "Data/Picture/other.png", "Data/quad.png"})
    ASSERT_EQ(WriteWholeFileAtomically(folder_ + "/" + other, std::string("text")), FileWriteResult::Ok) << other;
  EXPECT_EQ(g_PictureList.Find(10)->graphicHandle, graphic);
  EXPECT_EQ(g_PictureList.Find(10)->patternCells, cells);
}

// The writer's replacement of a file reaches the pictures of it however
// the write named the file: by the identity of the file it replaced (a path
// through a linked folder), or by the path (a file another program had
// replaced since its decode, no show in between).
TEST_F(RewrittenPictureFilesTest, AWriteFindsTheDecodesOfTheFileItReplaced) {
  const std::string file = folder_ + "/Data/Picture/quad.png";
  const std::vector<uint8_t> fresh = imagefiles::SolidPng(kNewWidth, kNewHeight, gfxtest::kBlue);
  struct Case {
    const char* what;
    std::function<void()> before;  // what happens before the write
    std::string written;           // the path the writer is given
  } cases[] = {
      {"written through a linked folder",
       [&] { fs::create_directory_symlink(folder_ + "/Data/Picture", folder_ + "/Data/Linked"); },
       folder_ + "/Data/Linked/quad.png"},
      {"over a file another program replaced since its decode",
       [&] {
         WriteBytes(file + ".new", imagefiles::SolidPng(kOldSide, kOldSide, gfxtest::kGreen));
         fs::rename(file + ".new", file);
       },
       file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetPictures();
    WriteBytes(file, imagefiles::SolidPng(kOldSide, kOldSide, gfxtest::kRed));
    Show(10, "Picture/quad.png", 1, 1);
    ASSERT_EQ(ShownBy(10).colour, gfxtest::kRed);
    c.before();
    ASSERT_EQ(WriteWholeFileAtomically(c.written, fresh.data(), fresh.size()), FileWriteResult::Ok);
    EXPECT_EQ(ShownBy(10).imageWidth, kNewWidth);
    EXPECT_EQ(ShownBy(10).colour, gfxtest::kBlue);
  }
}

// A deleted file's number goes to the next file made; here a hard link
// keeps the number alive under another name, as the system's reuse of it
// would. A write of that other file replaces the number the decode of the
// deleted file was read under, yet the picture of it keeps its image, with
// no report: the decode's own path no longer leads to the replaced file.
// A path that still does (the link left in place) is a real hit.
TEST_F(RewrittenPictureFilesTest, AWriteOfAFileThatTookADeletedFilesNumberLeavesItsPictureAlone) {
  const std::string file = folder_ + "/Data/Picture/quad.png", other = folder_ + "/Data/Picture/save.dat";
  for (const bool deleted : {true, false}) {
    SCOPED_TRACE(deleted ? "the shown file deleted" : "the shown file still there");
    ForgetPictures();
    ClearRecordedErrorReports();
    std::error_code ec;
    fs::remove(other, ec);
    WriteBytes(file, imagefiles::SolidPng(kOldSide, kOldSide, gfxtest::kRed));
    Show(10, "Picture/quad.png", 1, 1);
    ASSERT_EQ(ShownBy(10).colour, gfxtest::kRed);
    const int32_t graphic = g_PictureList.Find(10)->graphicHandle;
    fs::create_hard_link(file, other);
    if (deleted) fs::remove(file);
    Platform::InvalidateFolderCache();
    ASSERT_EQ(WriteWholeFileAtomically(other, std::string("a save")), FileWriteResult::Ok);
    EXPECT_TRUE(RecordedErrorReports().empty()) << RecordedErrorReports().front().line2;
    if (deleted) {
      EXPECT_EQ(g_PictureList.Find(10)->graphicHandle, graphic);
      EXPECT_EQ(ShownBy(10).colour, gfxtest::kRed);
    } else {
      // Read again from its own path, which the write left as it was.
      EXPECT_EQ(ShownBy(10).imageWidth, kOldSide);
      EXPECT_EQ(ShownBy(10).colour, gfxtest::kRed);
    }
  }
}

// Changed behind the writer's back: the next show of the file, under any
// name or divisions, decodes it again, and the other pictures of the file
// take the new image with it.
TEST_F(RewrittenPictureFilesTest, AShowNoticesAFileChangedSinceItWasDecoded) {
  const std::string file = folder_ + "/Data/Picture/Quad.bmp";
  const std::string red = gfxtest::MakeBmp(kOldSide, kOldSide, std::vector<uint32_t>(kOldSide * kOldSide, gfxtest::kRed));
  const std::string blue =
      gfxtest::MakeBmp(kOldSide, kOldSide, std::vector<uint32_t>(kOldSide * kOldSide, gfxtest::kBlue));
  const std::vector<uint8_t> larger = imagefiles::SolidPng(kNewWidth, kNewHeight, gfxtest::kBlue);
  const auto sameSizeInPlace = [&] {
    std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << blue;
    // Same size, same file: only the time tells, whatever the clock's grain.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
  };
  // Same file number, size and modification time, as a file deleted and
  // made again by a copy that restores its time often is: only the change
  // time tells. Written again until the system's clock has moved on.
  const auto timeRestored = [&] {
    struct stat before {}, after {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const auto modified = fs::last_write_time(file);
    do {
      std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << blue;
      fs::last_write_time(file, modified);
      ASSERT_EQ(::stat(file.c_str(), &after), 0);
    } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    EXPECT_TRUE(after.st_ino == before.st_ino && after.st_size == before.st_size &&
                after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
        << "the other stamps differ: the case tests nothing";
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    int32_t width;
  } cases[] = {
      {"renamed over by another program", [&] {
         WriteBytes(file + ".new", larger);
         fs::rename(file + ".new", file);
       }, kNewWidth},
      {"rewritten in place, larger", [&] { WriteBytes(file, larger); }, kNewWidth},
      {"rewritten in place, same size", sameSizeInPlace, kOldSide},
      {"rewritten in place, same size, time restored", timeRestored, kOldSide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetPictures();
    WriteBytes(file, std::vector<uint8_t>(red.begin(), red.end()));
    Show(10, "Picture/quad.bmp", 1, 1);
    ASSERT_EQ(ShownBy(10).colour, gfxtest::kRed);
    c.change();
    Show(11, "Picture/QUAD.bmp", 2, 2);
    for (int32_t number : {10, 11}) {
      SCOPED_TRACE(number);
      EXPECT_EQ(ShownBy(number).imageWidth, c.width);
      EXPECT_EQ(ShownBy(number).colour, gfxtest::kBlue);
    }
    EXPECT_EQ(ShownBy(11).cellWidth, c.width / 2);
  }
}

// What a show made of the file stays through a rewrite: a cut picture keeps
// its cut, a window-kind picture its box (cut into the new image's nine
// cells). A rewrite that no longer decodes leaves the picture showing
// nothing, with the decoder's report, rather than the old image's released
// cells.
TEST_F(RewrittenPictureFilesTest, APictureOfARewrittenFileKeepsWhatItsShowMadeOfIt) {
  const std::vector<uint8_t> image = imagefiles::SolidPng(kNewWidth, kNewHeight, gfxtest::kBlue);
  WriteBytes(folder_ + "/Source/New.png", image);
  WriteBytes(folder_ + "/Source/Broken.png", std::vector<uint8_t>(image.begin(), image.begin() + 40));
  constexpr int32_t kBoxWidth = 200, kBoxHeight = 150, kCutWidth = 40, kCutHeight = 30;
  struct Case {
    const char* what;
    std::string name;
    int32_t dx, dy, options;
    const char* newFile;
    // What the picture shows after the rewrite; divisions too for a window.
    Shown shown;
    int32_t divisionsX, divisionsY;
  } cases[] = {
      {"a cut picture", "<CUT/X0-40/Y0-30>Picture/quad.png", 1, 1, 0, "Source/New.png",
       {kNewWidth, kNewHeight, kCutWidth, kCutHeight, gfxtest::kBlue}, 1, 1},
      {"a window-kind picture", "Picture/quad.png", kBoxWidth, kBoxHeight, kWindowKind, "Source/New.png",
       {kNewWidth, kNewHeight, kNewWidth / 3, kNewHeight / 3, gfxtest::kBlue}, kBoxWidth, kBoxHeight},
      {"a picture whose file no longer decodes", "Picture/quad.png", 2, 2, 0, "Source/Broken.png", {}, 2, 2},
      {"a window-kind picture whose file no longer decodes", "Picture/quad.png", kBoxWidth, kBoxHeight, kWindowKind,
       "Source/Broken.png", {}, kBoxWidth, kBoxHeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetPictures();
    ClearRecordedErrorReports();
    WriteBytes(folder_ + "/Data/Picture/quad.png", imagefiles::SolidPng(kOldSide, kOldSide, gfxtest::kRed));
    Show(10, c.name, c.dx, c.dy, c.options);
    ASSERT_EQ(ShownBy(10).colour, gfxtest::kRed);
    ASSERT_TRUE(RecordedErrorReports().empty()) << RecordedErrorReports().front().line1;

    FileCommand(kCopyFile, {c.newFile, "Data/Picture/quad.png"});
    const Shown shown = ShownBy(10);
    EXPECT_EQ(shown.imageWidth, c.shown.imageWidth);
    EXPECT_EQ(shown.imageHeight, c.shown.imageHeight);
    EXPECT_EQ(shown.cellWidth, c.shown.cellWidth);
    EXPECT_EQ(shown.cellHeight, c.shown.cellHeight);
    EXPECT_EQ(shown.colour, c.shown.colour);
    EXPECT_EQ(g_PictureList.Find(10)->divisionsX, c.divisionsX);
    EXPECT_EQ(g_PictureList.Find(10)->divisionsY, c.divisionsY);
    if (c.shown.colour == 0) {
      EXPECT_EQ(g_PictureList.Find(10)->graphicHandle, Platform::kNoHandle);
      ASSERT_EQ(RecordedErrorReports().size(), 1u);
      const std::string notDecoded =
          TranslateText("%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。");
      const std::string said = RecordedErrorReports().front().line2;
      EXPECT_NE(said.find(notDecoded.substr(notDecoded.find("%s") + 2)), std::string::npos) << said;
    } else {
      EXPECT_TRUE(RecordedErrorReports().empty()) << RecordedErrorReports().front().line1;
    }
  }
}

// Where nothing is left at the path the file was read from, the next show of
// the name looks the name up again: another program put the new image there
// under another letter case.
TEST_F(RewrittenPictureFilesTest, AShowLooksTheNameUpAgainWhenNothingIsLeftWhereItWasRead) {
  const std::string folder = folder_ + "/Data/Picture/";
  WriteBytes(folder + "Quad.png", imagefiles::SolidPng(kOldSide, kOldSide, gfxtest::kRed));
  Show(10, "Picture/quad.png", 1, 1);
  ASSERT_EQ(ShownBy(10).colour, gfxtest::kRed);
  fs::remove(folder + "Quad.png");
  WriteBytes(folder + "quad.PNG", imagefiles::SolidPng(kNewWidth, kNewHeight, gfxtest::kBlue));
  Show(11, "Picture/quad.png", 1, 1);
  for (int32_t number : {10, 11}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(ShownBy(number).imageWidth, kNewWidth);
    EXPECT_EQ(ShownBy(number).colour, gfxtest::kBlue);
  }
  EXPECT_TRUE(RecordedErrorReports().empty());
}

// A game that shows many files every frame looks at a few of them a frame,
// each in its turn: files changed behind the writer's back, the first and
// the last shown, both show their new image within a few frames.
TEST_F(RewrittenPictureFilesTest, EachOfManyFilesShownEveryFrameIsLookedAtInItsTurn) {
  constexpr int32_t kFiles = 100;
  // 32 looks a frame: each of 100 files every fourth frame, so two turns
  // at the most.
  constexpr int kMostFrames = 8, kGiveUpAfter = 50;
  const auto file = [&](int32_t k) { return folder_ + "/Data/Picture/Tile" + std::to_string(k) + ".png"; };
  CommandListBuilder shows;
  for (int32_t k = 1; k <= kFiles; ++k) {
    WriteBytes(file(k), imagefiles::SolidPng(kOldSide, kOldSide, gfxtest::kRed));
    shows.Add(0, {EventCommandCode::Picture, 0, k, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464},
              {"Picture/Tile" + std::to_string(k) + ".png"});
  }
  RunLines(shows);
  ASSERT_EQ(ShownBy(kFiles).colour, gfxtest::kRed);
  const int32_t unchanged = g_PictureList.Find(kFiles / 2)->graphicHandle;
  for (int32_t k : {1, kFiles}) {
    WriteBytes(file(k) + ".new", imagefiles::SolidPng(kNewWidth, kNewHeight, gfxtest::kBlue));
    fs::rename(file(k) + ".new", file(k));
  }
  int frames = 0;
  while (frames < kGiveUpAfter && (ShownBy(1).colour != gfxtest::kBlue || ShownBy(kFiles).colour != gfxtest::kBlue)) {
    RunLines(shows);
    ++frames;
  }
  EXPECT_LE(frames, kMostFrames);
  EXPECT_EQ(ShownBy(1).imageWidth, kNewWidth);
  EXPECT_EQ(ShownBy(kFiles).imageWidth, kNewWidth);
  // The files that did not change keep their decodes.
  EXPECT_EQ(g_PictureList.Find(kFiles / 2)->graphicHandle, unchanged);
  EXPECT_EQ(ShownBy(kFiles / 2).colour, gfxtest::kRed);
}

// A file changed behind the writer's back and shown once, when the show
// could not look at it (the frame's looks spent on 40 other files, or the
// file looked at the frame before), shows its new image within the bound
// README gives (2 + files / 16 frames), with nothing shown after it.
TEST_F(RewrittenPictureFilesTest, AOneOffShowOfAChangedFileShowsItWithinABoundedNumberOfFrames) {
  constexpr int32_t kOthers = 40, kChanged = 100, kOneOff = 200;
  constexpr int kFiles = kOthers + 1, kBound = 2 + kFiles / 16, kGiveUpAfter = 600;
  const auto name = [](int32_t k) { return "Picture/Tile" + std::to_string(k) + ".png"; };
  const auto show = [&](int32_t number, int32_t k) {
    return CommandListBuilder().Add(0, {EventCommandCode::Picture, 0, number, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464},
                                    {name(k)});
  };
  CommandListBuilder others;
  for (int32_t k = 1; k <= kOthers; ++k)
    others.Add(0, {EventCommandCode::Picture, 0, k, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464}, {name(k)});
  const CommandListBuilder idle;
  enum class Refused { LooksSpent, LookedAtJustBefore };
  for (const Refused why : {Refused::LooksSpent, Refused::LookedAtJustBefore}) {
    SCOPED_TRACE(why == Refused::LooksSpent ? "the frame's looks spent" : "looked at the frame before");
    ForgetPictures();
    for (int32_t k = 0; k <= kOthers; ++k)
      WriteBytes(folder_ + "/Data/" + name(k), imagefiles::SolidPng(kOldSide, kOldSide, gfxtest::kRed));
    RunLines(others);
    RunLines(show(kChanged, 0));
    for (int frame = 0; frame < kFiles; ++frame) RunLines(idle);  // every file's turn has come
    if (why == Refused::LookedAtJustBefore) RunLines(show(kOneOff, 0));  // its look, unchanged
    WriteBytes(folder_ + "/Data/" + name(0) + ".new", imagefiles::SolidPng(kNewWidth, kNewHeight, gfxtest::kBlue));
    fs::rename(folder_ + "/Data/" + name(0) + ".new", folder_ + "/Data/" + name(0));
    CommandListBuilder frame = why == Refused::LooksSpent ? others : CommandListBuilder();
    frame.Add(0, {EventCommandCode::Picture, 0, kOneOff, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464}, {name(0)});
    RunLines(frame);
    ASSERT_EQ(ShownBy(kOneOff).colour, gfxtest::kRed) << "the show looked: the case tests nothing";
    int frames = 0;
    while (frames < kGiveUpAfter && ShownBy(kOneOff).colour != gfxtest::kBlue) {
      RunLines(idle);
      ++frames;
    }
    EXPECT_LE(frames, kBound);
    EXPECT_EQ(ShownBy(kOneOff).imageWidth, kNewWidth);
    EXPECT_EQ(ShownBy(kChanged).colour, gfxtest::kBlue);
    EXPECT_TRUE(RecordedErrorReports().empty());
  }
}

// A file gone since its decode keeps the image on the screen and in new
// shows, as before: only a file that is there and differs is read again.
TEST_F(RewrittenPictureFilesTest, AShowOfADeletedFileKeepsItsDecode) {
  const std::string file = folder_ + "/Data/Picture/quad.png";
  WriteBytes(file, imagefiles::SolidPng(kOldSide, kOldSide, gfxtest::kRed));
  Show(10, "Picture/quad.png", 1, 1);
  const int32_t graphic = g_PictureList.Find(10)->graphicHandle;
  fs::remove(file);
  Platform::InvalidateFolderCache();
  Show(11, "Picture/quad.png", 1, 1);
  EXPECT_EQ(g_PictureList.Find(10)->graphicHandle, graphic);
  EXPECT_EQ(ShownBy(11).colour, gfxtest::kRed);
  EXPECT_TRUE(RecordedErrorReports().empty());
}

}  // namespace
