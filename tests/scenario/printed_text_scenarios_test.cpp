// What the player reads of a file in a box, on standard error and in the
// error log: the name as it is on disk, and a name a game chose with its
// control bytes written out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/save_writer.h"

namespace {

using scenario::Line;
using scenario::kNeutralTint;
namespace Code = EventCommandCode;

// The game lies in a folder whose name has capitals and a space, as a
// player's folders do: a name folded to lower case names no file there.
class PrintedTextScenario : public scenario::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    root_ = folder_;
    folder_ += "Upper Case/MyGame/";
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    const bool failed = HasFailure();
    ScenarioTest::TearDown();
    if (!failed) std::filesystem::remove_all(root_);
  }
  std::string root_;
};

// Lines of a text (LF or CR LF ends).
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A damaged save loaded as the game starts: the box names the file where the
// player finds it and the name it was moved to, not the folded name the
// save manager keys it by.
TEST_F(PrintedTextScenario, ADamagedSaveIsNamedAsItIsOnDiskAndByItsNewName) {
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({Line(0, {Code::SaveLoad, 1, 1})})));
  savefiles::SaveFileSpec damaged;
  damaged.title = "Scenario";
  damaged.startMarker = 0x18;
  const std::vector<uint8_t> bytes = savefiles::MakeSaveFile(damaged);
  ASSERT_TRUE(WriteFile("Save/SaveData01.sav", std::string(bytes.begin(), bytes.end())));

  const scenario::RunResult run = Run(60);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_TRUE(Exists("Save/SaveData01.sav.broken"));
  // The log drops the game's folder from the front of its lines.
  const std::vector<std::string> log = LinesOf(ErrorLog());
  ASSERT_EQ(log.size(), 4u) << ErrorLog();
  EXPECT_NE(log[0].find(".broken"), std::string::npos) << log[0];
  EXPECT_EQ(log[1], "Save/SaveData01.sav");
  EXPECT_EQ(log[2], "Save/SaveData01.sav.broken");
  EXPECT_NE(run.err.find("[error] " + folder_ + "Save/SaveData01.sav\n[error] " + folder_ +
                         "Save/SaveData01.sav.broken\n"),
            std::string::npos)
      << run;
}

// A picture whose name would write the terminal's clipboard, clear the
// screen and start a line of its own: standard error and the error log show
// the name with those bytes written out, and no line the game made up.
TEST_F(PrintedTextScenario, AHostilePictureNameIsPrintedAndLoggedWrittenOut) {
  const std::string name = "Picture/\x1b]52;c;cGF5bG9hZA==\x07\xC2\x9B" "2J\nrunner: forged.png";
  const std::string written = "Picture/\\x1b]52;c;cGF5bG9hZA==\\x07\\u009b2J\\nrunner: forged.png";
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {name}),
  })));

  const scenario::RunResult run = Run(60);
  ASSERT_EQ(run.exitCode, 0) << run;
  const std::string log = ErrorLog();
  for (const auto& [sink, text] : {std::pair<const char*, const std::string&>{"standard error", run.err},
                                   std::pair<const char*, const std::string&>{"error log", log}}) {
    SCOPED_TRACE(sink);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos) << text;
    EXPECT_NE(text.find(written), std::string::npos) << text;
    for (const std::string& line : LinesOf(text)) EXPECT_NE(line.rfind("runner: forged", 0), 0u) << line;
  }
  // The path rule refuses control characters in names: the cause line says
  // so, naming the file as the game gave it.
  EXPECT_NE(run.err.find("runner: the file name \"" + written + "\" is refused"), std::string::npos) << run;
}

// A picture name holding the invisible characters that turn a line around
// or break it in a viewer: standard error and the error log write them out
// as the control bytes are, so no line reads as one the program wrote.
TEST_F(PrintedTextScenario, FormatCharactersOfAPictureNameAreWrittenOut) {
  const std::string name = "Picture/a\xE2\x80\xAEgnp.txt\xE2\x80\xA8runner: forged\xE2\x81\xA6\xEF\xBB\xBF\xE2\x80\x8B.png";
  const std::string written = "Picture/a\\u202egnp.txt\\u2028runner: forged\\u2066\\ufeff\\u200b.png";
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {name}),
  })));

  const scenario::RunResult run = Run(60);
  ASSERT_EQ(run.exitCode, 0) << run;
  const std::string log = ErrorLog();
  for (const auto& [sink, text] : {std::pair<const char*, const std::string&>{"standard error", run.err},
                                   std::pair<const char*, const std::string&>{"error log", log}}) {
    SCOPED_TRACE(sink);
    for (const char* raw : {"\xE2\x80\xAE", "\xE2\x80\xA8", "\xE2\x81\xA6", "\xEF\xBB\xBF", "\xE2\x80\x8B"})
      EXPECT_EQ(text.find(raw), std::string::npos) << text;
    EXPECT_NE(text.find(written), std::string::npos) << text;
  }
}

// A data folder named on the command line outside the game's folder: the
// line that says so names the folder the player gave and the game's folder
// with their control bytes and invalid UTF-8 written out, whichever of the
// two carries them (a folder's name is anyone's choice, as a game's is).
TEST_F(PrintedTextScenario, TheLineOfADataFolderOutsideTheGameNamesBothWrittenOut) {
  struct Row {
    const char* name;
    std::string gameFolder;  // under the scratch folder
    std::string given;       // after -f
    std::string written;     // the start of the line as it must read
  };
  const Row rows[] = {
      {"the folder given", "Plain/", "../\x1b]0;owned\x07\xff\xC2\x9B",
       "runner: the data folder ../\\x1b]0;owned\\x07\\xff\\u009b/ is outside the game folder " + root_ + "Plain/"},
      {"the game's folder", "Game\x1b[2J\xfe\xE2\x80\xAE/", "../Data",
       "runner: the data folder ../Data/ is outside the game folder " + root_ + "Game\\x1b[2J\\xfe\\u202e/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    folder_ = root_ + row.gameFolder;
    std::filesystem::create_directories(folder_);
    const scenario::RunResult run = Run(30, {"-f", row.given}, {{"LC_ALL", "en_US.UTF-8"}});
    EXPECT_EQ(run.exitCode, 1) << run;
    EXPECT_NE(run.err.find(row.written + "; start the runner in the game's folder\n"), std::string::npos) << run;
    for (const char* raw : {"\x1b", "\x07", "\xff", "\xfe", "\xC2\x9B", "\xE2\x80\xAE"})
      EXPECT_EQ(run.err.find(raw), std::string::npos) << run;
  }
}

}  // namespace
