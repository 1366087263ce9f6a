// Hostile games through the real runner that drive a store the game can
// grow past its budget: the store is refused with its report in
// Game_ErrorLog.txt, the memory stays bounded (the run has less address
// space than the unbounded store took), and the game goes on to its end.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "interpreter/variable_arithmetic.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/image_writer.h"


// Named, so that its helpers meet no neighbour's in a combined unit.
namespace storebudget {
namespace {

using scenario::Line;
using scenario::kNeutralTint;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kTextKind;
using scenario::kSetConstant;
using scenario::kVar;
namespace Code = EventCommandCode;

// Effect command: args[1] the target and its operation (target | op << 4).
constexpr int32_t kEffectMask = 3, kEffectPictures = 0;
constexpr int32_t kMaskPicturesOn = 1, kMaskFillClosed = 4, kMaskStampOpening = 5;
constexpr int32_t kHueFilter = 21, kInvertFilter = 24;
constexpr int32_t kAddConstant = kSetConstant | VariableAssignOp::Add << 8;  // variable += a + b
constexpr int32_t kRightConstant = 0x8;
// The address space the mask and filter games below may take: a small
// game's, with room for their stores at the bound and none for stores
// growing without one.
constexpr uint64_t kSmallAddressSpace = uint64_t{512} << 20;
// The sanitizer build runs the heaviest games here on a stated machine of
// 512 MB, whose budgets are an eighth of the defaults, at an eighth of their
// size: the same stores past the same budgets, in a fraction of the time
// (the optimised build keeps the full sizes).
#ifdef RUNNER_TEST_ASAN
constexpr int32_t kShare = 8;
const std::vector<std::pair<std::string, std::string>> kMachine = {{"RUNNER_MEMORY_MB", "512"}};
#else
constexpr int32_t kShare = 1;
const std::vector<std::pair<std::string, std::string>> kMachine;
#endif

// Normal variable `variable` = variable `other` <op> a constant.
EventCommandLine From(int8_t indent, int32_t variable, int32_t other, int32_t op, int32_t constant) {
  return Line(indent,
              {Code::VariableOperation, kVar + variable, kVar + other, constant, kRightConstant | op << 12});
}

class StoreBudgetScenario : public scenario::ScenarioTest {
 protected:
  // The reports of the error log whose first line is `line`.
  size_t LoggedReports(const std::string& line) const {
    const std::string log = ErrorLog();
    size_t n = 0;
    for (size_t at = log.find(line + "\r\n"); at != std::string::npos; at = log.find(line + "\r\n", at + 1)) ++n;
    return n;
  }
  size_t AllLoggedReports() const {
    const std::string log = ErrorLog();
    size_t n = 0;
    for (size_t at = log.find("Location:"); at != std::string::npos; at = log.find("Location:", at + 1)) ++n;
    return n;
  }
};

// A text of 32 MB shown with a delay 20 times on one picture: each queued
// show kept its own copy (640 MB, past the 512 MB of all strings). The
// strings' budget (512 MB) refuses the shows past it, each with its
// report, and the event runs on to write its file.
TEST_F(StoreBudgetScenario, DelayedShowsOfALongTextStopAtTheStringsBudget) {
#ifdef RUNNER_TEST_ASAN
  GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
#else
  std::vector<EventCommandLine> lines = {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"x"})};
  // Doubled 25 times: 32 MB.
  for (int k = 0; k < 25; ++k) lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"\\s[0]\\s[0]"}));
  lines.push_back(Line(0, {Code::LoopTimes, 20}));
  // Picture 1, a text shown 100,000 frames later: it never falls due.
  lines.push_back(Line(1, {Code::Picture, kTextKind, 1, 0, 0, 0, 1, 255, 0, 0, 100, 0, 0, kNeutralTint, 100000},
                       {"\\s[0]"}));
  lines.push_back(Line(0, {Code::LoopEnd}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"Results/after.txt"}));
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(lines);
  ASSERT_TRUE(WriteGame(game));
  // The player holds the decide key, which closes each report.
  WriteInput("0 key Z down\n");
  LimitAddressSpace(uint64_t{1} << 30);
  // The line that builds and shows the texts is one frame of some ten
  // seconds of copying (91 s on a machine loaded by two builds), which the
  // run's frame count never cuts; the reports' frames follow it.
  const scenario::RunResult run = Run(300);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run;
  EXPECT_EQ(ReadFile("Results/after.txt"), "went on");
  // The report of the strings' budget, in the interface language.
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("the strings together would exceed their limit"), std::string::npos) << log.substr(0, 2000);
  // About fifteen shows fit beside the string variable and the game's
  // other strings: the others were refused, each once.
  size_t reports = 0;
  for (size_t at = log.find("Location:"); at != std::string::npos; at = log.find("Location:", at + 1)) ++reports;
  EXPECT_GE(reports, 4u) << log.substr(0, 2000);
  EXPECT_LE(reports, 6u) << log.substr(0, 2000);
#endif
}

// A mask screen stamped with 1,002 mask files of their own names, one a cell
// of a grid, then with one of them 99,000 times more and three more times
// beside: the mask images past 1,000 names are refused, each with its
// report; the stamps past the 100,000 the record holds since the fill are
// made (the record is folded into the layer), with no report. The screen
// shows the windows of the stamps made, the last three's too, and none of
// the refused names', and the game goes on to write its file.
TEST_F(StoreBudgetScenario, MaskStampsAndMaskNamesStopAtTheirBudgets) {
  constexpr int32_t kNames = 1002, kColumns = 40, kCell = 8;
  constexpr int32_t kMoreStamps = 99000, kStampsPastTheBound = 3;
  const auto mask = [](int32_t first) {
    return Line(0, {Code::Effect, kEffectMask | kMaskPicturesOn << 4, 0, first, first, 0, 0, 0});
  };
  const auto stamp = [](int8_t indent, int32_t x, int32_t y, const std::string& name) {
    return Line(indent, {Code::Effect, kEffectMask | kMaskStampOpening << 4, 0, 0, 0, x, y, 0}, {name});
  };
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      // A red picture over the screen, seen only through the mask's windows.
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {"Picture/Red.png"}),
      mask(1),
      Line(0, {Code::Effect, kEffectMask | kMaskFillClosed << 4, 0, 0, 0, 0, 0, 0}),
      // Variables 10 the name's number, 11 and 12 its cell.
      Line(0, {Code::VariableOperation, kVar + 10, 0, 0, kSetConstant}),
      Line(0, {Code::LoopTimes, kNames}),
      From(1, 11, 10, VariableCalcOp::Remainder, kColumns),
      From(1, 11, 11, VariableCalcOp::Multiply, kCell),
      From(1, 12, 10, VariableCalcOp::Divide, kColumns),
      From(1, 12, 12, VariableCalcOp::Multiply, kCell),
      stamp(1, kVar + 11, kVar + 12, "Mask/m\\v[10].png"),
      Line(1, {Code::VariableOperation, kVar + 10, 1, 0, kAddConstant}),
      Line(0, {Code::LoopEnd}),
      // 1,000 stamps so far: 99,000 more reach the record's bound.
      Line(0, {Code::LoopTimes, kMoreStamps}),
      stamp(1, 0, 224, "Mask/m0.png"),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::LoopTimes, kStampsPastTheBound}),
      stamp(1, 160, 224, "Mask/m0.png"),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
      // Two frames to show, then an end in order.
      Line(0, {Code::Wait, 2}),
      Line(0, {Code::EndGame}),
  });
  ASSERT_TRUE(WriteGame(game));
  const auto red = imagefiles::SolidPng(scenario::kScreenWidth, scenario::kScreenHeight, 0xFFFF0000u);
  ASSERT_TRUE(WriteFile("Data/Picture/Red.png", std::string(red.begin(), red.end())));
  // A mask of 8 x 8 whose middle 4 x 4 (black) opens a window.
  std::vector<uint32_t> pixels;
  for (int y = 0; y < kCell; ++y)
    for (int x = 0; x < kCell; ++x)
      pixels.push_back(x >= 2 && x < 6 && y >= 2 && y < 6 ? 0xFF000000u : 0xFFFFFFFFu);
  const auto window = imagefiles::Png(kCell, kCell, pixels);
  for (int32_t k = 0; k < kNames; ++k)
    ASSERT_TRUE(WriteFile("Data/Mask/m" + std::to_string(k) + ".png", std::string(window.begin(), window.end())));
  // The player holds the decide key, which closes each report.
  WriteInput("0 key Z down\n");
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(kSmallAddressSpace);
#endif
  // The game ends itself; the frames only bound the run.
  const scenario::RunResult run = Run(900);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("after.txt"), "went on");
  EXPECT_EQ(LoggedReports("[Mask] The mask image was not loaded: 1000 mask images are kept"), 2u) << ErrorLog();
  EXPECT_EQ(AllLoggedReports(), 2u) << ErrorLog();
  // The windows of the first 1,000 names and of the stamps at (0, 224) and
  // (160, 224); none in the grid's last two cells.
  EXPECT_TRUE(ScreenshotMatchesGolden("store_budget_mask_stamps_and_names", 0, 0));
}

// A hue filter on a picture, then a filter turning its colours over 1,002
// times in a loop: past the 1,000 records the picture keeps, pairs of
// turns over are merged away rather than refused, so no report, and the
// picture shows the hue turned and its colours turned over 1,002 times (as
// the hue filter left them); the game goes on to write its file.
TEST_F(StoreBudgetScenario, FiltersOnAPictureStopAtTheirBudget) {
  constexpr int32_t kLoopedFilters = 1002;
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 16, 16, 300, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      // A third of a turn.
      Line(0, {Code::Effect, kEffectPictures | kHueFilter << 4, 0, 1, 1, 120, 0, 0}),
      Line(0, {Code::LoopTimes, kLoopedFilters}),
      Line(1, {Code::Effect, kEffectPictures | kInvertFilter << 4, 0, 1, 1, 0, 0, 0}),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
  });
  ASSERT_TRUE(WriteGame(game));
  const auto sheet = imagefiles::CellSheet(2, 2, 16, 16, {0xFFFF0000u, 0xFF208040u, 0xFF0000FFu, 0xFFFFFF00u});
  ASSERT_TRUE(WriteFile("Data/Picture/Sheet.png", std::string(sheet.begin(), sheet.end())));
  WriteInput("0 key Z down\n");
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(kSmallAddressSpace);
#endif
  const scenario::RunResult run = Run(120);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("after.txt"), "went on");
  EXPECT_EQ(AllLoggedReports(), 0u) << ErrorLog();
  EXPECT_TRUE(ScreenshotMatchesGolden("store_budget_picture_filters", 0, 0));
}

// A stated machine of 512 MB (RUNNER_MEMORY_MB) lowers the stores' budgets
// to an eighth from the start: the delayed operations queued on one picture
// stop at 1,250 instead of 10,000, with the same report, and the game goes
// on. (Filters past their bound were refused here; they fold now:
// FalseRefusalScenario.AnHsbSetAndABlurAFrameForElevenHundredFrames.)
TEST_F(StoreBudgetScenario, AStatedSmallMachineLowersTheBudgetsInProportion) {
  constexpr int32_t kKept = 10000 / 8, kRefused = 3, kLater = 600;
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 16, 16, 300, 0, 0, kNeutralTint}, {"Picture/Sheet.png"}),
      Line(0, {Code::LoopTimes, kKept + kRefused}),
      Line(1, {Code::Picture, scenario::kMove, 1, 0, 0, 0, 1, 255, 20, 20, 100, 0, 0, kNeutralTint, kLater}),
      Line(0, {Code::LoopEnd}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
  });
  ASSERT_TRUE(WriteGame(game));
  const auto sheet = imagefiles::CellSheet(2, 2, 16, 16, {0xFFFF0000u, 0xFF208040u, 0xFF0000FFu, 0xFFFFFF00u});
  ASSERT_TRUE(WriteFile("Data/Picture/Sheet.png", std::string(sheet.begin(), sheet.end())));
  WriteInput("0 key Z down\n");
  const scenario::RunResult run = Run(120, {}, {{"RUNNER_MEMORY_MB", "512"}});
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("after.txt"), "went on");
  EXPECT_EQ(LoggedReports("[Picture] A delayed operation of picture 1 was not carried out: the queued operations "
                          "are at their limit"),
            static_cast<size_t>(kRefused))
      << ErrorLog();
  EXPECT_EQ(AllLoggedReports(), static_cast<size_t>(kRefused)) << ErrorLog();
}

// Ranges that each grow a changeable type of a hundred number fields to
// the last row value ids address (5 MB a type): ninety of them took 460 MB.
// The bytes of all databases (400 MiB) refuse the ranges past them with the
// report of the rows' limit; the types grown before keep their values and
// the game goes on.
TEST_F(StoreBudgetScenario, RangesGrowingTheDatabasesStopAtTheirBytesAndTheGameGoesOn) {
  constexpr int32_t kTypes = 90, kFields = 100;
  constexpr int32_t kChangeableRow9999 = 1100000000 + 999900;  // type 0, row 9999, field 0
  constexpr int32_t kSetConstantsOverARange = 0x10000 | 0xC, kSetFromIds = 0;
  constexpr int32_t kVar = scenario::kVar;
  std::vector<EventCommandLine> lines;
  // Type t's fields 0..9 of row 9999 take t + 1.
  for (int32_t t = 0; t < kTypes; ++t)
    lines.push_back(Line(0, {Code::VariableOperation, kChangeableRow9999 + t * 1000000, t + 1, 0,
                             kSetConstantsOverARange, 9}));
  for (const auto& [variable, type] : {std::pair{1, 0}, std::pair{2, 70}, std::pair{3, kTypes - 1}})
    lines.push_back(Line(0, {Code::VariableOperation, kVar + variable, kChangeableRow9999 + type * 1000000 + 9, 0,
                             kSetFromIds}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"first=\\v[1] kept=\\v[2] last=\\v[3]"}));
  lines.push_back(Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"Results/after.txt"}));
  shellgame::GameSpec game = scenario::BasicGameRunningOnce(lines);
  gamefiles::SimpleType wide{"Wide", {}, {{}}, {{}}, {}, {"row"}, {}, 0};
  for (int32_t f = 0; f < kFields; ++f) wide.slots.push_back(1000 + f);
  wide.numbers[0].assign(kFields, 0);
  game.changeableTypes.assign(kTypes, wide);
  ASSERT_TRUE(WriteGame(game));
  // The player holds the decide key, which closes each report.
  WriteInput("0 key Z down\n");
  // The ranges are one frame of a few seconds (400 MB made, more on a loaded
  // machine), which the run's frame count never cuts.
  const scenario::RunResult run = Run(300);
  EXPECT_EQ(run.signal, 0) << run;
  ASSERT_EQ(run.exitCode, 0) << run;
  // About 81 types fit: the first 71 surely, the last never.
  EXPECT_EQ(ReadFile("Results/after.txt"), "first=1 kept=71 last=0");
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("the rows would exceed their limit"), std::string::npos) << log.substr(0, 2000);
}


// Pictures 1 to 100,003 (a copy of picture 1 to every other number) shown
// on four free corners in one range line: the corners are held in the
// extras, so the first 100,000 pictures get them and the range stops at
// picture 100,001 with one report (the range's warning of 10,000 pictures
// or more is the other report of the line). Picture 100,000 reads back its
// corners and picture 100,001 none; a copy onto the pictures holding extras
// is carried out at the budget; once the range is erased its extras are
// given back, and picture 100,001 moves onto its corners and shows there.
TEST_F(StoreBudgetScenario, FourCornerPicturesStopAtTheBudgetOfPicturesHoldingExtras) {
  constexpr int32_t kHeld = 100000 / kShare, kRefused = kHeld + 1, kLast = kHeld + 3;
  constexpr int32_t kRange = 1 << 24, kCorners = 1 << 26, kMoveOp = 1, kEraseOp = 2, kCopyPictures = 15;
  constexpr int32_t kPictureCategory = 4 << 12, kCornerX1 = 13, kCornerY4 = 20;
  // A picture line of pictures first..last (0 frames) on the corners of
  // the box (left, top)-(right, bottom) at the opacity given: `op` 0 shows
  // the dot, 1 moves.
  const auto onCorners = [](int32_t op, int32_t first, int32_t last, int32_t left, int32_t top, int32_t right,
                            int32_t bottom, int32_t opacity) {
    return Line(0,
                {Code::Picture, op | kCorners | kRange, first, 0, 1, 1, 1, opacity, left, top, 100, 0, 0,
                 kNeutralTint, 0, last, 0, 0, 0, 0, right, top, left, bottom, right, bottom},
                {"Picture/Dot.png"});
  };
  const auto read = [](int32_t variable, int32_t number, int32_t property) {
    return Line(0, {Code::VariableOperationPlus, kVar + variable, kPictureCategory, number, property});
  };
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      // A plain dot off the screen on every number (plain pictures hold no
      // extras, and a copy gives no warning).
      Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 400, 0, 100, 0, 0, kNeutralTint}, {"Picture/Dot.png"}),
      Line(0, {Code::Effect, kEffectPictures | kCopyPictures << 4, 0, 2, kLast, 1, 0, 0}),
      // At no opacity, so that the frame skips them.
      onCorners(0, 1, kLast, 400, 0, 404, 4, 0),
      read(1, 1, kCornerX1),
      read(2, kHeld, kCornerY4),
      read(3, kRefused, kCornerX1),
      read(4, kLast, kCornerX1),
      // At the budget, picture 1 moves on its corners and is copied onto the
      // pictures holding extras: their own are replaced, no more are made.
      onCorners(kMoveOp, 1, 1, 410, 0, 414, 4, 0),
      Line(0, {Code::Effect, kEffectPictures | kCopyPictures << 4, 0, 2, kHeld, 1, 0, 0}),
      read(5, kHeld, kCornerX1),
      // The range's extras are given back as its records leave, at the next
      // frame.
      Line(0, {Code::Picture, kEraseOp | kRange, 1, 0, 0, 0, kHeld}),
      Line(0, {Code::Wait, 1}),
      onCorners(kMoveOp, kRefused, kRefused, 16, 16, 80, 48, 255),
      read(6, kRefused, kCornerX1),
      read(7, kRefused, kCornerY4),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0},
           {"\\v[1] \\v[2] \\v[3] \\v[4] \\v[5] \\v[6] \\v[7]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
      // Two frames to show, then an end in order.
      Line(0, {Code::Wait, 2}),
      Line(0, {Code::EndGame}),
  });
  ASSERT_TRUE(WriteGame(game));
  const auto dot = imagefiles::SolidPng(2, 2, 0xFFFF0000u);
  ASSERT_TRUE(WriteFile("Data/Picture/Dot.png", std::string(dot.begin(), dot.end())));
  // The player holds the decide key, which closes each report.
  WriteInput("0 key Z down\n");
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(kSmallAddressSpace);
#endif
  // The game ends itself a few frames after the ranges; the frames only
  // bound the run.
  const scenario::RunResult run = Run(900, {}, kMachine);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  // Pictures 1 and 100,000 on their corners, 100,001 and 100,003 on none
  // (-1); picture 100,000 on picture 1's new corners; then 100,001 on its
  // own.
  EXPECT_EQ(ReadFile("after.txt"), "400 4 -1 -1 410 16 48");
  EXPECT_EQ(LoggedReports("[Picture] The operation on picture " + std::to_string(kRefused) +
                          " was not carried out: the pictures holding effects are at their limit"),
            1u)
      << ErrorLog();
  EXPECT_EQ(LoggedReports("[Show Picture] Trying to show 10000 or more pictures at once! The game may crash!"), 1u)
      << ErrorLog();
  EXPECT_EQ(AllLoggedReports(), 2u) << ErrorLog();
  // Picture 100,001 stretched over its four corners.
  EXPECT_TRUE(ScreenshotMatchesGolden("store_budget_picture_extras", 0, 0));
}

// A definition file (.project) of 60 MB claiming 15 million empty field
// names: each a string and four lists in memory, 1.7 GB (within this
// address space the runner ran out of memory; on a larger machine it held
// them). It is refused as a damaged file before any of it is made, with the
// report of the damaged file and the file set aside; the game then ends in
// order, as for any damaged database file.
TEST_F(StoreBudgetScenario, ADefinitionFileClaimingGigabytesIsRefusedAsDamagedBeforeItIsMade) {
  constexpr int32_t kClaimedFields = 15000000;
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(
      {Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}),
       Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"})})));
  // One definition: an empty name (a length of 0), the field count, the
  // empty field names.
  gamefiles::ByteWriter project;
  project.I32(1);
  project.I32(0);
  project.I32(kClaimedFields);
  project.bytes.resize(project.bytes.size() + size_t{4} * kClaimedFields, 0);
  ASSERT_TRUE(WriteFile("Data/BasicData/DataBase.project", std::string(project.bytes.begin(), project.bytes.end())));
  WriteInput("0 key Z down\n");
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(kSmallAddressSpace);
#endif
  const scenario::RunResult run = Run(60);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 1) << run;
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("DataBase.project が改竄されたか、破損している可能性があります。"), std::string::npos) << log;
  EXPECT_TRUE(Exists("Data/BasicData/DataBase.project.broken"));
  EXPECT_FALSE(Exists("after.txt"));
}

// A game whose databases fill most of their 400 MiB with rows named in
// their definitions: a million rows of the user database named by 40 bytes
// each, 100,000 of the changeable database and 900,000 rows of ten numbers
// beside them, named by their numbers (~378 MB). The name indexes copied
// every name beside the budget (~280 MB here); they now count in it. The changeable
// database's index fits the room left and is built; the user database's
// does not, and one report at the start says where the build stopped. A line
// reading the changeable database by a row's name reads its cell; one
// reading the user database by name reports the name as missing; the game
// goes on.
// (In the sanitizer build an eighth of the rows on a machine stated at an
// eighth of the memory: a million names' indexes took 80 s there. The
// game's own databases keep their budgets on a stated machine, so there the
// indexes of an eighth fit as they do on the defaults: both are built, the
// user database's row is found by its name, and nothing is reported.)
TEST_F(StoreBudgetScenario, NameIndexesPastTheDatabasesBytesStopWithOneReportAndTheGameGoesOn) {
  constexpr int32_t kUserNamedRows = 1000000 / kShare, kChangeableNamedRows = 100000 / kShare;
  constexpr int32_t kChangeableBulkRows = 900000 / kShare, kBulkCells = 10;
  constexpr size_t kNameBytes = 40;
  constexpr int32_t kLastAddressableRow = 9999;  // the last a cell's value id reaches
  constexpr int32_t kChangeableDb = 0 << 8, kUserDb = 2 << 8, kRead = 1 << 12, kDataByName = 1 << 17;
  const auto rowName = [](int32_t row) {
    std::string name = "row " + std::to_string(row) + " ";
    name.resize(kNameBytes, '.');
    return name;
  };
  const auto named = [&](int32_t rows) {
    gamefiles::SimpleType type{"Named", {1000}, {}, {}, {"value"}, {}, {}, 0};
    type.numbers.reserve(static_cast<size_t>(rows));
    type.dataNames.reserve(static_cast<size_t>(rows));
    for (int32_t d = 0; d < rows; ++d) {
      type.numbers.push_back({d});
      type.dataNames.push_back(rowName(d));
    }
    return type;
  };
  const auto bulk = [](int32_t rows) {
    gamefiles::SimpleType type{"Bulk", {}, {}, {}, {}, {}, {}, 0};
    for (int32_t f = 0; f < kBulkCells; ++f) type.slots.push_back(1000 + f);
    type.numbers.assign(static_cast<size_t>(rows), std::vector<int32_t>(kBulkCells, 1));
    return type;
  };
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      Line(0, {Code::VariableOperation, kVar + 2, -1, 0, kSetConstant}),
      Line(0, {Code::DbOperation, 0, 0, 0, kChangeableDb | kRead | kDataByName, kVar + 1},
           {"", "", rowName(kLastAddressableRow), ""}),
      Line(0, {Code::DbOperation, 0, 0, 0, kUserDb | kRead | kDataByName, kVar + 2}, {"", "", rowName(5), ""}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"changeable=\\v[1] user=\\v[2]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
  });
  game.userTypes = {named(kUserNamedRows)};
  game.changeableTypes = {named(kChangeableNamedRows), bulk(kChangeableBulkRows)};
  ASSERT_TRUE(WriteGame(game));
  // The player holds the decide key, which closes each report.
  WriteInput("0 key Z down\n");
  const scenario::RunResult run = Run(120, {}, kMachine);
  EXPECT_EQ(run.signal, 0) << run;
  ASSERT_EQ(run.exitCode, 0) << run;
  if (!kMachine.empty()) {
    EXPECT_EQ(ReadFile("after.txt"), "changeable=9999 user=5");
    EXPECT_EQ(AllLoggedReports(), 0u) << ErrorLog().substr(0, 2000);
    return;
  }
  EXPECT_EQ(ReadFile("after.txt"), "changeable=9999 user=-1");
  // Said at the start (in the Japanese wording the start's reports keep), once for the
  // two builds of the start over the same files.
  EXPECT_EQ(LoggedReports("DBの名前の索引が上限を超えたため、これより後の名前は探せません"), 1u)
      << ErrorLog().substr(0, 2000);
  EXPECT_EQ(LoggedReports("ユーザDB タイプ0 データ数" + std::to_string(kUserNamedRows)), 1u)
      << ErrorLog().substr(0, 2000);
  EXPECT_EQ(LoggedReports("[DB operation] The following data name does not exist in type 0"), 1u)
      << ErrorLog().substr(0, 2000);
  EXPECT_EQ(AllLoggedReports(), 1u) << ErrorLog().substr(0, 2000);
}

// A range show of pictures 1 to 1,000,000 of one image of 100 x 99 cells
// (9,900, within the 10,000 a show allows): each picture kept its own copy
// of the image's cell list, 39 KB a picture (20,000 pictures took 783 MB,
// the million ~39 GB). They share the image's one list now: the million
// pictures, the most the game may show, fit in a small game's address space
// with their records, the range gives only its warning of 10,000 pictures or
// more, and the game goes on to write its file and end in order.
TEST_F(StoreBudgetScenario, AMillionPicturesOfAManyCellImageShareItsCells) {
  constexpr int32_t kRange = 1 << 24, kLast = 1000000 / kShare, kColumns = 100, kRows = 99;
  // The million records (384 B each) and the runner itself.
  [[maybe_unused]] constexpr uint64_t kMillionPicturesAddressSpace = uint64_t{3} << 29;
  shellgame::GameSpec game = scenario::BasicGameRunningOnce({
      // The last number from a variable (a constant of a million would name
      // a variable itself).
      Line(0, {Code::VariableOperation, kVar + 1, kLast / 2, kLast / 2, kSetConstant}),
      // Off the screen, so that the frames skip them.
      Line(0, {Code::Picture, kRange, 1, 0, kColumns, kRows, kColumns * kRows, 255, 400, 0, 100, 0, 0, kNeutralTint,
               0, kVar + 1, 0},
           {"Picture/Many.png"}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"went on"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"after.txt"}),
      Line(0, {Code::Wait, 2}),
      Line(0, {Code::EndGame}),
  });
  ASSERT_TRUE(WriteGame(game));
  const auto many = imagefiles::SolidPng(kColumns, kRows, 0xFFFF0000u);
  ASSERT_TRUE(WriteFile("Data/Picture/Many.png", std::string(many.begin(), many.end())));
  // The player holds the decide key, which closes each report.
  WriteInput("0 key Z down\n");
#ifndef RUNNER_TEST_ASAN
  LimitAddressSpace(kMillionPicturesAddressSpace);
#endif
  // The game ends itself; the frames only bound the run.
  const scenario::RunResult run = Run(900, {}, kMachine);
  EXPECT_EQ(run.signal, 0) << run;
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("after.txt"), "went on");
  EXPECT_EQ(LoggedReports("[Show Picture] Trying to show 10000 or more pictures at once! The game may crash!"), 1u)
      << ErrorLog();
  EXPECT_EQ(AllLoggedReports(), 1u) << ErrorLog();
}

}  // namespace
}  // namespace storebudget
