// A game that names a missing graphic by a string of megabytes: the error
// band shows the name's start as it does for a name of kilobytes, and the
// log holds the name cut as it is printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

// Named, so that its helpers meet no neighbour's in a combined unit.
namespace longnamereport {
namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
namespace Code = EventCommandCode;

// The graphic name of map event 0, as a string the game writes.
constexpr int32_t kEventZeroGraphic = 9100000 + 9;

class LongNameReportScenario : public scenario::ScenarioTest {
 protected:
  // Runs a game that gives map event 0 the missing graphic "CharaChip/" +
  // 2^doublings x's + ".png" and ends while the band waits; the final
  // frame's PNG.
  std::string BandFrame(int doublings) {
    std::vector<EventCommandLine> lines = {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"x"})};
    for (int k = 0; k < doublings; ++k)
      lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\s[0]\\s[0]"}));
    lines.push_back(Line(0, {Code::StringOperation, kEventZeroGraphic, kStringSet, 0}, {"CharaChip/\\s[0].png"}));
    shellgame::GameSpec game = scenario::BasicGameRunningOnce(lines);
    game.maps[0].data.events.push_back(scenario::MakeEvent(0, 4, 5, 0, {}, ""));
    game.maps[0].data.header.eventCount = 1;
    EXPECT_TRUE(WriteGame(game));
    run_ = Run(90);
    EXPECT_EQ(run_.exitCode, 0) << run_;
    return ReadFile("screenshot.png");
  }
  scenario::RunResult run_;
};

// A name of 4 MiB shows in the band as one of 512 bytes: the start of the
// line, the rest clipped by the screen. Each half of it was laid out whole,
// for seconds, into a line wider than a mask may be, and showed nothing.
TEST_F(LongNameReportScenario, ANameOfMegabytesShowsInTheBandAsAShortOneDoes) {
  const std::string shortName = BandFrame(9);
  ASSERT_FALSE(shortName.empty()) << run_;
  const std::string megabytes = BandFrame(22);
  EXPECT_TRUE(megabytes == shortName) << "the band differs from the one of a 512-byte name";
  // The report's line names the file, cut as it is printed.
  const std::string log = ErrorLog();
  const size_t name = log.find("CharaChip/xxx");
  ASSERT_NE(name, std::string::npos) << log.substr(0, 300);
  const std::string line = log.substr(name, log.find("\r\n", name) - name);
  EXPECT_LT(line.size(), 4096u);
  EXPECT_NE(line.find("bytes left out"), std::string::npos) << line;
  EXPECT_NE(line.find("xxx.png"), std::string::npos) << line;
  EXPECT_LT(log.size(), 16384u);
}

}  // namespace
}  // namespace longnamereport
