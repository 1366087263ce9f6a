// The demo game's automatic events, written to CommonEvent.dat as the demo
// generator writes them, run one after another in the idle foreground
// context and each runs once.
#include <gtest/gtest.h>

#include "tests/interpreter/interpreter_fixture.h"
#include "tests/support/demo_autorun_events.h"

namespace {

class DemoAutoRunTest : public InterpreterTest {};

TEST_F(DemoAutoRunTest, TheAutomaticEventsRunOnceInOrder) {
  shellgame::GameSpec game;
  game.commonEvents.front().event.trigger = 0x21;  // the title runs by itself, as in the demo
  shellgame::AddAutoRunDemoEvents(game);
  std::vector<CommonEvent> events;
  for (const auto& stored : game.commonEvents) events.push_back(stored.event);
  LoadCommonEventFile(events);

  EventContext& foreground = ForegroundContext();
  foreground.Reset(true);
  ASSERT_EQ(foreground.autoRunQueue.size(), 3u);
  RunFrames(foreground, 3);
  EXPECT_EQ(Var(0), 1);   // the title ran and marked itself done
  EXPECT_EQ(Var(2), 10);  // counted to 10
  EXPECT_EQ(Var(4), 1);   // the check saw the count
  EXPECT_EQ(Var(1), 2);   // both automatic events are done
  EXPECT_TRUE(foreground.IsIdle());
  EXPECT_TRUE(RecordedErrorReports().empty());
  // Nothing starts again.
  SetVar(2, 0);
  RunFrames(foreground, 2);
  EXPECT_EQ(Var(2), 0);
}

}  // namespace
