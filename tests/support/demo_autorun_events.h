// The demo game's automatic common events, shared by the demo-game
// generator and the test that runs them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gamedata/event_command.h"
#include "tests/support/game_folder.h"

namespace shellgame {

// Lines of the demo's own event lists.
inline EventCommandLine DemoLine(int8_t indent, std::vector<int32_t> args) {
  EventCommandLine line;
  line.args = std::move(args);
  line.indent = indent;
  return line;
}

// Automatic events: the title event marks itself done (variable 0 := 1) so
// that it runs once; then "Autorun count" counts variable 2 up to 10 in a
// counted loop, and "Autorun check" branches on the count and leaves 1 (or
// -1) in variable 4. Each ends by making its own condition false, as
// automatic events must, or it would start again whenever the foreground is
// idle.
inline void AddAutoRunDemoEvents(shellgame::GameSpec& setup) {
  constexpr int32_t kVar = 2000000;
  constexpr int32_t kSetConstant = 0x00c, kAddConstant = 0x10c;
  constexpr uint8_t kAutoRunEqual = 0x21;
  constexpr int32_t kDemoVariables = 100;
  setup.normalVariables = std::max(setup.normalVariables, kDemoVariables);
  auto& titleLines = setup.commonEvents.front().event.commands;
  titleLines.insert(titleLines.end() - 1, DemoLine(0, {121, kVar, 1, 0, kSetConstant}));

  gamefiles::StoredCommonEvent count;
  count.event.name = "Autorun count";
  count.event.trigger = kAutoRunEqual;
  count.event.conditionVariable = kVar + 1;
  count.event.conditionValue = 0;
  count.event.commands = {DemoLine(0, {121, kVar + 2, 0, 0, kSetConstant}), DemoLine(0, {179, 10}),
                          DemoLine(1, {121, kVar + 2, 1, 0, kAddConstant}), DemoLine(0, {498}),
                          DemoLine(0, {121, kVar + 1, 1, 0, kSetConstant}), DemoLine(0, {-1})};
  setup.commonEvents.push_back(count);

  gamefiles::StoredCommonEvent check;
  check.event.name = "Autorun check";
  check.event.trigger = kAutoRunEqual;
  check.event.conditionVariable = kVar + 1;
  check.event.conditionValue = 1;
  check.event.commands = {DemoLine(0, {111, 1, kVar + 2, 10, 0x12}),   // variable 2 == 10
                          DemoLine(0, {401, 1}), DemoLine(1, {121, kVar + 4, 1, 0, kSetConstant}),
                          DemoLine(0, {420, 0}), DemoLine(1, {121, kVar + 4, -1, 0, kSetConstant}),
                          DemoLine(0, {499}), DemoLine(0, {121, kVar + 1, 2, 0, kSetConstant}),
                          DemoLine(0, {-1})};
  setup.commonEvents.push_back(check);
}

}  // namespace shellgame
