// A hostile game through the real runner that gives many characters graphic
// names of megabytes that name no file, then raises the reload request of
// every sprite each frame: each name is looked up and reported once per
// change, the frames stay ordinary, and the runner ends on its close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

// Named, so that its helpers meet no neighbour's in a combined unit.
namespace failednameframes {
namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
namespace Code = EventCommandCode;

constexpr int32_t kNamed = 15;             // map events 0..14 take the long names
constexpr int32_t kChanging = kNamed;      // map event 15 takes a short name every frame
constexpr int kDoublings = 20;             // 1 MiB of padding
constexpr int kPaddings = 3;               // a name of 3 MiB, past the 1 MiB the graphic cache keeps
// The string operation's setting from another string variable.
constexpr int32_t kStringSetFromString = 1;
constexpr int32_t kNamedAgain = 2;         // events 0 and 1 take their names once more
constexpr int kFramesBetween = 30;
constexpr char kMissingReport[] = "*LoadGraphic error: The following file was not found";

// The graphic name of map event e, as a string the game writes.
constexpr int32_t EventGraphic(int32_t e) { return 9100000 + 10 * e + 9; }

class FailedNameFrameScenario : public scenario::ScenarioTest {
 protected:
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// 15 events named by names of 3 MiB, two of them again later; between and
// after, the last event takes a short graphic every frame, which asks every
// sprite to reload. Each failed name was looked up and reported again at
// each such frame (at 32 MB a name, frames of seconds: the run never reached
// its end); now each is reported once per name given, and the run ends at
// its frame bound like any other.
TEST_F(FailedNameFrameScenario, MegabyteNamesOfFifteenCharactersAreReportedOncePerChange) {
  std::vector<EventCommandLine> lines = {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"x"})};
  for (int k = 0; k < kDoublings; ++k)
    lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\s[0]\\s[0]"}));
  std::string padding;
  for (int k = 0; k < kPaddings; ++k) padding += "\\s[0]";
  lines.push_back(Line(0, {Code::StringOperation, kStr + 1, kStringSet, 0}, {padding + ".png"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {""}));
  const auto name = [&lines](int32_t events) {
    for (int32_t e = 0; e < events; ++e)
      lines.push_back(Line(0, {Code::StringOperation, EventGraphic(e), kStringSetFromString, kStr + 1}));
  };
  const auto changeEveryFrame = [&lines](int32_t times) {
    lines.push_back(Line(0, {Code::LoopTimes, times}));
    lines.push_back(Line(1, {Code::StringOperation, EventGraphic(kChanging), kStringSet, 0}, {scenario::kMarkerSheet}));
    lines.push_back(Line(1, {Code::Wait, 1}));
    lines.push_back(Line(0, {Code::LoopEnd}));
  };
  name(kNamed);
  changeEveryFrame(kFramesBetween);
  name(kNamedAgain);
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"named again"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, scenario::kStringWriteFile, 0}, {"Results/named.txt"}));
  // Until the runner is closed.
  changeEveryFrame(1000000);
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(lines);
  for (int32_t e = 0; e <= kChanging; ++e)
    game.maps[0].data.events.push_back(scenario::MakeEvent(e, 2 + e, 5, 0, {}, scenario::kMarkerSheet));
  game.maps[0].data.header.eventCount = kChanging + 1;
  ASSERT_TRUE(WriteGame(game));
  // The player holds the decide key, which closes each report.
  WriteInput("0 key Z down\n");
  const scenario::RunResult run = Run(kFramesBetween * 2 + (kNamed + kNamedAgain) * 10 + 300);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("Results/named.txt"), "named again");
  // Each name reported as it was given, each time it was given.
  EXPECT_EQ(Count(ErrorLog(), kMissingReport), static_cast<size_t>(kNamed + kNamedAgain)) << ErrorLog().substr(0, 2000);
}

}  // namespace
}  // namespace failednameframes
