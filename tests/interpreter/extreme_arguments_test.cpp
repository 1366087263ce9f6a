// Every numeric argument of every dispatched command at the extremes a game
// can give (INT32_MIN, -1, INT32_MAX as written, and a variable holding the
// largest number a variable keeps), the other arguments 0, each line run for
// a few frames. In the sanitizer build a signed overflow stops the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "interpreter/command_dispatch.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;
namespace C = EventCommandCode;

// Commands that leave the test's world: they end or restart the program,
// return to the title, download, read and write save, CSV and other files,
// or run system commands (which open folders and addresses).
bool LeavesTheTest(int32_t code) {
  static const int32_t kExcluded[] = {C::ReturnToTitle, C::EndGame,     C::SaveLoad,      C::ReadSaveFileValue,
                                      C::WriteSaveFileValue, C::DbCsv,  C::Download,      C::FileOperation,
                                      C::RestartGame,   C::SystemCommand, C::Message,     C::Choices};
  return std::find(std::begin(kExcluded), std::end(kExcluded), code) != std::end(kExcluded);
}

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
  int32_t savedTileSize_ = 0;
};

TEST_F(ExtremeArgumentTest, EveryArgumentOfEveryCommandAtTheExtremes) {
  size_t lines = 0;
  for (const int32_t code : DispatchedCommandCodes()) {
    if (code < 0 || LeavesTheTest(code)) continue;
    for (size_t position = 1; position <= kExtremeArguments; ++position) {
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
        args[position] = value;
        const auto list = CommandListBuilder().Add(0, args, {"x", "y"}).Build();
        EventContext context;
        context.Start(list, -1, -1);
        RunFrames(context, kExtremeRunFrames);
        ++lines;
      }
    }
  }
  EXPECT_GT(lines, 1000u);
}

}  // namespace
