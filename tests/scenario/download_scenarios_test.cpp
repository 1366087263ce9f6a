// A game that downloads a file from a local server, reads the download's
// progress from its system variables, saves the screen and restarts itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/http_test_server.h"

namespace {

using scenario::Line;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

constexpr int32_t kWaitForDownload = 2, kSaveAsFile = 0, kFileSavePng = 4, kSystemRestart = 14;
// Far more frames than the game needs: it ends itself by restarting once
// the download is done, so the run never depends on how fast it arrives.
constexpr int kFrameBudget = 100000;

class DownloadScenario : public scenario::ScenarioTest {};

TEST_F(DownloadScenario, AGameDownloadsReadsItsProgressSavesTheScreenAndRestarts) {
  const std::string served = folder_ + "served";
  std::filesystem::create_directories(served);
  std::ofstream(served + "/hello.txt", std::ios::binary) << "hello world";
  test_support::LocalHttpServer server(served, false);
  ASSERT_TRUE(server.Running());

  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::Download, kWaitForDownload, kSaveAsFile, 0x2}, {server.Url("/files/hello.txt"), "Down/"}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"got=\\sys[43]/\\sys[44]/\\sys[48]/\\sys[51]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"Results/status.txt"}),
      Line(0, {Code::FileOperation, kFileSavePng}, {"Shots/after.png"}),
      Line(0, {Code::SystemCommand, kSystemRestart}),
  });
  ASSERT_TRUE(WriteGame(game));
  const scenario::RunResult run = Run(kFrameBudget);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("Down/hello.txt"), "hello world");
  EXPECT_EQ(ReadFile("Results/status.txt"), "got=11/11/1/200");
  EXPECT_EQ(ReadFile("Shots/after.png").substr(0, 4), "\x89PNG");
  EXPECT_NE(run.err.find("restart requested"), std::string::npos) << run;
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  EXPECT_NE(GameIni().find("Start=0\r\n"), std::string::npos) << GameIni();
}

}  // namespace
