// Values read and changed inside save files, the writes deferred to the end
// of the frame, and the faults a save must survive: a disk that fills up
// midway, a rename that fails, a process killed before the frame ended.
#include <sys/wait.h>
#include <unistd.h>

#include "gamedata/runtime_state.h"
#include "services/fatal_error.h"
#include "services/file_writer.h"
#include "tests/gamedata/save_fixture.h"

namespace {

class SaveValuesTest : public SaveTest {
 protected:
  void SaveSlot(int32_t slot, int32_t setValue) {
    g_Variables.variableSets[0][1] = setValue;
    g_Variables.stringVariables = {"元の文字"};
    ASSERT_TRUE(g_SaveManager.SaveGame(slot, "Save/SaveData"));
  }
  // A manager that knows nothing: reads the disk.
  int32_t NumberOnDisk(int32_t slot, int32_t id) {
    SaveManager fresh;
    return fresh.GetNumberFromSave(slot, id, "Save/SaveData");
  }
  size_t ReportsWith(const std::string& text) const {
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports())
      n += (r.line1 + "|" + r.line2 + "|" + r.line3).find(text) != std::string::npos;
    return n;
  }
};

TEST_F(SaveValuesTest, ReadingValuesFromSaveFiles) {
  SaveSlot(1, 11);
  SaveManager manager;
  EXPECT_EQ(manager.GetNumberFromSave(1, 2000001, "Save/SaveData"), 11);
  EXPECT_EQ(manager.GetStringFromSave(1, 3000000, "Save/SaveData"), "元の文字");
  // System variable 24: 1 for a readable file, 0 for a missing one.
  EXPECT_EQ(manager.GetNumberFromSave(1, 9000024, "Save/SaveData"), 1);
  EXPECT_EQ(manager.GetNumberFromSave(2, 9000024, "Save/SaveData"), 0);
  EXPECT_EQ(manager.GetNumberFromSave(2, 2000001, "Save/SaveData"), 0);
  EXPECT_EQ(manager.GetStringFromSave(2, 3000000, "Save/SaveData"), "");
  // Changeable-database cells come from the file's own database.
  g_ChangeableDatabase.types[0].data[0].numbers[0] = 999;
  EXPECT_EQ(manager.GetNumberFromSave(1, 1100000000, "Save/SaveData"), 1);
  // Refused ranges and slots.
  EXPECT_EQ(manager.GetNumberFromSave(-1, 2000001, "Save/SaveData"), 0);
  EXPECT_EQ(manager.GetNumberFromSave(1, 1100000, "Save/SaveData"), 0);
  EXPECT_EQ(manager.GetNumberFromSave(1, 1600000, "Save/SaveData"), 0);
  EXPECT_EQ(manager.GetStringFromSave(-1, 3000000, "Save/SaveData"), "ERROR -1番目以下のデータを読みに行っています");
  EXPECT_EQ(manager.GetStringFromSave(1, 1600005, "Save/SaveData"), "");
}

TEST_F(SaveValuesTest, WritesAreSeenAtOnceAndReachTheDiskAtTheEndOfTheFrame) {
  SaveSlot(1, 11);
  const std::vector<uint8_t> before = ReadFile("Save/SaveData01.sav");
  g_SaveManager.SetNumberInSave(1, 2000001, 55, "Save/SaveData");
  g_SaveManager.SetStringInSave(1, 3000000, "新しい", "Save/SaveData");
  EXPECT_EQ(g_SaveManager.GetNumberFromSave(1, 2000001, "Save/SaveData"), 55);
  EXPECT_EQ(g_SaveManager.GetStringFromSave(1, 3000000, "Save/SaveData"), "新しい");
  // The existing file is untouched until the frame ends.
  EXPECT_EQ(ReadFile("Save/SaveData01.sav"), before);
  EXPECT_EQ(NumberOnDisk(1, 2000001), 11);
  EXPECT_TRUE(FlushPendingSaves());
  EXPECT_TRUE(g_SaveManager.pendingWrites.empty());
  EXPECT_EQ(NumberOnDisk(1, 2000001), 55);
  SaveManager fresh;
  EXPECT_EQ(fresh.GetStringFromSave(1, 3000000, "Save/SaveData"), "新しい");
  // Refused ranges change nothing.
  g_SaveManager.SetNumberInSave(1, 1100001, 5, "Save/SaveData");
  g_SaveManager.SetStringInSave(1, 1600005, "x", "Save/SaveData");
  EXPECT_TRUE(g_SaveManager.pendingWrites.empty());
}

TEST_F(SaveValuesTest, WritingToAMissingFileCreatesAWholeNewGameFileAtOnce) {
  g_Variables.variableSets[0][2] = 1234;  // the live game is not what a new file holds
  g_SaveManager.SetNumberInSave(4, 2000003, 8, "Save/SaveData");
  ASSERT_TRUE(Exists("Save/SaveData04.sav"));
  EXPECT_GT(ReadFile("Save/SaveData04.sav").size(), 20u);
  EXPECT_EQ(NumberOnDisk(4, 2000003), 8);
  EXPECT_EQ(NumberOnDisk(4, 2000002), 0);
  FlushPendingSaves();
  EXPECT_EQ(NumberOnDisk(4, 2000003), 8);
  // A file made by value writes alone holds no changeable database.
  SaveManager fresh;
  EXPECT_TRUE(fresh.LoadSaveFile(4, false, false, "Save/SaveData"));
  std::string path, key;
  SaveManager::BuildSavePath(4, "Save/SaveData", &path, &key);
  EXPECT_EQ(fresh.SnapshotFor(key).changeableDatabase.TypeCount(), 0);
}

// Loaded into the running game, such a file ends it after its report: a
// failed end, exit code 1.
TEST_F(SaveValuesTest, LoadingAFileWithoutAChangeableDatabaseEndsTheGameWithExitCode1) {
  g_SaveManager.SetNumberInSave(4, 2000003, 8, "Save/SaveData");
  ASSERT_TRUE(Exists("Save/SaveData04.sav"));
  SaveManager fresh;
  EXPECT_FALSE(fresh.LoadSaveFile(4, true, false, "Save/SaveData"));
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Quit);
  EXPECT_TRUE(FatalShutdownRequested());
  EXPECT_EQ(FatalShutdownExitCode(), 1);
  ClearFatalShutdownRequest();
}

TEST_F(SaveValuesTest, ForgottenFilesAreNotWrittenAgain) {
  SaveSlot(1, 11);
  g_SaveManager.SetNumberInSave(1, 2000001, 66, "Save/SaveData");
  std::filesystem::remove(SavePath("Save/SaveData01.sav"));
  EXPECT_TRUE(g_SaveManager.ForgetSaveFile("save/savedata01.SAV"));
  FlushPendingSaves();
  EXPECT_FALSE(Exists("Save/SaveData01.sav"));
  EXPECT_EQ(g_SaveManager.GetNumberFromSave(1, 9000024, "Save/SaveData"), 0);
  EXPECT_FALSE(g_SaveManager.ForgetSaveFile("Save/Never.sav"));
}

TEST_F(SaveValuesTest, SeveralFilesAreWrittenInPathOrder) {
  SaveSlot(2, 1);
  SaveSlot(1, 1);
  g_SaveManager.SetNumberInSave(2, 2000001, 20, "Save/SaveData");
  g_SaveManager.SetNumberInSave(1, 2000001, 10, "Save/SaveData");
  // Make the first file fail: only the second reaches the disk, the first
  // is reported and read again from the disk afterwards.
  SetFileRenameFaultForTesting(true);
  static int calls;
  calls = 0;
  SetFileWriterFreeSpaceFunction([](const std::string&) -> int64_t {
    if (++calls == 2) SetFileRenameFaultForTesting(false);
    return 1 << 30;
  });
  ClearRecordedErrorReports();
  FlushPendingSaves();
  EXPECT_EQ(NumberOnDisk(1, 2000001), 1);
  EXPECT_EQ(NumberOnDisk(2, 2000001), 20);
  EXPECT_EQ(ReportsWith("セーブデータへの変数の書き込み(フレーム終了時処理)"), 1u);
  EXPECT_EQ(ReportsWith("SaveData01.sav"), 1u);
  // The game never reads a value that did not reach the disk.
  EXPECT_EQ(g_SaveManager.GetNumberFromSave(1, 2000001, "Save/SaveData"), 1);
}

TEST_F(SaveValuesTest, AWriteThatFailsMidwayKeepsThePreviousSave) {
  // A save big enough to take several writes.
  g_Variables.stringVariables.assign(5, std::string(6000, 'z'));
  ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  const std::vector<uint8_t> before = ReadFile("Save/SaveData01.sav");
  ASSERT_GT(before.size(), 20000u);

  g_Variables.stringVariables.assign(5, std::string(6000, 'y'));
  for (int64_t failAfter : {int64_t{0}, int64_t{4096}, int64_t{10000}, static_cast<int64_t>(before.size()) - 1}) {
    SetFileWriteFaultForTesting(failAfter);
    ClearRecordedErrorReports();
    EXPECT_FALSE(g_SaveManager.SaveGame(1, "Save/SaveData")) << failAfter;
    EXPECT_EQ(ReadFile("Save/SaveData01.sav"), before) << failAfter;
    EXPECT_FALSE(Exists("Save/SaveData01.sav.writing")) << failAfter;
    EXPECT_EQ(ReportsWith("ハードディスク容量が足りませんでした"), 1u) << failAfter;
    EXPECT_EQ(ReportsWith("LOCATION"), 1u);
  }
  SetFileWriteFaultForTesting(-1);
  // Too little free space: refused before writing, with the file's length
  // as the measure.
  static int64_t space;
  space = static_cast<int64_t>(before.size()) - 1;
  SetFileWriterFreeSpaceFunction([](const std::string&) { return space; });
  ClearRecordedErrorReports();
  EXPECT_FALSE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  EXPECT_EQ(ReadFile("Save/SaveData01.sav"), before);
  EXPECT_EQ(ReportsWith("ハードディスク容量が足りませんでした"), 1u);
  space = static_cast<int64_t>(before.size());
  EXPECT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  SaveManager fresh;
  EXPECT_EQ(fresh.GetStringFromSave(1, 3000000, "Save/SaveData"), std::string(6000, 'y'));
}

TEST_F(SaveValuesTest, AFolderThatCannotBeWrittenIsReported) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  SaveSlot(1, 11);
  const std::vector<uint8_t> before = ReadFile("Save/SaveData01.sav");
  chmod(SavePath("Save").c_str(), 0555);
  ClearRecordedErrorReports();
  EXPECT_FALSE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  g_SaveManager.SetNumberInSave(5, 2000001, 1, "Save/SaveData");
  chmod(SavePath("Save").c_str(), 0755);
  EXPECT_EQ(ReportsWith("ファイルのアクセス権限を確認してください"), 2u);
  EXPECT_EQ(ReadFile("Save/SaveData01.sav"), before);
  EXPECT_FALSE(Exists("Save/SaveData05.sav"));
}

// A process killed between a value write and the end of its frame.
TEST_F(SaveValuesTest, AKilledProcessNeverLeavesAnEmptySave) {
  SaveSlot(1, 11);
  const std::vector<uint8_t> before = ReadFile("Save/SaveData01.sav");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    g_SaveManager.SetNumberInSave(1, 2000001, 99, "Save/SaveData");  // existing file
    g_SaveManager.SetNumberInSave(3, 2000001, 77, "Save/SaveData");  // missing file
    g_SaveManager.SetNumberInSave(3, 2000002, 78, "Save/SaveData");
    _exit(0);  // killed before the frame ends
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(ReadFile("Save/SaveData01.sav"), before);
  EXPECT_EQ(NumberOnDisk(1, 2000001), 11);
  // The new file exists whole, with the first value written.
  ASSERT_TRUE(Exists("Save/SaveData03.sav"));
  EXPECT_EQ(NumberOnDisk(3, 2000001), 77);
  EXPECT_EQ(NumberOnDisk(3, 9000024), 1);
}

}  // namespace
