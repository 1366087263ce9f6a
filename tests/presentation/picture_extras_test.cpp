// The rarely used part of a picture record (PictureExtras): plain shows,
// moves, draws, property reads and saves leave it unmade; an effect, a
// four-corner show, a mask setting or a delayed operation makes it; copies
// carry it; an erase, a reset or a queue run dry gives it back (a finished
// effect keeps its values, and the extras). Live pictures holding it at
// once keep within their budget; the copies save snapshots hold do not
// count.
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/saves/save_buffer.h"
#include "presentation/pictures/picture_effects.h"
#include "presentation/pictures/picture_properties.h"
#include "presentation/pictures/picture_save.h"
#include "services/resource_budgets.h"
#include "tests/support/movie_writer.h"
#include "tests/presentation/pictures_fixture.h"

namespace picturetest {
namespace {

// The record every shown picture pays for, as docs/stores.md gives it for a
// million pictures (it was 1,016 B with the rare state inline).
constexpr size_t kMostRecordBytes = 400;
constexpr int32_t kPlainPictures = 2000;
constexpr int32_t kMoveFrames = 5;

class PictureExtrasTest : public PictureTest {
 protected:
  static bool ReadBack(const std::vector<uint8_t>& bytes, Game_PictureList* list) {
    SaveBuffer in;
    in.Reset(bytes);
    in.textIsUtf8 = 1;
    return ReadPictureListSaveData(*list, in, false);
  }
  static int64_t Held() {
    int64_t n = 0;
    for (const Game_Picture& p : g_PictureList.pictures) n += p.extras.Held() ? 1 : 0;
    return n;
  }
};

TEST_F(PictureExtrasTest, PlainPicturesShownMovedDrawnAskedAndSavedMakeNoExtras) {
  EXPECT_LE(sizeof(Game_Picture), kMostRecordBytes);
  PutSheet("a.png", 2, 2, 8, 8, {kRed, kGreen, kBlue, kYellow});
  const int64_t before = LivePictureExtras();
  ShowPictureRange(1, kPlainPictures, "a.png", 2, 2, 10, 10, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0,
                   false, false);
  ASSERT_EQ(g_PictureList.pictures.size(), static_cast<size_t>(kPlainPictures));
  for (Game_Picture& p : g_PictureList.pictures)
    p.Move(p.number % 300, p.number % 200, p.number % 4 + 1, 200, 0, kMoveFrames, 100, 100, 0, kPictureNeutralTint, 0,
           false);
  for (int i = 0; i <= kMoveFrames; ++i) {
    Step();
    DrawBands();
  }
  for (int32_t code = 0; code <= static_cast<int32_t>(PictureProperty::CornerY4); ++code) Picture(7)->GetProperty(code);
  const std::vector<uint8_t> bytes = Written(g_PictureList);
  Game_PictureList loaded;
  ASSERT_TRUE(ReadBack(bytes, &loaded));
  EXPECT_EQ(Written(loaded), bytes);
  EXPECT_EQ(LivePictureExtras(), before);
  EXPECT_EQ(Held(), 0);
  // The pictures did show and move (picture 20 to 20, 20).
  EXPECT_NE(Pixel(22, 22), kBlack);
}

// Each way a game makes the extras, and the way it ends them.
TEST_F(PictureExtrasTest, EachRareUseMakesTheExtrasAndItsEndGivesThemBack) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<void()> end;
    bool pictureStays;
  };
  const auto erase = [] {
    Picture(1)->Erase(0, 0, kPictureNeutralTint);
    Step();
  };
  const std::vector<Case> cases = {
      {"flash, then an erase", [] { Picture(1)->ApplyEffect(PictureEffect::FlashFade, 200, 0, 0, 30); }, erase, false},
      {"shake, then a reset of the effects", [] { Picture(1)->ApplyEffect(PictureEffect::Shake, 4, 4, 3, 2); },
       [] { Picture(1)->ApplyEffect(PictureEffect::ResetEffects, 0, 0, 0, 0); }, true},
      {"mask on, then mask off", [] { ApplyPictureRangeEffect(1, 1, kPictureEffectMaskOn, 0, 0, 0, 0); },
       [] { ApplyPictureRangeEffect(1, 1, kPictureEffectMaskOff, 0, 0, 0, 0); }, true},
      {"a delayed move, then its frames",
       [] { Picture(1)->Move(40, 40, 1, 255, 0, 0, 100, 100, 0, kPictureNeutralTint, 3, false); },
       [] {
         for (int i = 0; i < 4; ++i) Step();
       },
       true},
      {"a four-corner show, then an erase",
       [] {
         ShowTransformedPictureRange(1, 1, "a.png", 1, 1, {0, 0, 20, 0, 0, 20, 20, 20}, 1, 255, 0, 0, 100, 100, 0, 0,
                                     kPictureNeutralTint, 0, false);
       },
       erase, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPictures();
    const int64_t before = LivePictureExtras();
    Show(1, "a.png");
    Show(2, "a.png");
    ASSERT_NE(Picture(1), nullptr);
    EXPECT_FALSE(Picture(1)->extras.Held());
    c.make();
    ASSERT_NE(Picture(1), nullptr);
    EXPECT_TRUE(Picture(1)->extras.Held());
    EXPECT_EQ(LivePictureExtras(), before + 1);
    c.end();
    EXPECT_EQ(LivePictureExtras(), before);
    EXPECT_EQ(Picture(1) != nullptr, c.pictureStays);
    if (c.pictureStays) EXPECT_FALSE(Picture(1)->extras.Held());
    EXPECT_FALSE(Picture(2)->extras.Held());
  }
}

TEST_F(PictureExtrasTest, CopiesToARangeCarryTheExtrasAndPlainCopiesMakeNone) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  constexpr int32_t kCopies = 100;
  const int64_t before = LivePictureExtras();
  Show(1, "a.png");
  Picture(1)->ApplyEffect(PictureEffect::Shift, 6, 2, 0, 40);
  Picture(1)->Move(40, 40, 1, 255, 0, 0, 100, 100, 0, kPictureNeutralTint, 50, false);
  Show(500, "a.png");
  CopyPictureToRange(2, kCopies + 1, 1, false);
  CopyPictureToRange(501, 500 + kCopies, 500, false);
  EXPECT_EQ(LivePictureExtras(), before + 1 + kCopies);
  for (int32_t n = 2; n <= kCopies + 1; ++n) {
    const Game_Picture& copy = *Picture(n);
    ASSERT_TRUE(copy.extras.Held()) << n;
    EXPECT_EQ(copy.extras->shiftX, 6) << n;
    EXPECT_EQ(copy.extras->shiftTotal, 40) << n;
    EXPECT_EQ(copy.extras->queuedOps.size(), 1u) << n;
    // Each copy owns its extras: a change to one leaves the source alone.
    EXPECT_NE(&*copy.extras, &*std::as_const(*Picture(1)).extras) << n;
  }
  for (int32_t n = 501; n <= 500 + kCopies; ++n) EXPECT_FALSE(Picture(n)->extras.Held()) << n;
  // A save brings back the extras of the pictures that had them, and no
  // others, writing the same bytes again.
  const std::vector<uint8_t> bytes = Written(g_PictureList);
  Game_PictureList loaded;
  ASSERT_TRUE(ReadBack(bytes, &loaded));
  EXPECT_EQ(Written(loaded), bytes);
  ASSERT_EQ(loaded.pictures.size(), g_PictureList.pictures.size());
  for (size_t i = 0; i < loaded.pictures.size(); ++i) {
    EXPECT_EQ(loaded.pictures[i].extras.Held(), loaded.pictures[i].number <= kCopies + 1) << i;
  }
  EXPECT_EQ(std::as_const(loaded.pictures[0]).extras->shiftY, 2);
}

// Pictures the lowered budget lets hold extras, of the pictures shown.
constexpr int64_t kExtrasBudget = 3;
constexpr int32_t kShown = 10;
// Frames after which the rows' delayed operations (5 frames) have run.
constexpr int kSettleFrames = 6;
constexpr std::array<int32_t, 8> kCorners = {0, 0, 20, 0, 0, 20, 20, 20};

class PictureExtrasBudgetTest : public PictureExtrasTest {
 protected:
  void PutMovie(const std::string& name) {
    moviefiles::MovieSpec recipe;
    recipe.framesPerSecond = 10;
    recipe.frameColors = {0xE02020};
    const std::vector<uint8_t> bytes = moviefiles::SolidColorMovie(recipe);
    ASSERT_FALSE(bytes.empty());
    std::filesystem::create_directories(std::filesystem::path(folder_ + "/Data/" + name).parent_path());
    Put("Data/" + name, bytes);
  }
  static void ShowRange(const std::string& source, int32_t delay = 0) {
    ShowPictureRange(1, kShown, source, 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, delay, false,
                     false);
  }
  // A movie file of its own for each picture: pictures showing one file
  // share its loaded movie and its settings.
  static std::string MovieName(int32_t n) { return "Movie/clip" + std::to_string(n) + ".avi"; }
  // A load of the pictures as they stand: the count of pictures holding
  // extras is stale until the next growth asks.
  static void Reload() {
    SaveBuffer in;
    in.Reset(Written(g_PictureList));
    in.textIsUtf8 = 1;
    ASSERT_TRUE(ReadPictureListSaveData(g_PictureList, in, true));
  }
  static size_t ExtrasReports() {
    const std::string text = TranslateText(kExtrasFull);
    const std::string head = text.substr(0, text.find('%'));
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports()) n += r.line1.starts_with(head) ? 1 : 0;
    return n;
  }
};

// Each way a command gives a picture extras, driven past the budget: the
// pictures within it get them, the command is refused for the next one with
// a report (a range stops there, with one), and once a picture gives its
// extras back the next one may have them.
TEST_F(PictureExtrasBudgetTest, EachWayOfMakingExtrasPastTheBudgetIsRefusedAndTheGameGoesOn) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  for (int32_t n = 1; n <= kShown; ++n) PutMovie(MovieName(n));
  struct Row {
    const char* way;
    std::function<void()> drive;
    int64_t held;     // pictures holding extras afterwards
    size_t reports;
  };
  const Row rows[] = {
      {"a flash over a range", [] { ApplyPictureRangeEffect(1, kShown, PictureEffect::FlashFade, 200, 0, 0, 30); },
       kExtrasBudget, 1},
      {"a hue filter over a range", [] { ApplyPictureRangeEffect(1, kShown, PictureEffect::FilterHue, 30, 0, 0, 0); },
       kExtrasBudget, 1},
      {"the mask setting over a range", [] { ApplyPictureRangeEffect(1, kShown, kPictureEffectMaskOn, 0, 0, 0, 0); },
       kExtrasBudget, 1},
      {"a four-corner show over a range",
       [] {
         ShowTransformedPictureRange(1, kShown, "a.png", 1, 1, kCorners, 1, 255, 0, 0, 100, 100, 0, 0,
                                     kPictureNeutralTint, 0, false);
       },
       kExtrasBudget, 1},
      {"a cut show over a range", [] { ShowRange("<CUT/X0-4/Y0-4>a.png"); }, kExtrasBudget, 1},
      {"a movie shown on each picture",
       [] {
         for (int32_t n = 1; n <= kShown; ++n) Show(n, MovieName(n));
       },
       kExtrasBudget, kShown - kExtrasBudget},
      // Right after a load the count is stale: the first show counts the
      // pictures once, and the shows within the budget make their extras
      // without looking at their names.
      {"a cut show over a range after a load",
       [] {
         Reload();
         ShowRange("<CUT/X0-4/Y0-4>a.png");
       },
       kExtrasBudget, 1},
      {"a movie shown on each picture after a load",
       [] {
         Reload();
         for (int32_t n = 1; n <= kShown; ++n) Show(n, MovieName(n));
       },
       kExtrasBudget, kShown - kExtrasBudget},
      {"a delayed show over a range", [] { ShowRange("a.png", 5); }, kExtrasBudget, 1},
      {"a delayed move on each picture",
       [] {
         for (int32_t n = 1; n <= kShown; ++n)
           Picture(n)->Move(40, 40, 1, 255, 0, 0, 100, 100, 0, kPictureNeutralTint, 5, false);
       },
       kExtrasBudget, kShown - kExtrasBudget},
      {"a four-corner move on each picture",
       [] {
         for (int32_t n = 1; n <= kShown; ++n)
           Picture(n)->MoveTransformed(kCorners, 1, 255, 0, 0, 100, 100, 0, kPictureNeutralTint, 0, false);
       },
       kExtrasBudget, kShown - kExtrasBudget},
      {"copies of a picture with extras over a range",
       [] {
         Picture(1)->ApplyEffect(PictureEffect::Shake, 4, 4, 3, 2);
         CopyPictureToRange(2, kShown, 1, false);
       },
       1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.way);
    ResetPictures();
    ShowRange("a.png");
    ASSERT_EQ(g_PictureList.pictures.size(), static_cast<size_t>(kShown));
    const int64_t before = LivePictureExtras();
    ResourceBudgets lowered;
    lowered.pictureExtras = before + kExtrasBudget;
    ScopedBudgetsForTesting budgets(lowered);
    const size_t reportsBefore = ExtrasReports();
    row.drive();
    EXPECT_EQ(ExtrasReports() - reportsBefore, row.reports);
    EXPECT_EQ(LivePictureExtras(), before + row.held);
    EXPECT_EQ(Held(), row.held);
    EXPECT_FALSE(Picture(kShown)->extras.Held());
    // The game goes on: once the delayed operations have run, an erase
    // gives picture 1's extras back, and the last picture may have them.
    for (int i = 0; i < kSettleFrames; ++i) Step();
    Picture(1)->Erase(0, 0, kPictureNeutralTint);
    Step();
    ASSERT_EQ(Picture(1), nullptr);
    EXPECT_TRUE(Picture(kShown)->ApplyEffect(PictureEffect::FlashFade, 200, 0, 0, 30));
    EXPECT_TRUE(Picture(kShown)->extras.Held());
    EXPECT_EQ(ExtrasReports() - reportsBefore, row.reports);
  }
}

// A copy onto pictures that hold extras already replaces theirs: with the
// pictures holding extras at their budget, copies and moves onto them are
// carried out (they were refused, counted as that many more pictures), and
// only a copy onto a picture without extras is refused.
TEST_F(PictureExtrasBudgetTest, CopiesOntoPicturesHoldingExtrasNeedNoRoom) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  struct Row {
    const char* way;
    int32_t first, last;
    bool move;
    int64_t held;  // pictures holding extras afterwards
    size_t reports;
  };
  const Row rows[] = {
      {"a copy onto the others", 2, kExtrasBudget, false, kExtrasBudget, 0},
      {"a copy over its own number", 1, kExtrasBudget, false, kExtrasBudget, 0},
      {"a move onto the others", 2, kExtrasBudget, true, kExtrasBudget - 1, 0},
      {"a move over its own number", 1, kExtrasBudget, true, kExtrasBudget, 0},
      {"a move onto a picture without extras", kShown, kShown, true, kExtrasBudget, 0},
      {"a copy reaching a picture without extras", 2, kExtrasBudget + 1, false, kExtrasBudget, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.way);
    ResetPictures();
    ShowRange("a.png");
    const int64_t before = LivePictureExtras();
    ApplyPictureRangeEffect(1, kExtrasBudget, PictureEffect::Shift, 6, 2, 0, 40);
    ASSERT_TRUE(Picture(1)->ApplyEffect(PictureEffect::Shake, 4, 4, 3, 2));
    ResourceBudgets lowered;
    lowered.pictureExtras = before + kExtrasBudget;
    ScopedBudgetsForTesting budgets(lowered);
    const size_t reportsBefore = ExtrasReports();
    CopyPictureToRange(row.first, row.last, 1, row.move);
    EXPECT_EQ(ExtrasReports() - reportsBefore, row.reports);
    EXPECT_EQ(LivePictureExtras(), before + row.held);
    EXPECT_EQ(Held(), row.held);
    // The copies carry the source's shake; a refused copy leaves the last
    // picture of the range as it was.
    ASSERT_NE(Picture(row.last), nullptr);
    EXPECT_EQ(std::as_const(*Picture(row.last)).extras->shakeX, row.reports == 0 ? 4 : 0);
  }
}

// A copy onto pictures that exist adds no records: with the list at the
// records' budget it is carried out, and one reaching a new number is not.
TEST_F(PictureExtrasBudgetTest, ACopyOntoExistingPicturesAddsNoRecords) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  for (const auto& [last, copied] : {std::pair{kShown, true}, std::pair{kShown + 1, false}}) {
    SCOPED_TRACE(last);
    ResetPictures();
    ShowRange("a.png");
    ASSERT_TRUE(Picture(1)->ApplyEffect(PictureEffect::Shake, 4, 4, 3, 2));
    ResourceBudgets lowered;
    lowered.pictures = static_cast<int64_t>(g_PictureList.pictures.size());
    ScopedBudgetsForTesting budgets(lowered);
    CopyPictureToRange(2, last, 1, false);
    EXPECT_EQ(std::as_const(*Picture(kShown)).extras.Held(), copied);
    EXPECT_EQ(g_PictureList.pictures.size(), static_cast<size_t>(kShown));
  }
}

// A save whose pictures hold more extras than the commands give is damaged.
TEST_F(PictureExtrasBudgetTest, ASaveWithMorePicturesHoldingExtrasThanTheBudgetIsRefused) {
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  ShowRange("a.png");
  // A shift is saved (a flash is not).
  ApplyPictureRangeEffect(1, kExtrasBudget + 1, PictureEffect::Shift, 6, 2, 0, 40);
  ASSERT_EQ(Held(), kExtrasBudget + 1);
  const std::vector<uint8_t> bytes = Written(g_PictureList);
  ResourceBudgets lowered;
  lowered.pictureExtras = kExtrasBudget + 1;
  ScopedBudgetsForTesting budgets(lowered);
  Game_PictureList fits;
  EXPECT_TRUE(ReadBack(bytes, &fits));
  lowered.pictureExtras = kExtrasBudget;
  SetBudgetsForTesting(lowered);
  Game_PictureList tooMany;
  EXPECT_FALSE(ReadBack(bytes, &tooMany));
}

// Saves read back (a load menu reads each) hold copies of the pictures;
// they are within the snapshots' budget and leave the extras' budget to the
// pictures shown: with the copies of eight saves held, each of the budget's
// pictures showing a shift, one picture's extras given back lets the next
// have them, and a picture more is refused with one report.
TEST_F(PictureExtrasBudgetTest, PicturesHeldBySavesReadBackLeaveTheBudgetToThePicturesShown) {
  constexpr int kSaves = 8;
  PutSheet("a.png", 1, 1, 8, 8, {kRed});
  ShowRange("a.png");
  ResourceBudgets lowered;
  lowered.pictureExtras = kExtrasBudget;
  ScopedBudgetsForTesting budgets(lowered);
  ApplyPictureRangeEffect(1, kExtrasBudget, PictureEffect::Shift, 6, 2, 0, 40);
  ASSERT_EQ(Held(), kExtrasBudget);
  const std::vector<uint8_t> bytes = Written(g_PictureList);
  std::vector<Game_PictureList> saves(kSaves);
  for (Game_PictureList& save : saves) ASSERT_TRUE(ReadBack(bytes, &save));
  ASSERT_GE(LivePictureExtras(), (kSaves + 1) * kExtrasBudget) << "the saves hold no extras: the case tests nothing";
  const size_t before = ExtrasReports();
  Picture(1)->ApplyEffect(PictureEffect::ResetEffects, 0, 0, 0, 0);
  ASSERT_FALSE(Picture(1)->extras.Held());
  EXPECT_TRUE(Picture(kExtrasBudget + 1)->ApplyEffect(PictureEffect::FlashFade, 200, 0, 0, 30));
  EXPECT_TRUE(Picture(kExtrasBudget + 1)->extras.Held());
  EXPECT_EQ(ExtrasReports(), before);
  EXPECT_FALSE(Picture(kExtrasBudget + 2)->ApplyEffect(PictureEffect::FlashFade, 200, 0, 0, 30));
  EXPECT_EQ(ExtrasReports(), before + 1);
}

}  // namespace
}  // namespace picturetest
