// The picture and variable views of test play under scripted input: pages
// by press, hold and wheel, page memory, the under-the-mouse filter, the
// rows they list, the gauges and leaving when the window closes.
#include <array>
#include <functional>
#include <map>

#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "platform/graphics.h"
#include "platform/text.h"
#include "presentation/picture_debug_access.h"
#include "presentation/system_state.h"
#include "shell/debug/debug_views.h"
#include "shell/errors/error_box.h"
#include "tests/input/input_test_fixture.h"

namespace {

// Picture list of the tests: pictures whose drawn box is given; the mouse
// is over a picture when it lies inside that box.
class FakePictures : public PictureDebugAccess {
 public:
  std::vector<PictureDebugRecord> list;
  std::vector<std::pair<int32_t, int32_t>> mouseAsked;
  int32_t scrollX = 0, scrollY = 0;
  int32_t PictureCount() override { return static_cast<int32_t>(list.size()); }
  bool ReadPicture(int32_t i, PictureDebugRecord* r) override {
    if (i < 0 || i >= PictureCount()) return false;
    *r = list[static_cast<size_t>(i)];
    return true;
  }
  bool MouseOver(int32_t i, int32_t x, int32_t y) override {
    mouseAsked.emplace_back(x, y);
    const PictureDebugRecord& p = list[static_cast<size_t>(i)];
    return x >= p.drawnX1 && x < p.drawnX2 && y >= p.drawnY1 && y < p.drawnY2;
  }
  int32_t MapScrollX() override { return scrollX; }
  int32_t MapScrollY() override { return scrollY; }
};

// Input by poll number: each entry runs before that poll of the view.
std::map<int32_t, std::function<void()>> g_script;
std::vector<size_t> g_pagesAtPoll;

void RunScript(int32_t poll) {
  g_pagesAtPoll.push_back(DebugViewPagesShown().size());
  auto it = g_script.find(poll);
  if (it != g_script.end()) it->second();
  if (poll > 2000) Platform::Headless::RequestClose();  // a stuck view ends the test
}

// A four-corner picture standing still at the given corners (top left, top
// right, bottom left, bottom right).
PictureDebugRecord FourCorners(int32_t number, const std::string& file, const std::array<double, 4>& xs,
                               const std::array<double, 4>& ys) {
  PictureDebugRecord quad;
  quad.number = number;
  quad.fourCorners = 1;
  quad.fileName = file;
  for (size_t i = 0; i < 4; ++i) {
    quad.cornerX[i] = quad.startCornerX[i] = xs[i];
    quad.cornerY[i] = quad.startCornerY[i] = ys[i];
  }
  return quad;
}

// A game screen of w x h, dark grey, for the views to draw over.
void UseDarkScreen(int w, int h) {
  g_ScreenWidth = w;
  g_ScreenHeight = h;
  ASSERT_EQ(Platform::SetScreenMode(w, h, 32, 60), 0);
  Platform::SetDrawTarget(Platform::kBackBuffer);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::DrawRect(0, 0, w, h, Platform::PackColor(40, 40, 40), true);
}

void Down(int scanCode) { Platform::Headless::InjectKey(scanCode, true); }
void Up(int scanCode) { Platform::Headless::InjectKey(scanCode, false); }

class DebugViewsTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_EQ(Platform::SetScreenMode(640, 480, 32, 60), 0);
    ASSERT_EQ(Platform::StartUp(), 0);
    g_TestPlay = 1;
    g_TileSize = 16;
    g_RuntimeState = RuntimeState();
    g_RuntimeState.sceneState = SceneState::Running;
    g_SystemState = Game_SystemState();
    g_PictureDebugViewPage = 0;
    g_script.clear();
    g_pagesAtPoll.clear();
    ClearDebugViewPagesShown();
    SetDebugViewPollHook(RunScript);
    SetErrorBoxInputFunction([] { return ErrorBoxInput{false, true, true}; });
    SetPictureDebugAccess(&pictures);
  }
  void TearDown() override {
    SetPictureDebugAccess(nullptr);
    SetDebugViewPollHook(nullptr);
    SetErrorBoxInputFunction(nullptr);
    for (const ErrorReport& r : RecordedErrorReports())
      ADD_FAILURE() << "unexpected report: " << r.line1 << " / " << r.line2 << " / " << r.line3;
    g_script.clear();
    g_PictureDebugViewPage = 0;
    g_RuntimeState = RuntimeState();
    g_SystemDatabase.types.clear();
    g_SystemDatabase.typeDefs.clear();
    g_Variables.Reset();
    InputTest::TearDown();
  }

  // n plain pictures numbered 1..n, each drawn at (10 i, 10 i) 20 x 20.
  void MakePictures(int n) {
    pictures.list.clear();
    for (int i = 1; i <= n; ++i) {
      PictureDebugRecord p;
      p.number = i;
      p.fileName = "pic" + std::to_string(i) + ".png";
      p.cellWidth = p.cellHeight = 20;
      p.drawnX1 = p.drawnY1 = 10.0 * i;
      p.drawnX2 = p.drawnY2 = 10.0 * i + 20;
      pictures.list.push_back(p);
    }
  }
  // A press at poll n (down), released at poll n + 1.
  static void Tap(int32_t poll, int scanCode) {
    g_script[poll] = [scanCode] { Down(scanCode); };
    g_script[poll + 1] = [scanCode] { Up(scanCode); };
  }
  static std::vector<int32_t> PagesOf(int32_t view) {
    std::vector<int32_t> pages;
    for (const DebugViewPageRecord& r : DebugViewPagesShown())
      if (r.view == view) pages.push_back(r.page);
    return pages;
  }
  static std::vector<int32_t> Numbers(int32_t from, int32_t to) {
    std::vector<int32_t> v;
    for (int32_t i = from; i <= to; ++i) v.push_back(i);
    return v;
  }
  static std::string LastText(const DebugViewPageRecord& r) { return r.texts.back().text; }

  FakePictures pictures;
};

// With 16-pixel tiles at scale 1 the line height is 9: 12 entries a page
// (a 13th is drawn below the last full one, as the loop stops only after it).

TEST_F(DebugViewsTest, DecidePressesPageForwardAndLeaveFromTheLastPageWithPageZero) {
  MakePictures(30);
  g_PictureDebugViewPage = 1;  // remembered from before: the view starts there
  Tap(1, scan::Z);
  Tap(3, scan::Z);
  ShowPictureDebugView();
  const auto& pages = DebugViewPagesShown();
  ASSERT_EQ(PagesOf(0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(pages[0].pictures, Numbers(13, 25));
  EXPECT_EQ(pages[1].pictures, Numbers(25, 30));
  EXPECT_EQ(pages[0].texts[0].text,
            "■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）");
  EXPECT_EQ(LastText(pages[0]), "■■■■  24 / 30 ■■■■");
  EXPECT_EQ(LastText(pages[1]), "■■■■  30 / 30 ■■■■");
  // Gauge: the list index after the last entry drawn, entries drawn, count.
  EXPECT_EQ(pages[0].gaugeA, 25);
  EXPECT_EQ(pages[0].gaugeB, 13);
  EXPECT_EQ(pages[1].gaugeA, 30);
  EXPECT_EQ(pages[1].gaugeB, 6);
  EXPECT_EQ(pages[1].gaugeC, 30);
  EXPECT_EQ(g_PictureDebugViewPage, 0);
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Running);
  // The message font size is the default font's size again.
  EXPECT_EQ(Platform::GetDefaultFontSize(), g_SystemState.DefaultFontSize());
}

TEST_F(DebugViewsTest, WheelPagesBothWaysAndCancelRemembersThePage) {
  MakePictures(30);
  g_script[1] = [] { Platform::Headless::InjectWheel(-1); };
  g_script[3] = [] { Platform::Headless::InjectWheel(-1); };
  g_script[5] = [] { Platform::Headless::InjectWheel(-1); };  // on the last page: nothing
  g_script[7] = [] { Platform::Headless::InjectWheel(1); };
  Tap(9, scan::X);
  ShowPictureDebugView();
  EXPECT_EQ(PagesOf(0), (std::vector<int32_t>{0, 1, 2, 1}));
  EXPECT_EQ(g_PictureDebugViewPage, 1);

  // The next opening starts on page 1; with fewer pictures on the last page.
  ClearDebugViewPagesShown();
  g_script.clear();
  Tap(1, scan::LCtrl);
  ShowPictureDebugView();
  EXPECT_EQ(PagesOf(0), (std::vector<int32_t>{1}));
  EXPECT_EQ(g_PictureDebugViewPage, 1);

  ClearDebugViewPagesShown();
  MakePictures(5);
  ShowPictureDebugView();
  EXPECT_EQ(PagesOf(0), (std::vector<int32_t>{0}));
  EXPECT_EQ(g_PictureDebugViewPage, 0);
}

TEST_F(DebugViewsTest, HeldKeysTurnPagesAfterTwelvePolls) {
  MakePictures(30);
  // Down held from poll 1: pages turn on the 13th held poll of each page;
  // held on the last page it does nothing.
  g_script[1] = [] { Down(scan::Down); };
  g_script[60] = [] { Up(scan::Down); };
  // Up held: back a page after 12 more polls.
  g_script[61] = [] { Down(scan::Up); };
  g_script[80] = [] { Up(scan::Up); };
  Tap(81, scan::X);
  ShowPictureDebugView();
  // The first down and up of each key is a press that turns at once.
  EXPECT_EQ(PagesOf(0), (std::vector<int32_t>{0, 1, 2, 1, 0}));
  std::vector<size_t> turns;
  for (size_t i = 1; i < g_pagesAtPoll.size(); ++i)
    if (g_pagesAtPoll[i] != g_pagesAtPoll[i - 1]) turns.push_back(i);
  // Poll 1 sees the press (page 1 at once), then 13 held polls per page;
  // poll 61 the press of Up, then 13 held polls.
  ASSERT_EQ(turns.size(), 4u);
  EXPECT_EQ(turns[0], 2u);
  EXPECT_EQ(turns[1], 15u);
  EXPECT_EQ(turns[2], 62u);
  EXPECT_EQ(turns[3], 75u);
  EXPECT_EQ(g_PictureDebugViewPage, 0);
}

TEST_F(DebugViewsTest, HeldDecideOnTheLastPageLeaves) {
  MakePictures(5);
  g_script[1] = [] { Down(scan::Z); };
  ShowPictureDebugView();
  EXPECT_EQ(PagesOf(0), (std::vector<int32_t>{0}));
  // Poll 1 brings the press, which on the only page leaves at once.
  EXPECT_EQ(g_pagesAtPoll.size(), 2u);
  EXPECT_EQ(g_PictureDebugViewPage, 0);
}

TEST_F(DebugViewsTest, ShiftAtOpeningListsOnlyThePicturesUnderTheMouse) {
  MakePictures(6);
  // Pictures 3 (30..50) and 4 (40..60) lie under (45, 45).
  Platform::Headless::InjectMouse(45, 45, 0);
  Down(scan::LShift);
  Poll();
  Up(scan::LShift);
  g_script[1] = [] { Platform::Headless::InjectMouse(5, 5, 0); };  // moving later changes nothing
  Tap(3, scan::Z);
  ShowPictureDebugView();
  ASSERT_EQ(DebugViewPagesShown().size(), 1u);
  EXPECT_EQ(DebugViewPagesShown()[0].pictures, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(LastText(DebugViewPagesShown()[0]), "■■■■  2 / 2 ■■■■");
  for (const auto& asked : pictures.mouseAsked) EXPECT_EQ(asked, (std::pair<int32_t, int32_t>{45, 45}));

  // Without Shift (or the middle button) every picture is listed.
  ClearDebugViewPagesShown();
  g_script.clear();
  Poll();
  Tap(1, scan::Z);
  ShowPictureDebugView();
  EXPECT_EQ(DebugViewPagesShown()[0].pictures, Numbers(1, 6));
  // The middle button held at opening filters too.
  ClearDebugViewPagesShown();
  Platform::Headless::InjectMouse(45, 45, Platform::kMouseMiddle);
  Poll();
  g_script.clear();
  g_script[0] = [] { Platform::Headless::InjectMouse(45, 45, 0); };
  Tap(2, scan::Z);
  ShowPictureDebugView();
  EXPECT_EQ(DebugViewPagesShown()[0].pictures, (std::vector<int32_t>{3, 4}));
}

TEST_F(DebugViewsTest, NoPicturesShowTitleAndZeroFooter) {
  Tap(1, scan::Z);
  ShowPictureDebugView();
  ASSERT_EQ(DebugViewPagesShown().size(), 1u);
  const DebugViewPageRecord& r = DebugViewPagesShown()[0];
  EXPECT_TRUE(r.pictures.empty());
  ASSERT_EQ(r.texts.size(), 2u);
  EXPECT_EQ(r.texts[1].text, "■■■■  0 / 0 ■■■■");
  EXPECT_EQ(r.texts[1].y, 18);
  EXPECT_EQ(r.gaugeC, 1);
}

// The view's title is drawn in the titles' yellow (it was white), and each
// opening releases the pages recorded by the one before (they were kept for
// the rest of the run).
TEST_F(DebugViewsTest, TheTitleIsYellowAndAnOpeningReleasesTheEarlierPages) {
  MakePictures(30);
  Tap(1, scan::Z);
  Tap(3, scan::Z);
  Tap(5, scan::Z);
  ShowPictureDebugView();
  ASSERT_EQ(PagesOf(0), (std::vector<int32_t>{0, 1, 2}));
  const DebugViewText& title = DebugViewPagesShown()[0].texts[0];
  EXPECT_EQ(title.text, "■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）");
  EXPECT_EQ(title.color, 0xFFFF6Fu);  // (255, 255, 111)
  EXPECT_EQ(DebugViewPagesShown()[0].texts[1].color, 0xFFFFFFu) << "entries stay white";

  g_script.clear();
  Tap(1, scan::LCtrl);
  ShowPictureDebugView();
  EXPECT_EQ(PagesOf(0), (std::vector<int32_t>{0}));
}

TEST_F(DebugViewsTest, EntryRowsDescribeEachKindOfPicture) {
  g_UiLanguage = 1;
  PictureDebugRecord plain;
  plain.number = 7;
  plain.x = 100;
  plain.startX = 0;  // half way there: current x 50
  plain.y = 40;
  plain.startY = 40;
  plain.remainingFrames = 5;
  plain.totalFrames = 10;
  plain.offsetX = 3;
  plain.followsMap = 1;
  plain.anchor = 1;
  plain.cellWidth = 32;
  plain.cellHeight = 48;
  plain.opacity = 255;
  plain.startOpacity = 55;  // current 155
  plain.angle = 900;
  plain.startAngle = 900;
  plain.zoomX = plain.startZoomX = 150;
  plain.fileName = "a.png";
  plain.drawOrderKey = 4;
  plain.queued = {{12, 1}, {0, 2}};
  plain.shownBy = {3, 5, -1, 9};
  plain.movedBy = {-1, -1, 8, 2};
  pictures.scrollX = 40;  // a quarter of it: 10 to the left
  pictures.scrollY = 80;  // a quarter of it: 20 up

  PictureDebugRecord text;
  text.number = 8;
  text.isText = 1;
  text.text = "Hi\x01\x02\x01there\nline 2";
  text.remainingFrames = -3;

  PictureDebugRecord window;
  window.number = 9;
  window.isWindow = 1;
  window.divisionsX = 4;
  window.divisionsY = 2;
  window.zoomX = 200;
  window.zoomY = 50;
  window.fileName = "win.png";
  window.anchor = 9;  // no name

  const PictureDebugRecord quad = FourCorners(10, "q.png", {0, 64, 0, 64}, {0, 0, 32, 32});
  pictures.list = {plain, text, window, quad};
  Tap(1, scan::Z);
  ShowPictureDebugView();
  ASSERT_EQ(DebugViewPagesShown().size(), 1u);
  const auto& t = DebugViewPagesShown()[0].texts;
  ASSERT_EQ(t.size(), 1u + 4 * 3 + 1);
  EXPECT_EQ(t[1].text, "*ID: 7  Z:4 / X:43 Y:20 [Center] Size=X:32 Y:48 / File:a.png");
  EXPECT_EQ(t[1].y, 18);
  EXPECT_EQ(t[2].text, " Opacity:155 / Angle:900 / Zoom W150% H100% /Frames left:5(Delay:12)");
  EXPECT_EQ(t[2].y, 27);
  EXPECT_EQ(t[3].text, " Last [shown] by Ev [ Map3 Ev5 / 9 line ] /  Last [moved] by Ev [ Common8 / 2 line ]");
  EXPECT_EQ(t[4].text, "*ID: 8 / X:0 Y:0 [Top left] Size=X:0 Y:0 / String:Hi\\there\\nline 2");
  EXPECT_EQ(t[4].y, 18 + 36);
  EXPECT_EQ(t[5].text, " Opacity:255 / Angle:0 / Zoom W100% H100% /Frames left:0(Delay:0)");
  EXPECT_EQ(t[7].text, "*ID: 9 / X:0 Y:0 [] Size=X:8 Y:1 / Window:win.png");
  EXPECT_EQ(t[10].text,
            "*ID: 10 / TopLeft[0,0] TopRight[64,0] BottomLeft[0,32] BottomRight[64,32] / Free transform:q.png");
  EXPECT_EQ(t[13].text, "****  4 / 4 ****");
}

// Each entry ends with a blue separator line 4 pixels below its third row;
// a four-corner picture's mini-map lies from x 550, its corners scaled down
// by (screen height / 30) from the entry's first row.
TEST_F(DebugViewsTest, SeparatorsAndTheFourCornerMiniMapSitBesideTheirEntries) {
  PictureDebugRecord plain;
  plain.number = 1;
  plain.fileName = "a.png";
  const PictureDebugRecord quad = FourCorners(2, "q.png", {0, 640, 0, 640}, {0, 0, 480, 480});
  pictures.list = {plain, quad};
  Platform::SetDrawTarget(Platform::kBackBuffer);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::DrawRect(0, 0, 640, 480, Platform::PackColor(0, 0, 0), true);
  Tap(1, scan::Z);
  ShowPictureDebugView();
  ASSERT_EQ(DebugViewPagesShown().size(), 1u);
  Platform::Headless::Frame f;
  ASSERT_TRUE(Platform::Headless::GetFrame(0, &f));
  auto pixel = [&](int x, int y) { return f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF; };
  // Line height 9: entries from y 18 and 54, separators at y + 31; the
  // mini-map's corners at 550 + 640 / 16 = 590 and y + 480 / 16 = y + 30.
  const uint32_t kSeparator = 0x7F7FFF, kFill = 0x693737, kEdge = 0xFF6969;
  const struct {
    const char* what;
    int x, y;
    uint32_t color;
    bool is;  // the pixel has the colour (or has not)
  } cases[] = {
      {"first separator, left end", 0, 49, kSeparator, true},
      {"first separator, middle", 200, 49, kSeparator, true},
      {"first separator, right end", 609, 49, kSeparator, true},
      {"past the first separator's end", 610, 49, kSeparator, false},
      {"above the first separator", 609, 48, kSeparator, false},
      {"second separator", 0, 85, kSeparator, true},
      {"second separator, right end", 609, 85, kSeparator, true},
      {"mini-map fill", 570, 54 + 15, kFill, true},
      {"mini-map fill near its right", 588, 54 + 15, kFill, true},
      {"mini-map top edge", 570, 54, kEdge, true},
      {"mini-map bottom edge", 570, 54 + 30, kEdge, true},
      {"left of the mini-map", 530, 54 + 15, kFill, false},
  };
  for (const auto& c : cases) {
    if (c.is)
      EXPECT_EQ(pixel(c.x, c.y), c.color) << c.what << " at (" << c.x << ", " << c.y << ")";
    else
      EXPECT_NE(pixel(c.x, c.y), c.color) << c.what << " at (" << c.x << ", " << c.y << ")";
  }
}

// The page gauge at the right: a one-pixel frame 16 wide from y 5 to 5 above
// the bottom (fixed at 620 up to 640 wide, at 780 from 800 wide), filled for
// the entries of the page; here every entry is on it.
TEST_F(DebugViewsTest, TheGaugeFrameClosesFiveAboveTheBottom) {
  MakePictures(3);
  const struct {
    int w, h, left;
  } cases[] = {{640, 480, 620}, {800, 600, 780}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    ASSERT_NO_FATAL_FAILURE(UseDarkScreen(c.w, c.h));
    ClearDebugViewPagesShown();
    g_script.clear();
    Tap(1, scan::Z);
    ShowPictureDebugView();
    ASSERT_EQ(DebugViewPagesShown().size(), 1u);
    Platform::Headless::Frame f;
    ASSERT_TRUE(Platform::Headless::GetFrame(0, &f));
    ASSERT_EQ(f.height, c.h);
    auto pixel = [&](int x, int y) { return f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF; };
    const int right = c.left + 15, bottom = c.h - 6, middle = c.left + 8;
    const uint32_t edge = pixel(c.left, bottom - 10), inside = pixel(middle, bottom - 10);
    EXPECT_NE(edge, inside) << "the frame shows over the fill";
    EXPECT_EQ(pixel(right, bottom - 10), edge) << "right edge";
    EXPECT_EQ(pixel(middle, bottom), edge) << "bottom edge";
    EXPECT_EQ(pixel(middle, 5), edge) << "top edge";
    EXPECT_EQ(pixel(middle, 6), inside);
    EXPECT_EQ(pixel(middle, bottom - 1), inside);
    EXPECT_NE(pixel(middle, bottom + 1), edge) << "below the frame";
  }
}

TEST_F(DebugViewsTest, ClosingTheWindowWhileAViewWaitsQuitsTheGame) {
  MakePictures(3);
  g_script[2] = [] { Platform::Headless::RequestClose(); };
  ShowPictureDebugView();
  EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Quit);
  EXPECT_EQ(PagesOf(0), (std::vector<int32_t>{0}));
}

TEST_F(DebugViewsTest, ViewsDoNothingOutsideTestPlay) {
  g_TestPlay = 0;
  MakePictures(3);
  const int64_t frames = Platform::Headless::PresentedFrameCount();
  ShowPictureDebugView();
  ShowVariableDebugView();
  EXPECT_EQ(Platform::Headless::PresentedFrameCount(), frames);
  EXPECT_TRUE(DebugViewPagesShown().empty());
}

// ---- The variable view ----

// System database types: 4 string variables, 5 system strings, 6 system
// variables, 14 + s variable set s. Row r of type t is named "<t>-<r>".
void MakeSystemTypes(const std::map<int, int>& rowsByType) {
  Database& db = g_SystemDatabase;
  db.types.clear();
  db.typeDefs.clear();
  // Every type up to the last variable set, empty unless given.
  int top = rowsByType.empty() ? 0 : 24;
  for (const auto& [type, rows] : rowsByType) top = std::max(top, type + 1);
  db.types.resize(static_cast<size_t>(top));
  db.typeDefs.resize(static_cast<size_t>(top));
  for (auto& values : db.types) values.data.clear();
  for (const auto& [type, rows] : rowsByType) {
    db.types[static_cast<size_t>(type)].data.assign(static_cast<size_t>(rows), DatabaseData{});
    auto& names = db.typeDefs[static_cast<size_t>(type)].dataNames;
    names.clear();
    for (int r = 0; r < rows; ++r) names.push_back(std::to_string(type) + "-" + std::to_string(r));
  }
  g_Variables.Reset();
}

class VariableViewTest : public DebugViewsTest {
 protected:
  // Turns every page with a press two polls apart.
  static void PressEveryOtherPoll() {
    for (int32_t p = 1; p < 400; p += 2) g_script[p] = [p] { p % 4 == 1 ? Down(scan::Z) : Up(scan::Z); };
  }
  static std::vector<int32_t> Columns(const DebugViewPageRecord& r) {
    std::vector<int32_t> xs;
    for (const DebugViewText& t : r.texts)
      if (std::find(xs.begin(), xs.end(), t.x) == xs.end()) xs.push_back(t.x);
    return xs;
  }
};

TEST_F(VariableViewTest, ListsEverySectionWithNamesAndValues) {
  MakeSystemTypes({{4, 2}, {5, 1}, {6, 2}, {14, 3}});
  ASSERT_GE(g_Variables.variableSets.size(), 1u);
  g_Variables.SetNumber(2000001, 42);
  g_Variables.SetString(3000001, nullptr, "hello");
  g_SystemDatabase.typeDefs[14].dataNames[2] = std::string(50, 'n');
  ForegroundContext().mapEventId = 3;
  ForegroundContext().commonEventId = -1;
  ForegroundContext().line = 12;
  Tap(1, scan::Z);
  ShowVariableDebugView();
  ASSERT_EQ(DebugViewPagesShown().size(), 1u);
  const auto& t = DebugViewPagesShown()[0].texts;
  std::vector<std::string> texts;
  for (const DebugViewText& x : t) texts.push_back(x.text);
  ASSERT_GE(texts.size(), 13u);
  EXPECT_EQ(texts[0], "Ev3 CommonEv-1 12行");
  EXPECT_EQ(texts[1], "■通常変数-----");
  EXPECT_EQ(texts[2], "■V0-00:    0(14-0)");
  EXPECT_EQ(texts[3], "■V0-01:   42(14-1)");
  EXPECT_EQ(texts[4], "■V0-02:    0(" + std::string(36, 'n') + "..)");
  EXPECT_EQ(texts[5], "■文字列変数---");
  EXPECT_EQ(texts[6], "●S00:(4-0)");
  EXPECT_EQ(texts[7], "●S01:hello(4-1)");
  EXPECT_EQ(texts[8], "■ｼｽﾃﾑ変数-----");
  EXPECT_EQ(texts[9].substr(0, 9), "★Sys00:");
  EXPECT_EQ(texts[11], "■ｼｽﾃﾑ文字列(読み取り専用)---");
  EXPECT_EQ(texts[12].substr(0, 10), "※SysS00:");
  // Rows are 10 pixels apart from y = 10.
  EXPECT_EQ(t[1].y, 10);
  EXPECT_EQ(t[2].y, 20);
  // Gauge: every row of the page out of all rows.
  EXPECT_EQ(DebugViewPagesShown()[0].gaugeA, 0);
  EXPECT_EQ(DebugViewPagesShown()[0].gaugeB, 8);
  EXPECT_EQ(DebugViewPagesShown()[0].gaugeC, 8);
}

// Each system variable's row shows that variable's own value.
TEST_F(VariableViewTest, SystemVariableRowsShowTheirOwnValues) {
  MakeSystemTypes({{4, 0}, {5, 0}, {6, 4}, {14, 0}});
  const int32_t values[] = {7, -12, 12345, 300};
  for (int32_t r = 0; r < 4; ++r) g_Variables.SetNumber(9000000 + r, values[r]);
  Tap(1, scan::Z);
  ShowVariableDebugView();
  ASSERT_EQ(DebugViewPagesShown().size(), 1u);
  const auto& t = DebugViewPagesShown()[0].texts;
  const struct {
    size_t index;
    const char* text;
  } cases[] = {
      {4, "★Sys00:    7(6-0)"},
      {5, "★Sys01:  -12(6-1)"},
      {6, "★Sys02:12345(6-2)"},
      {7, "★Sys03:  300(6-3)"},
  };
  ASSERT_GE(t.size(), 8u);
  EXPECT_EQ(t[3].text, "■ｼｽﾃﾑ変数-----");
  for (const auto& c : cases) EXPECT_EQ(t[c.index].text, c.text);
}

// The gauge at the bottom: a frame from x 5 to 5 short of the right and
// from 10 above the bottom to the last row, the page's share filled from
// the left; here the first of three pages.
TEST_F(VariableViewTest, TheGaugeFrameClosesOnTheLastRow) {
  MakeSystemTypes({{4, 0}, {5, 0}, {6, 0}, {14, 200}});
  const struct {
    int w, h;
  } cases[] = {{640, 480}, {800, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    ASSERT_NO_FATAL_FAILURE(UseDarkScreen(c.w, c.h));
    ClearDebugViewPagesShown();
    g_script.clear();
    Platform::Headless::Frame f;
    g_script[0] = [&f] { ASSERT_TRUE(Platform::Headless::GetFrame(0, &f)); };
    Tap(1, scan::Z);
    Tap(3, scan::Z);
    Tap(5, scan::Z);
    ShowVariableDebugView();
    ASSERT_GE(DebugViewPagesShown().size(), 2u);
    const DebugViewPageRecord& first = DebugViewPagesShown()[0];
    ASSERT_EQ(f.height, c.h);
    const int filledTo = 5 + (c.w - 10) * first.gaugeB / first.gaugeC;
    const int x = c.w - 60, right = c.w - 6, top = c.h - 10, bottom = c.h - 1;
    ASSERT_LT(filledTo, x);
    auto pixel = [&](int px, int py) { return f.pixels[static_cast<size_t>(py) * f.width + px] & 0xFFFFFF; };
    const uint32_t edge = pixel(x, top), inside = pixel(x, top + 5), fill = pixel(filledTo - 10, top + 5);
    EXPECT_NE(edge, inside) << "the frame shows";
    EXPECT_NE(fill, inside) << "the share is filled";
    EXPECT_NE(fill, edge);
    EXPECT_EQ(pixel(x, bottom), edge) << "bottom edge";
    EXPECT_EQ(pixel(x, bottom - 1), inside);
    EXPECT_EQ(pixel(right, top + 5), edge) << "right edge";
    EXPECT_EQ(pixel(right + 1, top + 5), pixel(right + 1, top - 1)) << "right of the frame";
    EXPECT_EQ(pixel(6, top + 5), fill) << "the fill from the left";
    EXPECT_EQ(pixel(4, top + 5), pixel(4, top - 1)) << "left of the frame";
    EXPECT_EQ(pixel(filledTo, top + 5), inside) << "past the fill";
    EXPECT_NE(pixel(x, top - 1), edge) << "above the frame";
  }
}

TEST_F(VariableViewTest, PageWidthGivesTwoColumnsAt640AndThreeAt960) {
  MakeSystemTypes({{4, 0}, {5, 0}, {6, 0}, {14, 200}});
  PressEveryOtherPoll();
  ShowVariableDebugView();
  const auto& pages = DebugViewPagesShown();
  ASSERT_GE(pages.size(), 2u);
  EXPECT_EQ(Columns(pages[0]), (std::vector<int32_t>{0, 320}));
  // Column 1: the header, the title and 44 rows (y 20..450); column 2 from y 0.
  EXPECT_EQ(pages[0].gaugeB, 44 + 46);
  EXPECT_EQ(pages[1].gaugeA, 90);
  EXPECT_EQ(pages[1].texts[0].x, 0);
  EXPECT_EQ(pages[1].texts[0].y, 0);
  EXPECT_EQ(pages.back().gaugeB, 200);

  ClearDebugViewPagesShown();
  g_script.clear();
  g_ScreenWidth = 960;
  ASSERT_EQ(Platform::SetScreenMode(960, 480, 32, 60), 0);
  PressEveryOtherPoll();
  ShowVariableDebugView();
  ASSERT_GE(DebugViewPagesShown().size(), 2u);
  EXPECT_EQ(Columns(DebugViewPagesShown()[0]), (std::vector<int32_t>{0, 320, 640}));
  EXPECT_EQ(DebugViewPagesShown()[0].gaugeB, 44 + 46 + 46);
}

TEST_F(VariableViewTest, HoldTurnsTheFirstPageAfterThirtyOnePollsThenEveryPoll) {
  MakeSystemTypes({{4, 0}, {5, 0}, {6, 0}, {14, 400}});
  // Held from before the view opened: no fresh press.
  Down(scan::Z);
  Poll();
  ShowVariableDebugView();
  std::vector<size_t> turns;
  for (size_t i = 1; i < g_pagesAtPoll.size(); ++i)
    if (g_pagesAtPoll[i] != g_pagesAtPoll[i - 1]) turns.push_back(i);
  ASSERT_GE(turns.size(), 3u);
  EXPECT_EQ(turns[0], 31u);
  EXPECT_EQ(turns[1], 32u);
  EXPECT_EQ(turns[2], 33u);
}

TEST_F(VariableViewTest, MissingTypesLeaveSectionsEmptyAndTheGaugeNeverDividesByZero) {
  MakeSystemTypes({});
  Tap(1, scan::Z);
  ShowVariableDebugView();
  ASSERT_EQ(DebugViewPagesShown().size(), 1u);
  const DebugViewPageRecord& r = DebugViewPagesShown()[0];
  EXPECT_EQ(r.gaugeC, 1);
  EXPECT_EQ(r.gaugeB, 0);
  EXPECT_EQ(r.texts.size(), 5u);  // the header and four titles
}

}  // namespace
