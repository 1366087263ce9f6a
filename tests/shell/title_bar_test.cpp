// The title bar: the game's title from its template, the information line
// in both forms, the test-play timing bar, and the event call trace.
#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "tests/input/input_test_fixture.h"
#include "interpreter/event_context.h"
#include "platform/graphics.h"
#include "presentation/system_state.h"
#include "services/game_ini.h"
#include "shell/debug/title_bar.h"
#include "shell/frame_loop.h"
#include "shell/game_main.h"

namespace {

// Starts each test with the title "Quest", default settings and no measured times. The title bar
// code keeps its own state between calls, such as the frame count, so that is reset before and
// after as well.
class TitleBarTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    ResetTitleBarState();
    g_GameIni = GameIniSettings();
    g_BasicGameData.SetDefaults(0, false);
    g_BasicGameData.strings[0] = "Quest";
    g_SystemState = Game_SystemState();
    g_RuntimeState = RuntimeState();
    for (int64_t& t : g_UpdateTimesUs) t = 0;
    g_DrawTimeUs = 0;
  }
  void TearDown() override {
    ResetTitleBarState();
    g_GameIni = GameIniSettings();
    g_RuntimeState = RuntimeState();
    g_SystemState = Game_SystemState();
    g_BasicGameData.SetDefaults(0, false);
    InputTest::TearDown();
  }
  static std::string Title() { return Platform::GetWindowTitle(); }
  // The frame loop's measured rate as the last title update read it.
  static std::string Fps() { return std::to_string(g_MeasuredFps); }
};

TEST_F(TitleBarTest, GameTitleFromTheBuiltInTemplate) {
  UpdateTitleBar();
  EXPECT_EQ(Title(), "Quest　 　 F4:画面変更 / F8:情報変更");
  EXPECT_EQ(g_RuntimeState.titleBarMode, 0);
  // Written once: later frames leave the title alone.
  Platform::SetWindowTitle("kept");
  // The marker text survives only if the update writes nothing.
  UpdateTitleBar();
  EXPECT_EQ(Title(), "kept");
  // A rebuild request writes it again, with the software-mode tag.
  g_GameIni.softModeFlag = 1;
  // Changing the setting alone would not show, since mode 0 leaves a written title alone. The
  // request -10 has the title written once and then falls back to 0.
  g_RuntimeState.titleBarMode = -10;
  UpdateTitleBar();
  EXPECT_EQ(Title(), "Quest　 【ソフトウェアモード】　 F4:画面変更 / F8:情報変更");
  EXPECT_EQ(g_RuntimeState.titleBarMode, 0);
}

TEST_F(TitleBarTest, GameTemplateAndWindowTitleSetting) {
  g_BasicGameData.strings[8] = " Ver.2";
  // strings[8] goes in at <TITLE_PLUS>, and <SOFT> becomes empty because software mode is off.
  g_BasicGameData.strings[12] = "[<TITLE>]<TITLE_PLUS><SOFT>";
  UpdateTitleBar();
  EXPECT_EQ(Title(), "[Quest] Ver.2");
  // A title in the system record replaces the whole result, template and additions included.
  LiveSystemRecord().titleTemplate = "Whole title";
  g_RuntimeState.titleBarMode = -10;
  UpdateTitleBar();
  EXPECT_EQ(Title(), "Whole title");
}

TEST_F(TitleBarTest, F8TwiceReturnsToTheGameTitleRebuiltOnce) {
  g_BasicGameData.byteSettings[23] = 1;
  UpdateTitleBar();
  g_RuntimeState.titleBarMode = 1;
  UpdateTitleBar();
  EXPECT_EQ(Title(), "[描画FPS0/内部FPS" + Fps() + "] [高スペック用/なめらか(F5で変更)]　 F8:情報変更");
  // Mode 0 is set here without a rebuild request: coming from the information line is enough to
  // have the game title written again.
  g_RuntimeState.titleBarMode = 0;
  UpdateTitleBar();
  EXPECT_EQ(Title(), "Quest　 　 F4:画面変更 / F8:情報変更");
}

TEST_F(TitleBarTest, PlayerInformationLineIsRewrittenOnlyWhenAValueChanges) {
  g_BasicGameData.byteSettings[23] = 0;
  g_RuntimeState.titleBarMode = 1;
  // 30 drawn frames in the first second.
  for (int i = 0; i < 29; ++i) UpdateTitleBar();
  // 29 updates before the clock moves and one after it make 30 frames for the finished second.
  Platform::Headless::AdvanceMicroseconds(1000000);
  UpdateTitleBar();
  EXPECT_EQ(DrawnFramesPerSecond(), 30);
  // The rate is also stored in system variable 32, where the game can read it.
  EXPECT_EQ(LiveSystemRecord().values[32], 30);
  EXPECT_EQ(Title(), "[描画FPS30/内部FPS" + Fps() + "] [高スペック用/なめらか]　 F8:情報変更");
  // The same marker again: with rate, level and confinement unchanged, the line must not be
  // rewritten.
  Platform::SetWindowTitle("kept");
  UpdateTitleBar();
  EXPECT_EQ(Title(), "kept");
  SetFrameSkipLevel(2);
  UpdateTitleBar();
  EXPECT_EQ(Title(), "[描画FPS30/内部FPS" + Fps() + "] [低スペック用/ガクガク]　 F8:情報変更");
  // The F9 part of the line appears once the game allows switching the confinement, and it shows
  // the current state.
  g_RuntimeState.mouseConfineSwitch = 1;
  g_RuntimeState.mouseConfined = 1;
  SetFrameSkipLevel(1);
  UpdateTitleBar();
  EXPECT_EQ(Title(),
            "[描画FPS30/内部FPS" + Fps() + "] [中スペック用/ノーマル]　 F8:情報変更 / F9:カーソルロック[ON]");
}

// The longest update time in microseconds and the text the title must end with for it.
struct BarCase {
  int64_t longestUs;
  std::string bar;
};

class TimingBar : public TitleBarTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(TimingBar, TestPlayLineEndsWithTheUpdateTimeBar) {
  g_TestPlay = 1;
  // -11 asks for a rebuild like -10, but it ends in mode 1, the information line, instead of mode
  // 0.
  g_RuntimeState.titleBarMode = -11;
  // One long sample among zeros and a negative one, so the figure shown must be the longest time
  // and not a sum or the latest.
  g_UpdateTimesUs[2] = GetParam().longestUs;
  g_UpdateTimesUs[4] = -5000;  // negative samples count as 0
  // Four updates leave the line unwritten, and the fifth writes it.
  for (int i = 0; i < 4; ++i) UpdateTitleBar();
  EXPECT_EQ(g_RuntimeState.titleBarMode, 1);
  EXPECT_EQ(Title().find("FPS["), std::string::npos);  // not yet: every fifth frame
  UpdateTitleBar();
  const std::string title = Title();
  ASSERT_EQ(title.rfind("FPS[描画0=0.0ms<NoSkip>/内部" + Fps() + "]ﾏｳｽX0 Y0/", 0), 0u) << title;
  const std::string suffix = "Ev処理]=" + GetParam().bar;
  ASSERT_GE(title.size(), suffix.size());
  EXPECT_EQ(title.substr(title.size() - suffix.size()), suffix);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The marks build up in order: ten | at 12.4 ms, five ■ behind them at 30 ms, then ★ for longer
// times, two at 40 ms and six at 100 ms. A time of 0.4 ms has no marks.
INSTANTIATE_TEST_SUITE_P(Table, TimingBar,
                         ::testing::Values(BarCase{400, "0.4ms"}, BarCase{12400, "12.4ms" + Repeat("|", 10)},
                                           BarCase{30000, "30.0ms" + Repeat("|", 10) + Repeat("■", 5)},
                                           BarCase{40000, "40.0ms" + Repeat("|", 10) + Repeat("■", 5) + Repeat("★", 2)},
                                           BarCase{100000,
                                                   "100.0ms" + Repeat("|", 10) + Repeat("■", 5) + Repeat("★", 6)}));

TEST_F(TitleBarTest, TestPlayLineShowsStepsMouseAndSkipLevel) {
  g_TestPlay = 1;
  g_RuntimeState.titleBarMode = 1;
  g_ScreenScale = 2;
  SetFrameSkipLevel(1);
  // The mouse is given in window pixels and shown in game pixels: at screen scale 2, 101 and 41
  // become 50 and 20.
  Platform::Headless::InjectMouse(101, 41, 0);
  g_StepCounter = 12345;
  // Five updates, because the test-play line is written on every fifth frame.
  for (int i = 0; i < 5; ++i) UpdateTitleBar();
  // The counter is shared and the fixture does not reset it, so it is cleared here.
  g_StepCounter = 0;
  const std::string title = Title();
  EXPECT_NE(title.find("<Skipx2>"), std::string::npos) << title;
  EXPECT_NE(title.find("ﾏｳｽX50 Y20/"), std::string::npos) << title;
  EXPECT_NE(title.find("[(12.3k)Ev処理]"), std::string::npos) << title;
}

TEST_F(TitleBarTest, ReplayClockIsDrawnWhileAReplayPlays) {
  ASSERT_EQ(Platform::SetScreenMode(640, 480, 32, 60), 0);
  g_ReplayActive = 1;
  // At 60 frames a second 12300 frames are 205 seconds, which is 3:25.
  g_InputReplay.framesPlayed = 12300;  // 3 minutes 25 seconds
  UpdateTitleBar();
  Platform::PresentFrame();
  Platform::Headless::Frame frame;
  ASSERT_TRUE(Platform::Headless::GetFrame(0, &frame));
  // Counts pixels that are not black in the lower right corner. This shows that the clock is drawn
  // there, not which digits it has.
  int lit = 0;
  for (int y = 460; y < 480; ++y)
    for (int x = 530; x < 640; ++x)
      if ((frame.pixels[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF) != 0) ++lit;
  EXPECT_GT(lit, 20);
  g_ReplayActive = 0;
}

TEST_F(TitleBarTest, CallTraceInBothDirections) {
  // Three nested calls linked by hand, each with its parent pointer. The references into children
  // stay good because nothing more is added to those lists.
  EventContext outer;
  outer.mapEventId = 4;
  outer.line = 20;
  outer.children.emplace_back();
  EventContext& middle = outer.children.front();
  middle.commonEventId = 5;
  middle.line = 12;
  middle.parent = &outer;
  middle.children.emplace_back();
  EventContext& inner = middle.children.front();
  inner.commonEventId = 7;
  inner.line = 3;
  inner.parent = &middle;

  EXPECT_EQ(FormatEventCallTrace(&inner, true), "Common7 line3 <- \r\nCommon5 line11 <- \r\nEv4  line19");
  EXPECT_EQ(FormatEventCallTrace(&inner, false), "Ev4  line19 -> \r\nCommon5 line11 -> \r\nCommon7 line3");
  // The forward trace runs from the outermost to the innermost event wherever it is asked from.
  // The backward one starts at the given event and goes up, so from the middle it leaves out the
  // inner event.
  EXPECT_EQ(FormatEventCallTrace(&middle, false), FormatEventCallTrace(&inner, false));
  EXPECT_EQ(FormatEventCallTrace(&middle, true), "Common5 line11 <- \r\nEv4  line19");

  EventContext plain;
  plain.line = 5;
  // Without a map or common event number the name is empty, and the blank before "line" stays.
  EXPECT_EQ(FormatEventCallTrace(&plain, true), " line5");
  EXPECT_EQ(FormatEventCallTrace(nullptr, false), "");
}

}  // namespace
