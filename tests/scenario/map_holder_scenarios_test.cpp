// What a game's common events and map rows make the runner hold, through
// the real runner in a small address space: AutoRun events holding most of
// the line budget are held once (the AutoRun queue took a copy of every
// one), and a map row's panorama text of millions of line breaks is read
// for its four lines (it was split whole at every map load).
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

constexpr uint8_t kCommonFormat = 0x90;
// The address space of the runs: the program (~180 MiB), the game and its
// lines once.
constexpr uint64_t kHolderAddressSpace = uint64_t{400} << 20;

// The game plays: its start event writes this file once the map is entered.
std::vector<EventCommandLine> WritesPlayed() {
  return {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"played"}),
          Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"played.txt"})};
}

class MapHolderScenario : public scenario::ScenarioTest {
 protected:
  void ExpectPlayed(const scenario::RunResult& run) {
    EXPECT_EQ(run.signal, 0) << run;
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("played.txt"), "played") << run;
    EXPECT_EQ(ErrorLog().find("out of memory"), std::string::npos) << ErrorLog();
  }
};

// 800,000 lines, 160 MB in memory (200 B a line), in an AutoRun event whose
// condition never holds: the queue's copy took as much again, past the
// address space.
TEST_F(MapHolderScenario, AutoRunEventsHoldingMostOfTheLineBudgetAreHeldOnce) {
  constexpr int32_t kAutoRunLines = 800000;
  constexpr int32_t kNeverSet = scenario::kVar + 5;
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(WritesPlayed());
  game.writeCommonEvents = false;
  ASSERT_TRUE(WriteGame(game));
  gamefiles::StoredCommonEvent waiting;
  waiting.event.id = 1;
  waiting.event.trigger = scenario::kAutoRunWhenEqual;
  waiting.event.conditionVariable = kNeverSet;
  waiting.event.conditionValue = 1;
  gamefiles::ByteWriter body;
  body.U8(kCommonFormat);
  body.I32(2);
  gamefiles::WriteCommonEvent(body, game.commonEvents.front());
  body.Raw(scenario::StoredEventOfEmptyLines(waiting, kAutoRunLines));
  body.U8(kCommonFormat);
  const std::vector<uint8_t> file = gamefiles::AssembleDataFile({}, 'C', body.bytes);
  ASSERT_TRUE(WriteFile("Data/BasicData/CommonEvent.dat", std::string(file.begin(), file.end())));
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(kHolderAddressSpace);
#endif
  ExpectPlayed(Run(60));
  EXPECT_EQ(ErrorLog(), "");
}

// 8 million line breaks, 8 MB of text: split whole they took 545 MB and 5 s
// at the map load; the panorama reads its first four lines.
TEST_F(MapHolderScenario, APanoramaTextOfMillionsOfLineBreaksIsReadForItsFourLines) {
  constexpr size_t kLineBreaks = size_t{8} << 20;
  constexpr int32_t kPanoramaFromText = -3;
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(WritesPlayed());
  // The map table: file, music, sound, loop, panorama, music file, sound
  // file, panorama text.
  gamefiles::SimpleType maps{"Maps", {2000, 1000, 1001, 1002, 1003, 2001, 2002, 2003}, {}, {}, {}, {}, {}, 0};
  maps.numbers.push_back({-2, -2, 0, kPanoramaFromText});
  const std::string text = "MapChip/Tiles.png\n2\n3\n4" + std::string(kLineBreaks, '\n');
  maps.strings.push_back({game.maps[0].fileName, "", "", text});
  game.extraSystemTypes.push_back({0, maps});
  ASSERT_TRUE(WriteGame(game));
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(kHolderAddressSpace);
#endif
  ExpectPlayed(Run(60));
  // The first line named the panorama's file (an image smaller than the
  // screen, which is reported).
  EXPECT_NE(ErrorLog().find("MapChip/Tiles.png"), std::string::npos) << ErrorLog();
}

}  // namespace
