// The screenshot notice in a game folder nobody may write in: the cause is
// shown whole under the file's name, in the rows the error band makes of a
// cause (its paths relative to the game folder, broken where wider than the
// screen), each row within the screen. Before, the cause was one line kept
// at the left edge and cut at the right one, Japanese at once and English
// with a longer folder name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/text.h"
#include "shell/errors/cause_rows.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/scenario/scenario_harness.h"

namespace {

namespace fs = std::filesystem;

// The notice on the basic game (320 x 240, 16-pixel tiles): the cause's
// first row under the file's name, a row every 14 pixels in the notice's
// 12-pixel font, 4 pixels kept from each side.
constexpr int kCauseTop = 130, kRowStep = 14, kSideMargin = 4;

class ScreenshotNoticeScenario : public scenario::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    root_ = folder_;
  }
  void TearDown() override {
    const bool failed = HasFailure();
    ScenarioTest::TearDown();
    if (!failed) fs::remove_all(root_);
  }
  std::string root_;
};

// Whether a pixel is the cause's pale yellow (red and green high, blue well
// below them); the notice's other lines are white.
bool PaleYellow(uint32_t p) {
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r > 0x80 && g > 0x80 && b + 0x30 < r && b + 0x30 < g;
}

std::string WithoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

struct NoticeRow {
  const char* locale;
  const char* folderName;
  const char* wording;  // what the cause says of the folder
};

TEST_F(ScreenshotNoticeScenario, TheCauseOfAScreenshotThatCannotBeWrittenShowsWholeInTheBandsRows) {
  const NoticeRow rows[] = {
      {"ja_JP.UTF-8", "game-ja", "に書き込む権限がありません"},
      {"en_US.UTF-8", "game-en", "there is no permission to write in the folder"},
      // The folder is named by its own name: a long one takes a row of its own.
      {"en_US.UTF-8", "a-game-folder-whose-name-runs-on-well-past-half-of-a-small-screen",
       "there is no permission to write in the folder"},
  };
  const Platform::Handle font = Platform::MakeFont("", 12, -1, Platform::kFontStyleNormal);
  ASSERT_NE(font, Platform::kNoHandle);
  for (const NoticeRow& row : rows) {
    SCOPED_TRACE(row.folderName);
    folder_ = root_ + row.folderName + "/";
    fs::create_directories(folder_);
    ASSERT_TRUE(WriteGame(scenario::BasicGame()));
    WriteInput("60 key PrintScreen down\n+2 key PrintScreen up\n");
    // The run's output goes to files made before the folder is closed.
    ASSERT_TRUE(WriteFile("runner-stdout.txt", "") && WriteFile("runner-stderr.txt", ""));
    ASSERT_TRUE(scenario::AsAnotherUser::HandOver(root_));
    ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
    const std::string shot = root_ + row.folderName + ".png";
    scenario::RunResult run;
    {
      scenario::AsAnotherUser user(true);
      ASSERT_TRUE(user.Usable(true));
      run = Run(120, {}, {{"LC_ALL", row.locale}, {"RUNNER_FINAL_SCREENSHOT", shot}});
    }
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    ASSERT_EQ(run.exitCode, 0) << run;

    // The cause as standard error says it.
    const size_t said = run.err.find("runner: ScreenShot_");
    ASSERT_NE(said, std::string::npos) << run;
    const std::string cause = run.err.substr(said + 8, run.err.find('\n', said) - said - 8);
    ASSERT_NE(cause.find(row.wording), std::string::npos) << cause;
    ASSERT_NE(cause.find(folder_.substr(0, folder_.size() - 1)), std::string::npos) << cause;

    // The rows the band makes of it at the notice's width.
    const int width = scenario::kScreenWidth - 2 * kSideMargin;
    const size_t maxRows = static_cast<size_t>((scenario::kScreenHeight - kCauseTop) / kRowStep);
    const std::string shortened = ShortenedCausePaths(cause, {folder_});
    const std::vector<std::string> expected = CauseRows(
        shortened, [&](std::string_view text) { return !Platform::TextReachesWidth(text, font, width); }, maxRows);
    ASSERT_GE(expected.size(), 2u) << "a cause that fits one row tells nothing here: " << shortened;
    ASSERT_LT(expected.size(), maxRows);
    // Whole: the rows hold every character of it, broken only at spaces
    // or between characters.
    std::string joined;
    for (const std::string& part : expected) joined += part;
    EXPECT_EQ(WithoutSpaces(joined), WithoutSpaces(shortened));
    EXPECT_NE(shortened.find(std::string(" ") + row.folderName), std::string::npos) << shortened;

    // The notice's pixels: each row where the band's row is, centred, every
    // character within the screen; nothing of the cause elsewhere.
    const Platform::Handle frame = Platform::LoadImageFromFile(shot);
    ASSERT_GT(frame, 0) << run;
    int frameWidth = 0, frameHeight = 0;
    Platform::GetImageSize(frame, &frameWidth, &frameHeight);
    ASSERT_EQ(frameWidth, scenario::kScreenWidth);
    ASSERT_EQ(frameHeight, scenario::kScreenHeight);
    auto yellowSpan = [&](int top, int bottom, int* first, int* last) {
      *first = frameWidth;
      *last = -1;
      for (int y = std::max(top, 0); y < bottom && y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
          if (PaleYellow(gfxtest::ImagePixel(frame, x, y))) {
            *first = std::min(*first, x);
            *last = std::max(*last, x);
          }
    };
    int first = 0, last = 0;
    yellowSpan(0, kCauseTop, &first, &last);
    EXPECT_EQ(last, -1) << "the cause above its rows";
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i]);
      const int top = kCauseTop + static_cast<int>(i) * kRowStep;
      const int w = Platform::MeasureTextWidth(expected[i], font);
      const int left = scenario::kScreenWidth / 2 - w / 2;
      yellowSpan(top, top + kRowStep, &first, &last);
      ASSERT_GE(last, 0) << "row " << i << " not drawn";
      EXPECT_GE(first, left);
      EXPECT_LE(first, left + 3);
      EXPECT_GE(last + 1, left + w - 6);
      EXPECT_LE(last + 1, left + w + 1);
      EXPECT_GE(first, kSideMargin - 1);
      EXPECT_LE(last, scenario::kScreenWidth - kSideMargin);
    }
    yellowSpan(kCauseTop + static_cast<int>(expected.size()) * kRowStep, frameHeight, &first, &last);
    EXPECT_EQ(last, -1) << "the cause below its rows";
    Platform::ReleaseHandle(frame);
  }
  Platform::ReleaseHandle(font);
}

}  // namespace
