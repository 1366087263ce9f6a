// Fixture of the interpreter tests: the variable store's fixture (databases,
// fakes of the map world, presentation and shell), common events written to
// CommonEvent.dat by the test-side writer and loaded from it, the game
// running with every error report recorded, and a fake of the map world's
// side of the interpreter.
#pragma once

#include <functional>
#include <map>

#include "gamedata/common_event.h"
#include "gamedata/runtime_state.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "interpreter/event_world_access.h"
#include "mapworld/game_map.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "shell/errors/error_box.h"
#include "tests/gamedata/variables_fixture.h"
#include "tests/support/command_list_builder.h"

// Value numbers of normal variable 0 and string variable 0, as command
// arguments name them.
inline constexpr int32_t kVar0 = 2000000, kStr0 = 3000000;

class FakeEventWorld : public EventWorldAccess {
 public:
  struct StartingEvent {
    int32_t id;
    std::vector<EventCommandLine> lines;
    bool autoStart = false;
  };
  std::vector<StartingEvent> starting;
  std::vector<std::string> calls;
  int32_t TakeStartingMapEvent(SharedCommandLines& lines) override {
    if (starting.empty()) return -1;
    StartingEvent event = starting.front();
    if (!event.autoStart) starting.erase(starting.begin());
    lines = ShareCommandLines(event.lines);
    return event.id;
  }
  void RestoreTurnedEvent(int32_t id) override { calls.push_back("restore " + std::to_string(id)); }
};

class InterpreterTest : public VariablesTest {
 protected:
  void SetUp() override {
    VariablesTest::SetUp();
    InstallInterpreter();
    SetErrorBoxShowsReports(true);
    SetEventWorldAccess(&eventWorld_);
    g_TestPlay = 1;
    g_FrameRatio = 1;
    g_StepCounter = 0;
    g_LoadedThisFrame = 0;
    g_StopForegroundRequest = 0;
    g_RunningContext = nullptr;
    g_CurrentEventId = g_CurrentCommonEventId = -1;
    g_CurrentLine = 0;
    g_RuntimeState.reservedCommonEvent = -1;
    g_RuntimeState.transferPending = 0;
    g_Map.mapId = world_.mapId;
  }
  void TearDown() override {
    ForegroundContext() = EventContext();
    SetEventWorldAccess(nullptr);
    SetErrorBoxShowsReports(false);
    SetErrorLocationFunction(nullptr);
    g_TestPlay = 0;
    g_Map.mapId = -1;
    VariablesTest::TearDown();
  }

  // Writes the common events to Data/BasicData/CommonEvent.dat with the
  // test-side writer, loads them, and sizes the store's slots for them.
  void LoadCommonEventFile(const std::vector<CommonEvent>& events) {
    std::vector<gamefiles::StoredCommonEvent> stored;
    for (const CommonEvent& e : events) stored.push_back(gamefiles::StoredCommonEvent{e});
    Put("Data/BasicData/CommonEvent.dat", gamefiles::MakeCommonEventFile(stored, {}));
    ASSERT_EQ(LoadCommonEvents(folder_ + "/Data/", "BasicData/CommonEvent.dat"), 1);
    ASSERT_EQ(g_CommonEvents.size(), events.size());
    Game_Variables fresh;
    g_Variables.MoveFrom(fresh);
    g_Variables.systemState = &record_;
  }
  static CommonEvent MakeCommonEvent(std::vector<EventCommandLine> lines, uint8_t trigger = 0,
                                     int32_t conditionVariable = 2000000, int32_t conditionValue = 0) {
    CommonEvent e;
    e.commands = lines.empty() ? gamefiles::CommandListBuilder().Build() : std::move(lines);
    e.trigger = trigger;
    e.conditionVariable = conditionVariable;
    e.conditionValue = conditionValue;
    return e;
  }
  // Runs frames of a context as the frame step does (the map update sets
  // the step counter back to 0 first).
  static void RunFrames(EventContext& context, int frames) {
    for (int i = 0; i < frames; ++i) {
      g_StepCounter = 0;
      g_Map.eventsDirty = 0;
      context.RunFrame();
    }
  }
  static int32_t Var(int32_t index) { return g_Variables.GetNumber(2000000 + index); }
  static void SetVar(int32_t index, int32_t value) { g_Variables.SetNumber(2000000 + index, value); }

  FakeEventWorld eventWorld_;
};

// A command handler installed for one test under a code no command uses.
class ScopedTestCommand {
 public:
  ScopedTestCommand(int32_t code, HandlerKind kind, CommandHandler handler) : code_(code) {
    FindCommand(code);  // the real table first
    RegisterCommand(code, kind, handler);
  }
  ~ScopedTestCommand() { RegisterCommand(code_, HandlerKind::NoEffect, nullptr); }

 private:
  int32_t code_;
};
