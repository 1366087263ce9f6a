// Hostile games claiming millions of command lines, through the real
// runner: a line stored in 4 bytes takes about 200 in memory, so a few
// megabytes of lines asked for hundreds of megabytes. Past the event-command
// budget the file is refused as too large before the lines are made:
// CommonEvent.dat ends the game in order as any common-event file it cannot
// read does, an import is reported and the game plays on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/common_event.h"
#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/game_file_writer.h"

namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

// Lines past the default budget (256 MiB, about 1.6 million line records):
// an 8 MB file whose lines took ~400 MB before they were counted.
constexpr int32_t kClaimedLines = 2000000;
// The address space of the runs: the lines as they were made did not fit.
constexpr uint64_t kCommandAddressSpace = uint64_t{512} << 20;
constexpr uint8_t kCommonFormat = 0x90;

// The stored bytes of one common event (no name, no trigger) holding
// `lines` lines of four bytes each.
std::vector<uint8_t> EventOfEmptyLines(int32_t lines) {
  return scenario::StoredEventOfEmptyLines(gamefiles::StoredCommonEvent{}, lines);
}

std::string CommonEventFileOfLines(int32_t lines) {
  gamefiles::ByteWriter body;
  body.U8(kCommonFormat);
  body.I32(1);
  body.Raw(EventOfEmptyLines(lines));
  body.U8(kCommonFormat);
  const std::vector<uint8_t> file = gamefiles::AssembleDataFile({}, 'C', body.bytes);
  return std::string(file.begin(), file.end());
}

std::string ImportOfLines(int32_t lines) {
  gamefiles::ByteWriter file;
  file.I32(kCommonImportMagic);
  file.I32(1);
  file.Raw(EventOfEmptyLines(lines));
  return std::string(file.bytes.begin(), file.bytes.end());
}

class CommandBudgetScenario : public scenario::ScenarioTest {};

TEST_F(CommandBudgetScenario, ACommonEventFileClaimingMoreLinesThanTheBudgetIsRefusedAsTooLarge) {
  ASSERT_TRUE(WriteGame(scenario::BasicGame()));
  const std::string file = CommonEventFileOfLines(kClaimedLines);
  ASSERT_TRUE(WriteFile("Data/BasicData/CommonEvent.dat", file));
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(kCommandAddressSpace);
#endif
  const scenario::RunResult run = Run(60);
  // As any common-event file the game cannot read, it ends the game.
  EXPECT_TRUE(EndedForTooLargeFile(run, "Data/BasicData/CommonEvent.dat", "Data/BasicData/CommonEvent.dat", file));
  EXPECT_NE(GameIni().find("\r\nStart=0\r\n"), std::string::npos) << GameIni();
}

TEST_F(CommandBudgetScenario, AnImportClaimingMoreLinesThanTheBudgetIsReportedAndTheGamePlaysOn) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::CallCommonEventByName, 0, 0}, {"Data/lines.common"}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"after the import"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
  });
  // A map event running beside: the map plays on.
  game.maps[0].data.events.push_back(scenario::MakeEvent(
      1, 3, 3, static_cast<uint8_t>(EventTrigger::Parallel),
      {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"map event"}),
       Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"map.txt"})}));
  game.maps[0].data.header.eventCount = static_cast<int32_t>(game.maps[0].data.events.size());
  ASSERT_TRUE(WriteGame(game));
  ASSERT_TRUE(WriteFile("Data/lines.common", ImportOfLines(kClaimedLines)));
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(kCommandAddressSpace);
#endif
  WriteInput("70 tap Z\n90 tap Z\n");  // the refusal's report waits for the player
  const scenario::RunResult run = Run(130);
  EXPECT_EQ(run.signal, 0) << run;
  ASSERT_EQ(run.exitCode, 0) << run;
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("Data/lines.common is refused: its command lines would take more memory"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("out of memory"), std::string::npos) << log;
  EXPECT_EQ(ReadFile("after.txt"), "after the import");
  EXPECT_EQ(ReadFile("map.txt"), "map event");
}

}  // namespace
