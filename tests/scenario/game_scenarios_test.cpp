// Whole-game scenarios across the subsystems: a common event that computes
// and writes a text file, a touch event that shows a message, a choice whose
// answer changes a variable and what the map shows.
#include <gtest/gtest.h>

#include "gamedata/common_event.h"
#include "gamedata/event_page.h"
#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kAutoRunWhenEqual;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kVar;
namespace Code = EventCommandCode;

// Variable operation flags: both operands constants; the calculation and
// the assignment in their fields.
constexpr int32_t kConstants = 0x4 | 0x8;
constexpr int32_t kCalcAdd = 0 << 12, kCalcMultiply = 2 << 12;
constexpr int32_t kAssignSet = 0 << 8, kAssignAdd = 1 << 8;

EventCommandLine SetVariable(int8_t indent, int32_t id, int32_t value) {
  return Line(indent, {Code::VariableOperation, kVar + id, value, 0, kConstants | kCalcAdd | kAssignSet});
}

// Common event 0 runs once by itself at the start (variable 0 from 0 to 1).
void RunAtStart(shellgame::GameSpec& game, std::vector<EventCommandLine> lines) {
  auto& title = game.commonEvents.front().event;
  title.trigger = kAutoRunWhenEqual;
  title.conditionVariable = kVar;
  title.conditionValue = 0;
  lines.insert(lines.begin(), SetVariable(0, 0, 1));
  lines.push_back(Line(0, {Code::EndOfList}));
  title.commands = std::move(lines);
}

class GameScenario : public scenario::ScenarioTest {};

TEST_F(GameScenario, ACommonEventComputesAndWritesATextFile) {
  shellgame::GameSpec game = scenario::BasicGame();
  RunAtStart(game, {
                       // variable 1 := 6 * 7, then three times + 10
                       Line(0, {Code::VariableOperation, kVar + 1, 6, 7, kConstants | kCalcMultiply | kAssignSet}),
                       Line(0, {Code::LoopTimes, 3}),
                       Line(1, {Code::VariableOperation, kVar + 1, 10, 0, kConstants | kCalcAdd | kAssignAdd}),
                       Line(0, {Code::LoopEnd}),
                       Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"answer=\\v[1]"}),
                       Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"Results/answer.txt"}),
                   });
  ASSERT_TRUE(WriteGame(game));
  const scenario::RunResult run = Run(60);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("Results/answer.txt"), "answer=72");
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  // The orderly end leaves Game.ini saying the game started.
  EXPECT_NE(GameIni().find("Start=0\r\n"), std::string::npos) << GameIni();
}

// A map holding a negative tile value is reported when drawn, and the game
// then ends in order with exit code 1 (it played on with the cell empty).
TEST_F(GameScenario, ANegativeTileValueEndsTheGameAfterItsReport) {
  shellgame::GameSpec game = scenario::BasicGame();
  MapData& map = game.maps[0].data;
  map.layers[0][static_cast<size_t>(3 * map.header.height + 2)] = -5;  // the tile at (3, 2)
  ASSERT_TRUE(WriteGame(game));
  const scenario::RunResult run = Run(120);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 1) << run;
  // The report in the interface language (English here), with the value
  // and where it lies.
  EXPECT_NE(ErrorLog().find("-5 "), std::string::npos) << ErrorLog();
  EXPECT_NE(ErrorLog().find("X:3 Y:2"), std::string::npos) << ErrorLog();
}

TEST_F(GameScenario, WalkingIntoATouchEventShowsItsMessage) {
  shellgame::GameSpec game = scenario::BasicGame();
  constexpr int32_t kSignX = scenario::kStartX + 3;
  game.maps[0].data.events.push_back(
      scenario::MakeEvent(0, kSignX, scenario::kStartY, static_cast<uint8_t>(EventTrigger::PlayerTouch),
                          {Line(0, {Code::Message}, {"The sign reads: east road."})}, scenario::kMarkerSheet));
  game.maps[0].data.header.eventCount = 1;
  ASSERT_TRUE(WriteGame(game));
  // Right until the sign blocks the way: two steps, the third touches it.
  WriteInput("40 key Right down\n+60 key Right up\n");
  const scenario::RunResult run = Run(150);
  ASSERT_EQ(run.exitCode, 0) << run;
  // Text is anti-aliased by FreeType: channels within 48, at most 40 pixels off.
  EXPECT_TRUE(ScreenshotMatchesGolden("touch_event_message", 48, 40));
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

// A parallel event's message holds the player while it is shown, though no
// event waits in the foreground: the idle choice window, updated before the
// message window in every frame, must leave the message's hold alone.
TEST_F(GameScenario, AParallelEventsMessageHoldsThePlayer) {
  shellgame::GameSpec game = scenario::BasicGame();
  gamefiles::StoredCommonEvent talk;
  talk.event.name = "Talk";
  talk.event.trigger = static_cast<uint8_t>((talk.event.trigger & 0xF0) | static_cast<uint8_t>(CommonEventTrigger::ParallelAlways));
  talk.event.commands = {Line(0, {Code::Message}, {"Wait a moment, traveller: hear the whole of this message."}),
                         Line(0, {Code::EndOfList})};
  game.commonEvents.push_back(talk);
  ASSERT_TRUE(WriteGame(game));
  // Right held from the start of play: without the hold the hero walks
  // several tiles.
  WriteInput("40 key Right down\n+70 key Right up\n");
  const scenario::RunResult run = Run(120);
  ASSERT_EQ(run.exitCode, 0) << run;
  // The hero on its start tile, the message on screen.
  EXPECT_TRUE(ScreenshotMatchesGolden("parallel_message_holds_player", 48, 40));
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

// The choice's answer lands in variable 5, which the game writes to a file
// and which a map event's second page shows as a red block.
struct ChoiceCase {
  const char* name;
  int downPresses;
  const char* written;
  const char* golden;
};

class ChoiceScenario : public scenario::ScenarioTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceScenario, TheAnswerSetsAVariableAndChangesTheMap) {
  const ChoiceCase& c = GetParam();
  constexpr int32_t kAnswer = 5;
  constexpr int32_t kTwoRowsNoCancel = 2 | (1 << 4);
  constexpr int32_t kFirstRow = 2;  // a choice case's number is its row + 2
  shellgame::GameSpec game = scenario::BasicGame();
  RunAtStart(game, {
                       Line(0, {Code::Message}, {"Open the gate?"}),
                       Line(0, {Code::Choices, kTwoRowsNoCancel}, {"Leave it", "Open it"}),
                       Line(0, {Code::ChoiceCase, kFirstRow}),
                       SetVariable(1, kAnswer, 1),
                       Line(0, {Code::ChoiceCase, kFirstRow + 1}),
                       SetVariable(1, kAnswer, 2),
                       Line(0, {Code::BranchEnd}),
                       Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"choice=\\v[5]"}),
                       Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"choice.txt"}),
                   });
  // The gate: no graphic until variable 5 is 2.
  MapEventDefinition gate = scenario::MakeEvent(0, scenario::kStartX + 2, scenario::kStartY - 2, 0, {});
  EventPage open = gate.pages[0];
  open.graphicFile = scenario::kMarkerSheet;
  constexpr uint8_t kInUseEqual = 0x21;
  open.conditionOps[0] = kInUseEqual;
  open.conditionVariables[0] = kVar + kAnswer;
  open.conditionValues[0] = 2;
  gate.pages.push_back(open);
  gate.pageCount = 2;
  game.maps[0].data.events.push_back(gate);
  game.maps[0].data.header.eventCount = 1;
  ASSERT_TRUE(WriteGame(game));
  std::string input;
  for (int i = 0; i < c.downPresses; ++i) input += std::to_string(60 + 10 * i) + " tap Down\n";
  input += "100 tap Z\n";
  WriteInput(input);
  const scenario::RunResult run = Run(150);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("choice.txt"), c.written);
  // Nothing but tiles and characters at the end: exact.
  EXPECT_TRUE(ScreenshotMatchesGolden(c.golden));
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(Answers, ChoiceScenario,
                         ::testing::Values(ChoiceCase{"First", 0, "choice=1", "choice_first"},
                                           ChoiceCase{"Second", 1, "choice=2", "choice_second"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
