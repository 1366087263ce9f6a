// Text pictures keep their layout: a drawn frame passes the parts of a long
// text that show nothing on the screen, and every frame is the frame that
// walking the whole text drew (plain, aligned, scaled, turned, revealing,
// with speed markers and pauses), and the reveal reads as it read; a new
// text shows at once.
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/database/database.h"
#include "presentation/pictures/picture_properties.h"
#include "presentation/text/text_block.h"
#include "presentation/text/text_expansion.h"
#include "tests/presentation/pictures_fixture.h"
#include "tests/support/database_writer.h"

namespace picturetest {
namespace {

// Text goes through FreeType's anti-aliasing (see golden_frame.h).
constexpr int kKeptTextTolerance = 48, kKeptTextMismatches = 40;
// System variable of the picture text speed: a speed revealing everything at once, and one revealing 4,000
// units a frame and one revealing 100 (30 frames count against the speed).
constexpr int32_t kSysKeptTextSpeed = 11;
constexpr int32_t kAtOnce = 100000000;
constexpr int32_t kFastReveal = 120000;
constexpr int32_t kSlowReveal = 3000;

class PictureTextLayoutTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    // Text colours (System Database type 12): 0 white, 1 red, 2 green.
    Database db;
    db.kind = DatabaseKind::System;
    for (int t = 0; t < 12; ++t) gamefiles::AddSimpleType(db, {"Unused", {1000}, {{0}}, {{}}, {}, {}, {}, 0});
    gamefiles::AddSimpleType(
        db, {"Colours", {1000, 1001, 1002}, {{255, 255, 255}, {255, 64, 64}, {64, 255, 64}}, {{}}, {}, {}, {}, 0});
    g_SystemDatabase.MoveFrom(db);
    g_SystemState.Value(kSysDefaultFontSize) = 12;
    g_SystemState.Value(kSysKeptTextSpeed) = kAtOnce;
  }
  void TearDown() override {
    Database empty;
    g_SystemDatabase.MoveFrom(empty);
    PictureTest::TearDown();
  }
  static std::string Expanded(const std::string& text) { return ExpandControlCodes(text, ExpansionSource{}); }
  static void ShowText(int32_t number, const std::string& text, const ShowArgs& a) {
    ShowTextPictureRange(number, number, text, a.x, a.y, 1, a.opacity, a.flags, 0, a.zoomX, a.zoomY, a.angle,
                         a.anchor, a.tint, 0, false);
  }
  static void Frame() {
    Step();
    DrawBands();
  }
  static std::vector<uint32_t> Screen() { return golden::BackRegion(0, 0, kScreenW, kScreenH); }
  static size_t LitPixels(const std::vector<uint32_t>& frame) {
    size_t lit = 0;
    for (uint32_t pixel : frame) lit += (pixel & 0xFFFFFFu) != 0;
    return lit;
  }
};

// Lines "<prefix>line N of the long text" joined by line breaks; every
// every-th line starts with marked instead.
std::string LongTextLines(int count, const std::string& prefix = "", int every = 1, const std::string& marked = "") {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "line %d of the long text", i);
    text += (every > 1 && i % every == every - 1 ? marked : prefix) + line + std::string(static_cast<size_t>(i % 7), '-');
    if (i + 1 < count) text += "\n";
  }
  return text;
}

struct KeptDrawCase {
  const char* name;
  std::string text;  // as the author writes it (escapes expanded at the show)
  ShowArgs args;
  int32_t speed;
  int frames;
  // Where the text stands once its size is known (its top half above the
  // screen, say); null keeps the show's place.
  std::function<void(ShowArgs&, const Game_Picture&)> place;
  // The kept layout passes parts (fewer bytes walked than the whole text).
  bool passes;
};

std::vector<KeptDrawCase> KeptDrawCases() {
  auto halfAbove = [](ShowArgs& a, const Game_Picture& p) { a.y = -p.cellHeight / 2; };
  auto halfLeft = [](ShowArgs& a, const Game_Picture& p) { a.x = -p.cellWidth / 2; };
  return {
      {"lines, the middle shown", LongTextLines(900), ShowArgs{.x = 4}, kAtOnce, 3, halfAbove, true},
      {"one long line, its middle shown", std::string(30000, 'w') + "middle" + std::string(30000, 'm'),
       ShowArgs{.y = 100}, kAtOnce, 2, halfLeft, true},
      {"centred and right-aligned lines", "<C>" + LongTextLines(500, "", 3, "<R>"), ShowArgs{.x = 8}, kAtOnce, 2,
       halfAbove, true},
      // Centred on a line far wider than the screen, the short lines stand
      // far to the right of where they start.
      {"short lines centred on a far wider one", "<C>" + LongTextLines(300) + "\n" + std::string(6000, 'w'),
       ShowArgs{.y = 4}, kAtOnce, 2, [](ShowArgs& a, const Game_Picture& p) { a.x = 100 - p.cellWidth / 2; }, true},
      {"colours, sizes, edges and a shadow", LongTextLines(700, "\\c[1]\\f[14]", 5, "\\c[2]\\E\\sh+\\f[10]"),
       ShowArgs{.x = 4}, kAtOnce, 2, halfAbove, true},
      {"zoomed and mirrored", LongTextLines(800), ShowArgs{.x = 200, .zoomX = -150, .zoomY = 150}, kAtOnce, 2, halfAbove,
       true},
      {"turned about its centre", LongTextLines(800), ShowArgs{.x = 100, .zoomX = 120, .zoomY = 120, .angle = 300,
                                                       .anchor = 1},
       kAtOnce, 2, [](ShowArgs& a, const Game_Picture&) { a.y = 120; }, true},
      {"revealing into the screen", LongTextLines(1200), ShowArgs{.x = 4}, kFastReveal, 6, halfAbove, true},
      // A speed marker that speeds the reveal up reveals more of what
      // follows it at once (the walk's skipped units move): the lines shown
      // are a sixth of the way down.
      {"speed markers on the way", "\\sp[262000]" + LongTextLines(1800, "", 900, "\\sp[200000]"),
       ShowArgs{.x = 4}, kSlowReveal, 8, [](ShowArgs& a, const Game_Picture& p) { a.y = -p.cellHeight / 6; },
       false},
      {"a pause past the lines shown", LongTextLines(900, "", 600, "\\."), ShowArgs{.x = 4}, kAtOnce, 3, halfAbove,
       true},
      {"instant text after a slow start", "\\>" + LongTextLines(900), ShowArgs{.x = 4}, 30, 4, halfAbove, true},
      // The instant run raises the progress as it goes, below the screen
      // too: the text after it, moved back up to the top, shows as soon.
      {"an instant run ending below the screen",
       "\\>" + LongTextLines(300) + "\\<" + LongTextLines(200) + "\\ay[0]\\ax[200]TAIL",
       ShowArgs{.x = 4, .y = 4}, kFastReveal, 4, nullptr, false},
      // A pause whose marker ends where a place is recorded stops the walk
      // at that place (the wide characters after it count in the skipped
      // units the text-finished property reads).
      {"a pause at the end of a part", LongTextLines(200).substr(0, kLayoutPlaceBytes - 3) + "\\." +
                                           LongTextLines(600, "テキスト"),
       ShowArgs{.x = 4, .y = 4}, kAtOnce, 3, nullptr, false},
      {"a key wait at the end of a part", LongTextLines(200).substr(0, kLayoutPlaceBytes - 3) + "\\!" +
                                              LongTextLines(600, "テキスト"),
       ShowArgs{.x = 4, .y = 4}, kAtOnce, 3, nullptr, false},
      {"positions moving the pen back", LongTextLines(600, "", 40, "\\ay[10]\\ax[40]"), ShowArgs{.x = 4}, kAtOnce, 2,
       halfAbove, false},
  };
}

// Every case is drawn twice from its show: with the kept layout, and walked
// whole as the drawing walk did before it kept one; each frame must be the
// same, pixel for pixel.
TEST_F(PictureTextLayoutTest, KeptLayoutDrawsWhatTheWholeWalkDrew) {
  for (const KeptDrawCase& c : KeptDrawCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint32_t>> frames[2];
    // What the game reads of the reveal after each frame: the text-finished
    // property, and the walk's skipped units and progress it is made of.
    std::vector<std::array<double, 3>> reveal[2];
    int64_t walked[2] = {0, 0};
    for (int kept = 0; kept < 2; ++kept) {
      ResetPictures();
      g_SystemState.Value(kSysKeptTextSpeed) = c.speed;
      ShowArgs args = c.args;
      const std::string text = Expanded(c.text);
      ShowText(1, text, args);
      ASSERT_NE(Picture(1), nullptr);
      if (c.place) {
        c.place(args, *Picture(1));
        ShowText(1, text, args);
      }
      if (!kept) Picture(1)->textBlock->keepsLayout = false;
      const int64_t before = TextBytesWalkedDrawing();
      for (int f = 0; f < c.frames; ++f) {
        Frame();
        frames[kept].push_back(Screen());
        const TextBlock& b = *Picture(1)->textBlock;
        reveal[kept].push_back({double(Picture(1)->GetProperty(static_cast<int32_t>(PictureProperty::TextFinished))),
                                double(b.skippedUnits), b.progress});
      }
      walked[kept] = TextBytesWalkedDrawing() - before;
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    for (size_t f = 0; f < frames[0].size(); ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      EXPECT_TRUE(frames[0][f] == frames[1][f]);
      EXPECT_EQ(reveal[0][f], reveal[1][f]);
    }
    // Text shows at the end (the frames compared are not black).
    EXPECT_GT(LitPixels(frames[1].back()), 200u);
    if (c.passes) EXPECT_LT(walked[1] * 2, walked[0]) << walked[1] << " of " << walked[0];
  }
  EXPECT_EQ(ReportCount(), 0u);
}

// A text picture drawn frame after frame is laid out at its show only: the
// frames walk the parts that show (at most a few places' worth), not the
// text (120 KB).
TEST_F(PictureTextLayoutTest, FramesWalkOnlyThePartsShown) {
  const std::string text = LongTextLines(4000);
  ShowText(1, text, ShowArgs{.x = 4, .y = 4});
  ASSERT_NE(Picture(1), nullptr);
  ASSERT_GT(text.size(), size_t{100000});
  constexpr int kFrames = 10;
  const int64_t before = TextBytesWalkedDrawing();
  for (int f = 0; f < kFrames; ++f) Frame();
  const int64_t walked = TextBytesWalkedDrawing() - before;
  EXPECT_GT(walked, 0);
  EXPECT_LE(walked, kFrames * 2 * kLayoutPlaceBytes);
  EXPECT_GT(LitPixels(Screen()), 200u);
}

// Shown again with another text between two frames, the picture draws the
// new text at the next frame (the places of the old one are not used).
TEST_F(PictureTextLayoutTest, GoldenANewTextShowsAtTheNextFrame) {
  const std::string filler = "\n" + LongTextLines(400);
  ShowText(1, "First text" + filler, ShowArgs{.x = 4, .y = 4});
  Frame();
  EXPECT_TRUE(golden::MatchesGolden("pictures_text_kept_first", 0, 0, 128, 40, kKeptTextTolerance, kKeptTextMismatches));
  ShowText(1, "Second one" + filler, ShowArgs{.x = 4, .y = 4});
  Frame();
  EXPECT_TRUE(golden::MatchesGolden("pictures_text_kept_second", 0, 0, 128, 40, kKeptTextTolerance, kKeptTextMismatches));
  EXPECT_EQ(ReportCount(), 0u);
}

}  // namespace
}  // namespace picturetest
