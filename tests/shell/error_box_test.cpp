// The error box: silence while the game does not run, the log with its
// separator, the band over the game, the debug text and location, the wait
// for a press or an 11-poll hold, and the quit when the window closes.
#include <gtest/gtest.h>

#include <functional>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"

#include "interpreter/event_context.h"
#include "platform/encoding.h"
#include "platform/graphics.h"
#include "platform/text.h"
#include "platform/window.h"
#include "presentation/effects/mask_screen.h"
#include "platform/printable_text.h"
#include "services/debug_text.h"
#include "services/resource_budgets.h"
#include "shell/errors/error_box.h"
#include "tests/shell/shell_run_fixture.h"

namespace {

int g_polls = 0;
std::vector<ErrorBoxInput> g_boxScript;
bool g_closeAtThirdPoll = false;

ErrorBoxInput ScriptedInput() {
  ++g_polls;
  if (g_closeAtThirdPoll && g_polls == 3) Platform::Headless::RequestClose();
  if (g_boxScript.empty()) return ErrorBoxInput{};
  ErrorBoxInput in = g_boxScript.front();
  if (g_boxScript.size() > 1) g_boxScript.erase(g_boxScript.begin());
  return in;
}

class ErrorBoxTest : public ShellRunTest {
 protected:
  void SetUp() override {
    ShellRunTest::SetUp();
    g_ExeFolder = folder_;
    g_ScreenWidth = 640;
    g_ScreenHeight = 480;
    ASSERT_EQ(Platform::SetScreenMode(640, 480, 32, 60), 0);
    ASSERT_EQ(Platform::StartUp(), 0);
    g_RuntimeState = RuntimeState();
    g_RuntimeState.sceneState = SceneState::Running;
    g_LastErrorText.clear();
    g_DebugText.clear();
    g_polls = 0;
    g_boxScript.clear();
    g_closeAtThirdPoll = false;
    g_CurrentEventId = -1;
    g_CurrentCommonEventId = -1;
    g_CurrentLine = 0;
    g_StepCounter = 0;
    SetErrorBoxInputFunction(ScriptedInput);
  }
  void PressAtOnce() { g_boxScript = {ErrorBoxInput{false, true, true}}; }
};

TEST_F(ErrorBoxTest, DroppedWhileNotRunningOrWhileAReloadIsPending) {
  struct Case {
    SceneState state;
    uint8_t reload;
  };
  for (const Case& c : {Case{SceneState::ReturnToTitle, 0}, Case{SceneState::Quit, 0}, Case{SceneState::Running, 1}}) {
    g_RuntimeState.sceneState = c.state;
    g_RuntimeState.reloadPending = c.reload;
    int64_t frames = Platform::Headless::PresentedFrameCount();
    ShowErrorBox(true, "a", "b", "c");
    EXPECT_FALSE(Exists("Game_ErrorLog.txt"));
    EXPECT_EQ(Platform::Headless::PresentedFrameCount(), frames);
    EXPECT_TRUE(g_LastErrorText.empty());
    EXPECT_TRUE(g_DebugText.empty());
    EXPECT_EQ(g_polls, 0);
    EXPECT_FALSE(RecordedErrorReports().back().shown);
    EXPECT_EQ(g_RuntimeState.sceneState, c.state);
  }
}

TEST_F(ErrorBoxTest, KeepsOnlyTheNewestReports) {
  // A game that reports every frame: dropped reports (the game is at its
  // title) are recorded as well, and the list stays bounded.
  g_RuntimeState.sceneState = SceneState::ReturnToTitle;
  const size_t given = kMaxRecordedReports + 40;
  for (size_t i = 0; i < given; ++i) ShowErrorBox(false, std::to_string(i), "", "");
  ASSERT_EQ(RecordedErrorReports().size(), kMaxRecordedReports);
  EXPECT_EQ(RecordedErrorReports().front().line1, std::to_string(given - kMaxRecordedReports));
  EXPECT_EQ(RecordedErrorReports().back().line1, std::to_string(given - 1));
}

TEST_F(ErrorBoxTest, LogsThreeLinesAndTheSeparatorWithoutTheExecutablesFolder) {
  PressAtOnce();
  ShowErrorBox(true, folder_ + "Data/x.png", "see " + folder_ + "y", "");
  PressAtOnce();
  ShowErrorBox(false, "", "", "");
  EXPECT_EQ(ReadFile("Game_ErrorLog.txt"),
            "Data/x.png\r\nsee " + folder_ + "y\r\n\r\n--------------------\r\n"
            "\r\n\r\n\r\n--------------------\r\n");
  EXPECT_EQ(g_LastErrorText, "\n\n");
  EXPECT_TRUE(RecordedErrorReports().back().shown);
}

// A name a game chose reaches standard error and the log with its control
// bytes written out: it neither steers the terminal nor starts a line that
// reads like one of the program's. The line end the catalogue's text puts
// at a line's end is no part of the line.
TEST_F(ErrorBoxTest, TextOfTheGameIsPrintedAndLoggedWithItsControlBytesWrittenOut) {
  const std::string name = "a.png\x1b]52;c;eA==\x07\nrunner: forged\r\xC2\x9B" "2J";
  const std::string written = "a.png\\x1b]52;c;eA==\\x07\\nrunner: forged\\r\\u009b2J";
  PressAtOnce();
  testing::internal::CaptureStderr();
  ShowErrorBoxWithCause("\"" + name + "\" cannot be decoded", true, "missing: " + name + "\n", name, "");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "runner: \"" + written + "\" cannot be decoded\n[error] missing: " + written + "\n[error] " +
                     written + "\n[error] \n");
  EXPECT_EQ(ReadFile("Game_ErrorLog.txt"), "\"" + written + "\" cannot be decoded\r\nmissing: " + written +
                                               "\r\n" + written + "\r\n\r\n--------------------\r\n");
  // What the game reads back and the recorded report keep the text as given.
  EXPECT_EQ(g_LastErrorText, "missing: " + name + "\n\n" + name + "\n");
  EXPECT_EQ(RecordedErrorReports().back().line2, name);
}

// A line of a game's largest text is logged and printed as a few kilobytes.
TEST_F(ErrorBoxTest, ALongLineIsCutInTheLogAndOnStandardError) {
  const std::string name = "Picture/" + std::string(1 << 16, 'x') + ".png";
  PressAtOnce();
  testing::internal::CaptureStderr();
  ShowErrorBox(true, name, "", "");
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string log = ReadFile("Game_ErrorLog.txt");
  const std::pair<const std::string*, const char*> sinks[] = {{&err, "[error] Picture/xxx"}, {&log, "Picture/xxx"}};
  for (const auto& [printed, start] : sinks) {
    EXPECT_LT(printed->size(), 8192u);
    EXPECT_EQ(printed->rfind(start, 0), 0u) << printed->substr(0, 40);
    EXPECT_NE(printed->find("xxx.png"), std::string::npos);
    EXPECT_NE(printed->find("bytes left out"), std::string::npos);
  }
}

TEST_F(ErrorBoxTest, DebugTextNamesTheEventLocation) {
  g_UiLanguage = 1;
  g_DebugWindowOpen = 1;
  g_CurrentEventId = 3;
  g_CurrentLine = 12;
  PressAtOnce();
  ShowErrorBox(true, "one", "two", "three");
  EXPECT_EQ(g_LastErrorText, "one\ntwo\nthree");
  EXPECT_EQ(g_DebugText.substr(0, 19), "one\r\ntwo\r\nthree -->");
  EXPECT_NE(g_DebugText.find("MapEv 3/"), std::string::npos);
  EXPECT_EQ(g_DebugText.substr(g_DebugText.size() - 2), "\r\n");
  g_DebugText.clear();
  g_CurrentEventId = -1;
  g_CurrentCommonEventId = 7;
  g_CurrentLine = 4;
  PressAtOnce();
  ShowErrorBox(true, "", "", "");
  EXPECT_EQ(g_DebugText.find("MapEv"), std::string::npos);
  EXPECT_EQ(g_DebugText.substr(0, 9), "\r\n\r\n -->[");
  g_DebugWindowOpen = 0;
}

struct ReportStoreRow {
  const char* attack;
  std::function<void()> drive;
  std::function<void()> check;  // what is held afterwards
};

// What a game that reports without end makes the reporter hold: the error
// log, the kept reports and the debug text. Each is driven past its bound:
// the store stays within it, and reports go on being shown.
TEST_F(ErrorBoxTest, EachReportStoreDrivenPastItsBoundStaysWithinIt) {
  constexpr int64_t kLogBudget = 2048;
  const std::string closing =
      FormatCatalogText(TranslateText("エラーログが上限 %lld バイトに達したため、これより後の報告は記録しません"),
                        static_cast<long long>(kLogBudget)) + "\r\n";
  const std::string longName = "Picture/" + std::string(64 * 1024, 'x') + ".png";
  const ReportStoreRow rows[] = {
      {"a refusal loop past the error log's budget",
       [] {
         for (int i = 0; i < 80; ++i) ShowErrorBox(true, "refused " + std::to_string(i), "line two", "");
       },
       [&] {
         const std::string log = ReadFile("Game_ErrorLog.txt");
         EXPECT_LE(static_cast<int64_t>(log.size()), kLogBudget + static_cast<int64_t>(closing.size()));
         ASSERT_GE(log.size(), closing.size());
         EXPECT_EQ(log.substr(log.size() - closing.size()), closing) << "the log says where it stopped";
         EXPECT_EQ(log.find(closing), log.size() - closing.size()) << "once";
         EXPECT_EQ(log.rfind("refused ", 0), 0u);
         // The log keeps the oldest reports, up to the cut.
         EXPECT_EQ(log.find("refused 79"), std::string::npos);
       }},
      {"reports naming a game's longest names",
       [&] {
         // Kept alike whether shown or dropped (at the title): most are
         // dropped here, as drawing each line of 64 KB takes its time.
         g_RuntimeState.sceneState = SceneState::ReturnToTitle;
         for (size_t i = 0; i < kMaxRecordedReports + 10; ++i)
           ShowErrorBoxWithCause(longName, true, longName, longName, longName);
         g_RuntimeState.sceneState = SceneState::Running;
         for (int i = 0; i < 2; ++i) ShowErrorBoxWithCause(longName, true, longName, longName, longName);
         EXPECT_TRUE(RecordedErrorReports().back().shown);
       },
       [] {
         ASSERT_EQ(RecordedErrorReports().size(), kMaxRecordedReports);
         for (const ErrorReport& r : RecordedErrorReports()) {
           for (const std::string* line : {&r.line1, &r.line2, &r.line3, &r.cause}) {
             ASSERT_LE(line->size(), Platform::kMaxPrintedTextBytes + 64);
             EXPECT_EQ(line->rfind("Picture/xxx", 0), 0u);
             EXPECT_EQ(line->substr(line->size() - 7), "xxx.png");
             EXPECT_NE(line->find("bytes left out"), std::string::npos);
           }
         }
       }},
      {"reports while the debug window is closed",
       [] {
         for (int i = 0; i < 10; ++i) ShowErrorBox(true, std::string(1000, 'd'), "", "");
         ShowNoticeBand("notice");
       },
       [] { EXPECT_TRUE(g_DebugText.empty()) << g_DebugText.size(); }},
  };
  ResourceBudgets lowered;
  lowered.errorLogBytes = kLogBudget;
  const ScopedBudgetsForTesting budgets(lowered);
  for (const ReportStoreRow& row : rows) {
    SCOPED_TRACE(row.attack);
    DeleteErrorLog();
    ClearRecordedErrorReports();
    g_DebugText.clear();
    PressAtOnce();
    row.drive();
    row.check();
    // The game goes on: the next report is shown and kept whole.
    ShowErrorBox(true, "on", "", "");
    EXPECT_EQ(g_LastErrorText, "on\n\n");
    EXPECT_TRUE(RecordedErrorReports().back().shown);
    EXPECT_EQ(RecordedErrorReports().back().line1, "on");
  }
  // A cleared log (the next start) takes lines again.
  DeleteErrorLog();
  ShowErrorBox(true, "again", "", "");
  EXPECT_EQ(ReadFile("Game_ErrorLog.txt"), "again\r\n\r\n\r\n--------------------\r\n");
}

// The budget is the most the log holds: reports that fill it to the byte
// are all logged, and only the next line stops it.
TEST_F(ErrorBoxTest, ReportsThatFillTheErrorLogToItsBudgetAreAllLogged) {
  const std::string one = "full\r\n\r\n\r\n--------------------\r\n";
  ResourceBudgets lowered;
  lowered.errorLogBytes = static_cast<int64_t>(2 * one.size());
  const ScopedBudgetsForTesting budgets(lowered);
  DeleteErrorLog();
  PressAtOnce();
  ShowErrorBox(true, "full", "", "");
  ShowErrorBox(true, "full", "", "");
  EXPECT_EQ(ReadFile("Game_ErrorLog.txt"), one + one);
  ShowErrorBox(true, "past", "", "");
  const std::string closing =
      FormatCatalogText(TranslateText("エラーログが上限 %lld バイトに達したため、これより後の報告は記録しません"),
                        static_cast<long long>(lowered.errorLogBytes)) + "\r\n";
  EXPECT_EQ(ReadFile("Game_ErrorLog.txt"), one + one + closing);
}

TEST_F(ErrorBoxTest, DrawsTheTranslucentBandAndPresentsIt) {
  Platform::ClearTarget();
  int64_t before = Platform::Headless::PresentedFrameCount();
  PressAtOnce();
  ShowErrorBox(true, "", "", "");
  ASSERT_EQ(Platform::Headless::PresentedFrameCount(), before + 1);
  Platform::Headless::Frame frame;
  ASSERT_TRUE(Platform::Headless::GetFrame(0, &frame));
  auto pixel = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y * frame.width + x)] & 0xFFFFFF; };
  EXPECT_EQ(pixel(5, 100), 0u);  // above the band: untouched
  EXPECT_EQ(pixel(5, 195), pixel(600, 280));
  uint32_t band = pixel(600, 250);
  EXPECT_EQ(band >> 16, 0u);
  EXPECT_NEAR(static_cast<int>((band >> 8) & 0xFF), 50 * 240 / 255, 1);
  EXPECT_EQ(pixel(5, 191), 0u);
  EXPECT_EQ(pixel(5, 288), 0u);
}

// The box is shown over a masked screen with the mask layer off, so that
// the band and its text are not hidden under the mask.
TEST_F(ErrorBoxTest, TheMaskLayerIsTurnedOffForTheBox) {
  g_MaskScreen.active = 1;
  Platform::EnableMaskLayer(true);
  PressAtOnce();
  ShowErrorBox(true, "", "", "");
  EXPECT_FALSE(Platform::IsMaskLayerEnabled());
  g_MaskScreen = MaskScreen();
}

// A first or second line as wide as the screen is cut in two: the rest is
// drawn 10 pixels below the line's own place; the third line never is.
// Lines of one letter make the two parts alike, so the text's rows are those
// of a short line of the same letter, the rest's 10 rows further down.
TEST_F(ErrorBoxTest, TheRestOfALongLineGoesTenPixelsBelowIt) {
  // The first and last rows with text (bright red) in the band's left part.
  auto textRows = [&](const std::string& l1, const std::string& l2, const std::string& l3) {
    Platform::ClearTarget();
    PressAtOnce();
    ShowErrorBox(true, l1, l2, l3);
    Platform::Headless::Frame frame;
    EXPECT_TRUE(Platform::Headless::GetFrame(0, &frame));
    int first = -1, last = -1;
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < 300; ++x)
        if (((frame.pixels[static_cast<size_t>(y * frame.width + x)] >> 16) & 0xFF) > 0x40) {
          if (first < 0) first = y;
          last = y;
        }
    return std::pair<int, int>{first, last};
  };
  const std::string shortLine(4, 'W'), longLine(200, 'W');
  ASSERT_GE(Platform::MeasureTextWidthDefault(longLine), g_ScreenWidth);
  // The third line is never cut: it runs on past the screen's edge.
  const struct {
    const char* what;
    int line;   // 0, 1 or 2
    int top;    // the line's place
    int shift;  // how much lower the long line's last row is
  } cases[] = {{"first line", 0, 200, 10}, {"second line", 1, 234, 10}, {"third line", 2, 260, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto rowsOf = [&](const std::string& text) {
      std::string lines[3];
      lines[c.line] = text;
      return textRows(lines[0], lines[1], lines[2]);
    };
    const auto one = rowsOf(shortLine);
    const auto two = rowsOf(longLine);
    ASSERT_GE(one.first, 0);
    EXPECT_GE(one.first, c.top);
    EXPECT_EQ(two.first, one.first) << "the line's own part in its place";
    EXPECT_EQ(two.second, one.second + c.shift) << "the rest " << c.shift << " rows below";
  }
}

// A name of 4 MiB shows in the band as one of 64 KiB does: the start of
// each half of the line, the rest clipped by the screen (its halves were
// each laid out whole, wider than a line may be drawn, and showed nothing).
TEST_F(ErrorBoxTest, ANameOfMegabytesShowsItsStartInTheBand) {
  auto frameOf = [&](size_t nameBytes) {
    Platform::ClearTarget();
    PressAtOnce();
    ShowErrorBox(true, "missing", "Picture/" + std::string(nameBytes, 'x') + ".png", "");
    Platform::Headless::Frame frame;
    EXPECT_TRUE(Platform::Headless::GetFrame(0, &frame));
    return frame.pixels;
  };
  const std::vector<uint32_t> kilobytes = frameOf(size_t{64} << 10);
  const std::vector<uint32_t> megabytes = frameOf(size_t{4} << 20);
  // Text (bright red) on both rows of the split line.
  for (int top : {234, 244}) {
    int lit = 0;
    for (int y = top; y < top + 10; ++y)
      for (int x = 0; x < g_ScreenWidth; ++x)
        lit += ((megabytes[static_cast<size_t>(y * g_ScreenWidth + x)] >> 16) & 0xFF) > 0x40;
    EXPECT_GT(lit, 500) << "rows from " << top;
  }
  EXPECT_TRUE(megabytes == kilobytes);
}

// Two reports in one frame: each band is drawn over the game's picture.
// The second was drawn over the first, whose name line stayed legible
// through it; so its frame must be the frame of the same report shown alone
// over that picture. After the wait the screen holds the game's picture
// again for the rest of the frame.
TEST_F(ErrorBoxTest, EachBandOfAFrameIsDrawnOverTheGamesPicture) {
  auto paintGame = [] {
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::DrawRect(0, 0, 640, 480, Platform::PackColor(30, 60, 200), true);
    Platform::DrawRect(100, 150, 300, 330, Platform::PackColor(200, 180, 20), true);
  };
  auto lastFrame = [] {
    Platform::Headless::Frame frame;
    EXPECT_TRUE(Platform::Headless::GetFrame(0, &frame));
    return frame.pixels;
  };
  paintGame();
  Platform::PresentFrame();
  const std::vector<uint32_t> game = lastFrame();
  PressAtOnce();
  ShowErrorBox(true, "WWWWWWWWWWWWWWWWWWWWWWWW", "Picture/WWWWWWWWWWWW.png", "");
  const std::vector<uint32_t> first = lastFrame();
  PressAtOnce();
  ShowErrorBox(true, "second", "", "");
  const std::vector<uint32_t> second = lastFrame();
  Platform::PresentFrame();
  EXPECT_TRUE(lastFrame() == game) << "the game's picture is back under the band once the player answered";
  paintGame();
  PressAtOnce();
  ShowErrorBox(true, "second", "", "");
  const std::vector<uint32_t> alone = lastFrame();
  EXPECT_FALSE(first == alone);
  EXPECT_TRUE(second == alone) << "the first band's lines show through the second";
  // The screen under the bands is kept by the platform: no image is made
  // for a report, and none is left held among the game's images.
  const int handles = Platform::CountImageHandles();
  for (int i = 0; i < 3; ++i) {
    PressAtOnce();
    ShowErrorBox(true, "again", "", "");
  }
  EXPECT_EQ(Platform::CountImageHandles(), handles);
}

// A report with a cause line shows it under the report's lines in the band,
// inside it (the player in a window saw only the report's text, which may
// speak of another system), and under the report in the debug text.
TEST_F(ErrorBoxTest, TheCauseLineIsShownUnderTheReport) {
  auto litRowsUnderTheLines = [] {
    Platform::Headless::Frame frame;
    EXPECT_TRUE(Platform::Headless::GetFrame(0, &frame));
    int lit = 0;
    for (int y = 273; y < 288; ++y)
      for (int x = 0; x < frame.width; ++x)
        lit += ((frame.pixels[static_cast<size_t>(y * frame.width + x)] >> 16) & 0xFF) > 0x40;
    return lit;
  };
  g_DebugWindowOpen = 1;
  Platform::ClearTarget();
  PressAtOnce();
  ShowErrorBox(true, "File not found", "Data/MapChip/a.png", "");
  EXPECT_EQ(litRowsUnderTheLines(), 0);
  EXPECT_EQ(g_DebugText.find("cannot be decoded"), std::string::npos);
  g_DebugText.clear();
  Platform::ClearTarget();
  PressAtOnce();
  ShowErrorBoxWithCause(folder_ + "Data/MapChip/a.png cannot be decoded: not a PNG image", true, "File not found",
                        "Data/MapChip/a.png", "");
  EXPECT_GT(litRowsUnderTheLines(), 100);
  EXPECT_EQ(g_LastErrorText, "File not found\nData/MapChip/a.png\n");
  const size_t location = g_DebugText.find(" -->[");
  ASSERT_NE(location, std::string::npos);
  EXPECT_EQ(g_DebugText.substr(g_DebugText.find("\r\n", location)),
            "\r\nData/MapChip/a.png cannot be decoded: not a PNG image\r\n");
  g_DebugWindowOpen = 0;
}

TEST_F(ErrorBoxTest, HeldButtonClosesAfterElevenPollsAFreshPressAtOnce) {
  g_boxScript = {ErrorBoxInput{false, false, true}};
  ShowErrorBox(true, "", "", "");
  EXPECT_EQ(g_polls, 11);
  // A release in between starts the count again.
  g_polls = 0;
  std::vector<ErrorBoxInput> held(5, ErrorBoxInput{false, false, true});
  held.push_back(ErrorBoxInput{});
  held.push_back(ErrorBoxInput{false, false, true});
  g_boxScript = held;
  ShowErrorBox(true, "", "", "");
  EXPECT_EQ(g_polls, 6 + 11);
  g_polls = 0;
  g_boxScript = {ErrorBoxInput{}, ErrorBoxInput{}, ErrorBoxInput{false, true, true}};
  ShowErrorBox(true, "", "", "");
  EXPECT_EQ(g_polls, 3);
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Running);
  EXPECT_LT(g_StepCounter, kStepCounterLimit);
}

TEST_F(ErrorBoxTest, ClosingTheWindowWhileWaitingQuits) {
  g_closeAtThirdPoll = true;
  ShowErrorBox(true, "a", "", "");
  EXPECT_EQ(g_polls, 3);
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Quit);
  EXPECT_EQ(g_StepCounter, kStepCounterLimit);
}

// A report made once the window is closing (a save written at the end that
// fails) is kept in the log, but draws no band over the last frame, leaves
// the game's error text and the debug text alone, and waits for nobody.
TEST_F(ErrorBoxTest, AReportWhileTheWindowClosesIsLoggedAndQuitsWithoutABand) {
  Platform::Headless::RequestClose();
  ASSERT_TRUE(Platform::IsClosing());
  const int64_t frames = Platform::Headless::PresentedFrameCount();
  ShowErrorBox(true, "a", "b", "c");
  EXPECT_EQ(ReadFile("Game_ErrorLog.txt"), "a\r\nb\r\nc\r\n--------------------\r\n");
  EXPECT_EQ(Platform::Headless::PresentedFrameCount(), frames);
  EXPECT_TRUE(g_LastErrorText.empty()) << g_LastErrorText;
  EXPECT_TRUE(g_DebugText.empty()) << g_DebugText;
  EXPECT_EQ(g_polls, 0);
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Quit);
  EXPECT_EQ(g_StepCounter, kStepCounterLimit);
}

TEST_F(ErrorBoxTest, ALogThatCannotBeOpenedIsKeptAndTheEntrySkipped) {
  std::filesystem::create_directories(folder_ + "Game_ErrorLog.txt/keep");
  Platform::InvalidateFolderCache();
  EXPECT_FALSE(AppendErrorLog("line"));
  EXPECT_TRUE(Exists("Game_ErrorLog.txt/keep"));
  PressAtOnce();
  ShowErrorBox(true, "x", "", "");  // the report still goes on
  EXPECT_EQ(g_LastErrorText, "x\n\n");
  EXPECT_TRUE(Exists("Game_ErrorLog.txt/keep"));
}

TEST_F(ErrorBoxTest, LongLinesAreCutAtACharacterBoundary) {
  struct Case {
    std::string line;
    size_t cut;
  };
  const Case cases[] = {
      {"abcdef", 3},
      {"abcde", 2},
      {"a\xE3\x81\x82", 1},                  // half (2) falls inside the 3-byte character
      {"\xE3\x81\x82\xE3\x81\x84", 3},       // exactly between two characters
      {"ab\xF0\x9F\x98\x80", 2},             // inside a 4-byte character
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorLineSplitPoint(c.line), c.cut) << c.line;
}

TEST_F(ErrorBoxTest, DeleteErrorLogRemovesTheLog) {
  ASSERT_TRUE(AppendErrorLog("x"));
  EXPECT_TRUE(Exists("Game_ErrorLog.txt"));
  EXPECT_TRUE(DeleteErrorLog());
  EXPECT_FALSE(Exists("Game_ErrorLog.txt"));
}

// A box that tells of an error leaves its caption and text in the log, a
// line each, and is shown as a message box (headless: recorded); a text of
// hundreds of lines logs its first ones.
TEST_F(ErrorBoxTest, AnErrorMessageBoxGoesToTheLogAndIsShown) {
  std::u16string manyLines;
  for (int i = 0; i < 100; ++i) manyLines += u"x\r\n";
  struct Row {
    const char* label;
    std::u16string text, caption;
    std::string logged;
  };
  std::string firstSixtyFour = "[E] x\r\n";
  for (int i = 1; i < 64; ++i) firstSixtyFour += "x\r\n";
  const Row rows[] = {
      {"one line", u"ゲームデータが見つかりません。", u"エラー", "[エラー] ゲームデータが見つかりません。\r\n"},
      {"lines", u"Failed to read.\r\nPlease check\nthe file.", u"Read error",
       "[Read error] Failed to read.\r\nPlease check\r\nthe file.\r\n"},
      {"a hundred lines", manyLines, u"E", firstSixtyFour + "...(108 more bytes left out)\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    DeleteErrorLog();
    Platform::ClearRecordedMessageBoxes();
    EXPECT_EQ(ShowErrorMessageBox(row.text, row.caption, Platform::MessageBoxButtons::OkCancel),
              Platform::MessageBoxResult::Ok);
    EXPECT_EQ(ReadFile("Game_ErrorLog.txt"), row.logged);
    ASSERT_EQ(Platform::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(Platform::RecordedMessageBoxes()[0].text, row.text);
    EXPECT_EQ(Platform::RecordedMessageBoxes()[0].buttons, Platform::MessageBoxButtons::OkCancel);
  }
}

// A box with a cause line shows the line under its text, after an empty
// line: a player in a window saw only the box's text, which may speak of
// another system. The log holds the line once, before the box.
TEST_F(ErrorBoxTest, AnErrorMessageBoxShowsItsCauseLineUnderItsText) {
  Platform::ClearRecordedMessageBoxes();
  testing::internal::CaptureStderr();
  ShowErrorMessageBox(u"Could not write Game.ini.\r\nPlease check the access permissions.", u"Write error",
                      Platform::MessageBoxButtons::Ok, folder_ + "Game.ini cannot be written: the file system is read-only");
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(Platform::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(Platform::RecordedMessageBoxes()[0].text,
            u"Could not write Game.ini.\r\nPlease check the access permissions.\n\n" +
                Platform::Utf8ToUtf16(folder_) + u"Game.ini cannot be written: the file system is read-only");
  EXPECT_NE(err.find("runner: " + folder_ + "Game.ini cannot be written: the file system is read-only\n"),
            std::string::npos);
  EXPECT_EQ(ReadFile("Game_ErrorLog.txt"), folder_ +
                                               "Game.ini cannot be written: the file system is read-only\r\n"
                                               "[Write error] Could not write Game.ini.\r\n"
                                               "Please check the access permissions.\r\n");
  // Without one the box is the text alone.
  Platform::ClearRecordedMessageBoxes();
  ShowErrorMessageBox(u"Text", u"Caption");
  ASSERT_EQ(Platform::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(Platform::RecordedMessageBoxes()[0].text, u"Text");
}

// The lines a start gives the log before it clears the last run's log are
// held, not appended to the last run's log, and written after the clearing,
// in their order; later clearings keep nothing.
TEST_F(ErrorBoxTest, TheStartsLinesOutliveTheClearingOfTheLastRunsLog) {
  ASSERT_TRUE(AppendErrorLog("a line of the last run"));
  HoldErrorLogLines();
  ASSERT_TRUE(AppendErrorLog("a cause line of the start"));
  ShowErrorMessageBox(u"A box of the start", u"Error");
  EXPECT_EQ(ReadFile("Game_ErrorLog.txt"), "a line of the last run\r\n");
  BeginErrorLogOfRun();
  EXPECT_FALSE(ErrorLogLinesHeld());
  EXPECT_EQ(ReadFile("Game_ErrorLog.txt"), "a cause line of the start\r\n[Error] A box of the start\r\n");
  ASSERT_TRUE(AppendErrorLog("later"));
  EXPECT_TRUE(DeleteErrorLog());
  EXPECT_FALSE(Exists("Game_ErrorLog.txt"));
}

// The last run's log at its bound: the start's lines are neither dropped
// nor followed by a closing line in that log; the run's log begins with
// them. Held lines are bounded in number; dropped ones leave no file.
TEST_F(ErrorBoxTest, TheStartsLinesAreHeldEvenWhenTheLastRunsLogIsFull) {
  ResourceBudgets lowered;
  lowered.errorLogBytes = 64;
  const ScopedBudgetsForTesting budgets(lowered);
  const std::string full(64, 'x');
  WriteText("Game_ErrorLog.txt", full);
  for (int start = 0; start < 3; ++start) {
    HoldErrorLogLines();
    EXPECT_TRUE(AppendErrorLog("a cause line of the start"));
    EXPECT_EQ(ReadFile("Game_ErrorLog.txt"), start == 0 ? full : "a cause line of the start\r\n");
    BeginErrorLogOfRun();
    EXPECT_EQ(ReadFile("Game_ErrorLog.txt"), "a cause line of the start\r\n");
  }
  DeleteErrorLog();
  HoldErrorLogLines();
  for (size_t i = 0; i < kMaxHeldErrorLogLines; ++i) EXPECT_TRUE(AppendErrorLog("held"));
  EXPECT_FALSE(AppendErrorLog("one too many"));
  DropHeldErrorLogLines();
  EXPECT_FALSE(ErrorLogLinesHeld());
  EXPECT_FALSE(Exists("Game_ErrorLog.txt"));
}

}  // namespace
