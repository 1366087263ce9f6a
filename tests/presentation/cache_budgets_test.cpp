// What the caches of a running game may hold: each crafted input claims
// more than its budget and is refused with a report (or cut at the budget)
// before it is decoded, while the same input passes under the default
// budgets. The budgets are lowered so that the inputs stay small.
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_effects.h"
#include "services/resource_budgets.h"
#include "tests/presentation/sound_test_fixture.h"
#include "tests/support/image_writer.h"

namespace {

constexpr int32_t kSe = 2;

class CacheBudgetsTest : public SoundManagerTest {
 public:
  using SoundManagerTest::MakeSoundRows;
  using SoundManagerTest::Put;
  using SoundManagerTest::PutSound;

 protected:
  void SetUp() override {
    SoundManagerTest::SetUp();
    Platform::ReleaseAllImages();
    ClearGraphicCache();
  }
  void TearDown() override {
    ResetBudgets();
    g_PictureList.Clear(true);
    ClearGraphicCache();
    Platform::ReleaseAllImages();
    SoundManagerTest::TearDown();
  }
  // A sound-effect row of each file, loaded by the sound manager.
  static bool LoadEffect(int32_t row) { return g_SoundManager.LoadSystemSound(kSe, row); }
  // A picture of the whole image at the top left, as the picture command shows it.
  static void ShowPicture(int32_t number, const std::string& file) {
    ShowPictureRange(number, number, file, 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false,
                     false);
  }
  // 0.5 s of a stereo tone: 88,200 bytes decoded.
  static std::vector<uint8_t> HalfSecondOgg() {
    return soundfiles::OggVorbisFile(soundfiles::Tone(kRate, 2, 440, 0.5));
  }
};

struct BudgetRow {
  const char* label;
  // Lowers the one budget the row is about.
  std::function<void(ResourceBudgets&)> lower;
  // Writes the crafted input and makes what the read needs.
  std::function<void(CacheBudgetsTest&)> write;
  // Reads it; true when the reader took it.
  std::function<bool()> read;
  // The report of the refusal.
  const char* report;
};

TEST_F(CacheBudgetsTest, EachCacheRefusesWhatItsBudgetDoesNotCover) {
  const std::vector<BudgetRow> rows = {
      {"images past the decoded pixels the graphic cache may hold",
       [](ResourceBudgets& b) { b.decodedImagePixels = 1000; },
       [](CacheBudgetsTest& t) {
         ClearGraphicCache();
         for (const char* name : {"A.png", "B.png", "C.png"})
           t.Put(std::string("Data/") + name, imagefiles::CellSheet(1, 1, 20, 20, {0xFF102030u}));
       },
       [] { return LoadGraphic(1, 1, 0, "A.png") && LoadGraphic(1, 1, 0, "B.png") && LoadGraphic(1, 1, 0, "C.png"); },
       "画像読み込みエラー　読み込んだ画像の合計が上限を超えました"},
      {"a picture past the decoded pixels the graphic cache and the other pictures hold",
       [](ResourceBudgets& b) { b.decodedImagePixels = 1000; },
       [](CacheBudgetsTest& t) {
         ClearGraphicCache();
         g_PictureList.Clear(true);
         for (const char* name : {"A.png", "B.png", "C.png"})
           t.Put(std::string("Data/") + name, imagefiles::CellSheet(1, 1, 20, 20, {0xFF102030u}));
       },
       [] {
         if (!LoadGraphic(1, 1, 0, "A.png")) return false;
         ShowPicture(1, "B.png");
         ShowPicture(2, "C.png");
         return g_PictureList.Find(1)->erased == 0 && g_PictureList.Find(2)->erased == 0;
       },
       "画像読み込みエラー　読み込んだ画像の合計が上限を超えました"},
      {"a picture's filter copy past the decoded pixels the images and the other copies hold",
       [](ResourceBudgets& b) { b.decodedImagePixels = 1000; },
       [](CacheBudgetsTest& t) {
         ClearGraphicCache();
         g_PictureList.Clear(true);
         t.Put("Data/A.png", imagefiles::CellSheet(1, 1, 20, 20, {0xFF102030u}));
       },
       [] {
         // One decode of A.png for both pictures; each filter copies it.
         ShowPicture(1, "A.png");
         ShowPicture(2, "A.png");
         ApplyPictureRangeEffect(1, 2, PictureEffect::FilterInvert, 0, 0, 0, 0);
         return g_PictureList.Find(1)->extras->filterCopy != -1 && g_PictureList.Find(2)->extras->filterCopy != -1;
       },
       "画像読み込みエラー　読み込んだ画像の合計が上限を超えました"},
      {"an effect whose header states more decoded sound than one sound may take",
       [](ResourceBudgets& b) { b.decodedSoundBytes = 60000; },
       [](CacheBudgetsTest& t) {
         g_SoundManager.ReleaseSystemSounds(true);
         t.PutSound("long.ogg", HalfSecondOgg());
         t.MakeSoundRows({}, {}, {{"long.ogg"}});
       },
       [] { return LoadEffect(0); }, "音声ファイル読み込みエラー　音声が長すぎるため読み込めません"},
      {"a sound file larger than one decoded sound may be", [](ResourceBudgets& b) { b.decodedSoundBytes = 60000; },
       [](CacheBudgetsTest& t) {
         g_SoundManager.ReleaseSystemSounds(true);
         t.PutSound("long.wav", soundfiles::WaveFile(soundfiles::Tone(kRate, 2, 440, 0.5)));
         t.MakeSoundRows({}, {}, {{"long.wav"}});
       },
       [] { return LoadEffect(0); }, "音声ファイル読み込みエラー　音声が長すぎるため読み込めません"},
      {"a second effect past the decoded sounds held at once while the first plays",
       [](ResourceBudgets& b) { b.decodedSoundTotalBytes = 120000; },
       [](CacheBudgetsTest& t) {
         g_SoundManager.ReleaseSystemSounds(true);
         t.PutSound("one.ogg", HalfSecondOgg());
         t.PutSound("two.ogg", HalfSecondOgg());
         t.MakeSoundRows({}, {}, {{"one.ogg"}, {"two.ogg"}});
         g_SoundManager.Play(kSe, 0, 0, 0, 0);
         Frames(1);
       },
       [] { return LoadEffect(1); }, "音声ファイル読み込みエラー　読み込んだ音声の合計が上限を超えました"},
  };
  for (const BudgetRow& row : rows) {
    SCOPED_TRACE(row.label);
    ResourceBudgets lowered;
    row.lower(lowered);
    SetBudgetsForTesting(lowered);
    row.write(*this);
    ClearRecordedErrorReports();
    EXPECT_FALSE(row.read());
    ASSERT_FALSE(RecordedErrorReports().empty());
    EXPECT_EQ(RecordedErrorReports().back().line1, row.report);
    // The same input under the default budgets is taken.
    ResetBudgets();
    row.write(*this);
    EXPECT_TRUE(row.read());
  }
}

// The decoded sounds past the total are refused only after the sounds that
// nothing plays or waits for have been released.
TEST_F(CacheBudgetsTest, SoundsNothingUsesAreReleasedBeforeTheTotalRefusesANewOne) {
  ResourceBudgets lowered;
  lowered.decodedSoundTotalBytes = 120000;
  SetBudgetsForTesting(lowered);
  PutSound("one.ogg", HalfSecondOgg());
  PutSound("two.ogg", HalfSecondOgg());
  MakeSoundRows({}, {}, {{"one.ogg"}, {"two.ogg"}});
  ASSERT_TRUE(LoadEffect(0));
  EXPECT_TRUE(LoadEffect(1)) << "the idle first sound made room";
  EXPECT_EQ(g_SoundManager.rowHandles[kSe].count(0), 0u);
  EXPECT_TRUE(RecordedErrorReports().empty());
  g_SoundManager.Play(kSe, 1, 0, 0, 0);
  EXPECT_GT(Rms(Frames(3)), 1000.0);
}

// A sound whose length only decoding tells (a FLAC stating none) is decoded
// up to the budget of one sound and no further.
TEST_F(CacheBudgetsTest, ASoundOfUnknownLengthStopsAtTheBudget) {
  ResourceBudgets lowered;
  lowered.decodedSoundBytes = 44100 * 4 / 4;  // a quarter second of stereo
  SetBudgetsForTesting(lowered);
  // Silence: the files stay far smaller than what they decode to.
  std::vector<uint8_t> flac = soundfiles::FlacFile(soundfiles::Tone(kRate, 2, 440, 0.2, 0.0));
  soundfiles::SetFlacTotalFrames(flac, 0);
  std::vector<uint8_t> longer = soundfiles::FlacFile(soundfiles::Tone(kRate, 2, 440, 2.0, 0.0));
  soundfiles::SetFlacTotalFrames(longer, 0);
  ASSERT_LT(longer.size(), static_cast<size_t>(lowered.decodedSoundBytes)) << "the file itself is within the budget";
  PutSound("short.flac", flac);
  PutSound("long.flac", longer);
  MakeSoundRows({}, {}, {{"short.flac"}, {"long.flac"}});
  ASSERT_TRUE(LoadEffect(0));
  ASSERT_TRUE(LoadEffect(1));
  EXPECT_EQ(Platform::GetSoundLengthMs(g_SoundManager.rowHandles[kSe][0]), 200);
  EXPECT_EQ(Platform::GetSoundLengthMs(g_SoundManager.rowHandles[kSe][1]), 250) << "cut at the budget";
}

}  // namespace
