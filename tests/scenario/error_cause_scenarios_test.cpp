// The error log and standard error name what the program knows of an
// error's real cause in one line before the catalogue's report: the file and
// the decoder's reason for an image that fails, the rule a refused path broke.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/event_page.h"
#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/image_writer.h"

namespace {

using scenario::Line;
using scenario::kNeutralTint;
namespace Code = EventCommandCode;

class ErrorCauseScenario : public scenario::ScenarioTest {};

std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A PNG cut short: its signature is right, its image data is missing.
std::string TruncatedPng() {
  const std::string whole = Bytes(imagefiles::CellSheet(3, 4, 16, 24, std::vector<uint32_t>(12, 0xFF2080C0u)));
  return whole.substr(0, 60);
}

struct CauseCase {
  const char* name;
  bool asPicture;            // shown as a picture, else as a map event's character image
  std::string shownName;     // the file name the game gives
  std::string writtenFile;   // the file written under Data/ ("" none)
  std::string fileBytes;
  std::string cause;         // the cause line, or its start where it ends in ": "
  std::string catalogueLine;  // the catalogue's first line that follows it
};

TEST_F(ErrorCauseScenario, TheCauseLinePrecedesTheCataloguesReport) {
  const std::vector<CauseCase> cases{
      {"a picture of no image format", true, "Picture/Notes.png", "Picture/Notes.png", "plain text, no image",
       "\"Picture/Notes.png\" cannot be decoded: unknown image format", "[Show Picture] File read error"},
      {"a picture cut short", true, "Picture/Cut.png", "Picture/Cut.png", TruncatedPng(),
       "\"Picture/Cut.png\" cannot be decoded: the PNG data is cut short", "[Show Picture] File read error"},
      {"a picture whose name leaves its folder", true, "Picture/../../Sheet.png", "", "",
       "the file name \"Picture/../../Sheet.png\" is refused: the name holds a \".\" or \"..\" folder name",
       "[Show Picture] File read error"},
      {"a damaged character image", false, "CharaChip/Damaged.png", "CharaChip/Damaged.png", TruncatedPng(),
       "\"CharaChip/Damaged.png\" cannot be decoded: the PNG data is cut short",
       "[Access error] The file could not be accessed."},
      {"a character image with an absolute name", false, "/etc/passwd", "", "",
       "the file name \"/etc/passwd\" is refused: the name starts with a separator",
       "*LoadGraphic error: The following file was not found"},
  };
  for (const CauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    shellgame::GameSpec game;
    if (c.asPicture) {
      game = scenario::BasicGameRunningOnce({
          Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {c.shownName}),
      });
    } else {
      game = scenario::BasicGame();
      game.maps[0].data.events.push_back(scenario::MakeEvent(0, 4, 5, 0, {}, c.shownName));
      game.maps[0].data.header.eventCount = 1;
    }
    ASSERT_TRUE(WriteGame(game));
    if (!c.writtenFile.empty()) ASSERT_TRUE(WriteFile("Data/" + c.writtenFile, c.fileBytes));
    const scenario::RunResult run = Run(60);
    ASSERT_EQ(run.exitCode, 0) << run;
    const std::string log = ErrorLog();
    const size_t cause = log.find(c.cause);
    ASSERT_NE(cause, std::string::npos) << log;
    // One line: the reason follows on the same line, and the catalogue's
    // report begins on the next one.
    const size_t lineEnd = log.find("\r\n", cause);
    ASSERT_NE(lineEnd, std::string::npos) << log;
    if (c.cause.back() == ' ') EXPECT_GT(lineEnd, cause + c.cause.size()) << "no reason after the cause: " << log;
    EXPECT_EQ(log.compare(lineEnd + 2, c.catalogueLine.size(), c.catalogueLine), 0) << log;
    EXPECT_NE(run.err.find("runner: " + c.cause), std::string::npos) << run;
  }
}

// The decoder's reason is the catalogue's, in the game's language: a game
// on a Japanese system reads it in Japanese on standard error and in the
// log, one in English in English (the platform's own English reached both).
TEST_F(ErrorCauseScenario, TheDecodersReasonIsInTheGamesLanguage) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* language;
    std::string cause;
  };
  const std::vector<Case> cases{
      {"no image, Japanese", "plain text, no image", "ja_JP.UTF-8",
       "「Picture/Notes.png」をデコードできません：不明な画像形式です"},
      {"no image, English", "plain text, no image", "en_US.UTF-8",
       "\"Picture/Notes.png\" cannot be decoded: unknown image format"},
      {"cut short, Japanese", TruncatedPng(), "ja_JP.UTF-8",
       "「Picture/Notes.png」をデコードできません：PNG のデータが途中で切れています"},
      {"cut short, English", TruncatedPng(), "en_US.UTF-8",
       "\"Picture/Notes.png\" cannot be decoded: the PNG data is cut short"},
      {"too short for any format, Japanese", "GIF", "ja_JP.UTF-8",
       "「Picture/Notes.png」をデコードできません：データが空か、短すぎます"},
  };
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {"Picture/Notes.png"}),
  })));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFile("Data/Picture/Notes.png", c.bytes));
    std::filesystem::remove(folder_ + "Game_ErrorLog.txt");
    const scenario::RunResult run = Run(60, {}, {{"LC_ALL", c.language}});
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_NE(run.err.find("runner: " + c.cause + "\n"), std::string::npos) << run;
    EXPECT_NE(ErrorLog().find(c.cause + "\r\n"), std::string::npos) << ErrorLog();
  }
}

}  // namespace
