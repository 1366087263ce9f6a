// A picture shown by a name longer than any path a file can have (from a
// string variable of 64 MiB, or of one byte past the limit) is refused with
// one report naming the name's head, cut at a character's boundary, and the
// game goes on; a name of a real file beside them still shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "platform/graphics.h"
#include "services/path_utils.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/image_writer.h"

namespace {

using scenario::Line;
using scenario::kNeutralTint;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
namespace Code = EventCommandCode;

constexpr int32_t kAppendVariable = (1 << 8) | 1;
constexpr int32_t kShowByVariable = 1 << 4;
constexpr char kCharacter[] = "あ";  // three bytes in UTF-8
constexpr size_t kCharacterBytes = 3;
// Characters whose bytes pass the longest path by two: its head cut at the
// limit ends one byte inside the last character, which the cut leaves out.
constexpr size_t kCharacters = (kMaxEventPathBytes + 2) / kCharacterBytes;
static_assert(kCharacters * kCharacterBytes > kMaxEventPathBytes && kMaxEventPathBytes % kCharacterBytes != 0);
// Doublings of the name: 4,098 bytes times 2^14, 64 MiB.
constexpr int kDoublings = 14;
constexpr int32_t kDotX = 100;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr char kReport[] = "[Picture] The picture was not shown: its file name is longer than 4096 bytes";

std::string Repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

EventCommandLine ShowByVariable(int32_t number, int32_t stringVariable, int32_t x) {
  return Line(0, {Code::Picture, kShowByVariable, number, 0, 1, 1, 1, 255, x, 0, 100, 0, kStr + stringVariable,
                  kNeutralTint});
}

class PictureNameLengthScenario : public scenario::ScenarioTest {};

TEST_F(PictureNameLengthScenario, ANameLongerThanAnyPathIsRefusedWithItsReportAndTheGameGoesOn) {
  const std::string head = Repeated(kCharacter, kCharacters);
  std::vector<EventCommandLine> lines = {
      Line(0, {Code::StringOperation, kStr + 0, kStringSet, 0}, {head}),
      Line(0, {Code::StringOperation, kStr + 1, kStringSet, 0}, {head}),
      Line(0, {Code::StringOperation, kStr + 2, kStringSet, 0}, {"Picture/Dot.png"}),
  };
  for (int i = 0; i < kDoublings; ++i)
    lines.push_back(Line(0, {Code::StringOperation, kStr + 0, kAppendVariable, kStr + 0}));
  lines.push_back(ShowByVariable(1, 0, 0));
  lines.push_back(ShowByVariable(2, 1, 0));
  lines.push_back(ShowByVariable(3, 2, kDotX));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 3, kStringSet, 0}, {"went on"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 3, kStringWriteFile, 0}, {"after.txt"}));
  lines.push_back(Line(0, {Code::Wait, 2}));
  lines.push_back(Line(0, {Code::EndGame}));
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  const std::vector<uint8_t> dot = imagefiles::SolidPng(8, 8, kRed);
  ASSERT_TRUE(WriteFile("Data/Picture/Dot.png", std::string(dot.begin(), dot.end())));
  WriteInput("100 tap Z\n140 tap Z\n");  // each report waits for the player
  const scenario::RunResult run = Run(900);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("after.txt"), "went on");
  const std::string log = ErrorLog();
  // One report for each long name, each naming the name's head in whole
  // characters (the log shortens it further, at a character too).
  size_t reports = 0;
  for (size_t at = log.find(kReport); at != std::string::npos; at = log.find(kReport, at + 1)) {
    ++reports;
    const size_t head = log.find("\r\n", at) + 2;
    std::string named = log.substr(head, log.find("\r\n", head) - head);
    EXPECT_FALSE(named.empty());
    // The log's own shortening leaves out a middle: both sides are whole.
    const size_t left = named.find("...("), resumed = named.find(")...");
    if (left != std::string::npos && resumed != std::string::npos) named.erase(left, resumed + 4 - left);
    EXPECT_TRUE(named == Repeated(kCharacter, named.size() / kCharacterBytes)) << named.size() << " bytes";
  }
  EXPECT_EQ(reports, 2u) << log.substr(0, 2000);
  // Nothing else reported: the file named beside them shows (it is no
  // missing file), and the long names were not looked up as paths.
  EXPECT_LT(log.size(), 4 * kMaxEventPathBytes) << log.substr(0, 2000);
  const Platform::Handle frame = Platform::LoadImageFromFile(ScreenshotPath());
  ASSERT_GT(frame, 0) << run;
  EXPECT_EQ(gfxtest::ImagePixel(frame, kDotX + 2, 2) | 0xFF000000u, kRed);
  Platform::ReleaseHandle(frame);
}

}  // namespace
