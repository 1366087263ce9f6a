// Map event lists run by their contexts: a parallel page of 2,000 lines that
// ends and starts again every frame, its context copying the page's lines at
// each start (range 0, as it did) or sharing the page's list (range 1, as the
// map's parallel run does); and a page of 2,000 lines calling itself 100
// deep in one frame through the call command (each call copied the page's
// lines before they were shared). The items are the lines run. Common
// events: the AutoRun queue filled from 20 AutoRun events of 2,000 lines
// (range 0 copying each list, as it did; range 1 sharing the events' own
// lists), and a reserved common event of 2,000 lines started each frame
// (copied, or shared); the items are the lines held or started.
#include <benchmark/benchmark.h>

#include <vector>

#include "gamedata/basic_game_data.h"
#include "gamedata/common_event.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "mapworld/map/event_start.h"
#include "services/game_globals.h"
#include "tests/support/command_list_builder.h"

namespace {

namespace C = EventCommandCode;

constexpr int32_t kPageLines = 2000;
constexpr int32_t kCallDepth = 100;
constexpr int32_t kCallingEvent = 1;
constexpr int32_t kSelfVariable0 = 1100000;
constexpr int32_t kAddConstant = 0x100;
constexpr int32_t kOneCondition = 1, kLessThanConstant = 0x10 | 4;
constexpr uint8_t kParallelTrigger = 2;

// Comments: lines that cost their dispatch only.
void AddComments(gamefiles::CommandListBuilder& lines, int32_t count) {
  for (int32_t i = 0; i < count; ++i) lines.Add(0, {C::Comment}, {"a comment of an ordinary length"});
}

void EnterMapWith(const EventPage& page) {
  g_BasicGameData = BasicGameData(false);
  g_RuntimeState.sceneState = SceneState::Running;
  InstallInterpreter();
  InstallMapWorldAccess();
  ForegroundContext().Reset(false);
  g_Map = Game_Map();
  MapData data;
  data.header.width = data.header.height = 20;
  data.ResizeLayers();
  MapEventDefinition event;
  event.id = kCallingEvent;
  event.pages = {page};
  data.events = {event};
  g_Map.tilesets = {Tileset()};
  g_Map.mapData = data;
  g_Map.EnterLoadedMap(0);
}

void BM_ParallelPageStartedEachFrame(benchmark::State& state) {
  gamefiles::CommandListBuilder lines;
  AddComments(lines, kPageLines);
  EventPage page;
  page.trigger = kParallelTrigger;
  page.commands = lines.Build();
  const std::vector<EventCommandLine> copied = page.commands;
  EnterMapWith(page);
  Game_Event& event = g_Map.events.front();
  EventContext context;
  PrepareParallelEventContext(context);
  for (auto _ : state) {
    g_StepCounter = 0;  // one frame each
    if (state.range(0) == 0) {
      if (context.IsIdle()) context.StartOwnCopy(copied, kCallingEvent, -1);
      context.RunFrame();
    } else {
      RunParallelEventContext(context, event);
    }
    benchmark::DoNotOptimize(context.line);
  }
  if (g_StepCounter == 0) state.SkipWithError("the page did not run");
  state.SetItemsProcessed(int64_t(state.iterations()) * kPageLines);
  state.SetLabel(state.range(0) == 0 ? "copied at each start" : "shared");
  g_Map = Game_Map();
}
BENCHMARK(BM_ParallelPageStartedEachFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PageCallingItself(benchmark::State& state) {
  // Self variable 0 counts the calls; below the depth the page calls its
  // current list again.
  gamefiles::CommandListBuilder lines;
  lines.Add(0, {C::VariableOperation, kSelfVariable0, 1, 0, kAddConstant})
      .Add(0, {C::VariableBranch, kOneCondition, kSelfVariable0, kCallDepth, kLessThanConstant})
      .Add(0, {C::BranchCase, 1})
      .Add(1, {C::CallCommonEvent, -1, -1})
      .Add(0, {C::BranchEnd});
  AddComments(lines, kPageLines - 5);
  EventPage page;
  page.commands = lines.Build();
  EnterMapWith(page);
  EventContext& foreground = ForegroundContext();
  const auto call = gamefiles::CommandListBuilder().Add(0, {C::CallCommonEvent, kCallingEvent, 0}).Build();
  for (auto _ : state) {
    g_Variables.SetNumber(1000000 + kCallingEvent * 10, 0);
    foreground.StartOwnCopy(call, kCallingEvent, -1);
    g_StepCounter = 0;
    foreground.RunFrame();
    benchmark::DoNotOptimize(foreground.line);
  }
  if (g_Variables.GetNumber(1000000 + kCallingEvent * 10) != kCallDepth) state.SkipWithError("the calls did not run");
  state.SetItemsProcessed(int64_t(state.iterations()) * kCallDepth * kPageLines);
  g_Map = Game_Map();
}
BENCHMARK(BM_PageCallingItself)->Unit(benchmark::kMillisecond);

// The common events: `autoRun` AutoRun events whose condition never holds,
// then one event without a trigger, each of kPageLines lines.
void UseCommonEvents(int32_t autoRun) {
  gamefiles::CommandListBuilder lines;
  AddComments(lines, kPageLines);
  const std::vector<EventCommandLine> list = lines.Build();
  constexpr uint8_t kAutoRunEqual = 0x21;
  constexpr int32_t kNeverSet = 2000005;
  ResizeCommonEventList(autoRun + 1);
  for (int32_t i = 0; i <= autoRun; ++i) {
    CommonEvent& event = g_CommonEvents[static_cast<size_t>(i)];
    event.commands = list;
    event.trigger = i < autoRun ? kAutoRunEqual : 0;
    event.conditionVariable = kNeverSet;
    event.conditionValue = 1;
  }
}

void BM_AutoRunQueueFilled(benchmark::State& state) {
  constexpr int32_t kAutoRunEvents = 20;
  g_BasicGameData = BasicGameData(false);
  InstallInterpreter();
  UseCommonEvents(kAutoRunEvents);
  EventContext& foreground = ForegroundContext();
  for (auto _ : state) {
    if (state.range(0) == 0) {
      foreground.autoRunQueue.clear();
      for (const CommonEvent& event : g_CommonEvents) {
        if (event.TriggerKind() != CommonEventTrigger::AutoRun) continue;
        foreground.autoRunQueue.push_back(AutoRunEntry{event.id, event.trigger, event.conditionVariable,
                                                       event.conditionValue, ShareCommandLines(event.commands)});
      }
    } else {
      foreground.Reset(true);
    }
    benchmark::DoNotOptimize(foreground.autoRunQueue.data());
  }
  if (foreground.autoRunQueue.size() != static_cast<size_t>(kAutoRunEvents)) state.SkipWithError("no queue");
  state.SetItemsProcessed(int64_t(state.iterations()) * kAutoRunEvents * kPageLines);
  state.SetLabel(state.range(0) == 0 ? "copied" : "shared");
  foreground.Reset(false);
  g_CommonEvents.clear();
}
BENCHMARK(BM_AutoRunQueueFilled)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReservedCommonEventStarted(benchmark::State& state) {
  g_BasicGameData = BasicGameData(false);
  InstallInterpreter();
  UseCommonEvents(0);
  EventContext& foreground = ForegroundContext();
  const CommonEvent& reserved = g_CommonEvents.front();
  for (auto _ : state) {
    if (state.range(0) == 0)
      foreground.StartOwnCopy(reserved.commands, -1, 0);
    else
      foreground.StartShared(reserved.commands.Shared(), -1, 0);
    benchmark::DoNotOptimize(foreground.commandList);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPageLines);
  state.SetLabel(state.range(0) == 0 ? "copied" : "shared");
  foreground.Reset(false);
  g_CommonEvents.clear();
}
BENCHMARK(BM_ReservedCommonEventStarted)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
