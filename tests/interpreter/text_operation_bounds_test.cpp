// Single command lines that cost more than linear time in what a game
// controls took minutes (a needle of megabytes that almost matches
// everywhere, removals with a long needle, graphic names of megabytes of
// "/"): each now ends at once with the result it always had. And a request
// to end the program arriving during a long line ends that line and the
// frame, instead of waiting for the line to finish: the walks of a text, a
// range of targets or pictures, a table exported, imported or reset, a
// folder listed, and a route bound or run.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "mapworld/characters/game_player.h"
#include "platform/window.h"
#include "presentation/picture_list.h"
#include "services/end_look.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"
#include "services/error_report.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/event_command.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;

constexpr int32_t kBoundsSourceString = 1;
int32_t BoundsOp(int32_t code) { return code << 8; }
constexpr size_t kMegabyte = size_t{1} << 20;

std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class TextOperationBoundsTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(1, MakeCommonEvent({})));
  }
  void RunLine(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
    auto lines = CommandListBuilder().Add(0, args, strings).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
  }
  static std::string Text(int32_t i) { return g_Variables.GetString(kStr0 + i); }
  static void SetText(int32_t i, const std::string& t) { g_Variables.SetString(kStr0 + i, nullptr, t); }
};

// Each line on texts of megabytes, shaped to cost the old searches and
// removals minutes: the result is the one the plain forms give.
TEST_F(TextOperationBoundsTest, HostileTextLinesEndWithTheirResults) {
  const std::string as(4 * kMegabyte, 'a');
  const std::string longNeedle = std::string(2 * kMegabyte, 'a') + "b";
  std::string longMarker = "\x01\xFF";
  longMarker += std::string(254, 'x');
  struct Case {
    const char* name;
    int32_t op;
    std::string target, source, replacement, expected;
  };
  const Case cases[] = {
      {"text before a needle found at the end", 10, as + "b", longNeedle, "", std::string(2 * kMegabyte, 'a')},
      {"text before a needle found nowhere", 10, as, longNeedle, "", "<<NotFound>>"},
      {"text after a needle found at the end", 11, as + "bc", longNeedle, "", "c"},
      {"replace a needle found at the end", 9, as + "b", longNeedle, "x", std::string(2 * kMegabyte, 'a') + "x"},
      {"remove a 16 KB needle found nowhere", 8, as, std::string(16384, 'a') + "b", "", as},
      {"remove a 16 KB needle found once", 8, as + "b" + as, std::string(16384, 'a') + "b", "",
       std::string(8 * kMegabyte - 16384, 'a')},
      {"removals that meet across a marker", 8, longMarker + std::string(kMegabyte, 'a') + std::string(kMegabyte, 'b'),
       "ab", "", longMarker},
      {"removals of a long needle that meet", 8, std::string(kMegabyte, 'a') + Repeat("bcd", kMegabyte), "abcd", "",
       ""},
      // Three copies of 32 MB pass the budget of one string: the expansion
      // stops there (it built 1.3 GB for forty), and the text stays.
      {"set to three copies of a text of 32 MB", 0, std::string(32 * kMegabyte, 'a'), Repeat("\\s[0]", 3), "",
       std::string(32 * kMegabyte, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(0, c.target);
    SetText(1, c.source);
    RunLine({EventCommandCode::StringOperation, kStr0, BoundsOp(c.op) | kBoundsSourceString, kStr0 + 1},
            {"", c.replacement});
    const std::string result = Text(0);
    EXPECT_EQ(result.size(), c.expected.size());
    EXPECT_TRUE(result == c.expected) << result.substr(0, 40);
  }
}

// A replacement that makes a text of exactly one string's budget keeps it
// whole and quiet; one byte more is cut at the budget and, in test play,
// says so.
TEST_F(TextOperationBoundsTest, AReplacementUpToTheStringBudgetIsKeptWholeAndPastItIsCutAndTold) {
  constexpr int64_t kBudget = 64;
  ResourceBudgets lowered;
  lowered.stringBytes = kBudget;
  const ScopedBudgetsForTesting budgets(lowered);
  const struct {
    const char* name;
    std::string replacement;
    size_t expectedSize;
    bool told;
  } cases[] = {
      {"four replacements of 16 bytes fill the budget", std::string(16, 'y'), kBudget, false},
      {"four replacements of 17 bytes pass it", std::string(17, 'y'), kBudget, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecordedErrorReports();
    SetText(0, "xxxx");
    SetText(1, "x");
    RunLine({EventCommandCode::StringOperation, kStr0, BoundsOp(9) | kBoundsSourceString, kStr0 + 1},
            {"", c.replacement});
    EXPECT_EQ(Text(0), std::string(c.expectedSize, 'y'));
    bool told = false;
    for (const ErrorReport& r : RecordedErrorReports())
      told = told || r.line2 == "文字列が長すぎます：64 バイトに切り詰めました";
    EXPECT_EQ(told, c.told);
  }
}

// The string branch's "contains" and "starts with" with such a needle.
bool g_boundsBranchSeen = false;
int32_t g_boundsBranchResult = -1;
bool ReadBranchResult(EventContext& context, const EventCommandLine&) {
  g_boundsBranchSeen = true;
  g_boundsBranchResult = context.branchResult[0];
  return true;
}

TEST_F(TextOperationBoundsTest, TheStringBranchSearchesANeedleOfMegabytesAtOnce) {
  ScopedTestCommand read{996, HandlerKind::Continue, ReadBranchResult};
  constexpr int32_t kContains = 2, kStartsWith = 3, kRightFromVariable = 1 << 24;
  const std::string as(4 * kMegabyte, 'a');
  struct Case {
    std::string left;
    int32_t compare;
    int32_t expected;  // the number of the condition that holds, 0 for none
  };
  const Case cases[] = {
      {as, kContains, 0},
      {as + "b", kContains, 1},
      {as + "b", kStartsWith, 0},
      {std::string(2 * kMegabyte, 'a') + "bc", kStartsWith, 1},
  };
  for (const Case& c : cases) {
    SetText(0, c.left);
    SetText(1, std::string(2 * kMegabyte, 'a') + "b");
    g_boundsBranchSeen = false;
    const int32_t word = (kStr0 & 0xFFFFFF) | kRightFromVariable | c.compare << 28;
    auto lines = CommandListBuilder().Add(0, {EventCommandCode::StringBranch, 1, word, kStr0 + 1}).Add(0, {996}).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
    ASSERT_TRUE(g_boundsBranchSeen);
    EXPECT_EQ(g_boundsBranchResult, c.expected) << c.compare << " on " << c.left.size() << " bytes";
  }
}

// The party's graphic names (system strings 10-15) lose doubled "/" one
// pair at a time from the start: 4 MB of "/" took minutes.
TEST_F(TextOperationBoundsTest, APartyGraphicNameOfMegabytesOfSlashesIsCleanedAtOnce) {
  world_.characters[-2] = FakeCharacter();
  constexpr int32_t kPlayerGraphic = 9900010;
  SetText(1, std::string(4 * kMegabyte, '/') + "Chara//a" + std::string("\x01\x02\x01", 3) + "/b.png");
  RunLine({EventCommandCode::StringOperation, kPlayerGraphic, BoundsOp(0) | kBoundsSourceString, kStr0 + 1});
  EXPECT_EQ(world_.C(-2).graphic, "/Chara/a/b.png");
}

// A party member's graphic name loses its doubled backslashes one pair at a
// time from the start as well.
TEST_F(TextOperationBoundsTest, APartyMembersGraphicNameOfMegabytesOfBackslashesIsCleanedAtOnce) {
  const auto savedFollowers = g_Player.followers;
  const std::string savedGraphic = g_Player.graphicFile;
  g_Player.followers.resize(kFollowerCount);
  constexpr int32_t kReplaceMemberByVariable = 2 | 0x100;
  SetText(1, std::string(4 * kMegabyte, '\\') + "Chara\\\\a" + std::string("\x01\x02\x01", 3) + "\\b.png");
  RunLine({EventCommandCode::PartyChange, kReplaceMemberByVariable, 1, kStr0 + 1});
  EXPECT_EQ(g_Player.graphicFile, "\\Chara\\a\\b.png");
  g_Player.followers = savedFollowers;
  g_Player.SetGraphic(savedGraphic);
}

// A line that raises SIGTERM the first time it runs: the end request
// arrives just before the long line, after the last look between lines.
bool g_boundsSignalRaised = false;
bool RaiseTermBeforeTheLongLine(EventContext&, const EventCommandLine&) {
  if (!g_boundsSignalRaised) raise(SIGTERM);
  g_boundsSignalRaised = true;
  return true;
}
bool g_boundsLineAfterRan = false;
bool MarkTheLineAfter(EventContext&, const EventCommandLine&) {
  g_boundsLineAfterRan = true;
  return true;
}

class EndDuringALongLineTest : public TextOperationBoundsTest {
 protected:
  void SetUp() override {
    TextOperationBoundsTest::SetUp();
    g_boundsSignalRaised = g_boundsLineAfterRan = false;
    setenv("RUNNER_HEADLESS", "1", 1);
    Platform::Headless::Reset();
    ASSERT_EQ(Platform::StartUp(), 0);
    EndLook::g_workSinceLook = 0;  // as just after a look
  }
  void TearDown() override {
    Platform::ShutDown();
    // A start takes the caught signal back: the next tests run as before it.
    Platform::StartUp();
    Platform::ShutDown();
    Platform::Headless::Reset();
    g_RuntimeState.sceneState = SceneState::Running;
    g_PictureList.pictures.clear();
    g_PictureList.RebuildIndex();
    TextOperationBoundsTest::TearDown();
  }
  // The signal, the long line, a line that must not run; one frame.
  void RunAroundTheSignal(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
    auto lines = CommandListBuilder().Add(0, {995}).Add(0, args, strings).Add(0, {994}).Build();
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
  }
  void ExpectTheFrameEndedForTheShutdown() {
    EXPECT_TRUE(g_boundsSignalRaised);
    EXPECT_TRUE(Platform::IsClosing());
    EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Quit);
    EXPECT_FALSE(g_boundsLineAfterRan);
  }
  ScopedTestCommand raise_{995, HandlerKind::Continue, RaiseTermBeforeTheLongLine};
  ScopedTestCommand after_{994, HandlerKind::Continue, MarkTheLineAfter};
};

// Each walk stops within about a megabyte of work: most of the text is
// left as it was (the whole walk would change every byte).
struct TextWalkCase {
  const char* name;
  int32_t op;
  const char* needle;
  const char* replacement;
};
void PrintTo(const TextWalkCase& c, std::ostream* os) { *os << c.name; }
class EndDuringATextWalkTest : public EndDuringALongLineTest, public ::testing::WithParamInterface<TextWalkCase> {};

TEST_P(EndDuringATextWalkTest, AnEndSignalStopsTheWalk) {
  const size_t size = 16 * kMegabyte;
  SetText(0, std::string(size, 'a'));
  RunAroundTheSignal({EventCommandCode::StringOperation, kStr0, BoundsOp(GetParam().op), 0},
                     {GetParam().needle, GetParam().replacement});
  ExpectTheFrameEndedForTheShutdown();
  EXPECT_TRUE(RecordedErrorReports().empty());
  const std::string left = Text(0);
  EXPECT_GT(std::count(left.begin(), left.end(), 'a'), static_cast<std::ptrdiff_t>(size / 2));
}

INSTANTIATE_TEST_SUITE_P(ReplaceAndRemove, EndDuringATextWalkTest,
                         ::testing::Values(TextWalkCase{"ReplaceEveryByte", 9, "a", "b"},
                                           TextWalkCase{"ReplaceEveryPair", 9, "aa", "b"},
                                           TextWalkCase{"RemoveEveryByte", 8, "a", ""},
                                           TextWalkCase{"RemoveEveryFourBytes", 8, "aaaa", ""}),
                         [](const ::testing::TestParamInfo<TextWalkCase>& info) { return info.param.name; });

// A line that does not stop half way (a copy of 16 MB) counts its work:
// the look after it ends the frame, where plain lines would have run on to
// the next look sixteen lines later.
TEST_F(EndDuringALongLineTest, AnEndSignalIsSeenRightAfterALineThatCopiedMegabytes) {
  SetText(1, std::string(16 * kMegabyte, 'a'));
  RunAroundTheSignal({EventCommandCode::StringOperation, kStr0, BoundsOp(0) | kBoundsSourceString, kStr0 + 1});
  ExpectTheFrameEndedForTheShutdown();
  EXPECT_EQ(Text(0).size(), 16 * kMegabyte);
}

// An expansion that builds megabytes (forty copies of a string of 1 MB)
// counts what it writes: it stops within about a megabyte of it, and the
// line keeps the target as it was.
TEST_F(EndDuringALongLineTest, AnEndSignalStopsAnExpansion) {
  SetText(0, std::string(kMegabyte, 'a'));
  SetText(1, "kept");
  RunAroundTheSignal({EventCommandCode::StringOperation, kStr0 + 1, BoundsOp(0), 0}, {Repeat("\\s[0]", 40)});
  ExpectTheFrameEndedForTheShutdown();
  EXPECT_TRUE(RecordedErrorReports().empty());
  EXPECT_EQ(Text(1), "kept");
}

// A copy of a file of 64 MB, by the file command and by the system
// command: it stops between two pieces, the old target stays whole and no
// temporary file is left.
class EndDuringACopyTest : public EndDuringALongLineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EndDuringALongLineTest::SetUp();
    SetExeFolder(folder_ + "/");
    g_ExeFolder = GetExeFolder();  // as the start sets it
  }
  void TearDown() override {
    SetExeFolder("");
    EndDuringALongLineTest::TearDown();
  }
};

TEST_P(EndDuringACopyTest, AnEndSignalStopsTheCopyBetweenPieces) {
  constexpr int32_t kFileCopy = 2, kSystemCopy = 18;
  std::filesystem::create_directories(folder_ + "/copy");
  std::ofstream(folder_ + "/copy/big.dat", std::ios::binary) << std::string(64 * kMegabyte, 'c');
  std::ofstream(folder_ + "/copy/target.dat", std::ios::binary) << "old target";
  if (GetParam())
    RunAroundTheSignal({EventCommandCode::FileOperation, kFileCopy}, {"copy/big.dat", "copy/target.dat"});
  else
    RunAroundTheSignal({EventCommandCode::SystemCommand, kSystemCopy}, {"copy/big.dat>>copy/target.dat"});
  ExpectTheFrameEndedForTheShutdown();
  EXPECT_TRUE(RecordedErrorReports().empty());
  std::ifstream in(folder_ + "/copy/target.dat", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old target");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/copy"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.dat", "target.dat"}));
}

INSTANTIATE_TEST_SUITE_P(FileAndSystemCommands, EndDuringACopyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "FileCommand" : "SystemCommand";
                         });

// A range of pictures in one line (shown from text, each can take long):
// the range stops after the picture during which the end was asked. The
// pictures here are shown from an image name, which takes no font; each one
// walked is marked with the line that made it.
TEST_F(EndDuringALongLineTest, AnEndSignalStopsARangeOfPictures) {
  // Below the count whose show is reported as a danger.
  constexpr int32_t kShowImage = 0, kRange = 1 << 24, kLast = 9000;
  g_PictureList.pictures.clear();
  // number 1, frames 0, divisions 1x1, pattern 1, opacity 255, x, y, zoom
  // 100, angle, source variable, tint, delay, range end.
  RunAroundTheSignal({EventCommandCode::Picture, kShowImage | kRange, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0, 0x646464,
                      0, kLast},
                     {""});
  ExpectTheFrameEndedForTheShutdown();
  EXPECT_EQ(g_PictureList.pictures.size(), static_cast<size_t>(kLast));
  const auto walked = std::count_if(g_PictureList.pictures.begin(), g_PictureList.pictures.end(),
                                    [](const Game_Picture& p) { return p.creatorLine == 1; });
  EXPECT_GE(walked, 1);
  EXPECT_LT(walked, 100);
}

// A range over database cells (User type 0 grown to 10,000 rows of two
// number fields: 20,000 targets, more work than one look's) stops once the
// end was asked: the first rows are written, the last are not.
TEST_F(EndDuringALongLineTest, AnEndSignalStopsARangeOfTargets) {
  constexpr int32_t kConstants = 0x4 | 0x8, kRangeFlag = 0x10000, kUserType0 = 1000000000;
  RunAroundTheSignal({EventCommandCode::VariableOperation, kUserType0, 6, 0, kConstants | kRangeFlag, 999999});
  ExpectTheFrameEndedForTheShutdown();
  ASSERT_EQ(g_UserDatabase.DataCount(0), 10000);
  EXPECT_EQ(g_UserDatabase.GetNumber(0, 0, 0), 6);
  EXPECT_NE(g_UserDatabase.GetNumber(0, 9999, 2), 6);
}

// Lines that walk a whole table or the existing pictures of a range: each
// stops once the end was asked, with a small part of its work done (an
// export writes nothing at all: half a table is never written).
constexpr int32_t kWalkRows = 10000, kWalkFields = 100, kWalkPictures = 100000;
constexpr int32_t kWalkRange = 1 << 24;
int32_t WalkDbFlags(int32_t direction) { return 0 << 8 | direction << 12; }  // changeable database

void PrepareWideChangeableType() {
  g_ChangeableDatabase.SetFieldCount(0, std::vector<uint8_t>(kWalkFields, 1), kWalkFields,
                                     std::vector<int32_t>(kWalkFields, 0));
  ASSERT_TRUE(g_ChangeableDatabase.ResizeType(0, kWalkRows));
}
void PrepareCsvFile(const std::string& folder) {
  PrepareWideChangeableType();
  std::string row;
  for (int32_t i = 0; i < kWalkFields; ++i) row += "5,";
  row += "\r\n";
  std::ofstream out(folder + "/walk.csv", std::ios::binary);
  out << "header\r\n";
  for (int32_t r = 0; r < kWalkRows; ++r) out << row;
}
void PrepareExistingPictures() {
  g_PictureList.pictures.assign(kWalkPictures, Game_Picture());
  for (int32_t i = 0; i < kWalkPictures; ++i) g_PictureList.pictures[static_cast<size_t>(i)].number = i + 1;
  g_PictureList.RebuildIndex();
}
void PrepareTypeFullOfFives() {
  PrepareWideChangeableType();
  for (int32_t r = 0; r < kWalkRows; ++r)
    for (int32_t f = 0; f < kWalkFields; ++f) g_ChangeableDatabase.SetNumber(0, r, f, 5);
  g_ChangeableDbLoadedDataCounts = {kWalkRows};
}
constexpr int32_t kWalkFolderNames = 20000;
void PrepareFolderOfManyNames(const std::string& folder) {
  std::filesystem::create_directories(folder + "/walk");
  for (int32_t i = 0; i < kWalkFolderNames; ++i) std::ofstream(folder + "/walk/" + std::to_string(i));
}
int32_t RowsHoldingFive() {
  int32_t rows = 0;
  for (int32_t r = 0; r < g_ChangeableDatabase.DataCount(0); ++r)
    rows += g_ChangeableDatabase.GetNumber(0, r, kWalkFields - 1) == 5 ? 1 : 0;
  return rows;
}
double ShareOfRowsImported() { return double(RowsHoldingFive()) / kWalkRows; }
double ShareOfRowsReset() { return 1.0 - double(RowsHoldingFive()) / kWalkRows; }
double ShareOfNamesListed() {
  const std::string list = g_Variables.GetString(kStr0);
  return list.empty() ? 0.0 : double(std::count(list.begin(), list.end(), '\n') + 1) / kWalkFolderNames;
}
template <typename Done>
double ShareOfPictures(Done done) {
  const auto& list = g_PictureList.pictures;
  return double(std::count_if(list.begin(), list.end(), done)) / kWalkPictures;
}

// A copy over the existing pictures marks each one it reached with the line
// that ran it (line 1).
double ShareOfPicturesReached(const std::string&) {
  return ShareOfPictures([](const Game_Picture& p) { return p.creatorLine == 1; });
}
// Effect lines on pictures: target 0, the operation in bits 4 and up.
constexpr int32_t WalkPictureEffect(int32_t op) { return op << 4; }
constexpr int32_t kWalkCopyPictures = 15, kWalkFlashFade = 0;

struct LongWalkCase {
  const char* name;
  void (*prepare)(const std::string& folder);
  std::vector<int32_t> args;
  const char* fileName;  // the line's text: a CSV file or a folder
  double (*doneShare)(const std::string& folder);
};
void PrintTo(const LongWalkCase& c, std::ostream* os) { *os << c.name; }
class EndDuringALongWalkTest : public EndDuringALongLineTest, public ::testing::WithParamInterface<LongWalkCase> {
 protected:
  void TearDown() override {
    g_ChangeableDbLoadedDataCounts = savedLoadedCounts_;
    EndDuringALongLineTest::TearDown();
  }
  std::vector<int32_t> savedLoadedCounts_ = g_ChangeableDbLoadedDataCounts;
};

TEST_P(EndDuringALongWalkTest, AnEndSignalStopsTheWalk) {
  GetParam().prepare(folder_);
  RunAroundTheSignal(GetParam().args, {GetParam().fileName});
  ExpectTheFrameEndedForTheShutdown();
  // Within one look's work of the start: an eighth of the reset, less of the rest.
  EXPECT_LT(GetParam().doneShare(folder_), 0.25);
}

INSTANTIATE_TEST_SUITE_P(
    TablesAndPictures, EndDuringALongWalkTest,
    ::testing::Values(
        LongWalkCase{
            "CsvExportOfAWholeType",
            [](const std::string&) { PrepareWideChangeableType(); },
            {EventCommandCode::DbCsv, 0, 0, 0, WalkDbFlags(1), kWalkRows},
            "walk.csv",
            [](const std::string& folder) { return std::filesystem::exists(folder + "/walk.csv") ? 1.0 : 0.0; }},
        LongWalkCase{"CsvImportOfAWholeType",
                     PrepareCsvFile,
                     {EventCommandCode::DbCsv, 0, 0, 0, WalkDbFlags(0), kWalkRows},
                     "walk.csv",
                     [](const std::string&) { return ShareOfRowsImported(); }},
        LongWalkCase{"ResetOfAWholeType",
                     [](const std::string&) { PrepareTypeFullOfFives(); },
                     {EventCommandCode::DbOperation, 0, -2, 0, WalkDbFlags(0), 0},
                     "",
                     [](const std::string&) { return ShareOfRowsReset(); }},
        LongWalkCase{"ListingOfAFolder",
                     PrepareFolderOfManyNames,
                     {EventCommandCode::StringOperation, kStr0, BoundsOp(7), 0},
                     "walk",
                     [](const std::string&) { return ShareOfNamesListed(); }},
        LongWalkCase{"EraseOfARangeOfPictures",
                     [](const std::string&) { PrepareExistingPictures(); },
                     {EventCommandCode::Picture, 2 | kWalkRange, 1, 0, 0, 0, kWalkPictures},
                     "",
                     [](const std::string&) {
                       return ShareOfPictures([](const Game_Picture& p) { return p.erasePending != 0; });
                     }},
        // Frames 0, divisions 1x1, pattern 1, opacity 255, to x 5, y 5.
        LongWalkCase{
            "MoveOfARangeOfPictures",
            [](const std::string&) { PrepareExistingPictures(); },
            {EventCommandCode::Picture, 1 | kWalkRange, 1, 0, 1, 1, 1, 255, 5, 5, 100, 0, 0, 0x646464, 0,
             kWalkPictures},
            "",
            [](const std::string&) { return ShareOfPictures([](const Game_Picture& p) { return p.x == 5; }); }},
        // Frames 0, pictures 2..last, source 1.
        LongWalkCase{"CopyOfAPictureOverARange",
                     [](const std::string&) { PrepareExistingPictures(); },
                     {EventCommandCode::Effect, WalkPictureEffect(kWalkCopyPictures), 0, 2, kWalkPictures, 1, 0, 0},
                     "",
                     ShareOfPicturesReached},
        // Frames 0, colour 0, 0, 0 (neutral channels, a colour word of its own).
        LongWalkCase{"FlashOfARangeOfPictures",
                     [](const std::string&) { PrepareExistingPictures(); },
                     {EventCommandCode::Effect, WalkPictureEffect(kWalkFlashFade), 0, 1, kWalkPictures, 0, 0, 0},
                     "",
                     [](const std::string&) {
                       return ShareOfPictures([](const Game_Picture& p) { return p.extras->flashColor != 0; });
                     }}),
    [](const ::testing::TestParamInfo<LongWalkCase>& info) { return info.param.name; });

// A route of many commands in one line: binding its values for the
// character, and running its instant commands, each stop once the end was
// asked. A route left half bound is not given to the character.
class EndDuringALongRouteTest : public EndDuringALongLineTest {
 protected:
  static constexpr int32_t kRouteCommands = 100000;
  void TearDown() override {
    g_Player = savedPlayer_;
    g_BasicGameData.DataVersion() = savedVersion_;
    EndDuringALongLineTest::TearDown();
  }
  // The signal, a line moving the player by the route, a line that must not run.
  void RunARouteAroundTheSignal(uint8_t code, std::vector<int32_t> args) {
    MoveCommand command;
    command.code = code;
    command.args = std::move(args);
    constexpr int32_t kPlayer = -2;
    auto lines = CommandListBuilder().Add(0, {995}).Add(0, {EventCommandCode::MoveRoute, kPlayer}).Add(0, {994}).Build();
    lines[1].moveRoutes.push_back(MoveRoute());
    lines[1].moveRoutes[0].commands.assign(kRouteCommands, command);
    EventContext context;
    context.Start(lines, -1, -1);
    RunFrames(context, 1);
  }
  const Game_Player savedPlayer_ = g_Player;
  const int32_t savedVersion_ = g_BasicGameData.DataVersion();
};

TEST_F(EndDuringALongRouteTest, AnEndSignalStopsTheBindingOfARoute) {
  constexpr uint8_t kMoveDown = 0;
  RunARouteAroundTheSignal(kMoveDown, std::vector<int32_t>(8, 5));
  ExpectTheFrameEndedForTheShutdown();
  EXPECT_NE(g_Player.route.commands.size(), static_cast<size_t>(kRouteCommands));
}

TEST_F(EndDuringALongRouteTest, AnEndSignalStopsARunOfInstantRouteCommands) {
  // Data this old runs the route's values as stored: nothing is bound first.
  g_BasicGameData.DataVersion() = 200;
  constexpr uint8_t kStepAnimationOn = 32;
  RunARouteAroundTheSignal(kStepAnimationOn, {});
  ExpectTheFrameEndedForTheShutdown();
  ASSERT_EQ(g_Player.route.commands.size(), static_cast<size_t>(kRouteCommands));
  EXPECT_GT(g_Player.routeIndex, 0);
  EXPECT_LT(g_Player.routeIndex, kRouteCommands / 4);
}

}  // namespace
