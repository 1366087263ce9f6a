// A hostile game whose single lines cost minutes on the text it builds (a
// search for a needle of megabytes that matches everywhere up to its last
// byte, a removal with a long needle, a party graphic name of megabytes of
// "/", a range of text pictures) ends in order when SIGTERM arrives during
// them, headless and in a real window: every such line now ends at once,
// and long walks inside one line look for the end themselves.
#include <gtest/gtest.h>

#include <signal.h>


#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kNeutralTint;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kTextKind;
namespace Code = EventCommandCode;

constexpr int32_t kFromVariable = 1;
constexpr int32_t kAppend = 1 << 8, kRemoveAll = 8 << 8, kTextBefore = 10 << 8;
constexpr int32_t kPlayerGraphic = 9900010;
constexpr int32_t kPictureRange = 1 << 24;

// S0: 4 MB of "a"; S1: 2 MB of "a" and a "b"; S2: 16 KB of "a" and a "b";
// S3: 4 MB of "/". Then "started" is written to a.txt (the signal goes
// then) and a loop runs the costly lines for ever.
shellgame::GameSpec LongLineGame() {
  std::vector<EventCommandLine> lines;
  auto doubled = [&](int32_t id, const std::string& piece, int times) {
    lines.push_back(Line(0, {Code::StringOperation, kStr + id, kStringSet, 0}, {piece}));
    for (int i = 0; i < times; ++i)
      lines.push_back(Line(0, {Code::StringOperation, kStr + id, kAppend | kFromVariable, kStr + id}));
  };
  doubled(0, std::string(1024, 'a'), 12);
  doubled(1, std::string(1024, 'a'), 11);
  lines.push_back(Line(0, {Code::StringOperation, kStr + 1, kAppend, 0}, {"b"}));
  doubled(2, std::string(1024, 'a'), 4);
  lines.push_back(Line(0, {Code::StringOperation, kStr + 2, kAppend, 0}, {"b"}));
  doubled(3, std::string(1024, '/'), 12);
  lines.push_back(Line(0, {Code::StringOperation, kStr + 4, kStringSet, 0}, {"started"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 4, kStringWriteFile, 0}, {"a.txt"}));
  lines.push_back(Line(0, {Code::Loop}));
  for (int32_t target : {5, 6}) {
    lines.push_back(Line(1, {Code::StringOperation, kStr + target, kStringSet | kFromVariable, kStr}));
  }
  lines.push_back(Line(1, {Code::StringOperation, kStr + 5, kTextBefore | kFromVariable, kStr + 1}));
  lines.push_back(Line(1, {Code::StringOperation, kStr + 6, kRemoveAll | kFromVariable, kStr + 2}));
  lines.push_back(Line(1, {Code::StringOperation, kPlayerGraphic, kStringSet | kFromVariable, kStr + 3}));
  lines.push_back(Line(1, {Code::Picture, kTextKind | kPictureRange, 1, 0, 0, 0, 1, 255, 0, 0, 100, 0, 0,
                           kNeutralTint, 0, 9000},
                       {"A text shown in every picture of the range"}));
  lines.push_back(Line(0, {Code::LoopEnd}));
  return scenario::BasicGameRunningOnce(lines);
}

class LongLineEndScenario : public scenario::ScenarioTest {
 protected:
  // The orderly end: exit code 0, no signal, Game.ini written at the
  // shutdown, nothing reported.
  void ExpectOrderlyEnd(const scenario::RunResult& run) {
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(run.signal, 0) << run;
    EXPECT_EQ(ReadFile("a.txt"), "started");
    EXPECT_NE(GameIni().find("Start=0\r\n"), std::string::npos) << GameIni();
    EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  }
};

// Before, the first search of the loop alone kept the signal waiting for
// minutes (the test program then runs out of its CTest time limit).
TEST_F(LongLineEndScenario, SigtermEndsTheLongLinesInOrder) {
  ASSERT_TRUE(WriteGame(LongLineGame()));
  SignalOnceFileExists(SIGTERM, "a.txt");
  const scenario::RunResult run = Run(100000);
  ASSERT_TRUE(run.signalSent) << run;
  ExpectOrderlyEnd(run);
}

TEST_F(LongLineEndScenario, SigtermEndsTheLongLinesOfAWindowInOrder) {
  ASSERT_TRUE(WriteGame(LongLineGame()));
  SignalOnceFileExists(SIGTERM, "a.txt");
  const scenario::RunResult run = Run(100000, {}, scenario::RealWindowRun());
  ASSERT_TRUE(run.signalSent) << run;
  ExpectOrderlyEnd(run);
}

// A run's stated frame time (RUNNER_FRAME_SECONDS) closes the run once the
// frame outlasts it, as it does for any frame that does not end.
TEST_F(LongLineEndScenario, TheStatedFrameTimeOfARunEndsTheLongLinesInOrder) {
  ASSERT_TRUE(WriteGame(LongLineGame()));
  const scenario::RunResult run = Run(60, {}, {{"RUNNER_FRAME_SECONDS", "5"}});
  ExpectOrderlyEnd(run);
  EXPECT_NE(run.err.find("s without ending; RUNNER_FRAME_SECONDS=5 closes the run"),
            std::string::npos)
      << run;
}

}  // namespace
