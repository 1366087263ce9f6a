// What a player is told when the runner cannot write a file, as the player
// meets it: a full disk at start named under the Game.ini box and an error
// log that cannot be written said on standard error; a Japanese game's
// cause lines in Japanese; a band's cause line on a 640-pixel game with its
// paths relative to the game folder and broken onto the rows it needs; a
// game's own text output and copy that cannot be written, and a screenshot,
// say why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "platform/graphics.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/scenario/scenario_harness.h"

namespace {

namespace fs = std::filesystem;
using scenario::Line;
using scenario::kNeutralTint;
namespace Code = EventCommandCode;

using Environment = std::vector<std::pair<std::string, std::string>>;
Environment English() { return {{"LC_ALL", "en_US.UTF-8"}}; }
Environment Japanese() { return {{"LC_ALL", "ja_JP.UTF-8"}}; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class WriteCauseScenario : public scenario::ScenarioTest {
 protected:
  // The final frame's pixels that are pale yellow (the cause line's colour:
  // red and green high, blue well below them) in rows [top, bottom).
  int PaleYellowPixels(int top, int bottom, int* rightmost = nullptr) {
    const Platform::Handle frame = Platform::LoadImageFromFile(ScreenshotPath());
    EXPECT_GT(frame, 0);
    int count = 0;
    if (rightmost) *rightmost = -1;
    if (frame <= 0) return 0;
    int width = 0, height = 0;
    Platform::GetImageSize(frame, &width, &height);
    for (int y = top; y < bottom && y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t p = gfxtest::ImagePixel(frame, x, y);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r > 0x80 && g > 0x80 && b + 0x30 < r && b + 0x30 < g) {
          ++count;
          if (rightmost && x > *rightmost) *rightmost = x;
        }
      }
    Platform::ReleaseHandle(frame);
    return count;
  }
};

// A full disk at start (here the process's file-size limit, which the
// runner's writer meets as a full disk: every write of a file fails): each
// Game.ini box says why under its text, in the box's own language (the
// start's first boxes come before the game's language is known), and
// standard error says once that the error log cannot be written, so its
// lines are there only. Game.ini keeps what it held.
TEST_F(WriteCauseScenario, AFullDiskAtStartIsNamedAndTheUnwritableLogIsSaid) {
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  const std::string ini = "[DEFAULT]\r\nFrameSkip=1\r\n";
  ASSERT_TRUE(WriteFile("Game.ini", ini));
  const std::string englishBox = "runner: message box [Write error] (OK, answered OK): Could not write to Game.ini.\n";
  const std::string japaneseBox = "runner: message box [書き込みエラー] (OK, answered OK): Game.iniに書き込めませんでした。\n";
  const std::string englishCause =
      "Game.ini cannot be written: " + folder_ + "Game.ini would pass the largest file size allowed here";
  const std::string japaneseCause =
      "Game.iniに書き込めません：" + folder_ + "Game.ini がこのシステムで許されるファイルの大きさを超えます";
  const std::string englishLog = "runner: Game_ErrorLog.txt cannot be written: " + folder_ +
                                 "Game_ErrorLog.txt would pass the largest file size allowed here (the errors are "
                                 "on standard error only)\n";
  const std::string japaneseLog = "runner: Game_ErrorLog.txtに書き込めません：" + folder_ +
                                  "Game_ErrorLog.txt がこのシステムで許されるファイルの大きさを超えます(エラーは標準エラー出力にのみ表示されます)\n";
  struct Case {
    const char* name;
    Environment env;
    bool japaneseOnly;
  };
  for (const Case& c : {Case{"English", English(), false}, Case{"Japanese", Japanese(), true}}) {
    SCOPED_TRACE(c.name);
    LimitFileSize(0);
    const scenario::RunResult run = Run(60, {}, c.env);
    LimitFileSize(-1);
    EXPECT_EQ(run.exitCode, 0) << run;
    // Every box: the cause said before it and shown under its text, in its
    // language.
    size_t boxes = 0, english = 0;
    for (size_t at = run.err.find("runner: message box ["); at != std::string::npos;
         at = run.err.find("runner: message box [", at + 1)) {
      ++boxes;
      const bool isEnglish = run.err.compare(at, englishBox.size(), englishBox) == 0;
      english += isEnglish;
      ASSERT_TRUE(isEnglish || run.err.compare(at, japaneseBox.size(), japaneseBox) == 0) << run;
      const std::string& cause = isEnglish ? englishCause : japaneseCause;
      const std::string under = "runner: message box | \nrunner: message box | " + cause + "\n";
      EXPECT_EQ(run.err.find(under, at), run.err.find("runner: message box | \n", at)) << run;
      EXPECT_EQ(run.err.rfind("runner: " + cause + "\n", at) + cause.size() + 9, at) << "said just before\n" << run;
    }
    EXPECT_GE(boxes, 2u) << run;
    if (c.japaneseOnly)
      EXPECT_EQ(english, 0u) << run;
    else
      EXPECT_GE(english, 1u) << run;
    EXPECT_EQ(Count(run.err, englishLog) + Count(run.err, japaneseLog), 1u) << run;
    EXPECT_EQ(ReadFile("Game.ini"), ini);
    EXPECT_EQ(fs::exists(folder_ + "Game_ErrorLog.txt") ? fs::file_size(folder_ + "Game_ErrorLog.txt") : 0u, 0u);
  }
}

// A Japanese game's start without Game.dat: the line under the box that
// says which folder must hold it is Japanese, as the box is.
TEST_F(WriteCauseScenario, AJapaneseStartWithoutGameDatSaysWhereInJapanese) {
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  fs::remove(folder_ + "Data/BasicData/Game.dat");
  const scenario::RunResult run = Run(60, {}, Japanese());
  EXPECT_EQ(run.exitCode, 1) << run;
  const std::string cause = folder_ + "Data/BasicData/ にも " + folder_ + " にも Game.dat がありません：";
  EXPECT_NE(run.err.find("runner: message box | " + cause), std::string::npos) << run;
  EXPECT_EQ(run.err.find("no Game.dat in"), std::string::npos) << run;
}

// A band on a 640-pixel game (the basic game at twice its size): a cause
// whose path lies in the game folder shows it relative to the folder (the
// folder that is wrong, "Save", in full), and a cause wider than the
// screen goes on in a second row inside the band, not past the window's
// edge.
TEST_F(WriteCauseScenario, TheBandsCauseLineIsShortenedAndBrokenAt640Pixels) {
  const std::string longName =
      "Picture/The notes of the journey that the author kept for the whole of the second chapter.png";
  // A name that needs three rows: the reason after it ("cannot be decoded")
  // was cut at the second row's end.
  const std::string longerName =
      "Picture/The notes of the journey that the author kept for the whole of the second chapter, with the maps "
      "of every town the party passed through on the long road from the harbour to the mountains.png";
  struct Case {
    const char* name;
    std::vector<EventCommandLine> lines;
    std::string prepare;  // "save-file": a file where the Save folder must be; else the picture
    std::string saidCause;
    int rows;
    const char* golden;
  };
  const Case cases[] = {
      {"a picture of a long name that is no image",
       {Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {longName})}, "picture",
       "\"" + longName + "\" cannot be decoded: unknown image format", 2, "band_640_two_row_cause"},
      {"a file where the Save folder must be", {Line(0, {Code::SaveLoad, 0, 1})}, "save-file",
       folder_ + "Save/SaveData01.sav cannot be written: a file stands where the folder " + folder_ + "Save must be",
       1, "band_640_save_folder_cause"},
      {"a picture of a name that needs three rows",
       {Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {longerName})}, "longer",
       "\"" + longerName + "\" cannot be decoded: unknown image format", 3, "band_640_three_row_cause"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    shellgame::GameSpec game = scenario::BasicGameRunningOnce(c.lines);
    game.gameDat.byteSettings[32] = 2;
    ASSERT_TRUE(WriteGame(game));
    if (c.prepare == "save-file") ASSERT_TRUE(WriteFile("Save", "not a folder"));
    if (c.prepare == "picture") ASSERT_TRUE(WriteFile("Data/" + longName, "plain text, no image"));
    if (c.prepare == "longer") ASSERT_TRUE(WriteFile("Data/" + longerName, "plain text, no image"));
    const scenario::RunResult run = Run(120, {}, English());
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_NE(run.err.find("runner: " + c.saidCause), std::string::npos) << run;
    int rightmost = -1;
    EXPECT_GT(PaleYellowPixels(272, 284, &rightmost), 100);
    EXPECT_LT(rightmost, 640 - 4) << "the first row ends inside the screen";
    // Each row after the first in the band, none past the last (a row's
    // window leaves out the two pixel rows the one above reaches into).
    for (int row = 1; row < 4; ++row) {
      const int yellow = PaleYellowPixels(276 + row * 10, 284 + row * 10);
      if (row < c.rows)
        EXPECT_GT(yellow, 50) << "row " << row + 1;
      else
        EXPECT_EQ(yellow, 0) << "row " << row + 1;
    }
    EXPECT_TRUE(ScreenshotMatchesGolden(c.golden, 48, 400));
  }
}

// A game's own text output and file copy where a file stands for the
// folder they write in: the box keeps its words (a folder that may not
// exist; an error number), and the line under it, said on standard error
// first and kept in the error log, says what stood in the way, in the
// game's language. The game plays on.
TEST_F(WriteCauseScenario, AGamesOwnWritesSayWhatStoodInTheirWay) {
  struct Case {
    const char* name;
    EventCommandLine line;
    Environment env;
    std::string cause;  // "@" stands for the game folder
    std::string box;
  };
  const Case cases[] = {
      {"text output, English", Line(0, {Code::StringOperation, scenario::kStr, scenario::kStringWriteFile, 0}, {"Out/a.txt"}),
       English(), "Out/a.txt cannot be written: a file stands where the folder @Out must be",
       "[error] [Text output] The file could not be written."},
      {"file copy, Japanese", Line(0, {Code::FileOperation, 2, 0}, {"Game.ini", "Out/a.txt"}), Japanese(),
       "Out/a.txtに書き込めません：フォルダー @Out があるべき場所にファイルがあります", "[error] ファイルのコピーに失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({c.line})));
    ASSERT_TRUE(WriteFile("Out", "not a folder"));
    std::string cause = c.cause;
    cause.replace(cause.find('@'), 1, folder_);
    const scenario::RunResult run = Run(60, {}, c.env);
    EXPECT_EQ(run.exitCode, 0) << run;
    const size_t said = run.err.find("runner: " + cause + "\n");
    ASSERT_NE(said, std::string::npos) << run;
    EXPECT_NE(run.err.find(c.box, said), std::string::npos) << "the box after the cause\n" << run;
    EXPECT_NE(ErrorLog().find(cause.substr(cause.find("Out"))), std::string::npos) << ErrorLog();
    EXPECT_EQ(ReadFile("Out"), "not a folder");
  }
}

// A screenshot that cannot be written (a folder stands at its name): the
// notice says it failed and shows why under the file's name, and standard
// error and the error log say the cause.
TEST_F(WriteCauseScenario, AScreenshotThatCannotBeWrittenSaysWhy) {
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  // The virtual clock names the screenshot of frame 60 within the first
  // seconds of 09:00.
  for (int second = 0; second < 10; ++second)
    fs::create_directories(folder_ + "ScreenShot_2020_0101_09_00_0" + std::to_string(second) + ".png");
  WriteInput("60 key PrintScreen down\n+2 key PrintScreen up\n");
  const scenario::RunResult run = Run(120, {}, English());
  ASSERT_EQ(run.exitCode, 0) << run;
  const size_t said = run.err.find("runner: ScreenShot_2020_0101_09_00_0");
  ASSERT_NE(said, std::string::npos) << run;
  const std::string line = run.err.substr(said, run.err.find('\n', said) - said);
  EXPECT_NE(line.find(".png cannot be written: " + folder_ + "ScreenShot_2020_0101_09_00_0"), std::string::npos)
      << line;
  EXPECT_NE(line.find(".png is a folder, not a file"), std::string::npos) << line;
  EXPECT_NE(ErrorLog().find(line.substr(std::string("runner: ").size())), std::string::npos) << ErrorLog();
  // The notice's cause line, in pale yellow, under the file's name.
  EXPECT_GT(PaleYellowPixels(0, scenario::kScreenHeight), 100);
}

// The system command's screen save in test play on a disk that takes no
// file its size (the process's file-size limit, past which the writer
// fails as on a full disk; Game.ini and the log are smaller): the box says
// it failed and the line under it why, said on standard error first and
// kept in the error log, in the game's language. Before, the box stood
// alone.
TEST_F(WriteCauseScenario, TheSystemCommandsScreenSaveInTestPlaySaysWhy) {
  constexpr int64_t kRoomForSmallFiles = 2048;
  constexpr int32_t kSystemScreenSave = 17;
  struct Case {
    const char* name;
    Environment env;
    std::string cause;  // "@" stands for the game folder
    std::string box;
  };
  const Case cases[] = {
      {"English", English(), "Shot.jpg cannot be written: @Shot.jpg would pass the largest file size allowed here",
       "[error] Failed to save the screenshot."},
      {"Japanese", Japanese(), "Shot.jpgに書き込めません：@Shot.jpg がこのシステムで許されるファイルの大きさを超えます",
       "[error] スクリーンショットの保存に失敗しました."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({Line(0, {Code::SystemCommand, kSystemScreenSave, 0}, {"Shot.jpg"})})));
    std::string cause = c.cause;
    cause.replace(cause.find('@'), 1, folder_);
    LimitFileSize(kRoomForSmallFiles);
    const scenario::RunResult run = Run(60, {"Test_Of_Main"}, c.env);
    LimitFileSize(-1);
    EXPECT_EQ(run.exitCode, 0) << run;
    const size_t said = run.err.find("runner: " + cause + "\n");
    ASSERT_NE(said, std::string::npos) << run;
    EXPECT_NE(run.err.find(c.box, said), std::string::npos) << "the box after the cause\n" << run;
    EXPECT_NE(ErrorLog().find(cause + "\r\n"), std::string::npos) << ErrorLog();
    EXPECT_FALSE(fs::exists(folder_ + "Shot.jpg"));
  }
}

}  // namespace
