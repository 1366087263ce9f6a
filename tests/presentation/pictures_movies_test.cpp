// Movies shown as pictures: a test-made movie of solid colours drawn as the
// game frames pass on the virtual clock, looping by name, re-shows that
// restart it, the speed, seek and volume effects, settings taken at the next
// update, the time and length properties, a file that is no movie, graphics
// reloads that keep the position, and the movie's sound under the picture's
// volume, the master volume and the end of the picture.
#include <climits>
#include <cmath>

#include "platform/host/headless.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_effects.h"
#include "presentation/pictures/picture_movie.h"
#include "tests/presentation/pictures_fixture.h"
#include "tests/support/movie_writer.h"

namespace picturetest {
namespace {

// The frames' colours; the encoder keeps solid colours within a few levels.
constexpr uint32_t kMovieRed = 0xFFE02020u, kMovieGreen = 0xFF20E020u, kMovieBlue = 0xFF2020E0u,
                   kMovieGrey = 0xFF808080u;
constexpr int kTolerance = 12;
// One game frame at 60 frames per second.
constexpr int64_t kFrameUs = 16'667;

class PictureMovieTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    g_SystemState.Value(kSysBgmVolumePercent) = 100;
  }
  // Four frames of 100 ms: red, green, blue, grey; with a sine tone of
  // toneHz when it is not 0.
  void PutMovie(const std::string& name, int toneHz = 0) {
    moviefiles::MovieSpec recipe;
    recipe.framesPerSecond = 10;
    recipe.keyframeInterval = 2;
    recipe.frameColors = {kMovieRed & 0xFFFFFF, kMovieGreen & 0xFFFFFF, kMovieBlue & 0xFFFFFF, kMovieGrey & 0xFFFFFF};
    recipe.toneHz = toneHz;
    const std::vector<uint8_t> bytes = moviefiles::SolidColorMovie(recipe);
    ASSERT_FALSE(bytes.empty());
    std::filesystem::create_directories(std::filesystem::path(folder_ + "/Data/" + name).parent_path());
    Put("Data/" + name, bytes);
  }
  // One game frame: the clock moves, the pictures update and are drawn.
  static uint32_t Frame() {
    Platform::Headless::AdvanceMicroseconds(kFrameUs);
    Step();
    DrawBands();
    return Pixel(5, 5);
  }
  static uint32_t Drawn() {
    DrawBands();
    return Pixel(5, 5);
  }
};

TEST_F(PictureMovieTest, DrawnFrameFollowsGameTime) {
  PutMovie("Movie/clip.avi");
  Show(1, "Movie/clip.avi");
  Game_Picture* p = Picture(1);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->erased, 0) << (ReportCount() ? LastReport().line2 : "");
  EXPECT_EQ(p->isMovie, 1);
  EXPECT_EQ(p->extras->movieLoop, 0);
  EXPECT_EQ(p->extras->moviePlaying, 1);
  EXPECT_EQ(p->extras->movieVolume, 100);
  EXPECT_EQ(p->extras->movieSpeed, 100);
  EXPECT_EQ(p->imageWidth, 32);
  EXPECT_TRUE(gfxtest::Near(Drawn(), kMovieRed, kTolerance));
  // Frame n of the game is drawn at n x 16.667 ms of the movie.
  const struct {
    int frames;
    uint32_t colour;
  } steps[] = {{5, kMovieRed}, {2, kMovieGreen}, {6, kMovieBlue}, {6, kMovieGrey}};
  int passed = 0;
  for (const auto& s : steps) {
    uint32_t shown = 0;
    for (int i = 0; i < s.frames; ++i) shown = Frame();
    passed += s.frames;
    EXPECT_TRUE(gfxtest::Near(shown, s.colour, kTolerance)) << "after " << passed << " frames";
  }
  // The end: the picture reads the movie halted at its length; it does not
  // loop and keeps its last frame.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(Picture(1)->extras->moviePlaying, 0);
  EXPECT_EQ(Picture(1)->extras->moviePosition, 400);
  EXPECT_TRUE(gfxtest::Near(Frame(), kMovieGrey, kTolerance));
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(PictureMovieTest, LoopsOnlyWhenNamedSo) {
  const struct {
    const char* name;
    bool loops;
  } cases[] = {{"Movie_loop.avi", true}, {"MOVIE_LOOP.AVI", true}, {"Movie_Loop.avi", false},
               {"x_loop.y/clip.avi", true}, {"plain.avi", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPictures();
    PutMovie(c.name);
    Show(1, c.name);
    ASSERT_EQ(Picture(1)->extras->movieLoop, c.loops ? 1 : 0);
    for (int i = 0; i < 24; ++i) Frame();  // 400 ms: at the end
    const uint32_t shown = Frame();
    EXPECT_EQ(Picture(1)->extras->moviePlaying, c.loops ? 1 : 0);
    // A looping movie started over in the update that found it ended.
    if (c.loops)
      EXPECT_LT(Picture(1)->extras->moviePosition, 100);
    else
      EXPECT_EQ(Picture(1)->extras->moviePosition, 400);
    EXPECT_TRUE(gfxtest::Near(shown, c.loops ? kMovieRed : kMovieGrey, kTolerance));
  }
}

TEST_F(PictureMovieTest, ShownAgainItStartsOverAndSharesTheImage) {
  PutMovie("clip.avi");
  Show(1, "clip.avi");
  for (int i = 0; i < 15; ++i) Frame();
  EXPECT_GE(Platform::GetMoviePositionMs(Picture(1)->graphicHandle), 200);
  Show(2, "clip.avi");
  EXPECT_EQ(Picture(2)->graphicHandle, Picture(1)->graphicHandle);
  EXPECT_EQ(g_PictureImageCache.entries.size(), 1u);
  // Served by the cache, the movie still starts from its beginning.
  EXPECT_EQ(Platform::GetMoviePositionMs(Picture(1)->graphicHandle), 0);
  EXPECT_TRUE(gfxtest::Near(Drawn(), kMovieRed, kTolerance));
}

TEST_F(PictureMovieTest, SpeedSeekAndVolumeEffects) {
  PutMovie("clip.avi");
  Show(1, "clip.avi");
  Game_Picture& p = *Picture(1);
  ApplyPictureMovieSeek(p, 250);
  EXPECT_EQ(p.extras->moviePosition, 250);
  EXPECT_TRUE(gfxtest::Near(Drawn(), kMovieBlue, kTolerance));
  // Speed 0 halts; the position stays while game frames pass.
  ApplyPictureMovieSpeed(p, 0);
  EXPECT_EQ(p.extras->movieSpeed, 0);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(Picture(1)->extras->moviePosition, 250);
  EXPECT_EQ(Picture(1)->extras->moviePlaying, 0);
  // Seek back and play at 50 %: 12 frames (200 ms) are 100 ms of movie.
  ApplyPictureMovieSeek(*Picture(1), 0);
  ApplyPictureMovieSpeed(*Picture(1), 50);
  EXPECT_EQ(Picture(1)->extras->moviePlaying, 1);
  uint32_t shown = 0;
  for (int i = 0; i < 13; ++i) shown = Frame();
  EXPECT_NEAR(Picture(1)->extras->moviePosition, 108, 1);
  EXPECT_TRUE(gfxtest::Near(shown, kMovieGreen, kTolerance));
  // Volume 50 % at master 100 %: 10000 - 50^3 / 100.
  ApplyPictureMovieVolume(*Picture(1), 50);
  EXPECT_EQ(Picture(1)->extras->movieVolume, 50);
  EXPECT_EQ(Platform::GetMovieVolumeLevel(Picture(1)->graphicHandle), 8750);
}

// Filters leave a movie alone: its frames go on showing as they are.
TEST_F(PictureMovieTest, FiltersLeaveAMovieAsItIs) {
  PutMovie("clip.avi");
  Show(1, "clip.avi");
  ApplyPictureRangeEffect(1, 1, PictureEffect::FilterInvert, 0, 0, 0, 0);
  ApplyPictureRangeEffect(1, 1, PictureEffect::FilterHue, 120, 0, 0, 0);
  EXPECT_TRUE(gfxtest::Near(Drawn(), kMovieRed, kTolerance));
  uint32_t shown = 0;
  for (int i = 0; i < 7; ++i) shown = Frame();
  EXPECT_TRUE(gfxtest::Near(shown, kMovieGreen, kTolerance));
}

TEST_F(PictureMovieTest, ChangedSettingsApplyAtTheNextUpdate) {
  PutMovie("clip.avi");
  g_SystemState.Value(kSysBgmVolumePercent) = 50;
  Show(1, "clip.avi");
  // Loaded at the master volume.
  EXPECT_EQ(Platform::GetMovieVolumeLevel(Picture(1)->graphicHandle), 8750);
  Game_Picture& p = *Picture(1);
  p.extras->moviePosition = 320;
  p.extras->moviePlaying = 0;
  p.extras->movieVolume = 0;
  p.extras->movieChanged = 1;
  EXPECT_TRUE(gfxtest::Near(Frame(), kMovieGrey, kTolerance));
  EXPECT_EQ(Picture(1)->extras->movieChanged, 0);
  EXPECT_EQ(Picture(1)->extras->moviePlaying, 0);
  EXPECT_EQ(Picture(1)->extras->moviePosition, 320);
  EXPECT_EQ(Platform::GetMovieVolumeLevel(Picture(1)->graphicHandle), 0);
}

TEST_F(PictureMovieTest, TimeAndLength) {
  PutMovie("clip.avi");
  Show(1, "clip.avi");
  Game_Picture& p = *Picture(1);
  EXPECT_EQ(PictureMovieLength(p), 400);
  ApplyPictureMovieSeek(p, 120);
  EXPECT_EQ(PictureMovieTime(p), 120);
  // Halted within 24 ms of its end it reads as at its end; playing, as it is.
  ApplyPictureMovieSeek(p, 380);
  EXPECT_EQ(PictureMovieTime(p), 380);
  ApplyPictureMovieSpeed(p, 0);
  EXPECT_EQ(PictureMovieTime(p), 400);
  ApplyPictureMovieSeek(p, 370);
  EXPECT_EQ(PictureMovieTime(p), 370);
}

TEST(MovieVolume, LevelsAreClampedBeforeTheCube) {
  const struct {
    int32_t volume, master, level;
  } cases[] = {{100, 100, 10000}, {0, 100, 0},       {100, 0, 0},          {50, 100, 8750},
               {100, 50, 8750},   {200, 100, 10000}, {-5, 100, 0},         {INT32_MAX, INT32_MAX, 10000},
               {INT32_MIN, 100, 0}, {INT32_MAX, -1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(MovieVolumeLevel(c.volume, c.master), c.level) << c.volume << " x " << c.master;
}

TEST_F(PictureMovieTest, MovieFileThatIsNoMovieIsReported) {
  Put("Data/broken.mp4", std::vector<uint8_t>(200, 0x33));
  Show(1, "broken.mp4");
  EXPECT_EQ(Picture(1)->erased, 1);
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_NE(LastReport().line2.find("broken.mp4"), std::string::npos);
  EXPECT_EQ(g_PictureImageCache.entries.size(), 0u);
}

TEST_F(PictureMovieTest, GraphicsReloadKeepsThePosition) {
  // After a device restore (0) and after a rebuild of every graphic (1) a
  // playing movie plays on from where it was, and the rebuilt movie shows
  // the kept position before the next update applies it.
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ResetPictures();
    PutMovie("clip.avi");
    Show(1, "clip.avi");
    for (int i = 0; i < 3; ++i) Frame();
    Picture(1)->ApplyEffect(19, 250, 0, 0, 0);  // seek to 250 ms
    EXPECT_TRUE(gfxtest::Near(Frame(), kMovieBlue, kTolerance));
    const int32_t before = Picture(1)->extras->moviePosition;
    EXPECT_NEAR(before, 267, 1);
    ReloadPictureGraphics(mode);
    // The frame drawn at once shows the kept position.
    EXPECT_TRUE(gfxtest::Near(Drawn(), kMovieBlue, kTolerance));
    EXPECT_EQ(Platform::GetMoviePositionMs(Picture(1)->graphicHandle), before);
    // Then it plays on: 5 frames later it is past 333 ms (grey).
    uint32_t shown = 0;
    for (int i = 0; i < 5; ++i) shown = Frame();
    EXPECT_EQ(Picture(1)->extras->moviePlaying, 1);
    EXPECT_NEAR(Picture(1)->extras->moviePosition, before + 67, 2);
    EXPECT_TRUE(gfxtest::Near(shown, kMovieGrey, kTolerance));
  }
}

// The left channel's RMS of what was mixed over the next game frames.
double HeardOver(int frames, int32_t* rate = nullptr) {
  Platform::Headless::TakeRenderedAudio();
  for (int i = 0; i < frames; ++i) {
    Platform::Headless::AdvanceMicroseconds(kFrameUs);
    UpdateAllPictures();
  }
  const std::vector<int16_t> stereo = Platform::Headless::TakeRenderedAudio();
  if (rate) *rate = Platform::Headless::AudioSampleRate();
  // Past the first 20 ms: the mixer ramps a change of gain over one slice
  // of its rendering (about 12 ms).
  const size_t skip = static_cast<size_t>(Platform::Headless::AudioSampleRate() / 50) * 2;
  double sum = 0;
  size_t n = 0;
  for (size_t i = skip; i < stereo.size(); i += 2, ++n) sum += static_cast<double>(stereo[i]) * stereo[i];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

TEST_F(PictureMovieTest, SoundFollowsThePicturesVolumesAndItsEnd) {
  Platform::Headless::KeepRenderedAudio(true);
  PutMovie("tone.avi", 440);
  Show(1, "tone.avi");
  // The tone of the writer (half of full scale) reaches each speaker at
  // -3 dB: an RMS of a quarter of full scale.
  const double full = 32767.0 * 0.25;
  EXPECT_NEAR(HeardOver(6), full, full * 0.03);
  // The volume effect at 50 % (level 8750: -12.5 dB).
  Picture(1)->ApplyEffect(20, 50, 0, 0, 0);
  EXPECT_NEAR(HeardOver(3), full * std::pow(10.0, -12.5 / 20.0), full * 0.01);
  // Volume 0, and the master volume 0 under a picture volume of 100.
  Picture(1)->ApplyEffect(20, 0, 0, 0, 0);
  EXPECT_LT(HeardOver(3), 2.0);
  g_SystemState.Value(kSysBgmVolumePercent) = 0;
  Picture(1)->ApplyEffect(20, 100, 0, 0, 0);
  EXPECT_LT(HeardOver(3), 2.0);
  g_SystemState.Value(kSysBgmVolumePercent) = 100;
  Picture(1)->ApplyEffect(20, 100, 0, 0, 0);
  EXPECT_GT(HeardOver(3), full * 0.9);
  // Erased: its image is released at the end of the frame, and its sound
  // with it.
  Picture(1)->Erase(0, 0, kPictureKeepTint);
  UpdateAllPictures();
  EXPECT_EQ(Picture(1), nullptr);
  EXPECT_LT(HeardOver(3), 2.0);
  Platform::Headless::KeepRenderedAudio(false);
}

TEST_F(PictureMovieTest, LoopingMovieSoundStartsOver) {
  // A looping movie's sound starts again with its picture: it keeps
  // sounding over three times its length.
  Platform::Headless::KeepRenderedAudio(true);
  PutMovie("tone_loop.avi", 440);
  Show(1, "tone_loop.avi");
  ASSERT_EQ(Picture(1)->extras->movieLoop, 1);
  for (int lap = 0; lap < 3; ++lap) EXPECT_GT(HeardOver(24), 32767.0 * 0.25 * 0.9) << "lap " << lap;
  Platform::Headless::KeepRenderedAudio(false);
}

}  // namespace
}  // namespace picturetest
