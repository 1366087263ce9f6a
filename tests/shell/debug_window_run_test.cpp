// The debug window in a whole test-play run: the runner started with
// "Test_Of_Main Use_Debug_Window" opens it beside the game, and a debug-text
// line the game writes reaches what the window shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/graphics.h"
#include "platform/tool_window.h"
#include "services/debug_text.h"
#include "shell/debug/debug_window.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/shell/shell_run_fixture.h"

namespace {

namespace ToolTest = Platform::ToolWindowTest;

constexpr int32_t kVar = 2000000;
constexpr int32_t kSetConstant = 0x4 | 0x8;
constexpr uint8_t kAutoRunWhenEqual = 0x21;
constexpr int32_t kVariableOperation = 121, kDebugText = 106, kEndOfList = -1;

EventCommandLine Line(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
  EventCommandLine line;
  line.args = std::move(args);
  line.strings = std::move(strings);
  return line;
}

// The window's last present against tests/shell/golden/<name>.png: every
// channel within `tolerance`, at most `allowed` pixels off (its text goes
// through FreeType's anti-aliasing). RUNNER_UPDATE_GOLDEN=1 rewrites it; a
// missing golden is written and fails.
::testing::AssertionResult PresentMatchesGolden(const ToolTest::Presented& shown, const std::string& name,
                                                int tolerance, int allowed) {
  const char* source = std::getenv("RUNNER_SOURCE_DIR");
  const std::string path = std::string(source ? source : ".") + "/tests/shell/golden/" + name + ".png";
  const Platform::Handle image = gfxtest::MakeImage(shown.width, shown.height, [&] {
    std::vector<uint32_t> straight;
    for (uint32_t p : shown.pixels) straight.push_back(Platform::Internal::Unpremultiply(p) | 0xFF000000u);
    return straight;
  }());
  const char* update = std::getenv("RUNNER_UPDATE_GOLDEN");
  const bool rewrite = update != nullptr && std::string(update) == "1";
  if (rewrite || !std::filesystem::exists(path)) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const bool saved = Platform::SaveImageAsPng(image, 0, 0, shown.width, shown.height, path);
    Platform::ReleaseHandle(image);
    if (rewrite && saved) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "golden " << path << " was missing and has been written; look at it";
  }
  const Platform::Handle want = Platform::LoadImageFromFile(path);
  int gw = 0, gh = 0;
  Platform::GetImageSize(want, &gw, &gh);
  if (want <= 0 || gw != shown.width || gh != shown.height) {
    Platform::ReleaseHandle(image);
    if (want > 0) Platform::ReleaseHandle(want);
    return ::testing::AssertionFailure() << name << ": golden " << gw << "x" << gh << ", window " << shown.width
                                         << "x" << shown.height;
  }
  int bad = 0;
  for (int y = 0; y < gh; ++y)
    for (int x = 0; x < gw; ++x)
      if (!gfxtest::Near(gfxtest::ImagePixel(image, x, y) | 0xFF000000u, gfxtest::ImagePixel(want, x, y) | 0xFF000000u,
                         tolerance))
        ++bad;
  Platform::ReleaseHandle(image);
  Platform::ReleaseHandle(want);
  if (bad > allowed) return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ (allowed " << allowed << ")";
  return ::testing::AssertionSuccess();
}

class DebugWindowRunTest : public ShellRunTest {
 protected:
  void SetUp() override {
    ShellRunTest::SetUp();
    ToolTest::Reset();
    g_DebugText.clear();
    // An error box would wait for a key: it is answered at once and fails
    // the test below.
    SetErrorBoxInputFunction([] { return ErrorBoxInput{false, true, true}; });
  }
  void TearDown() override {
    CloseDebugWindow();
    ToolTest::Reset();
    g_DebugText.clear();
    ShellRunTest::TearDown();
  }
};

TEST_F(DebugWindowRunTest, TheGamesDebugTextShowsInTheWindowBesideTheGame) {
  shellgame::GameSpec game;
  auto& start = game.commonEvents.front().event;
  start.trigger = kAutoRunWhenEqual;
  start.conditionVariable = kVar;
  start.conditionValue = 0;
  start.commands = {Line({kVariableOperation, kVar, 1, 0, kSetConstant}),
                    Line({kVariableOperation, kVar + 1, 7, 0, kSetConstant}),
                    Line({kDebugText}, {"gate opened: \\v[1]"}), Line({kEndOfList})};
  game.normalVariables = 100;
  // Window images (System database type 10; no files) and text colours
  // (type 12), which the start reads.
  gamefiles::SimpleType images{"Window images", {2000, 1000}, {{2}, {0}, {1}}, {{""}, {""}, {""}}, {}, {}, {}, 0};
  gamefiles::SimpleType colours{"Text colours", {1000, 1001, 1002}, {}, {}, {}, {}, {}, 0};
  for (int row = 0; row < 20; ++row) colours.numbers.push_back({255, 255, 255}), colours.strings.push_back({});
  game.extraSystemTypes = {{10, images}, {12, colours}};
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", game));
  ASSERT_EQ(Run(90, {"Test_Of_Main", "Use_Debug_Window"}), 0);

  EXPECT_TRUE(BoxCaptions().empty());
  EXPECT_EQ(ToolTest::OpenCount(), 1);
  const std::vector<std::string>& lines = TheDebugWindow().Lines();
  // The line and where it came from (common event 0, line 2).
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "gate opened: 7 -->[Common0/2line]");
  ToolTest::Presented shown;
  ASSERT_TRUE(ToolTest::LastPresent(&shown));
  EXPECT_EQ(shown.width, DebugWindow::kWidth);
  EXPECT_EQ(shown.height, DebugWindow::kHeight);
  // Text through FreeType: channels within 48, at most 60 pixels off.
  EXPECT_TRUE(PresentMatchesGolden(shown, "debug_window_run", 48, 60));
}

}  // namespace
