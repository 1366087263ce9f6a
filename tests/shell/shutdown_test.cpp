// The orderly end after memory ran out: what it releases before it writes
// anything.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/saves/save_manager.h"
#include "gamedata/variables/variables.h"
#include "mapworld/game_map.h"
#include "services/resource_budgets.h"
#include "shell/shell_internal.h"
#include "tests/shell/shell_run_fixture.h"

namespace {

class ShutdownTest : public ShellRunTest {
 protected:
  void SetUp() override {
    ShellRunTest::SetUp();
    ResetShellState();  // a runner run before leaves its shutdown marked done
  }
  void TearDown() override {
    ResetBudgets();
    g_SaveManager.Clear();
    g_SaveManager.pendingWrites.clear();
    ResetShellState();
    ShellRunTest::TearDown();
  }
};

// What the end had left of the game's large stores when a pending save
// write reported (the first report only).
struct StoresAtReport {
  bool seen = false;
  size_t strings = 0, selfStrings = 0, layerCells = 0;
};
StoresAtReport g_storesAtReport;

ErrorBoxInput NoteStoresThenPress() {
  if (!g_storesAtReport.seen) {
    g_storesAtReport.seen = true;
    g_storesAtReport.strings = g_Variables.stringVariables.size();
    g_storesAtReport.selfStrings = g_Variables.commonSelfStrings.size();
    g_storesAtReport.layerCells = g_Map.mapData.layers[0].size();
  }
  return ErrorBoxInput{false, true, true};
}

// After memory ran out, little is left for the end's own work: the game's
// strings and map layers go before the pending saves are written (a save
// refused as too large reports from inside that write, and sees them gone).
TEST_F(ShutdownTest, AfterMemoryRanOutTheGamesLargeStoresGoBeforeThePendingSavesAreWritten) {
  RestartPlatform();
  g_SaveManager.SetNumberInSave(1, 2000001, 11, "Save/SaveData");  // the file is made at once
  FlushPendingSaves();
  g_SaveManager.SetNumberInSave(1, 2000001, 55, "Save/SaveData");  // written at the end
  ASSERT_FALSE(g_SaveManager.pendingWrites.empty());
  g_Variables.stringVariables.assign(10, std::string(1000, 's'));
  g_Variables.commonSelfStrings.assign(3, std::vector<std::string>(5, "self"));
  g_Map.mapData.header.width = g_Map.mapData.header.height = 20;
  g_Map.mapData.ResizeLayers();
  ResourceBudgets tiny = Budgets();
  tiny.fileBytes = 8;
  SetBudgetsForTesting(tiny);
  g_storesAtReport = StoresAtReport{};
  SetErrorBoxInputFunction(NoteStoresThenPress);
  int exitCode = -1;
  testing::internal::CaptureStderr();
  try {
    EndAfterAllocationFailure();
  } catch (const ProgramExit& exit) {
    exitCode = exit.code;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  ResetBudgets();
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(err.find("runner: out of memory"), std::string::npos) << err;
  ASSERT_TRUE(g_storesAtReport.seen) << "the pending save did not report";
  EXPECT_EQ(g_storesAtReport.strings, 0u);
  EXPECT_EQ(g_storesAtReport.selfStrings, 0u);
  EXPECT_EQ(g_storesAtReport.layerCells, 0u);
}

}  // namespace
