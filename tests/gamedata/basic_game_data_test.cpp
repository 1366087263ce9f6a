#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/format_settings.h"
#include "tests/gamedata/gamedata_fixture.h"

namespace {

class BasicGameDataTest : public GameDataTest {
 protected:
  const std::string kPath = "Data/BasicData/Game.dat";
  BasicGameData data;

  int LoadFile(const std::vector<uint8_t>& bytes, bool report = true, int32_t exeVersion = 10000) {
    Put(kPath, bytes);
    return data.Load(kPath, report, exeVersion);
  }
};

gamefiles::GameDatContents Sample() {
  gamefiles::GameDatContents c = gamefiles::DefaultGameDat();
  c.byteSettings[0] = 16;
  c.byteSettings[4] = 30;
  c.byteSettings[21] = 1;
  c.strings[0] = kJapanese;
  c.strings[7] = "Graphics/player.png";
  c.shortSettings[15] = 320;
  c.shortSettings[16] = 800;
  c.shortSettings[17] = 600;
  c.shortSettings[18] = 300;
  return c;
}

TEST_F(BasicGameDataTest, DefaultsBeforeAnyFile) {
  BasicGameData d;
  EXPECT_EQ(d.byteSettings.size(), 35u);
  EXPECT_EQ(d.shortSettings.size(), 23u);
  EXPECT_EQ(d.strings.size(), 13u);
  EXPECT_EQ(d.wideStrings.size(), 13u);
  EXPECT_EQ(d.isUtf8, -1);
  EXPECT_EQ(d.TileSize(), 32);
  EXPECT_EQ(d.FramesPerSecond(), 60);
  EXPECT_EQ(d.DataVersion(), 10000);
  EXPECT_EQ(d.ScreenWidth(), 640);
  EXPECT_EQ(d.WindowMagnificationPermille(), 1000);
  EXPECT_EQ(d.shortSettings[13], 64);
  EXPECT_EQ(d.GameTitle(), TranslateText("新規ゲーム名"));
  d.SetDefaults(0x12345);
  EXPECT_EQ(d.SavedByVersion(), 0x2345);
}

TEST_F(BasicGameDataTest, ReadsEveryHeaderFormPlainAndScrambledCodePageAndUtf8) {
  for (const FileForm& form : AllFileForms()) {
    SCOPED_TRACE(form.label);
    data = BasicGameData();
    ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(Sample(), HeaderFor(form))), 1);
    EXPECT_EQ(data.isUtf8, form.utf8 ? 1 : 0);
    EXPECT_EQ(data.TileSize(), 16);
    EXPECT_EQ(data.FrameRatio(), 2);
    EXPECT_EQ(data.GameTitle(), kJapanese);
    EXPECT_EQ(data.strings[7], "Graphics/player.png");
    EXPECT_EQ(data.DataVersion(), 320);
    EXPECT_EQ(data.ScreenWidth(), 800);
    EXPECT_EQ(data.ScreenHeight(), 600);
    EXPECT_EQ(BoxCount(), 0u);
    EXPECT_FALSE(FatalShutdownRequested());
  }
}

TEST_F(BasicGameDataTest, HandWrittenPlainFixture) {
  std::vector<uint8_t> f = {0, 'Z', 0, 0, 'A', 'R', 0, 'N', 'M', 'U'};
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) f.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  i32(2);  // two byte settings: tile size 48, then 8
  f.push_back(48);
  f.push_back(8);
  i32(1);  // one string "T"
  i32(2);
  f.push_back('T');
  f.push_back(0);
  size_t endAt = f.size();
  i32(0);   // end offset, patched below
  i32(0);   // K
  i32(1);   // one short: 5
  f.push_back(5);
  f.push_back(0);
  i32(0);
  i32(0);
  f.push_back(0xEE);  // data before the closing byte
  int32_t end = static_cast<int32_t>(f.size());
  for (int k = 0; k < 4; ++k) f[endAt + static_cast<size_t>(k)] = static_cast<uint8_t>(end >> (8 * k));
  f.push_back(0xC3);
  ASSERT_EQ(LoadFile(f), 1);
  EXPECT_EQ(data.TileSize(), 48);
  EXPECT_EQ(data.byteSettings[2], 8);
  EXPECT_EQ(data.byteSettings.size(), 35u);
  EXPECT_EQ(data.GameTitle(), "T");
  EXPECT_EQ(data.shortSettings[0], 5);
  EXPECT_EQ(data.ScreenWidth(), 960);  // byte 21 is 0: 20 x 48
  EXPECT_EQ(data.ScreenHeight(), 720);
  EXPECT_EQ(data.DataVersion(), 10000);  // UTF-8 keeps it
}

TEST_F(BasicGameDataTest, VectorsGrowAndNeverShrink) {
  auto c = Sample();
  c.byteSettings.resize(40, 9);
  c.strings.resize(15, "extra");
  ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(c, {})), 1);
  EXPECT_EQ(data.byteSettings.size(), 40u);
  EXPECT_EQ(data.strings.size(), 13u);  // strings past those the game reads are not held
  auto shorter = Sample();
  shorter.byteSettings.resize(30);
  shorter.byteSettings[0] = 32;
  ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(shorter, {})), 1);
  EXPECT_EQ(data.byteSettings.size(), 40u);
  EXPECT_EQ(data.byteSettings[35], 9);
  EXPECT_EQ(data.TileSize(), 32);
}

// Nothing reads the strings past the thirteen the game uses: later ones are
// checked and skipped, so a file of millions of empty strings (32 B each in
// memory, 4 in the file) holds thirteen, and the settings after them are
// read as before.
TEST_F(BasicGameDataTest, StringsPastThoseTheGameReadsAreCheckedAndNotHeld) {
  auto c = Sample();
  c.strings.resize(13);
  c.strings[12] = "<TITLE> bar";
  c.strings.push_back("SKIPPED-STRING");
  c.strings.resize(100000);
  ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(c, {})), 1);
  EXPECT_EQ(data.strings.size(), 13u);
  EXPECT_LE(data.strings.capacity(), 13u);
  EXPECT_EQ(data.strings[12], "<TITLE> bar");
  EXPECT_EQ(data.strings[7], "Graphics/player.png");
  EXPECT_EQ(data.ScreenWidth(), 800);  // the shorts after the strings
  EXPECT_EQ(data.SavedByVersion(), 300);

  // A skipped string is still checked: a length below zero or past the end
  // is damage.
  const std::vector<uint8_t> good = gamefiles::MakeGameDat(c, {});
  const std::string marker = "SKIPPED-STRING";
  const auto at = std::search(good.begin(), good.end(), marker.begin(), marker.end());
  ASSERT_NE(at, good.end());
  const size_t lengthAt = static_cast<size_t>(at - good.begin()) - 4;
  ASSERT_EQ(good[lengthAt], marker.size() + 1);
  for (uint32_t length : {0xFFFFFFFFu, 0x7FFFFFF0u}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> bad = good;
    for (size_t i = 0; i < 4; ++i) bad[lengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
    data = BasicGameData();
    EXPECT_EQ(LoadFile(bad), 0);
    ClearFatalShutdownRequest();
    std::filesystem::remove(folder_ + "/" + kPath + ".broken");
  }
}

TEST_F(BasicGameDataTest, LocaleAndInterfaceLanguage) {
  struct Case {
    uint8_t b17, b20;
    int locale, ui;
  };
  const Case cases[] = {
      {0, 0, 1, 0}, {0, 1, 1, 1}, {1, 1, 1, 1}, {5, 0, 5, 1}, {2, 0, 2, 1},
      {9, 0, 9, 1}, {10, 0, 1, 0}, {200, 1, 1, 1}, {0xFF, 0, 1, 0},
  };
  for (const Case& c : cases) {
    auto contents = Sample();
    contents.byteSettings[17] = c.b17;
    contents.byteSettings[20] = c.b20;
    contents.strings[0] = c.b17 >= 2 && c.b17 < 10 ? "Title" : kJapanese;
    g_LocaleIndex = 0;
    g_UiLanguage = 7;
    ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(contents, {})), 1) << int(c.b17);
    EXPECT_EQ(g_LocaleIndex, c.locale) << int(c.b17);
    EXPECT_EQ(g_UiLanguage, c.ui) << int(c.b17);
    EXPECT_EQ(data.GameTitle(), contents.strings[0]);
  }
}

TEST_F(BasicGameDataTest, ScreenSizeFixUps) {
  struct Case {
    uint8_t tile, byte21;
    int16_t w, h;
    int16_t expectW, expectH;
    uint8_t expectTile;
  };
  const Case cases[] = {
      {16, 0, 1000, 1000, 320, 240, 16}, {40, 0, 1, 1, 800, 600, 40},  {16, 1, 100, 90, 150, 100, 16},
      {16, 1, 3000, 3000, 1920, 1440, 16}, {0, 0, 640, 480, 640, 480, 32}, {255, 0, 1, 1, 640, 480, 32},
      {24, 1, 500, 400, 500, 400, 32},
  };
  for (const Case& c : cases) {
    auto contents = Sample();
    contents.byteSettings[0] = c.tile;
    contents.byteSettings[21] = c.byte21;
    contents.shortSettings[16] = c.w;
    contents.shortSettings[17] = c.h;
    contents.shortSettings[3] = -4;
    ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(contents, {})), 1);
    EXPECT_EQ(data.ScreenWidth(), c.expectW) << int(c.tile);
    EXPECT_EQ(data.ScreenHeight(), c.expectH) << int(c.tile);
    EXPECT_EQ(data.TileSize(), c.expectTile);
    EXPECT_EQ(data.shortSettings[3], 1);
  }
}

TEST_F(BasicGameDataTest, DataVersionOfCodePageFiles) {
  auto contents = Sample();
  contents.shortSettings[15] = 12000;
  ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(contents, {})), 1);
  EXPECT_EQ(data.DataVersion(), 229);
  gamefiles::HeaderOptions utf8;
  utf8.utf8 = true;
  ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(contents, utf8)), 1);
  EXPECT_EQ(data.DataVersion(), 12000);
  g_BasicGameData.DataVersion() = 231;
  EXPECT_TRUE(g_DataVersion >= 231);
  EXPECT_FALSE(g_DataVersion > 231);
}

// Sets LC_ALL (the locale that decides the system's language) while it
// lives, and puts back what was there.
class ScopedMessagesLocale {
 public:
  explicit ScopedMessagesLocale(const char* locale) {
    if (const char* was = getenv("LC_ALL")) kept_ = was, hadOne_ = true;
    setenv("LC_ALL", locale, 1);
  }
  ~ScopedMessagesLocale() {
    if (hadOne_) setenv("LC_ALL", kept_.c_str(), 1); else unsetenv("LC_ALL");
  }

 private:
  std::string kept_;
  bool hadOne_ = false;
};

TEST_F(BasicGameDataTest, NewerDataWarning) {
  ScopedMessagesLocale japanese("ja_JP.UTF-8");
  auto contents = Sample();
  contents.shortSettings[18] = 325;
  ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(contents, {}), true, 325), 1);
  EXPECT_EQ(BoxCount(), 0u);
  ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(contents, {}), false, 300), 1);
  EXPECT_EQ(BoxCount(), 0u);
  ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(contents, {}), true, 300), 1);
  ASSERT_EQ(BoxCount(), 1u);
  ExpectLastBox(FormatText(TranslateText(kTextNewerGameData),
                           "3.25", "3.00"),
                TranslateText("エラー"));
}

// The newer-data warning comes before the title start, which gives a game
// on a system of another language the English interface: the warning speaks
// as the game's later boxes will, and leaves the game's own choice in place.
TEST_F(BasicGameDataTest, NewerDataWarningSpeaksAsTheGamesOtherBoxes) {
  struct Row {
    const char* locale;
    uint8_t gameLanguage;  // byteSettings[20]
    int32_t warningLanguage;
  };
  const Row rows[] = {
      {"ja_JP.UTF-8", 0, 0},  // a Japanese game on a Japanese system
      {"ja_JP.UTF-8", 1, 1},  // an English game on a Japanese system
      {"en_US.UTF-8", 0, 1},  // a Japanese game on an English system: English, as its other boxes
      {"C", 0, 1},
      {"de_DE.UTF-8", 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.locale) + " game language " + std::to_string(row.gameLanguage));
    ScopedMessagesLocale locale(row.locale);
    auto contents = Sample();
    contents.byteSettings[20] = row.gameLanguage;
    Platform::ClearRecordedMessageBoxes();
    ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(contents, {}), true, 300 - 1), 1);
    EXPECT_EQ(g_UiLanguage, row.gameLanguage) << "the game's own choice was changed";
    g_UiLanguage = row.warningLanguage;
    const std::string text = FormatText(TranslateText(kTextNewerGameData), "3.00", "2.99");
    const std::string caption = TranslateText("エラー");
    g_UiLanguage = row.gameLanguage;
    ASSERT_EQ(BoxCount(), 1u);
    ExpectLastBox(text, caption);
  }
}

TEST_F(BasicGameDataTest, MissingFileBoxOnlyWhenReporting) {
  EXPECT_EQ(data.Load("Data/BasicData/Game.dat", false, 0), 0);
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_EQ(data.Load("Data/BasicData/Game.dat", true, 0), 0);
  ASSERT_EQ(BoxCount(), 1u);
  ExpectLastBox(FormatText(TranslateText(kTextBasicDataNotFound),
                           "Data/BasicData/Game.dat"),
                TranslateText("読み込みエラー"));
  EXPECT_EQ(Platform::RecordedMessageBoxes().back().buttons, Platform::MessageBoxButtons::OkCancel);
  EXPECT_FALSE(FatalShutdownRequested());
}

// Mended: a file with a wrong closing byte was used without the size
// clamps (a damaged file could ask for a screen of 16,384 x 16,384). It is
// reported, the settings it stored are clamped as a good file's are, and
// the start ends as for any Game.dat that does not read (it went on in
// silence to the Game.dat beside the runner), the file keeping its name.
TEST_F(BasicGameDataTest, WrongClosingByteIsReportedAndItsSettingsClamped) {
  struct Case {
    uint8_t endByte, tile, byte21;
    int16_t w, h, divisor;
    int16_t expectW, expectH;
    uint8_t expectTile;
  };
  const Case cases[] = {
      {0xC4, 16, 1, 16384, 16384, 0, 1920, 1440, 16},
      {0x00, 16, 1, 10, -5, -7, 150, 100, 16},
      {0xC4, 16, 0, 5000, 5000, 0, 320, 240, 16},
      {0xFF, 99, 0, 16384, 16384, 0, 640, 480, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.endByte));
    ClearRecordedErrorReports();
    ClearFatalShutdownRequest();
    auto contents = Sample();
    contents.endByte = c.endByte;
    contents.byteSettings[0] = c.tile;
    contents.byteSettings[21] = c.byte21;
    contents.shortSettings[16] = c.w;
    contents.shortSettings[17] = c.h;
    contents.shortSettings[3] = c.divisor;
    data = BasicGameData();
    ASSERT_EQ(LoadFile(gamefiles::MakeGameDat(contents, {})), 0);
    EXPECT_EQ(data.ScreenWidth(), c.expectW);
    EXPECT_EQ(data.ScreenHeight(), c.expectH);
    EXPECT_EQ(data.TileSize(), c.expectTile);
    EXPECT_GE(data.shortSettings[3], 1);
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].line1,
              TranslateText("基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません"));
    EXPECT_TRUE(FatalShutdownRequested());
    EXPECT_TRUE(Exists(kPath));
  }
  ClearFatalShutdownRequest();
}

// Game.dat has no check byte: a file that does not parse is reported and
// ends the program in order, but it keeps its name (it is often the game's
// only copy, and may only need other format settings or a newer runner).
TEST_F(BasicGameDataTest, UnreadableFilesAreReportedAndKeepTheirName) {
  const std::string unreadable =
      TranslateText("基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません");
  auto expectReportedAndKept = [&](const std::vector<uint8_t>& bytes, const std::string& label) {
    SCOPED_TRACE(label);
    ClearFatalShutdownRequest();
    ClearRecordedErrorReports();
    Platform::ClearRecordedMessageBoxes();
    EXPECT_EQ(LoadFile(bytes), 0);
    EXPECT_TRUE(FatalShutdownRequested());
    EXPECT_EQ(FatalShutdownExitCode(), 1);
    EXPECT_TRUE(Exists(kPath));
    EXPECT_FALSE(Exists(kPath + ".broken"));
    EXPECT_EQ(ReadFile(kPath), bytes);
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    EXPECT_EQ(RecordedErrorReports()[0].line1, unreadable);
    EXPECT_TRUE(RecordedErrorReports()[0].flushSaves);
  };
  const std::vector<uint8_t> whole = gamefiles::MakeGameDat(Sample(), {});
  for (size_t cut : {size_t{3}, size_t{12}, size_t{20}, whole.size() / 2, whole.size() - 20, whole.size() - 1}) {
    expectReportedAndKept(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                          "cut at " + std::to_string(cut));
  }
  // A plain file whose byte-settings count claims 2^31-1 bytes.
  expectReportedAndKept({0, 'Z', 0, 0, 'A', 'R', 0, 'N', 'M', 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3}, "huge count");

  // A scrambled file written with other scrambler strides than those in force.
  gamefiles::HeaderOptions scrambled;
  scrambled.form = HeaderForm::Scrambled;
  scrambled.seeds = {41, 42, 43};
  const FormatSettings saved = g_FormatSettings;
  g_FormatSettings.scramblerStrides[0] = 3;
  g_FormatSettings.scramblerShift = 7;
  const std::vector<uint8_t> otherSettings = gamefiles::MakeGameDat(Sample(), scrambled);
  g_FormatSettings = saved;
  expectReportedAndKept(otherSettings, "other format settings");
  // Loaded with the settings it was written with, the same file is fine.
  g_FormatSettings.scramblerStrides[0] = 3;
  g_FormatSettings.scramblerShift = 7;
  ClearFatalShutdownRequest();
  EXPECT_EQ(LoadFile(otherSettings), 1);
  g_FormatSettings = saved;
  EXPECT_FALSE(FatalShutdownRequested());
}

}  // namespace
