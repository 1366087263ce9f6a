// Move routes through the whole program: a map event whose page moves it by
// a custom route of many commands runs every command, frame after frame.
#include <gtest/gtest.h>

#include <string>

#include "interpreter/command_dispatch.h"
#include "mapworld/routes/move_command_codes.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kVar;
namespace Code = EventCommandCode;

constexpr uint8_t kMoveByCustomRoute = 1;       // MoveType::CustomRoute
constexpr uint8_t kParallelAlways = 0x23;       // a common event that runs every frame
constexpr int32_t kCounted = kVar + 1;          // the route adds to variable 1

class MoveRouteScenario : public scenario::ScenarioTest {};

// A route holds up to 65,536 commands. Mended: the 16-bit route index
// wrapped to -32,768 after command 32,767 and the route runner read before
// the list (a crash within the event's first frames). Each command adds 1
// to a variable; a parallel common event writes it out every frame, so the
// count is a whole number of passes over the route.
TEST_F(MoveRouteScenario, ACustomRouteOfUpTo65536CommandsRunsEveryCommand) {
  for (int32_t length : {32767, 32768, 65536}) {
    SCOPED_TRACE(length);
    shellgame::GameSpec game = scenario::BasicGame();
    MapEventDefinition walker = scenario::MakeEvent(1, 3, 3, 0, {}, scenario::kMarkerSheet);
    MoveRoute& route = walker.pages[0].route;
    route.moveType = kMoveByCustomRoute;
    route.routeOptions = kRouteRepeat;
    route.moveFrequency = 0;  // no wait between passes
    route.commands.assign(static_cast<size_t>(length),
                          MoveCommand{static_cast<uint8_t>(MoveCommandCode::AddToVariable), {kCounted, 1}, ""});
    game.maps[0].data.events.push_back(walker);
    gamefiles::StoredCommonEvent writer;
    writer.event.name = "Write out";
    writer.event.trigger = kParallelAlways;
    writer.event.commands = {
        Line(0, {Code::StringOperation, kStr + 1, kStringSet, 0}, {"\\v[1]"}),
        Line(0, {Code::StringOperation, kStr + 1, kStringWriteFile, 0}, {"count.txt"}),
        Line(0, {Code::EndOfList}),
    };
    game.commonEvents.push_back(writer);
    ASSERT_TRUE(WriteGame(game));

    const scenario::RunResult run = Run(60);
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(run.signal, 0) << run;
    const int64_t count = std::stoll("0" + ReadFile("count.txt"));
    EXPECT_GT(count, 0);
    EXPECT_EQ(count % length, 0) << count;
    EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  }
}

}  // namespace
