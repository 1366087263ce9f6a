// Imports and ranges in the running game: a common event of the game reads
// the self number of a common event a ".common" file added, as prepared
// lines do; ranges over a database type and the variables write what they
// reach, and a range past a type's rows or past the variables leaves one
// report in the error log.
#include <gtest/gtest.h>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/game_file_writer.h"

namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kVar;
namespace Code = EventCommandCode;

constexpr int32_t kSelf0 = 1600000;           // the running common event's self number 0
constexpr int32_t kAddedSelf0 = 15000200;     // self number 0 of common event 2, the added one
constexpr int32_t kCallCommon1 = 500001;
constexpr int32_t kUserType0 = 1000000000;     // User database type 0, row 0, field 0
constexpr int32_t kSetLeftConstant = 0x4;     // set, with a left operand taken as it stands
constexpr int32_t kSetAdd = 0, kSetRange = 0x10000 | 0xC;
constexpr const char* kLogSeparator = "--------------------";  // before each report in the log

class ImportAndRangeScenario : public scenario::ScenarioTest {};

// Common event 1 was prepared before the import, when common event 2 did not
// exist yet: its sum of the added event's self number with itself is
// prepared again by the import, and wraps as prepared sums do (the plain
// form clamps to 2,000,000,000).
TEST_F(ImportAndRangeScenario, AnEarlierCommonEventReadsTheSelfNumberOfAnImportedOne) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::CallCommonEventByName, 0, 0}, {"Data/extra.common"}),
      Line(0, {Code::CallCommonEvent, kCallCommon1}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"sum=\\v[1]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"sum.txt"}),
  });
  gamefiles::StoredCommonEvent earlier;
  earlier.event.commands = {
      Line(0, {Code::VariableOperation, kVar + 1, kAddedSelf0, kAddedSelf0, kSetAdd}),
      Line(0, {Code::EndOfList}),
  };
  game.commonEvents.push_back(earlier);
  ASSERT_TRUE(WriteGame(game));
  gamefiles::StoredCommonEvent added;
  added.event.name = "Added";
  added.event.commands = {
      Line(0, {Code::VariableOperation, kSelf0, 1500000000, 0, kSetLeftConstant}),
      Line(0, {Code::EndOfList}),
  };
  const std::vector<uint8_t> file = gamefiles::MakeCommonImport({added}, true);
  ASSERT_TRUE(WriteFile("Data/extra.common", std::string(file.begin(), file.end())));
  const scenario::RunResult run = Run(60);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("sum.txt"), "sum=-1294967296");
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

// Ranges of targets: one over a whole User database type grows it to the
// last row value ids address and writes every number cell, and reports its
// reads of the rows the type lacked once, with their count; one over the
// game's variables writes them; one past them reports once, with the
// number of refused targets. Each report waits for the player (and a line
// that read a missing row adds the frame's note of it).
TEST_F(ImportAndRangeScenario, RangesGrowATypeWriteTheVariablesAndReportOnce) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::VariableOperation, kUserType0, 7, 0, kSetRange, 999999}),
      Line(0, {Code::VariableOperation, kVar + 1, kUserType0 + 999902, 0, kSetAdd}),  // row 9999, field 2
      Line(0, {Code::VariableOperation, kVar + 2, 8, 0, kSetRange, 97}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"cell=\\v[1] last=\\v[99]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"range.txt"}),
      Line(0, {Code::VariableOperation, kVar + 100, 9, 0, kSetRange, 99899}),
  });
  // Two rows; number fields 0 and 2, a text field between.
  game.userTypes.push_back({"Items", {1000, 2000, 1001}, {{1, 2}, {3, 4}}, {{"a"}, {"b"}}, {"price", "name", "weight"},
                            {"first", "second"}, {0, 0, 0}, 0});
  ASSERT_TRUE(WriteGame(game));
  WriteInput("100 tap Z\n120 tap Z\n");  // the range's report, the frame's note
  const scenario::RunResult run = Run(160);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("range.txt"), "cell=7 last=8");
  const std::string log = ErrorLog();
  size_t reports = 0;
  for (size_t at = log.find(kLogSeparator); at != std::string::npos; at = log.find(kLogSeparator, at + 1)) {
    ++reports;
    at += std::string(kLogSeparator).size();
  }
  EXPECT_EQ(reports, 3u) << log;
  EXPECT_NE(log.find("Reading type 0 data number 2, which does not exist"), std::string::npos) << log;
  EXPECT_NE(log.find("(9998 such errors in this range)"), std::string::npos) << log;
  EXPECT_NE(log.find("2000100 (99900 such errors in this range)"), std::string::npos) << log;
}

}  // namespace
