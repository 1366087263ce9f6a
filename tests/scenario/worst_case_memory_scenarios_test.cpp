// The most a hostile game can hold, measured through the real runner: a
// game fills its largest stores at once to their bounds (the strings, the
// databases, a million picture records, decoded images, decoded sounds and
// the common events' lines) and plays on within the address space
// docs/stores.md gives for them; under less, the memory running out on the
// way ends the game in order (exit 1, the report, Game.ini written) and the
// save it wrote before is kept whole. Gigabytes are made here: the
// sanitizer build cannot run under an address-space limit and skips it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/game_file_writer.h"
#include "tests/support/image_writer.h"

namespace {

using scenario::kNeutralTint;
using scenario::kSetConstant;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kVar;
using scenario::Line;
namespace Code = EventCommandCode;

// The address space every store full takes, as docs/stores.md gives it.
constexpr uint64_t kWorstCaseAddressSpace = uint64_t{4} << 30;
// Well below it: the memory runs out while the stores fill.
constexpr uint64_t kShortAddressSpace = uint64_t{2} << 30;

constexpr int32_t kFromVariable = 1, kAppend = 1 << 8;
constexpr int32_t kRange = 1 << 24;
constexpr int32_t kSetConstantsOverARange = 0x10000 | 0xC;
constexpr int32_t kPlayEffectFile = 2 << 24 | 2 << 4;
constexpr uint8_t kCommonFormat = 0x90;
// 1 KiB doubled 16 times: a string at its budget, 64 MiB; eight of them
// reach the strings' total.
constexpr int32_t kStrings = 8, kDoublings = 16;
// Changeable database types of 100 number fields whose rows 0 to 9,999 a
// range fills: about 81 fit the databases' 400 MiB.
constexpr int32_t kDatabaseTypes = 90, kFields = 100;
constexpr int32_t kChangeableRow9999 = 1100000000 + 999900;
// Pictures: the many of one small image, then the large images (4096 x
// 4096, 64 MiB decoded each): 15 fill most of the decoded images' 1 GiB.
constexpr int32_t kManyPictures = 999000, kLargeImages = 15, kLargeSide = 4096;
// Sounds of 120 MiB of samples each: three fill the decoded sounds' 384 MiB.
constexpr int32_t kSounds = 3;
constexpr uint64_t kSoundBytes = uint64_t{120} << 20;
// Empty lines of a common event that never runs: about 168 B each, within
// the event-command budget of 256 MiB.
constexpr int32_t kEmptyLines = 1200000;

// A wave file of `bytes` of 16-bit stereo samples; the samples are a hole
// of the file (zeros taking no room on the disk).
bool WriteSparseWave(const std::string& path, uint64_t bytes) {
  std::vector<uint8_t> head;
  auto text = [&](const char* t) { head.insert(head.end(), t, t + 4); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) head.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    head.push_back(static_cast<uint8_t>(v));
    head.push_back(static_cast<uint8_t>(v >> 8));
  };
  text("RIFF");
  u32(static_cast<uint32_t>(36 + bytes));
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(2);
  u32(44100);
  u32(44100 * 4);
  u16(4);
  u16(16);
  text("data");
  u32(static_cast<uint32_t>(bytes));
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::resize_file(path, head.size() + bytes, ec);
  return !ec;
}

class WorstCaseMemoryScenario : public scenario::ScenarioTest {
 protected:
  // The game: a save first, then every store filled, then "went on".
  void WriteFillingGame() {
    // Variable 5 is saved as 1234 and variable 6 as 1 (the check game's
    // writer runs on it); the save is written at the frame's end.
    std::vector<EventCommandLine> lines = {Line(0, {Code::VariableOperation, kVar + 5, 1234, 0, kSetConstant}),
                                           Line(0, {Code::VariableOperation, kVar + 6, 1, 0, kSetConstant}),
                                           Line(0, {Code::SaveLoad, 0, 1}), Line(0, {Code::Wait, 1})};
    lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {std::string(1024, 'a')}));
    for (int k = 0; k < kDoublings; ++k)
      lines.push_back(Line(0, {Code::StringOperation, kStr, kAppend | kFromVariable, kStr}));
    for (int32_t s = 1; s < kStrings; ++s)
      lines.push_back(Line(0, {Code::StringOperation, kStr + s, kStringSet | kFromVariable, kStr}));
    for (int32_t t = 0; t < kDatabaseTypes; ++t)
      lines.push_back(Line(0, {Code::VariableOperation, kChangeableRow9999 + t * 1000000, t + 1, 0,
                               kSetConstantsOverARange, 9}));
    // Off the screen, so that the frames skip them. (The last number from
    // a variable: a constant of a million would name a variable itself.)
    lines.push_back(Line(0, {Code::VariableOperation, kVar + 1, kManyPictures / 2, kManyPictures / 2, kSetConstant}));
    lines.push_back(Line(0, {Code::Picture, kRange, 1, 0, 1, 1, 1, 255, 400, 0, 100, 0, 0, kNeutralTint, 0, kVar + 1, 0},
                         {"Picture/Small.png"}));
    for (int32_t i = 0; i < kLargeImages; ++i)
      lines.push_back(Line(0, {Code::Picture, 0, kManyPictures + 1 + i, 0, 1, 1, 1, 255, 400, 0, 100, 0, 0,
                               kNeutralTint, 0},
                           {LargeImage(i)}));
    for (int32_t i = 0; i < kSounds; ++i)
      lines.push_back(Line(0, {Code::Sound, kPlayEffectFile, 0, 0, 0, 100, 100, 0}, {Sound(i)}));
    lines.push_back(Line(0, {Code::StringOperation, kStr + kStrings, kStringSet, 0}, {"went on"}));
    lines.push_back(Line(0, {Code::StringOperation, kStr + kStrings, kStringWriteFile, 0}, {"Results/after.txt"}));
    // The frames walk the million pictures: the game ends soon after.
    lines.push_back(Line(0, {Code::Wait, 2}));
    lines.push_back(Line(0, {Code::EndGame}));
    shellgame::GameSpec game = FillingGameSpec(lines);
    ASSERT_TRUE(WriteGame(game));
    // The common events: the game's, and one of empty lines.
    gamefiles::ByteWriter body;
    body.U8(kCommonFormat);
    body.I32(static_cast<int32_t>(game.commonEvents.size()) + 1);
    for (const gamefiles::StoredCommonEvent& event : game.commonEvents) gamefiles::WriteCommonEvent(body, event);
    body.Raw(scenario::StoredEventOfEmptyLines(gamefiles::StoredCommonEvent{}, kEmptyLines));
    body.U8(kCommonFormat);
    const std::vector<uint8_t> events = gamefiles::AssembleDataFile({}, 'C', body.bytes);
    ASSERT_TRUE(WriteFile("Data/BasicData/CommonEvent.dat", std::string(events.begin(), events.end())));
    const auto small = imagefiles::SolidPng(8, 8, 0xFFFF0000u);
    ASSERT_TRUE(WriteFile("Data/Picture/Small.png", std::string(small.begin(), small.end())));
    for (int32_t i = 0; i < kLargeImages; ++i) {
      const auto large = imagefiles::SolidPng(kLargeSide, kLargeSide, 0xFF000000u | static_cast<uint32_t>(i));
      ASSERT_TRUE(WriteFile("Data/" + LargeImage(i), std::string(large.begin(), large.end())));
    }
    std::filesystem::create_directories(folder_ + "Data/SE");
    for (int32_t i = 0; i < kSounds; ++i) ASSERT_TRUE(WriteSparseWave(folder_ + "Data/" + Sound(i), kSoundBytes));
    // The player holds the decide key, which closes each report.
    WriteInput("0 key Z down\n");
  }
  // The same game (its databases' types) running `lines` once.
  static shellgame::GameSpec FillingGameSpec(const std::vector<EventCommandLine>& lines) {
    shellgame::GameSpec game = scenario::BasicGameRunningOnce(lines);
    gamefiles::SimpleType wide{"Wide", {}, {{}}, {{}}, {}, {"row"}, {}, 0};
    for (int32_t f = 0; f < kFields; ++f) wide.slots.push_back(1000 + f);
    wide.numbers[0].assign(kFields, 0);
    game.changeableTypes.assign(kDatabaseTypes, wide);
    return game;
  }
  static std::string LargeImage(int32_t i) { return "Picture/Large" + std::to_string(i) + ".png"; }
  static std::string Sound(int32_t i) { return "SE/Sound" + std::to_string(i) + ".wav"; }
};

TEST_F(WorstCaseMemoryScenario, EveryLargeStoreFullPlaysWithinTheMeasuredAddressSpace) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  WriteFillingGame();
  LimitAddressSpace(kWorstCaseAddressSpace);
  // The game ends itself after the fill.
  const scenario::RunResult run = Run(300);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run;
  EXPECT_EQ(ReadFile("Results/after.txt"), "went on");
#endif
}

// Wherever the memory runs out on the way (among the strings and
// databases, the pictures and their images, the sounds and the rest), the
// end is the orderly one.
TEST_F(WorstCaseMemoryScenario, MemoryRunningOutWhileTheStoresFillEndsTheGameInOrderAndKeepsTheSave) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  for (const uint64_t limit : {uint64_t{1} << 30, uint64_t{2} << 30, uint64_t{7} << 29}) {
    SCOPED_TRACE(limit >> 20);
    std::filesystem::remove_all(folder_ + "Save");
    std::filesystem::remove_all(folder_ + "Results");
    std::filesystem::remove(folder_ + "Game_ErrorLog.txt");
    WriteFillingGame();
    LimitAddressSpace(limit);
    const scenario::RunResult run = Run(300);
    EXPECT_EQ(run.signal, 0) << run;
    EXPECT_EQ(run.exitCode, 1) << run;
    EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run;
    EXPECT_NE(ErrorLog().find("out of memory"), std::string::npos) << ErrorLog().substr(0, 2000);
    EXPECT_FALSE(Exists("Results/after.txt"));
    // Game.ini is written at the end, saying the game is no longer
    // starting, and the save written before the fill is whole: the same
    // game without the fill loads it, and variable 5 comes back.
    EXPECT_NE(GameIni().find("\r\nStart=0\r\n"), std::string::npos) << GameIni();
    ASSERT_TRUE(Exists("Save/SaveData01.sav"));
    shellgame::GameSpec check = FillingGameSpec({Line(0, {Code::SaveLoad, 1, 1})});
    gamefiles::StoredCommonEvent writer;
    writer.event.name = "Write out";
    writer.event.trigger = scenario::kAutoRunWhenEqual;
    writer.event.conditionVariable = kVar + 6;
    writer.event.conditionValue = 1;
    writer.event.commands = {
        Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\v[5]"}),
        Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"Results/loaded.txt"}),
        Line(0, {Code::VariableOperation, kVar + 6, 2, 0, kSetConstant}),
        Line(0, {Code::EndOfList}),
    };
    check.commonEvents.push_back(writer);
    ASSERT_TRUE(WriteGame(check));
    LimitAddressSpace(0);
    const scenario::RunResult loaded = Run(90);
    EXPECT_EQ(loaded.exitCode, 0) << loaded;
    EXPECT_EQ(ReadFile("Results/loaded.txt"), "1234");
  }
#endif
}

}  // namespace
