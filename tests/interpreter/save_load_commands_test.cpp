// The save and load commands (220-222) run from event lines: the file by
// slot, variable or name, refused names, loads in parallel contexts, a load
// that ends the frame, and values written to and read from a save file.
#include <gtest/gtest.h>

#include "gamedata/saves/input_replay.h"
#include "presentation/effects/screen_transition.h"
#include "tests/gamedata/save_fixture.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;

constexpr int32_t kVar = 2000000;
constexpr int32_t kStr = 3000000;
constexpr int32_t kSave = 0, kLoad = 1, kOnlyFlush = 3;

class SaveLoadCommandsTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(2, MakeCommonEvent({})));
    previousExe_ = g_ExeFolder;
    g_ExeFolder = folder_ + "/";
    g_BasicGameData.strings[0] = kSaveTestTitle;
    SaveManager fresh;
    g_SaveManager.MoveFrom(fresh);
    g_FakeLive = FakeLiveGame{};
    RegisterFakeSaveParts(&record_);
    LiveLoadHooks hooks = CurrentLiveLoadHooks();
    hooks.reloadDatabases = []() {};
    SetLiveLoadHooks(hooks);
  }
  void TearDown() override {
    UnregisterFakeSaveParts();
    SaveManager fresh;
    g_SaveManager.MoveFrom(fresh);
    g_ExeFolder = previousExe_;
    InterpreterTest::TearDown();
  }
  // Runs the lines in the foreground context for one frame.
  void RunLines(const CommandListBuilder& lines, bool parallel = false) {
    EventContext& context = ForegroundContext();
    context.StartOwnCopy(lines.Build(), 1, -1);
    context.isParallel = parallel ? 1 : 0;
    RunFrames(context, 1);
  }
  size_t ReportsWith(const std::string& text) const {
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports())
      n += (r.line1 + "|" + r.line2 + "|" + r.line3).find(text) != std::string::npos;
    return n;
  }
  std::string previousExe_;
};

TEST_F(SaveLoadCommandsTest, TheSaveCommandNamesItsFileBySlotVariableOrName) {
  SetVar(0, 12);
  g_Variables.SetString(kStr + 1, nullptr, "MySaves/slot.sav");
  g_Variables.SetString(kStr + 2, nullptr, "../outside.sav");
  RunLines(CommandListBuilder()
               .Add(0, {220, kSave, 3})
               .Add(0, {220, kSave, kVar})
               .Add(0, {220, kSave, kStr + 1})
               .Add(0, {220, kSave, kStr + 2}));
  EXPECT_TRUE(Exists("Save/SaveData03.sav"));
  EXPECT_TRUE(Exists("Save/SaveData12.sav"));
  EXPECT_TRUE(Exists("MySaves/slot.sav"));
  EXPECT_FALSE(Exists("../outside.sav"));
  EXPECT_EQ(ReportsWith("ゲームフォルダ外部にはファイル出力/読込はできません"), 1u);
}

TEST_F(SaveLoadCommandsTest, ALoadReplacesTheGameAndEndsTheFrame) {
  g_FakeLive.mapId = 4;
  g_FakeLive.playerX = 9;
  RunLines(CommandListBuilder().Add(0, {220, kSave, 1}));
  g_FakeLive.mapId = 8;
  g_FakeLive.playerX = 1;
  SetVar(5, 0);
  RunLines(CommandListBuilder().Add(0, {220, kLoad, 1}).Add(0, {121, kVar + 5, 77, 0, 0}));
  EXPECT_EQ(g_FakeLive.mapId, 4);
  EXPECT_EQ(g_FakeLive.playerX, 9);
  EXPECT_EQ(g_FakeLive.prepareCalls, 1);
  EXPECT_EQ(g_LoadedThisFrame, 1);
  EXPECT_TRUE(ForegroundContext().IsIdle());
  EXPECT_NE(Var(5), 77);
}

// The replay form reads the save for its key-input replay only: the live
// game stays, the replay starts from the title, and only a save that was
// read marks the frame as loaded.
TEST_F(SaveLoadCommandsTest, AReplayLoadLeavesTheLiveGameAndMarksTheFrameOnlyWhenRead) {
  constexpr int32_t kReplayLoad = 2;
  g_FakeLive.mapId = 4;
  RunLines(CommandListBuilder().Add(0, {220, kSave, 1}));
  g_FakeLive.mapId = 8;
  g_LoadedThisFrame = 0;
  RunLines(CommandListBuilder().Add(0, {220, kReplayLoad, 6}));  // no such save
  EXPECT_EQ(g_LoadedThisFrame, 0);
  EXPECT_EQ(g_ReplayActive, 0);
  RunLines(CommandListBuilder().Add(0, {220, kReplayLoad, 1}));
  EXPECT_EQ(g_LoadedThisFrame, 1);
  EXPECT_EQ(g_FakeLive.mapId, 8);
  EXPECT_EQ(g_FakeLive.prepareCalls, 0);
  EXPECT_EQ(g_ReplayActive, 1);
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::ReturnToTitle);
  g_LoadedThisFrame = 0;
  g_ReplayActive = 0;
  g_ReplayEnded = 0;
  g_InputReplay = InputReplay();
  g_RuntimeState = RuntimeState();
}

TEST_F(SaveLoadCommandsTest, ALoadInAParallelContextIsRefused) {
  g_FakeLive.mapId = 4;
  RunLines(CommandListBuilder().Add(0, {220, kSave, 1}));
  g_FakeLive.mapId = 8;
  RunLines(CommandListBuilder().Add(0, {220, kLoad, 1}), true);
  EXPECT_EQ(g_FakeLive.mapId, 8);
  EXPECT_EQ(g_FakeLive.prepareCalls, 0);
  EXPECT_EQ(ReportsWith("並列実行イベント内でのロードはできません"), 1u);
}

TEST_F(SaveLoadCommandsTest, AValueWrittenToASaveReadsBackInTheSameFrame) {
  SetVar(1, 55);
  SetVar(3, 2000005);
  RunLines(CommandListBuilder()
               .Add(0, {222, kVar + 1, 4, kVar + 5})
               .Add(0, {221, kVar + 2, 4, kVar + 5})
               .Add(0, {221, kVar + 4, 4, kVar + 3, 1}));
  EXPECT_EQ(Var(2), 55);
  EXPECT_EQ(Var(4), 55);
  // The file is written by the deferred writes (here: a save-load command
  // of mode 3, which only flushes them) and reads back from the disk.
  RunLines(CommandListBuilder().Add(0, {220, kOnlyFlush, 4}));
  g_SaveManager.Clear();
  RunLines(CommandListBuilder().Add(0, {221, kVar + 6, 4, kVar + 5}));
  EXPECT_EQ(Var(6), 55);
}

// A load fades from the screen before it into the loaded game, as the
// run-transition command does: the screen is captured and the transition
// starts with the settings in force. A load that fails starts none.
TEST_F(SaveLoadCommandsTest, ALoadStartsTheScreenTransitionAndAFailedOneDoesNot) {
  RuntimeState& rt = g_RuntimeState;
  CancelScreenTransition();  // what an earlier load of this program left running
  rt.transitionFrames = 12;
  RunLines(CommandListBuilder().Add(0, {220, kSave, 1}));
  RunLines(CommandListBuilder().Add(0, {220, kLoad, 7}));  // no such file
  EXPECT_EQ(rt.transitionActive, 0);
  RunLines(CommandListBuilder().Add(0, {220, kLoad, 1}));
  EXPECT_EQ(g_FakeLive.prepareCalls, 1);
  EXPECT_EQ(rt.transitionActive, 1);
  EXPECT_EQ(rt.transitionCounter, 12);
  EXPECT_EQ(rt.transitionTotal, 12);
  EXPECT_EQ(rt.screenCaptured, 0) << "the capture was taken by the started transition";
  CancelScreenTransition();
}

}  // namespace
