// Games that do a legitimate heavy thing near the stores' bounds, through
// the real runner: 2,000 text pictures, 500 queued moves of one picture, a
// font of 200 pixels, a text of 5 MB, a range of 100,000 cells, and 70
// saves whose files together pass the save snapshots' budget; and long
// plays past bounds on what grows with play: a flash and a tone after 100
// saves of 1,000 toned pictures, 200,000 mask stamps, a hue step a frame for
// 20,000 frames, a hue turn a frame across two folds of its records (and
// across switches of the window mode), an Hsb set and a blur a frame for
// 1,100 frames, and a hue turn a frame on 250 pictures past the filter
// records' total. None of them is refused: no report in the error log, exit
// 0, and what the player sees and the values the game writes out are right.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "platform/graphics.h"
#include "interpreter/variable_arithmetic.h"
#include "services/resource_budgets.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/database_writer.h"
#include "tests/support/image_writer.h"

// Named, so that its helpers meet no neighbour's in a combined unit.
namespace falserefusal {
namespace {

using scenario::Line;
using scenario::kMove;
using scenario::kNeutralTint;
using scenario::kSetConstant;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kTextKind;
using scenario::kVar;
namespace Code = EventCommandCode;

// Variable operations: the flag word's constant operands, assignment and
// calculation.
constexpr int32_t kRightConstant = 0x8;
constexpr int32_t Assign(int32_t op) { return op << 8; }
constexpr int32_t Calc(int32_t op) { return op << 12; }
// variable += a + b, both constants.
constexpr int32_t kAddConstant = kSetConstant | Assign(VariableAssignOp::Add);
// Over a range of targets: the target and the count less one in args[5].
constexpr int32_t kRange = 0x10000;
// String operations: append, read a file.
constexpr int32_t kStringAppend = 1 << 8, kStringReadFile = 5 << 8;
// Picture option: a move relative to where the picture stands.
constexpr int32_t kRelative = 1 << 16;
// Command 124: a picture's property; property 9 whether it is visible.
constexpr int32_t kPictureCategory = 4 << 12, kVisible = 9;

EventCommandLine Set(int8_t indent, int32_t variable, int32_t value) {
  return Line(indent, {Code::VariableOperation, kVar + variable, value, 0, kSetConstant});
}
EventCommandLine Add(int8_t indent, int32_t variable, int32_t value) {
  return Line(indent, {Code::VariableOperation, kVar + variable, value, 0, kAddConstant});
}
// var = other <op> constant.
EventCommandLine From(int8_t indent, int32_t variable, int32_t other, int32_t op, int32_t constant) {
  return Line(indent, {Code::VariableOperation, kVar + variable, kVar + other, constant, kRightConstant | Calc(op)});
}

// The frames a run of a game ending itself may take (it ends itself well
// before them; a heavy frame is never cut for its time).
constexpr int kFramesToItsEnd = 900;

// The basic game running `lines` once as it starts, then ending itself in
// order two frames later (so the last frame shows what they did).
shellgame::GameSpec GameEndingItself(std::vector<EventCommandLine> lines) {
  lines.push_back(Line(0, {Code::Wait, 2}));
  lines.push_back(Line(0, {Code::EndGame}));
  return scenario::BasicGameRunningOnce(std::move(lines));
}

class FalseRefusalScenario : public scenario::ScenarioTest {
 protected:
  // What every game here must show: an orderly end, and no report.
  void ExpectPlayedWithoutRefusal(const scenario::RunResult& run) {
    EXPECT_EQ(run.signal, 0) << run;
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog().substr(0, 2000);
    EXPECT_EQ(run.err.find("[error]"), std::string::npos) << run;
  }
};

// 2,000 text pictures in a grid of 50 x 40 cells of 6 pixels, each showing
// a square: every cell of the frame holds its square, and the game counts
// 2,000 visible pictures.
TEST_F(FalseRefusalScenario, TwoThousandTextPicturesAllShow) {
  constexpr int32_t kPictures = 2000, kColumns = 50, kCell = 6;
  // Variables: 10 the index, 11 and 12 the place, 13 the number, 20 and 21
  // the visible count.
  shellgame::GameSpec game = GameEndingItself({
      Set(0, 10, 0),
      Line(0, {Code::LoopTimes, kPictures}),
      From(1, 11, 10, VariableCalcOp::Remainder, kColumns),
      From(1, 11, 11, VariableCalcOp::Multiply, kCell),
      From(1, 12, 10, VariableCalcOp::Divide, kColumns),
      From(1, 12, 12, VariableCalcOp::Multiply, kCell),
      From(1, 13, 10, VariableCalcOp::Add, 1),
      Line(1, {Code::Picture, kTextKind, kVar + 13, 0, 0, 0, 1, 255, kVar + 11, kVar + 12, 100, 0, 0, kNeutralTint},
           {"\\f[6]■"}),
      Add(1, 10, 1),
      Line(0, {Code::LoopEnd}),
      Set(0, 13, 0),
      Set(0, 21, 0),
      Line(0, {Code::LoopTimes, kPictures}),
      Add(1, 13, 1),
      Line(1, {Code::VariableOperationPlus, kVar + 20, kPictureCategory, kVar + 13, kVisible}),
      Line(1, {Code::VariableOperation, kVar + 21, kVar + 21, kVar + 20, 0}),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\v[21]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"visible.txt"}),
  });
  ASSERT_TRUE(WriteGame(game));
  const scenario::RunResult run = Run(kFramesToItsEnd);
  ExpectPlayedWithoutRefusal(run);
  EXPECT_EQ(ReadFile("visible.txt"), "2000");
  // Text: FreeType's anti-aliasing.
  EXPECT_TRUE(ScreenshotMatchesGolden("false_refusal_2000_text_pictures", 48, 40));
}

// 500 delayed moves queued on one picture in one frame, each a step of one
// pixel to the right one frame after the last: the picture walks 500
// pixels, from -190 to 310, and every step ran.
TEST_F(FalseRefusalScenario, FiveHundredQueuedMovesOfOnePictureAllRun) {
  constexpr int32_t kMoves = 500, kStartX = -190, kY = 100;
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, kStartX, kY, 100, 0, 0, kNeutralTint}, {"Picture/Dot.png"}),
      Set(0, 10, 0),
      Line(0, {Code::LoopTimes, kMoves}),
      Add(1, 10, 1),
      // Picture 1 one pixel right, in no frames, kVar + 10 frames from now.
      Line(1, {Code::Picture, kMove | kRelative, 1, 0, 0, 0, 1, 255, 1, 0, 100, 0, 0, kNeutralTint, kVar + 10}),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::Wait, kMoves + 5}),
      Line(0, {Code::VariableOperationPlus, kVar + 20, kPictureCategory, 1, 0}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\v[20]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"x.txt"}),
  });
  ASSERT_TRUE(WriteGame(game));
  const auto dot = imagefiles::SolidPng(8, 8, 0xFFFFFF00u);
  ASSERT_TRUE(WriteFile("Data/Picture/Dot.png", std::string(dot.begin(), dot.end())));
  const scenario::RunResult run = Run(kMoves + 80);
  ExpectPlayedWithoutRefusal(run);
  EXPECT_EQ(ReadFile("x.txt"), std::to_string(kStartX + kMoves));
  EXPECT_TRUE(ScreenshotMatchesGolden("false_refusal_500_queued_moves", 0, 0));
}

// A text picture asking for a font of 200 pixels: drawn, as always, in the
// largest size text takes (128 pixels), its glyphs whole.
TEST_F(FalseRefusalScenario, AFontOfTwoHundredPixelsIsDrawnWhole) {
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, kTextKind, 1, 0, 0, 0, 1, 255, 4, 4, 100, 0, 0, kNeutralTint}, {"\\f[200]Ag"}),
  });
  ASSERT_TRUE(WriteGame(game));
  const scenario::RunResult run = Run(60);
  ExpectPlayedWithoutRefusal(run);
  // Text: FreeType's anti-aliasing.
  EXPECT_TRUE(ScreenshotMatchesGolden("false_refusal_200_pixel_font", 48, 120));
}

// A text of 5 MiB: built by expansions, expanded once more into another
// string, written to a file, read back from it and written out again, whole.
TEST_F(FalseRefusalScenario, ATextOfFiveMegabytesIsExpandedWrittenAndReadBackWhole) {
  constexpr int kDoublings = 20;  // "ABCDE" doubled 20 times: 5 MiB
  std::vector<EventCommandLine> lines = {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"ABCDE"})};
  for (int k = 0; k < kDoublings; ++k) lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\s[0]\\s[0]"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 1, kStringSet, 0}, {"<\\s[0]>"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 1, kStringWriteFile, 0}, {"text.txt"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 2, kStringReadFile, 0}, {"text.txt"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr + 2, kStringWriteFile, 0}, {"back.txt"}));
  ASSERT_TRUE(WriteGame(GameEndingItself(lines)));
  const scenario::RunResult run = Run(kFramesToItsEnd);
  ExpectPlayedWithoutRefusal(run);
  std::string expected = "ABCDE";
  for (int k = 0; k < kDoublings; ++k) expected += expected;
  ASSERT_EQ(expected.size(), size_t{5} << 20);
  expected = "<" + expected + ">";
  const std::string back = ReadFile("back.txt");
  EXPECT_EQ(back.size(), expected.size());
  EXPECT_TRUE(back == expected) << "the text read back differs";
  EXPECT_TRUE(ReadFile("text.txt") == expected) << "the text written differs";
}

// A set over a range of 100,000 cells and an add over the same range, of
// the variables (all a game may have) and of a User database type of 1,000
// rows of 100 number fields: every cell holds the sum. The game reads every
// cell through an index and writes the total, and the first, middle and
// last cells.
TEST_F(FalseRefusalScenario, ARangeOfOneHundredThousandCellsWritesEveryCell) {
  constexpr int32_t kCells = 100000, kFields = 100, kRows = kCells / kFields;
  constexpr int32_t kUserType0 = 1000000000;  // User database type 0, row 0, field 0
  // The running common event's self numbers 1..3: the index, the cell read
  // through it, the total; 10..12 the first, middle and last cells (5..9
  // hold texts).
  constexpr int32_t kSelf = 1600000, kIndex = kSelf + 1, kRead = kSelf + 2, kTotal = kSelf + 3;
  constexpr int32_t kLeftIndirect = 0x20;
  std::vector<EventCommandLine> lines;
  for (const auto& [first, file] : {std::pair{kUserType0, "database.txt"}, std::pair{kVar, "variables.txt"}}) {
    const std::vector<EventCommandLine> range = {
        Line(0, {Code::VariableOperation, first, 7, 0, kSetConstant | kRange, kCells - 1}),
        Line(0, {Code::VariableOperation, first, 2, 0, kAddConstant | kRange, kCells - 1}),
        Line(0, {Code::VariableOperation, kIndex, first, 0, kSetConstant}),
        Line(0, {Code::VariableOperation, kTotal, 0, 0, kSetConstant}),
        Line(0, {Code::LoopTimes, kCells}),
        // The cell the index names, then the index to the next.
        Line(1, {Code::VariableOperation, kRead, kIndex, 0, kRightConstant | kLeftIndirect}),
        Line(1, {Code::VariableOperation, kTotal, kTotal, kRead, 0}),
        Line(1, {Code::VariableOperation, kIndex, 1, 0, kAddConstant}),
        Line(0, {Code::LoopEnd}),
        Line(0, {Code::VariableOperation, kSelf + 10, first, 0, kRightConstant}),
        Line(0, {Code::VariableOperation, kSelf + 11, first + kCells / 2, 0, kRightConstant}),
        Line(0, {Code::VariableOperation, kSelf + 12, first + kCells - 1, 0, kRightConstant}),
        Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\cself[10] \\cself[11] \\cself[12] \\cself[3]"}),
        Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {file}),
    };
    lines.insert(lines.end(), range.begin(), range.end());
  }
  shellgame::GameSpec game = GameEndingItself(lines);
  game.normalVariables = kCells;
  gamefiles::SimpleType type{"Cells", {}, std::vector<std::vector<int32_t>>(kRows, std::vector<int32_t>(kFields, 0)),
                             std::vector<std::vector<std::string>>(kRows), {}, {}, {}, 0};
  for (int32_t field = 0; field < kFields; ++field) {
    type.slots.push_back(1000 + field);  // number fields
    type.fieldNames.push_back("f" + std::to_string(field));
  }
  type.dataNames.assign(kRows, "row");
  type.initials.assign(kFields, 0);
  game.userTypes.push_back(type);
  ASSERT_TRUE(WriteGame(game));
  const scenario::RunResult run = Run(kFramesToItsEnd);
  ExpectPlayedWithoutRefusal(run);
  EXPECT_EQ(ReadFile("database.txt"), "9 9 9 900000");
  EXPECT_EQ(ReadFile("variables.txt"), "9 9 9 900000");
}

// A game writes 125 texts of 32,000 bytes, a number and a short text into
// each of 70 save files in one frame (4 MB a file, 280 MB together: past
// the 256 MiB of save files held in memory), then reads back from each its
// number and short text, and long texts of the first and the last: all are
// right. Past the budget the files written first were given back with their
// changes pending; read back in the order written, each read gives back the
// one least recently used, which is the next to read, so every value comes
// back from its file.
//
// The sanitizer build runs it on a stated machine of 512 MB, whose budgets
// are an eighth of the defaults, with texts of an eighth (500 KB a file,
// 35 MB together): the same files past the same budget, where the full
// size took 48 s there.
TEST_F(FalseRefusalScenario, SeventySavesPastTheSnapshotBudgetKeepEveryValue) {
#ifdef RUNNER_TEST_ASAN
  constexpr int32_t kLowered = 3;  // an eighth
  const std::vector<std::pair<std::string, std::string>> machine = {{"RUNNER_MEMORY_MB", "512"}};
#else
  constexpr int32_t kLowered = 0;
  const std::vector<std::pair<std::string, std::string>> machine;
#endif
  // 125 letters doubled 8 times: 32,000 bytes.
  constexpr int32_t kSaves = 70, kTexts = 125, kDoublings = 8 - kLowered;
  constexpr int32_t kSlot = 10, kNumber = 11, kRead = 12, kId = 13, kInSave = 60;
  constexpr int32_t kIdInVariable = 0x1;  // args[4]: the id inside the save is held in a variable
  // Strings: 0 the long text; 200 the short text written, 201 the results,
  // 202 the short text read, 203 and 204 the long texts read.
  std::vector<EventCommandLine> lines = {
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {std::string(kTexts, 'x')})};
  for (int k = 0; k < kDoublings; ++k) lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\s[0]\\s[0]"}));
  const std::vector<EventCommandLine> write = {
      Set(0, kSlot, 0),
      Line(0, {Code::LoopTimes, kSaves}),
      Add(1, kSlot, 1),
      // The long text as texts 0..124 of the save.
      Set(1, kId, kStr),
      Line(1, {Code::LoopTimes, kTexts}),
      Line(2, {Code::WriteSaveFileValue, kStr, kVar + kSlot, kVar + kId, kIdInVariable}),
      Add(2, kId, 1),
      Line(1, {Code::LoopEnd}),
      From(1, kNumber, kSlot, VariableCalcOp::Add, 1000),
      Line(1, {Code::WriteSaveFileValue, kVar + kNumber, kVar + kSlot, kVar + kInSave}),
      Line(1, {Code::StringOperation, kStr + 200, kStringSet, 0}, {"file \\v[10]"}),
      Line(1, {Code::WriteSaveFileValue, kStr + 200, kVar + kSlot, kStr + kTexts}),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::Wait, 1}),
  };
  const std::vector<EventCommandLine> readBack = {
      Line(0, {Code::StringOperation, kStr + 201, kStringSet, 0}, {""}),
      Set(0, kSlot, 0),
      Line(0, {Code::LoopTimes, kSaves}),
      Add(1, kSlot, 1),
      Line(1, {Code::ReadSaveFileValue, kVar + kRead, kVar + kSlot, kVar + kInSave}),
      Line(1, {Code::ReadSaveFileValue, kStr + 202, kVar + kSlot, kStr + kTexts}),
      Line(1, {Code::StringOperation, kStr + 201, kStringAppend, 0}, {"\\v[12]:\\s[202];"}),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::ReadSaveFileValue, kStr + 203, 1, kStr}),
      Line(0, {Code::ReadSaveFileValue, kStr + 204, kSaves, kStr + kTexts - 1}),
      Line(0, {Code::StringOperation, kStr + 201, kStringWriteFile, 0}, {"values.txt"}),
      Line(0, {Code::StringOperation, kStr + 203, kStringWriteFile, 0}, {"first.txt"}),
      Line(0, {Code::StringOperation, kStr + 204, kStringWriteFile, 0}, {"last.txt"}),
  };
  lines.insert(lines.end(), write.begin(), write.end());
  lines.insert(lines.end(), readBack.begin(), readBack.end());
  ASSERT_TRUE(WriteGame(GameEndingItself(lines)));

  std::string expected;
  for (int32_t slot = 1; slot <= kSaves; ++slot)
    expected += std::to_string(1000 + slot) + ":file " + std::to_string(slot) + ";";
  const std::string longText(kTexts << kDoublings, 'x');

  const scenario::RunResult run = Run(kFramesToItsEnd, {}, machine);
  ExpectPlayedWithoutRefusal(run);
  EXPECT_EQ(ReadFile("values.txt"), expected);
  EXPECT_TRUE(ReadFile("first.txt") == longText) << ReadFile("first.txt").size();
  EXPECT_TRUE(ReadFile("last.txt") == longText) << ReadFile("last.txt").size();
  // The files together are past the budget of the saves held.
  uintmax_t bytes = 0;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ + "Save")) {
    bytes += entry.file_size();
    ++files;
  }
  EXPECT_EQ(files, kSaves);
  EXPECT_GT(bytes, static_cast<uintmax_t>(ResourceBudgets().saveSnapshotBytes >> kLowered));
}

// The effect command's flag word: pictures (0) or the mask screen (3), the
// operation above it.
constexpr int32_t PictureEffectOp(int32_t op) { return op << 4; }
constexpr int32_t MaskOp(int32_t op) { return 3 | op << 4; }
constexpr int32_t kFlash = 0, kTone = 1, kHue = 21;
constexpr int32_t kMaskPicturesOn = 1, kMaskFill1 = 4, kMaskStamp0 = 5;
constexpr int32_t kSave = 0, kLoad = 1;
// Read from a save: whether the file exists.
constexpr int32_t kSaveHoldsFile = 9000024;

// The colour of the final frame at (x, y).
uint32_t FramePixel(const std::string& screenshot, int x, int y) {
  const Platform::Handle frame = Platform::LoadImageFromFile(screenshot);
  if (frame <= 0) return 0;
  const uint32_t pixel = gfxtest::ImagePixel(frame, x, y) | 0xFF000000u;
  Platform::ReleaseHandle(frame);
  return pixel;
}

// Common variables of the long plays: the frames counted, the phase (1 save
// now, 2 saved, 3 ended), whether slot 2 existed, the start's go-ahead, and
// a value set just after the save.
constexpr int32_t kPlayedFrames = 41, kPhase = 50, kWasLoaded = 40, kGo = 52, kSetAfterTheSave = 44;
constexpr uint8_t kParallelAlways = 0x23;  // a common event that runs every frame

// A long play: `start` runs once, then a common event running every frame
// runs `step` (at indent 2) once a frame for `frames` frames. In the middle
// another event saves into slot 1 and, with saveAndLoad, loads the save
// back once (slot 2, written just before the load and outside the state the
// load brings back, tells the loaded game it was loaded). After the last
// step `end` runs and the game ends itself.
shellgame::GameSpec LongPlay(std::vector<EventCommandLine> start, const std::vector<EventCommandLine>& step,
                             int32_t frames, bool saveAndLoad, std::vector<EventCommandLine> end) {
  start.push_back(Set(0, kGo, 1));
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(std::move(start));
  gamefiles::StoredCommonEvent stepper;
  stepper.event.name = "Step";
  stepper.event.trigger = kParallelAlways;
  stepper.event.commands = {
      Line(0, {Code::VariableBranch, 1, kVar + kGo, 1, 0x12}),
      Line(0, {Code::BranchCase, 1}),
      Line(1, {Code::VariableBranch, 1, kVar + kPlayedFrames, frames, 0x12}),
      Line(1, {Code::BranchCase, 1}),
      Add(2, kPlayedFrames, 1),
      Set(2, kPhase, 3),
      Line(1, {Code::BranchElse, 0}),
      Add(2, kPlayedFrames, 1),
  };
  stepper.event.commands.insert(stepper.event.commands.end(), step.begin(), step.end());
  const std::vector<EventCommandLine> tail = {
      Line(2, {Code::VariableBranch, 1, kVar + kPlayedFrames, frames / 2, 0x12}),
      Line(2, {Code::BranchCase, 1}),
      Set(3, kPhase, 1),
      Line(2, {Code::BranchEnd}),
      Line(1, {Code::BranchEnd}),
      Line(0, {Code::BranchEnd}),
      Line(0, {Code::EndOfList}),
  };
  stepper.event.commands.insert(stepper.event.commands.end(), tail.begin(), tail.end());
  gamefiles::StoredCommonEvent saver;
  saver.event.name = "Save";
  saver.event.trigger = scenario::kAutoRunWhenEqual;
  saver.event.conditionVariable = kVar + kPhase;
  saver.event.conditionValue = 1;
  // kSetAfterTheSave is 1 after the save; the load brings back its 0.
  saver.event.commands = {Set(0, kPhase, 2), Line(0, {Code::SaveLoad, kSave, 1}), Set(0, kSetAfterTheSave, 1)};
  if (saveAndLoad) {
    const std::vector<EventCommandLine> load = {
        Line(0, {Code::ReadSaveFileValue, kVar + kWasLoaded, 2, kSaveHoldsFile}),
        Line(0, {Code::VariableBranch, 1, kVar + kWasLoaded, 0, 0x12}),
        Line(0, {Code::BranchCase, 1}),
        Line(1, {Code::SaveLoad, kSave, 2}),
        Line(1, {Code::SaveLoad, kLoad, 1}),
        Line(0, {Code::BranchEnd}),
    };
    saver.event.commands.insert(saver.event.commands.end(), load.begin(), load.end());
  }
  saver.event.commands.push_back(Line(0, {Code::EndOfList}));
  gamefiles::StoredCommonEvent ender;
  ender.event.name = "End";
  ender.event.trigger = scenario::kAutoRunWhenEqual;
  ender.event.conditionVariable = kVar + kPhase;
  ender.event.conditionValue = 3;
  end.insert(end.begin(), Set(0, kPhase, 4));
  end.push_back(Line(0, {Code::StringOperation, kStr + 9, kStringSet, 0}, {"\\v[41] \\v[44]"}));
  end.push_back(Line(0, {Code::StringOperation, kStr + 9, kStringWriteFile, 0}, {"played.txt"}));
  end.push_back(Line(0, {Code::Wait, 2}));
  end.push_back(Line(0, {Code::EndGame}));
  end.push_back(Line(0, {Code::EndOfList}));
  ender.event.commands = std::move(end);
  game.commonEvents.push_back(stepper);
  game.commonEvents.push_back(saver);
  game.commonEvents.push_back(ender);
  return game;
}

// 1,000 pictures holding a tone, then 100 saves under different names:
// the copies the saves hold are within the saves' own budget, and a flash
// and a tone on two more pictures are applied (they were refused, each with
// a report, once the copies counted against the pictures' extras).
TEST_F(FalseRefusalScenario, AFlashAndAToneAfterAHundredSavesOfAThousandTonedPictures) {
  constexpr int32_t kPictures = 1000, kSaves = 100;
  constexpr int32_t kFlashed = kPictures + 1, kToned = kPictures + 2, kPlain = kPictures + 3;
  const auto show = [](int8_t indent, int32_t number, int32_t x, int32_t y) {
    return Line(indent, {Code::Picture, 0, number, 0, 1, 1, 1, 255, x, y, 100, 0, 0, kNeutralTint},
                {"Picture/Grey.png"});
  };
  shellgame::GameSpec game = GameEndingItself({
      Set(0, 13, 0),
      Line(0, {Code::LoopTimes, kPictures}),
      Add(1, 13, 1),
      show(1, kVar + 13, 0, 0),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::Effect, PictureEffectOp(kTone), 0, 1, kPictures, 200, -200, -200}),
      Set(0, 10, 0),
      Line(0, {Code::LoopTimes, kSaves}),
      Add(1, 10, 1),
      Line(1, {Code::SaveLoad, kSave, kVar + 10}),
      Line(0, {Code::LoopEnd}),
      show(0, kFlashed, 100, 100),
      show(0, kToned, 200, 100),
      show(0, kPlain, 150, 180),
      Line(0, {Code::Effect, PictureEffectOp(kFlash), 600, kFlashed, kFlashed, 200, 200, 200}),
      Line(0, {Code::Effect, PictureEffectOp(kTone), 0, kToned, kToned, 200, -200, -200}),
  });
  ASSERT_TRUE(WriteGame(game));
  const auto grey = imagefiles::SolidPng(16, 16, 0xFF808080u);
  ASSERT_TRUE(WriteFile("Data/Picture/Grey.png", std::string(grey.begin(), grey.end())));
  const scenario::RunResult run = Run(kFramesToItsEnd);
  ExpectPlayedWithoutRefusal(run);
  int saves = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ + "Save")) saves += entry.is_regular_file();
  EXPECT_EQ(saves, kSaves);
  const uint32_t plain = FramePixel(ScreenshotPath(), 158, 188);
  const uint32_t flashed = FramePixel(ScreenshotPath(), 108, 108), toned = FramePixel(ScreenshotPath(), 208, 108);
  EXPECT_EQ(plain, 0xFF808080u);
  EXPECT_GT(flashed & 0xFF, plain & 0xFF) << std::hex << flashed;
  EXPECT_GT((toned >> 16) & 0xFF, (plain >> 16) & 0xFF) << std::hex << toned;
  EXPECT_LT(toned & 0xFF, plain & 0xFF) << std::hex << toned;
}

// A fog of war revealed by stamps, ten a frame for 20,000 frames (200,000
// stamps in a tenth of the frames, for the suite's time): past the 100,000
// the mask screen records, no stamp is refused, and the last frame shows
// the holes of the first stamp, of the stamps of every frame and of the
// last one; a save and a load in the middle change no frame. (The record
// stays within its bound and replays the same layer: MaskStoreBudgetTest.)
// The sanitizer build plays an eighth of the frames on a stated machine of
// 512 MB, whose record keeps an eighth as many stamps: the same fold.
TEST_F(FalseRefusalScenario, TwoHundredThousandMaskStampsTenAFrame) {
#ifdef RUNNER_TEST_ASAN
  constexpr int32_t kFrames = 2500;
  const std::vector<std::pair<std::string, std::string>> machine = {{"RUNNER_MEMORY_MB", "512"}};
#else
  constexpr int32_t kFrames = 20000;
  const std::vector<std::pair<std::string, std::string>> machine;
#endif
  constexpr int32_t kPerFrame = 10, kSpread = 50, kStamps = 43, kX = 42;
  const std::vector<EventCommandLine> step = {
      Line(2, {Code::LoopTimes, kPerFrame}),
      Add(3, kStamps, 1),
      From(3, kX, kStamps, VariableCalcOp::Remainder, kSpread),
      Add(3, kX, 100),
      Line(3, {Code::Effect, MaskOp(kMaskStamp0), 0, 0, 0, kVar + kX, 120, 0}, {"Mask/Hole.png"}),
      Line(2, {Code::LoopEnd}),
  };
  std::string frames[2];
  for (const bool saveAndLoad : {false, true}) {
    SCOPED_TRACE(saveAndLoad ? "with a save and a load" : "straight");
    shellgame::GameSpec game = LongPlay(
        {
            Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {"Picture/Red.png"}),
            Line(0, {Code::Effect, MaskOp(kMaskPicturesOn), 0, 1, 1, 0, 0, 0}),
            Line(0, {Code::Effect, MaskOp(kMaskFill1), 0, 0, 0, 0, 0, 0}),
            Line(0, {Code::Effect, MaskOp(kMaskStamp0), 0, 0, 0, 16, 16, 0}, {"Mask/Hole.png"}),
        },
        step, kFrames, saveAndLoad,
        {Line(0, {Code::Effect, MaskOp(kMaskStamp0), 0, 0, 0, 280, 200, 0}, {"Mask/Hole.png"})});
    ASSERT_TRUE(WriteGame(game));
    std::filesystem::remove_all(folder_ + "Save");
    const auto hole = imagefiles::SolidPng(8, 8, 0xFF000000u);
    ASSERT_TRUE(WriteFile("Data/Mask/Hole.png", std::string(hole.begin(), hole.end())));
    const auto red = imagefiles::SolidPng(scenario::kScreenWidth, scenario::kScreenHeight, gfxtest::kRed);
    ASSERT_TRUE(WriteFile("Data/Picture/Red.png", std::string(red.begin(), red.end())));
    const scenario::RunResult run = Run(kFrames + kFramesToItsEnd, {}, machine);
    ExpectPlayedWithoutRefusal(run);
    // Every frame played, and the load brought back the value the save held.
    EXPECT_EQ(ReadFile("played.txt"), std::to_string(kFrames + 1) + (saveAndLoad ? " 0" : " 1"));
    frames[saveAndLoad ? 1 : 0] = ReadFile("screenshot.png");
    const std::string frame = ScreenshotPath();
    EXPECT_EQ(FramePixel(frame, 20, 20), gfxtest::kRed);  // the first stamp
    EXPECT_EQ(FramePixel(frame, 102, 124), gfxtest::kRed);  // the frames' stamps
    EXPECT_EQ(FramePixel(frame, 100 + kSpread + 6, 124), gfxtest::kRed);
    EXPECT_EQ(FramePixel(frame, 284, 204), gfxtest::kRed);  // the last
    EXPECT_NE(FramePixel(frame, 60, 60), gfxtest::kRed);    // masked
    EXPECT_NE(FramePixel(frame, 100 + kSpread + 10, 124), gfxtest::kRed);
  }
  EXPECT_TRUE(frames[0] == frames[1]) << "the last frame after a save and a load differs";
}

// Filters a frame on pictures, far past the records a picture keeps: what
// a fold leaves shown is compared with the filters applied one by one to
// the image here (the same filter calls the runner makes, on the image the
// runner loads). Every pixel of the image a colour of its own.
constexpr int kFilteredSide = 16;
std::vector<uint8_t> ColoursPng() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < kFilteredSide; ++y)
    for (int x = 0; x < kFilteredSide; ++x)
      pixels.push_back(0xFF000000u | static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 16) << 8 |
                       static_cast<uint32_t>((x * 5 + y * 11) * 3 % 256));
  return imagefiles::Png(kFilteredSide, kFilteredSide, pixels);
}

// The image of `path` with `step` applied `times` times; its pixels, opaque.
std::vector<uint32_t> FilteredOneByOne(const std::string& path, int times, void (*step)(Platform::Handle)) {
  const Platform::Handle image = Platform::LoadImageFromFile(path);
  std::vector<uint32_t> pixels;
  if (image <= 0) return pixels;
  for (int k = 0; k < times; ++k) step(image);
  for (int y = 0; y < kFilteredSide; ++y)
    for (int x = 0; x < kFilteredSide; ++x) pixels.push_back(gfxtest::ImagePixel(image, x, y) | 0xFF000000u);
  Platform::ReleaseHandle(image);
  return pixels;
}

// The pixels of the final frame in the picture's square at (x0, y0).
std::vector<uint32_t> ShownSquare(const std::string& screenshot, int x0, int y0) {
  const Platform::Handle frame = Platform::LoadImageFromFile(screenshot);
  std::vector<uint32_t> pixels;
  if (frame <= 0) return pixels;
  for (int y = 0; y < kFilteredSide; ++y)
    for (int x = 0; x < kFilteredSide; ++x) pixels.push_back(gfxtest::ImagePixel(frame, x0 + x, y0 + y) | 0xFF000000u);
  Platform::ReleaseHandle(frame);
  return pixels;
}

// A colour cycle by a hue step a frame for 20,000 frames on one picture
// (past the filter records a picture keeps, 1,000): every step runs with no
// report, and the picture shows the steps applied one by one (each on the
// image the last one left, rounded to 8 bits: after 20,000 the hue has
// wandered far from the steps' sum, as it does with no bound at all); it
// was frozen where the records were full, and later jumped at each fold of
// them. A save and a load in the middle apply the folded records again to
// the unfiltered image (docs/stores.md): the game plays on to its end with
// no report. The sanitizer build plays 2,520 frames on a stated machine of
// 512 MB, whose pictures keep an eighth as many filter records (125).
TEST_F(FalseRefusalScenario, AHueStepAFrameForTwentyThousandFrames) {
#ifdef RUNNER_TEST_ASAN
  constexpr int32_t kFrames = 2520;
  const std::vector<std::pair<std::string, std::string>> machine = {{"RUNNER_MEMORY_MB", "512"}};
#else
  constexpr int32_t kFrames = 20000;
  const std::vector<std::pair<std::string, std::string>> machine;
#endif
  constexpr int32_t kStep = 7;
  const std::vector<EventCommandLine> step = {Line(2, {Code::Effect, PictureEffectOp(kHue), 0, 1, 1, kStep, 0, 0})};
  for (const bool saveAndLoad : {false, true}) {
    SCOPED_TRACE(saveAndLoad ? "with a save and a load" : "straight");
    shellgame::GameSpec game = LongPlay(
        {Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 40, 40, 100, 0, 0, kNeutralTint}, {"Picture/Hue.png"})},
        step, kFrames, saveAndLoad, {});
    ASSERT_TRUE(WriteGame(game));
    std::filesystem::remove_all(folder_ + "Save");
    const auto colour = imagefiles::SolidPng(kFilteredSide, kFilteredSide, 0xFF3080C0u);
    ASSERT_TRUE(WriteFile("Data/Picture/Hue.png", std::string(colour.begin(), colour.end())));
    const scenario::RunResult run = Run(kFrames + kFramesToItsEnd, {}, machine);
    ExpectPlayedWithoutRefusal(run);
    EXPECT_EQ(ReadFile("played.txt"), std::to_string(kFrames + 1) + (saveAndLoad ? " 0" : " 1"));
    if (saveAndLoad) continue;
    // The step runs on through the two frames the end waits.
    const std::vector<uint32_t> expected =
        FilteredOneByOne(folder_ + "Data/Picture/Hue.png", kFrames + 2,
                         [](Platform::Handle h) { Platform::FilterImage(h, Platform::kFilterHsb, 0, kStep, 0, 0); });
    ASSERT_EQ(expected.size(), static_cast<size_t>(kFilteredSide * kFilteredSide));
    EXPECT_EQ(ShownSquare(ScreenshotPath(), 40, 40), expected);
  }
}

constexpr int32_t kLessThanConstant = 0x10 | CompareOp::Less, kEqualsConstant = 0x10 | CompareOp::Equal;
constexpr int32_t kHsbFilter = 22, kBlurFilter = 23;
constexpr int32_t PictureX(int32_t k) { return 36 * k - 24; }

// A game showing `pictures` pictures of Picture/Colours.png in a row at
// y 40 (picture k at PictureX(k)), then, once a frame, applying `frame` (effect
// lines whose first and last picture are left 0) to each picture k while
// fewer than stops[k - 1] frames were filtered; after the last it writes
// the frames filtered to filtered.txt and ends itself.
shellgame::GameSpec FilteredAFrame(const std::vector<int32_t>& stops, const std::vector<EventCommandLine>& frame) {
  constexpr int32_t kFiltered = 60, kStarted = 61;
  std::vector<EventCommandLine> start;
  for (int32_t k = 1; k <= static_cast<int32_t>(stops.size()); ++k)
    start.push_back(Line(0, {Code::Picture, 0, k, 0, 1, 1, 1, 255, PictureX(k), 40, 100, 0, 0, kNeutralTint},
                         {"Picture/Colours.png"}));
  start.push_back(Set(0, kStarted, 1));
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(std::move(start));
  gamefiles::StoredCommonEvent filter;
  filter.event.name = "Filter";
  filter.event.trigger = kParallelAlways;
  std::vector<EventCommandLine>& lines = filter.event.commands;
  lines.push_back(Line(0, {Code::VariableBranch, 1, kVar + kStarted, 1, kEqualsConstant}));
  lines.push_back(Line(0, {Code::BranchCase, 1}));
  for (int32_t k = 1; k <= static_cast<int32_t>(stops.size()); ++k) {
    lines.push_back(Line(1, {Code::VariableBranch, 1, kVar + kFiltered, stops[static_cast<size_t>(k - 1)],
                             kLessThanConstant}));
    lines.push_back(Line(1, {Code::BranchCase, 1}));
    for (EventCommandLine line : frame) {
      line.indent = 2;
      line.args[3] = line.args[4] = k;
      lines.push_back(line);
    }
    lines.push_back(Line(1, {Code::BranchEnd}));
  }
  lines.push_back(Add(1, kFiltered, 1));
  lines.push_back(Line(1, {Code::VariableBranch, 1, kVar + kFiltered, *std::max_element(stops.begin(), stops.end()),
                           kEqualsConstant}));
  lines.push_back(Line(1, {Code::BranchCase, 1}));
  lines.push_back(Line(2, {Code::StringOperation, kStr, kStringSet, 0}, {"\\v[60]"}));
  lines.push_back(Line(2, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"filtered.txt"}));
  lines.push_back(Line(2, {Code::Wait, 2}));
  lines.push_back(Line(2, {Code::EndGame}));
  lines.push_back(Line(1, {Code::BranchEnd}));
  lines.push_back(Line(0, {Code::BranchEnd}));
  lines.push_back(Line(0, {Code::EndOfList}));
  game.commonEvents.push_back(filter);
  return game;
}

// A colour cycle by a hue turn of 7 degrees a frame for 2,100 frames. The
// records fold at the 1,001st turn and at the 2,000th: pictures stopped
// just before, at and after each fold show the turns applied one by one,
// pixel for pixel (the fold filtered the image again from the unfiltered
// one: 1,008 of 1,024 pixels jumped, by up to 253 levels). The sanitizer
// build plays it on a stated machine of 512 MB, whose pictures keep 125
// records: folds at the 126th turn and the 250th, 300 turns.
TEST_F(FalseRefusalScenario, AHueTurnAFrameAcrossTwoFoldsIsTheTurnsOneByOne) {
#ifdef RUNNER_TEST_ASAN
  constexpr int32_t kBound = 125;
  const std::vector<std::pair<std::string, std::string>> machine = {{"RUNNER_MEMORY_MB", "512"}};
#else
  constexpr int32_t kBound = 1000;
  const std::vector<std::pair<std::string, std::string>> machine;
#endif
  const std::vector<int32_t> stops = {kBound - 1,     kBound,     kBound + 1,     kBound + 2,
                                      2 * kBound - 1, 2 * kBound, 2 * kBound + 1, 2 * kBound + 100};
  ASSERT_TRUE(WriteGame(FilteredAFrame(stops, {Line(0, {Code::Effect, PictureEffectOp(kHue), 0, 0, 0, 7, 0, 0})})));
  const auto colours = ColoursPng();
  ASSERT_TRUE(WriteFile("Data/Picture/Colours.png", std::string(colours.begin(), colours.end())));
  const scenario::RunResult run = Run(stops.back() + kFramesToItsEnd, {}, machine);
  ExpectPlayedWithoutRefusal(run);
  EXPECT_EQ(ReadFile("filtered.txt"), std::to_string(stops.back()));
  const std::string image = folder_ + "Data/Picture/Colours.png";
  for (size_t k = 0; k < stops.size(); ++k) {
    SCOPED_TRACE(stops[k]);
    const std::vector<uint32_t> expected = FilteredOneByOne(image, stops[k], [](Platform::Handle h) {
      Platform::FilterImage(h, Platform::kFilterHsb, 0, 7, 0, 0);
    });
    ASSERT_EQ(expected.size(), static_cast<size_t>(kFilteredSide * kFilteredSide));
    EXPECT_EQ(ShownSquare(ScreenshotPath(), PictureX(static_cast<int32_t>(k + 1)), 40), expected);
  }
}

// Every pixel of a frame saved as PNG, row by row.
std::vector<uint32_t> FramePixels(const std::string& path) {
  const Platform::Handle frame = Platform::LoadImageFromFile(path);
  std::vector<uint32_t> pixels;
  if (frame <= 0) return pixels;
  int width = 0, height = 0;
  Platform::GetImageSize(frame, &width, &height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(gfxtest::ImagePixel(frame, x, y) | 0xFF000000u);
  Platform::ReleaseHandle(frame);
  return pixels;
}

// The pixels in which two frames differ (all of them when their sizes do).
size_t DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i] ? 1 : 0;
  return differing;
}

// A hue turn of 7 degrees a frame on one picture for 1,600 frames (its
// records fold at the 1,001st), the graphics rebuilt by switches of the
// window mode before the fold and past it: through system variable 138 at
// the 600th turn (full screen, then a window) and at the 1,500th (full
// screen, maximised, a window); by F11 presses at the 600th frame and the
// 1,500th (some 40 turns earlier: the game starts first) in a game started
// in full screen and in one started in a window (there the game goes full
// screen at the 1,300th turn, so that the press past the fold leaves it);
// and by Shift+F11 in test play. The frames saved 30 turns after each
// switch and the last frame equal, pixel for pixel, those of the same game
// with no switch, which shows the turns applied one by one: a rebuild
// applied the folded records again to the unfiltered image, and from the
// switch past the fold on 252 of the picture's 256 pixels stood apart, for
// good. The sanitizer build plays it on a stated machine of 512 MB, whose
// pictures keep 125 records: 300 turns, the switches at the 80th and the
// 220th, the game in full screen at the 140th.
TEST_F(FalseRefusalScenario, AWindowModeSwitchKeepsWhatAHueTurnedAFrameShows) {
#ifdef RUNNER_TEST_ASAN
  constexpr int32_t kTurns = 300, kBefore = 80, kFull = 140, kPast = 220;
  const std::vector<std::pair<std::string, std::string>> machine = {{"RUNNER_MEMORY_MB", "512"}};
#else
  constexpr int32_t kTurns = 1600, kBefore = 600, kFull = 1300, kPast = 1500;
  const std::vector<std::pair<std::string, std::string>> machine;
#endif
  constexpr int32_t kTurn = 7, kShotAfter = 30;
  constexpr int32_t kSysWindowMode = 9000000 + 138, kSaveScreenPng = 4;
  constexpr int32_t kTurnsMade = 60;  // the variable FilteredAFrame counts its frames in
  constexpr int32_t kFullScreen = 2, kMaximised = 1, kWindow = 0;
  const std::vector<int32_t> shots = {kBefore + kShotAfter, kPast + kShotAfter};
  struct Switch {
    int32_t turn, mode;
  };
  struct Case {
    const char* what;
    int windowModeFlag;
    std::vector<Switch> switches;
    std::string keys;  // the player's presses, at the frames kBefore and kPast
    std::vector<std::string> args;
  };
  std::string f11Presses, shiftF11Presses;
  for (const int32_t frame : {kBefore, kPast}) {
    f11Presses += std::to_string(frame) + " tap F11\n";
    shiftF11Presses += std::to_string(frame - 2) + " key LShift down\n" + std::to_string(frame) + " tap F11\n" +
                       std::to_string(frame + 3) + " key LShift up\n";
  }
  const std::vector<Case> cases = {
      {"no switch", 1, {}, "", {}},
      {"system variable 138",
       1,
       {{kBefore, kFullScreen}, {kBefore + 2, kWindow}, {kPast, kFullScreen}, {kPast + 2, kMaximised},
        {kPast + 4, kWindow}},
       "",
       {}},
      {"F11, started in full screen", 0, {{kFull, kFullScreen}}, f11Presses, {}},
      {"F11, started in a window", 1, {{kFull, kFullScreen}}, f11Presses, {}},
      // Test play's debug key for the window mode.
      {"Shift+F11 in test play, started in full screen", 0, {{kFull, kFullScreen}}, shiftF11Presses,
       {"Test_Of_Main"}},
  };
  const auto colours = ColoursPng();
  ASSERT_TRUE(WriteFile("Data/Picture/Colours.png", std::string(colours.begin(), colours.end())));
  std::vector<std::vector<uint32_t>> unswitched;  // the shots and the last frame
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shellgame::GameSpec game =
        FilteredAFrame({kTurns}, {Line(0, {Code::Effect, PictureEffectOp(kHue), 0, 0, 0, kTurn, 0, 0})});
    gamefiles::StoredCommonEvent modes;
    modes.event.name = "Modes";
    modes.event.trigger = kParallelAlways;
    std::vector<EventCommandLine>& lines = modes.event.commands;
    const auto at = [&](int32_t turn, const EventCommandLine& line) {
      lines.push_back(Line(0, {Code::VariableBranch, 1, kVar + kTurnsMade, turn, kEqualsConstant}));
      lines.push_back(Line(0, {Code::BranchCase, 1}));
      EventCommandLine inner = line;
      inner.indent = 1;
      lines.push_back(inner);
      lines.push_back(Line(0, {Code::BranchEnd}));
    };
    for (const Switch& s : c.switches)
      at(s.turn, Line(1, {Code::VariableOperation, kSysWindowMode, s.mode, 0, kSetConstant}));
    for (int32_t shot : shots)
      at(shot, Line(1, {Code::FileOperation, kSaveScreenPng}, {"shot" + std::to_string(shot) + ".png"}));
    lines.push_back(Line(0, {Code::EndOfList}));
    game.commonEvents.push_back(modes);
    ASSERT_TRUE(WriteGame(game));
    ASSERT_TRUE(WriteFile("Game.ini", "[DEFAULT]\r\nStart=0\r\nWindowModeFlag=" +
                                          std::to_string(c.windowModeFlag) + "\r\n"));
    for (int32_t shot : shots) std::filesystem::remove(folder_ + "shot" + std::to_string(shot) + ".png");
    WriteInput(c.keys);
    const scenario::RunResult run = Run(kTurns + kFramesToItsEnd, c.args, machine);
    ExpectPlayedWithoutRefusal(run);
    ASSERT_EQ(ReadFile("filtered.txt"), std::to_string(kTurns));
    // Every run ends in a window: the switches and the presses took place
    // (a press missed at either turn leaves the game in full screen).
    EXPECT_NE(GameIni().find("WindowModeFlag=1"), std::string::npos) << GameIni();
    std::vector<std::vector<uint32_t>> frames;
    for (int32_t shot : shots) frames.push_back(FramePixels(folder_ + "shot" + std::to_string(shot) + ".png"));
    frames.push_back(FramePixels(ScreenshotPath()));
    for (const auto& frame : frames)
      ASSERT_EQ(frame.size(), static_cast<size_t>(scenario::kScreenWidth * scenario::kScreenHeight));
    if (unswitched.empty()) {
      // The game with no switch shows the turns applied one by one.
      const std::vector<uint32_t> expected = FilteredOneByOne(
          folder_ + "Data/Picture/Colours.png", kTurns,
          [](Platform::Handle h) { Platform::FilterImage(h, Platform::kFilterHsb, 0, kTurn, 0, 0); });
      ASSERT_EQ(expected.size(), static_cast<size_t>(kFilteredSide * kFilteredSide));
      EXPECT_EQ(ShownSquare(ScreenshotPath(), PictureX(1), 40), expected);
      unswitched = frames;
      continue;
    }
    const std::vector<std::string> names = {"30 turns after the switch before the fold",
                                            "30 turns after the switch past it", "the last frame"};
    for (size_t k = 0; k < frames.size(); ++k)
      EXPECT_EQ(DifferingPixels(frames[k], unswitched[k]), 0u) << names[k];
  }
}

// An Hsb set and a blur a frame for 1,100 frames (2,200 records, none of
// which compose): no step is refused (they froze after 500 frames, with a
// report at each step), and the picture shows every step applied one by one.
TEST_F(FalseRefusalScenario, AnHsbSetAndABlurAFrameForElevenHundredFrames) {
  constexpr int32_t kFrames = 1100;
  const std::vector<EventCommandLine> frame = {
      Line(0, {Code::Effect, PictureEffectOp(kHsbFilter), 0, 0, 0, 40, 10, -5}),
      Line(0, {Code::Effect, PictureEffectOp(kBlurFilter), 0, 0, 0, 1, 0, 0}),
  };
  ASSERT_TRUE(WriteGame(FilteredAFrame({kFrames}, frame)));
  const auto colours = ColoursPng();
  ASSERT_TRUE(WriteFile("Data/Picture/Colours.png", std::string(colours.begin(), colours.end())));
  const scenario::RunResult run = Run(kFrames + kFramesToItsEnd);
  ExpectPlayedWithoutRefusal(run);
  EXPECT_EQ(ReadFile("filtered.txt"), std::to_string(kFrames));
  // The blur of value 1: a kernel of 8 pixels, strength 1 x 2 x 10.
  const std::vector<uint32_t> expected =
      FilteredOneByOne(folder_ + "Data/Picture/Colours.png", kFrames, [](Platform::Handle h) {
        Platform::FilterImage(h, Platform::kFilterHsb, 1, 40, 10, -5);
        Platform::FilterImage(h, Platform::kFilterGauss, 8, 20);
      });
  EXPECT_EQ(ShownSquare(ScreenshotPath(), PictureX(1), 40), expected);
}

// A hue turn a frame on each of 250 pictures for 12 frames on a stated
// machine of 64 MB, whose pictures keep 1,562 filter records in all: from
// the seventh frame on every turn is past the total and takes its
// picture's oldest record's place (each such turn walked every picture).
// No turn is refused, and every picture on the screen shows the 12 turns
// applied one by one, pixel for pixel.
TEST_F(FalseRefusalScenario, AHueTurnAFrameOnManyPicturesPastTheFiltersTotal) {
  constexpr int32_t kPictures = 250, kFrames = 12, kOnScreen = 8;
  ASSERT_GT(int64_t{kPictures} * kFrames, BudgetsOfMachine(uint64_t{64} << 20).pictureFiltersTotal);
  ASSERT_LT(kFrames, BudgetsOfMachine(uint64_t{64} << 20).pictureFilters);
  const std::vector<int32_t> stops(kPictures, kFrames);
  ASSERT_TRUE(WriteGame(FilteredAFrame(stops, {Line(0, {Code::Effect, PictureEffectOp(kHue), 0, 0, 0, 7, 0, 0})})));
  const auto colours = ColoursPng();
  ASSERT_TRUE(WriteFile("Data/Picture/Colours.png", std::string(colours.begin(), colours.end())));
  const scenario::RunResult run = Run(kFrames + kFramesToItsEnd, {}, {{"RUNNER_MEMORY_MB", "64"}});
  ExpectPlayedWithoutRefusal(run);
  EXPECT_EQ(ReadFile("filtered.txt"), std::to_string(kFrames));
  const std::vector<uint32_t> expected =
      FilteredOneByOne(folder_ + "Data/Picture/Colours.png", kFrames,
                       [](Platform::Handle h) { Platform::FilterImage(h, Platform::kFilterHsb, 0, 7, 0, 0); });
  ASSERT_EQ(expected.size(), static_cast<size_t>(kFilteredSide * kFilteredSide));
  for (int32_t k = 1; k <= kOnScreen; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ShownSquare(ScreenshotPath(), PictureX(k), 40), expected);
  }
}

// A save of 100 pictures of 512 x 512 carrying 999 filters each (one
// picture filtered, then copied over the range: the copies take its pixels),
// read back: each record is applied again, a pass over the image, 99,900
// passes in all. SIGTERM, sent as the game starts the load, ends it in
// order at the next record (the load took about 100 s, deaf to it); the
// line after the load never runs. The bound only a load deaf to the signal
// passes is far above what the game takes to get there.
TEST_F(FalseRefusalScenario, SigtermDuringALoadOfHeavilyFilteredPicturesEndsItInOrder) {
#ifdef RUNNER_TEST_ASAN
  constexpr int kSide = 256;
#else
  constexpr int kSide = 512;
#endif
  constexpr int32_t kPictures = 100, kFilters = 999, kLevelsFilter = 26, kCopyPictures = 15;
  constexpr auto kOnlyAHangTakes = std::chrono::seconds(60);
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {"Picture/White.png"}),
      Line(0, {Code::LoopTimes, kFilters}),
      // Levels with an output maximum of 250 (the effect's frame count).
      Line(1, {Code::Effect, PictureEffectOp(kLevelsFilter), 250, 1, 1, 0, 255, 0}),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::Effect, PictureEffectOp(kCopyPictures), 0, 2, kPictures, 1, 0, 0}),
      Line(0, {Code::SaveLoad, kSave, 1}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"loading"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"loading.txt"}),
      Line(0, {Code::SaveLoad, kLoad, 1}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"loaded"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"loaded.txt"}),
  })));
  const auto white = imagefiles::SolidPng(kSide, kSide, 0xFFFFFFFFu);
  ASSERT_TRUE(WriteFile("Data/Picture/White.png", std::string(white.begin(), white.end())));
  SignalOnceFileExists(SIGTERM, "loading.txt");
  const auto start = std::chrono::steady_clock::now();
  const scenario::RunResult run = Run(100000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kOnlyAHangTakes);
  ASSERT_TRUE(run.signalSent) << run;
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_FALSE(Exists("loaded.txt"));
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog().substr(0, 2000);
}

}  // namespace
}  // namespace falserefusal
