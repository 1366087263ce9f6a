// Game.ini: reading by key and width, the exact bytes written.
#include <gtest/gtest.h>

#include "catalogue/ui_language.h"
#include "gamedata/saves/save_file.h"
#include "platform/encoding.h"
#include "services/file_writer.h"
#include "services/game_ini.h"
#include "tests/shell/shell_run_fixture.h"

namespace {

class GameIniTest : public ShellRunTest {
 protected:
  void SetUp() override {
    ShellRunTest::SetUp();
    ResetGameIniState();
  }
  int32_t ReadWith(const std::string& text) {
    WriteText("Game.ini", text);
    Platform::InvalidateFolderCache();
    return ReadGameIni();
  }
};

TEST_F(GameIniTest, MissingFileLeavesDefaults) {
  EXPECT_EQ(ReadGameIni(), 0);
  EXPECT_EQ(g_GameIni.windowModeFlag, 1);
  EXPECT_EQ(g_GameIni.seAndBgm, 3);
  EXPECT_EQ(g_GameIni.startWindowScale, -1);
  EXPECT_EQ(g_GameIni.clipBoardUse, 1);
  EXPECT_TRUE(Platform::RecordedMessageBoxes().empty());
}

TEST_F(GameIniTest, NumberKeysByTheirWidth) {
  struct Case {
    std::string text;
    int32_t start, softMode, windowMode, seAndBgm, frameSkip, display;
  };
  const Case cases[] = {
      {"Start=1", 1, 0, 1, 3, 0, 0},                                   // no header, one key
      {"[DEFAULT]\r\nWindowModeFlag = -1\r\n", 0, 0, -1, 3, 0, 0},     // spaces removed first
      {"WindowModeFlag=1\r\nSoftModeFlag=1\r\n", 0, 1, 1, 3, 0, 0},    // CR after one digit
      {"SEandBGM=2  # 0:No Sound 1:Only SE\r\n", 0, 0, 1, 2, 0, 0},    // the comment we write
      {"FrameSkip=2\r\n", 0, 0, 1, 3, 2, 0},
      {"FrameSkip=x\r\n", 0, 0, 1, 3, 0, 0},
      {"FrameSkip=10\r\n", 0, 0, 1, 3, 1, 0},                          // one character only
      {"Start=12abc\r\nDisplay_Number=3", 12, 0, 1, 3, 0, 3},
      {"Display_Number=", 0, 0, 1, 3, 0, 0},                           // key at the very end
      // Saved "UTF-8 with BOM": keys are found anywhere in the text, so the
      // mark before the first one changes nothing.
      {"\xEF\xBB\xBFStart=1\r\nFrameSkip=2\r\n", 1, 0, 1, 3, 2, 0},
      {"\xEF\xBB\xBF[DEFAULT]\r\nSoftModeFlag=1\r\n", 0, 1, 1, 3, 0, 0},
  };
  for (const Case& c : cases) {
    ResetGameIniState();
    EXPECT_EQ(ReadWith(c.text), c.start) << c.text;
    EXPECT_EQ(g_GameIni.softModeFlag, c.softMode) << c.text;
    EXPECT_EQ(g_GameIni.windowModeFlag, c.windowMode) << c.text;
    EXPECT_EQ(g_GameIni.seAndBgm, c.seAndBgm) << c.text;
    EXPECT_EQ(g_GameIni.frameSkip, c.frameSkip) << c.text;
    EXPECT_EQ(g_GameIni.displayNumber, c.display) << c.text;
  }
}

TEST_F(GameIniTest, LineValuesKeepTheirLastCharacterWhateverTheLineEnd) {
  struct Case {
    std::string text;
    std::string proxy;
    int32_t scale;
  };
  const Case cases[] = {
      {"Proxy=abc\r\nStart_Window_Scale[x0.1]=1500\r\n", "abc", 1500},
      {"Proxy=abc\nStart_Window_Scale[x0.1]=1500\n", "abc", 1500},
      {"Start_Window_Scale[x0.1]=1500\nProxy=abc", "abc", 1500},
      {"Proxy=\r\nStart_Window_Scale[x0.1]=", "", 0},
      {"Proxy=a b\r\r\n", "ab\r", -1},  // spaces go; only one CR before the LF is dropped
      {"\xEF\xBB\xBFProxy=abc\r\nStart_Window_Scale[x0.1]=1500\r\n", "abc", 1500},  // saved with a mark
  };
  for (const Case& c : cases) {
    ResetGameIniState();
    ReadWith(c.text);
    EXPECT_EQ(g_GameIni.proxy, c.proxy) << c.text;
    EXPECT_EQ(g_GameIni.startWindowScale, c.scale) << c.text;
  }
}

TEST_F(GameIniTest, WrittenBytesAreThoseOfTheTextModeFile) {
  g_UiLanguage = 1;
  ReadWith("Proxy=host\r\nProxyPort=8080\r\nStart_Window_Scale[x0.1]=2000\r\nF12_Reset=0\r\n");
  ASSERT_TRUE(WriteGameIni(0, 1));
  const std::string expected =
      "[DEFAULT]\r\r\nStart=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3  # 0:No Sound 1:Only SE 2:Only "
      "BGM 3:SE+BGM ON\r\nFrameSkip=1\r\nProxy=host\r\nProxyPort=8080\r\nScreenShotFlag=1\r\nF12_Reset=0\r\n"
      "Display_Number=0\r\nOld_DirectX_Use=0\r\nClipBoard_Use=1\r\nMainText_to_ClipBoard=0\r\n"
      "SelectedText_to_ClipBoard_F2=0\r\nStart_Window_Scale[x0.1]=2000\r\n";
  EXPECT_EQ(ReadFile("Game.ini"), expected);
  // What was written reads back as the same settings.
  ResetGameIniState();
  EXPECT_EQ(ReadGameIni(), 0);
  EXPECT_EQ(g_GameIni.proxy, "host");
  EXPECT_EQ(g_GameIni.proxyPort, "8080");
  EXPECT_EQ(g_GameIni.seAndBgm, 3);
  EXPECT_EQ(g_GameIni.frameSkip, 1);
  EXPECT_EQ(g_GameIni.f12Reset, 0);
  EXPECT_EQ(g_GameIni.startWindowScale, 2000);
}

// A game's data may carry any interface-language byte. Languages other
// than Japanese read in English: were every catalogue text "<ERROR STRING>"
// there, Game.ini would be written from that text and the player's
// settings lost at the next start.
TEST_F(GameIniTest, AnInterfaceLanguageOtherThanBothKeepsTheSettingsWritten) {
  for (int32_t language : {2, -1, 127}) {
    SCOPED_TRACE(language);
    ResetGameIniState();
    g_UiLanguage = language;
    ReadWith("Proxy=host\r\nFrameSkip=2\r\nF12_Reset=0\r\nStart_Window_Scale[x0.1]=15\r\n");
    ASSERT_TRUE(WriteGameIni(0, 2));
    g_UiLanguage = 1;
    EXPECT_EQ(ReadFile("Game.ini").find("<ERROR STRING>"), std::string::npos);
    ResetGameIniState();
    EXPECT_EQ(ReadGameIni(), 0);
    EXPECT_EQ(g_GameIni.proxy, "host");
    EXPECT_EQ(g_GameIni.frameSkip, 2);
    EXPECT_EQ(g_GameIni.f12Reset, 0);
    EXPECT_EQ(g_GameIni.startWindowScale, 15);
  }
}

TEST_F(GameIniTest, WriteBeforeAnyReadKeepsThePlayersSettings) {
  WriteText("Game.ini", "SoftModeFlag=1\r\nProxy=p\r\n");
  Platform::InvalidateFolderCache();
  ASSERT_TRUE(WriteGameIni(1, 0));
  std::string text = ReadFile("Game.ini");
  EXPECT_NE(text.find("Start=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("SoftModeFlag=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("Proxy=p\r\n"), std::string::npos);
}

TEST_F(GameIniTest, AShortWriteIsReportedAndKeepsTheOldFileWhole) {
  const std::string before = "[DEFAULT]\r\r\nStart=0\r\nSoftModeFlag=1\r\nWindowModeFlag=0\r\n";
  WriteText("Game.ini", before);
  Platform::InvalidateFolderCache();
  ReadGameIni();
  g_UiLanguage = 1;
  SetFileWriteFaultForTesting(20);  // the disk fills up after 20 bytes
  const bool written = WriteGameIni(0, 2);
  SetFileWriteFaultForTesting(-1);
  EXPECT_FALSE(written);
  ASSERT_EQ(Platform::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(Platform::RecordedMessageBoxes()[0].caption, u"Write error");
  EXPECT_EQ(ReadFile("Game.ini"), before);
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find("Game.ini."), std::string::npos) << entry.path();
  // The next write goes through whole.
  EXPECT_TRUE(WriteGameIni(0, 2));
  EXPECT_NE(ReadFile("Game.ini").find("FrameSkip=2\r\n"), std::string::npos);
}

TEST_F(GameIniTest, UnwritableFileShowsTheWriteErrorBox) {
  std::filesystem::create_directories(folder_ + "Game.ini");  // a folder in the file's place
  Platform::InvalidateFolderCache();
  g_UiLanguage = 1;
  EXPECT_FALSE(WriteGameIni(0, 0));
  ASSERT_EQ(Platform::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(Platform::RecordedMessageBoxes()[0].caption, u"Write error");
  // The box's text, and under it what stood in the way.
  EXPECT_EQ(Platform::RecordedMessageBoxes()[0].text,
            u"Could not write to Game.ini.\r\nPlease check the access permissions.\n\nGame.ini cannot be written: " +
                Platform::Utf8ToUtf16(folder_) + u"Game.ini is a folder, not a file");
}

}  // namespace
