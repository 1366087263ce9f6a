// A long Japanese picture name reported as missing: the path in the report
// is cut short at a whole character, so standard error and the error log
// hold text a terminal and an editor show, not half a character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "services/text/text_encoding.h"
#include "tests/scenario/scenario_harness.h"

namespace cutreporttext {
namespace {

using scenario::Line;
using scenario::kNeutralTint;
namespace Code = EventCommandCode;

class CutReportTextScenario : public scenario::ScenarioTest {};

// Three names of 3-byte characters, shifted by one byte each: whatever the
// length of the folder before them, the cut of at least two falls inside a
// character.
TEST_F(CutReportTextScenario, ALongJapaneseNameIsReportedCutAtAWholeCharacter) {
  std::string characters;
  for (int i = 0; i < 120; ++i) characters += "\xe5\xad\x97";  // 字
  const std::vector<std::string> pads = {"", "a", "aa"};
  std::vector<EventCommandLine> lines;
  for (size_t k = 0; k < pads.size(); ++k)
    lines.push_back(Line(0, {Code::Picture, 0, static_cast<int32_t>(k + 1), 0, 1, 1, 1, 255, 0, 0, 100, 0, 0,
                             kNeutralTint},
                         {"Picture/" + pads[k] + characters + ".png"}));
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  // Each report's band is dismissed in turn.
  WriteInput("60 tap Z\n90 tap Z\n120 tap Z\n");
  const scenario::RunResult run = Run(160, {}, {{"LC_ALL", "en_US.UTF-8"}});
  ASSERT_EQ(run.exitCode, 0) << run;
  const std::string log = ErrorLog();
  for (const std::string& pad : pads) {
    SCOPED_TRACE("pad \"" + pad + "\"");
    // The name's start is reported, in whole characters.
    const std::string start = "Picture/" + pad + "\xe5\xad\x97\xe5\xad\x97";
    EXPECT_NE(run.err.find(start), std::string::npos) << run;
    EXPECT_NE(log.find(start), std::string::npos) << log;
  }
  // A byte that is not UTF-8 is printed escaped on standard error and kept
  // raw in the log.
  EXPECT_EQ(run.err.find("\\x"), std::string::npos) << run;
  EXPECT_TRUE(IsValidUtf8(run.err.c_str())) << run;
  EXPECT_TRUE(IsValidUtf8(log.c_str())) << log;
}

}  // namespace
}  // namespace cutreporttext
