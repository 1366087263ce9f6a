// A hostile game through the real runner whose window-title templates hold
// millions of title markers: each marker becomes the game's title, so the
// templates asked for gigabytes at every title update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

// Named, so that its helpers meet no neighbour's in a combined unit.
namespace titletemplate {
namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

// System string 60: the window title the game sets.
constexpr int32_t kWindowTitleString = 9900060;

class TitleTemplateScenario : public scenario::ScenarioTest {};

// Game.dat's title templates (strings 11 and 12) of a million markers each
// and a title of 1 KB (1 GB at each title update), then a string command
// writing a template of two million markers (2 GB): the game starts with
// its title shown as far as a title bar shows it, the string command is
// refused with the expansion's report, and the game goes on to write its
// file, all in 1 GB of address space.
TEST_F(TitleTemplateScenario, TemplatesOfMillionsOfTitleMarkersPlayOnWithTheStringsReport) {
  std::vector<EventCommandLine> lines = {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"<TITLE>"})};
  // Doubled 21 times: two million markers, 14.7 MB.
  for (int k = 0; k < 21; ++k) lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\s[0]\\s[0]"}));
  lines.push_back(Line(0, {Code::StringOperation, kWindowTitleString, kStringSet, 0}, {"\\s[0]"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}));
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(lines);
  std::string markers;
  for (int i = 0; i < 1000000; ++i) markers += "<TITLE>";
  auto& strings = game.gameDat.strings;
  if (strings.size() < 13) strings.resize(13);
  strings[0] = std::string(1024, 'Q');
  strings[11] = markers;
  strings[12] = markers;
  ASSERT_TRUE(WriteGame(game));
  // The player holds the decide key, which closes the report.
  WriteInput("0 key Z down\n");
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(uint64_t{1} << 30);
#endif
  const scenario::RunResult run = Run(120);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run;
  EXPECT_EQ(ReadFile("after.txt"), "went on");
  const std::string log = ErrorLog();
  size_t reports = 0;
  const std::string report = "The text was not expanded: it would exceed the limit of one string";
  for (size_t at = log.find(report); at != std::string::npos; at = log.find(report, at + 1)) ++reports;
  EXPECT_EQ(reports, 1u) << log.substr(0, 2000);
}

}  // namespace
}  // namespace titletemplate
