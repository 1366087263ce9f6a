// Every numeric argument of every dispatched command at the extremes a game
// can give (INT32_MIN, -1, INT32_MAX as written, and a variable holding the
// largest number a variable keeps), the other arguments 0, each line run for
// a few frames. In the sanitizer build a signed overflow stops the test. The
// commands that leave the event (the program's end and restart, the title,
// saves, CSV and other files, system commands, messages and choices) run in
// a game folder of the test's own, whose end is observed instead of done.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>

#include "gamedata/basic_game_data.h"
#include "gamedata/saves/save_manager.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/program_control.h"
#include "services/fatal_error.h"
#include "services/path_utils.h"
#include "shell/live_load.h"
#include "tests/gamedata/save_fixture.h"
#include "tests/interpreter/interpreter_fixture.h"
#include "tests/support/scoped_environment.h"

namespace {

using gamefiles::CommandListBuilder;
namespace C = EventCommandCode;

// Commands that leave the event: they end or restart the program, return to
// the title, read and write save, CSV and other files, run system commands,
// or wait for the message and choice windows. ExtremeArgumentFilesTest runs
// them. The download is left out of both: it would go to the network.
const int32_t kLeavingTheEvent[] = {C::ReturnToTitle, C::EndGame,      C::SaveLoad,    C::ReadSaveFileValue,
                                    C::WriteSaveFileValue, C::DbCsv,   C::FileOperation, C::RestartGame,
                                    C::SystemCommand, C::Message,      C::Choices};
bool LeavesTheEvent(int32_t code) {
  return code == C::Download ||
         std::find(std::begin(kLeavingTheEvent), std::end(kLeavingTheEvent), code) != std::end(kLeavingTheEvent);
}

// Option words that lead a command's arguments into another of its forms:
// the other arguments go to the extremes beside each.
struct OptionForm {
  const char* form;
  int32_t code;
  size_t index;  // of the option word
  int32_t word;
};
const OptionForm kOptionForms[] = {
    {"game value of a character", C::VariableOperationPlus, 2, 1 << 12},
    {"game value of a map position in tiles", C::VariableOperationPlus, 2, 2 << 12},
    {"game value of a map position in half tiles", C::VariableOperationPlus, 2, 2 << 12 | 0x20},
    {"game value of a picture", C::VariableOperationPlus, 2, 4 << 12},
};

// The program's end as the tests see it: the frame of the line that asked
// for it ends there.
struct GameEnded {};
[[noreturn]] void EndTheLine() { throw GameEnded{}; }

constexpr int32_t kLargestVariable = 2000000 + 9;  // normal variable 9
constexpr size_t kExtremeArguments = 10;
constexpr int kExtremeRunFrames = 3;

class ExtremeArgumentTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(3, MakeCommonEvent({})));
    savedTileSize_ = g_TileSize;
    g_TileSize = 16;
  }
  void TearDown() override {
    g_TileSize = savedTileSize_;
    g_RuntimeState = RuntimeState();
    InterpreterTest::TearDown();
  }
  // Runs each code's line with every numeric argument in turn at each
  // extreme, the other arguments 0 (or the option word `fixed` gives one of
  // them), for a few frames; `after` sees the code once its line ran.
  // Returns the lines run.
  size_t RunAtTheExtremes(const std::vector<int32_t>& codes, const std::function<void(int32_t)>& after,
                          std::pair<size_t, int32_t> fixed = {0, 0}) {
    size_t lines = 0;
    for (const int32_t code : codes) {
      for (size_t position = 1; position <= kExtremeArguments; ++position) {
        if (position == fixed.first) continue;
        for (const int32_t value : {INT32_MIN, -1, INT32_MAX, kLargestVariable}) {
          SCOPED_TRACE(testing::Message() << "code " << code << " args[" << position << "] = " << value);
          // What an earlier line left (a wait, a pending transfer, a reload)
          // must not keep this one from running.
          SetVar(9, INT32_MAX);
          g_RuntimeState.transferPending = 0;
          g_RuntimeState.reloadPending = 0;
          g_LoadedThisFrame = 0;
          g_RuntimeState.sceneState = SceneState::Running;
          std::vector<int32_t> args(kExtremeArguments + 1, 0);
          args[0] = code;
          if (fixed.first != 0) args[fixed.first] = fixed.second;
          args[position] = value;
          const auto list = CommandListBuilder().Add(0, args, {"x", "y"}).Build();
          EventContext context;
          context.Start(list, -1, -1);
          try {
            RunFrames(context, kExtremeRunFrames);
          } catch (const GameEnded&) {
            g_RunningContext = nullptr;
          }
          after(code);
          ++lines;
        }
      }
    }
    return lines;
  }
  int32_t savedTileSize_ = 0;
};

TEST_F(ExtremeArgumentTest, EveryArgumentOfEveryCommandAtTheExtremes) {
  std::vector<int32_t> codes;
  for (const int32_t code : DispatchedCommandCodes())
    if (code >= 0 && !LeavesTheEvent(code)) codes.push_back(code);
  EXPECT_GT(RunAtTheExtremes(codes, [](int32_t) {}), 1000u);
}

// Mended: a map position far outside the map was doubled into half tiles
// in 32 bits.
TEST_F(ExtremeArgumentTest, EveryArgumentBesideEachOptionFormAtTheExtremes) {
  for (const OptionForm& form : kOptionForms) {
    SCOPED_TRACE(form.form);
    EXPECT_EQ(RunAtTheExtremes({form.code}, [](int32_t) {}, {form.index, form.word}), (kExtremeArguments - 1) * 4);
  }
}

class CountingProgramControl : public ProgramControlAccess {
 public:
  void AddFrameWait(int32_t) override {}
  void RestartProgram() override { ++restarts; }
  int restarts = 0;
};

// The game folder is the test's folder, the home folder (<<MYGAMES>>) is
// inside it; saves go through the test's save parts; the program's end
// ends the line that asked for it.
class ExtremeArgumentFilesTest : public ExtremeArgumentTest {
 protected:
  void SetUp() override {
    ExtremeArgumentTest::SetUp();
    SetExeFolder(folder_ + "/");
    g_ExeFolder = GetExeFolder();
    g_DataFolder = "Data/";
    g_GameDataPath = g_ExeFolder + g_DataFolder;
    g_BasicGameData.strings[0] = kSaveTestTitle;
    SaveManager fresh;
    g_SaveManager.MoveFrom(fresh);
    g_FakeLive = FakeLiveGame{};
    RegisterFakeSaveParts(&record_);
    LiveLoadHooks hooks = CurrentLiveLoadHooks();
    hooks.reloadDatabases = []() {};
    SetLiveLoadHooks(hooks);
    SetProgramControlAccess(&control_);
    SetShutdownFunction(EndTheLine);
    home_.emplace("HOME", folder_ + "/home");
    config_.emplace("XDG_CONFIG_HOME", folder_ + "/home/.config");
  }
  void TearDown() override {
    config_.reset();
    home_.reset();
    SetShutdownFunction(nullptr);
    SetProgramControlAccess(nullptr);
    UnregisterFakeSaveParts();
    SaveManager fresh;
    g_SaveManager.MoveFrom(fresh);
    SetExeFolder("");
    ExtremeArgumentTest::TearDown();
  }
  CountingProgramControl control_;
  std::optional<ScopedEnvironment> home_, config_;
};

TEST_F(ExtremeArgumentFilesTest, EveryArgumentOfTheCommandsThatLeaveTheEventAtTheExtremes) {
  const std::vector<int32_t> codes(std::begin(kLeavingTheEvent), std::end(kLeavingTheEvent));
  const size_t linesPerCode = kExtremeArguments * 4;
  size_t ends = 0, titles = 0;
  const size_t lines = RunAtTheExtremes(codes, [&](int32_t code) {
    if (code == C::ReturnToTitle && g_RuntimeState.sceneState == SceneState::ReturnToTitle) ++titles;
    if (code == C::EndGame && g_RuntimeState.sceneState == SceneState::Quit) ++ends;
  });
  EXPECT_EQ(lines, codes.size() * linesPerCode);
  // Whatever their arguments, the end, the restart and the return to the
  // title do what they are for.
  EXPECT_EQ(ends, linesPerCode);
  EXPECT_EQ(static_cast<size_t>(control_.restarts), linesPerCode);
  EXPECT_EQ(titles, linesPerCode);
}

}  // namespace
