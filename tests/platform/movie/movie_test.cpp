// Movies as images: test-made movies of solid colours played on the virtual
// clock through the game-file operations (as archive members are read), in
// every container the tests can encode; seek, speed, halt, the end, sub-images
// and draws, and what is refused.
#include "platform/movie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/host/headless.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/support/memory_game_files.h"
#include "tests/support/movie_writer.h"

namespace {

using gfxtest::ImagePixel;
using gfxtest::Near;
using moviefiles::Format;

// Straight colours of the frames; the encoders' colour conversion leaves
// solid colours within a few levels.
constexpr uint32_t kRed = 0xFFE02020u, kGreen = 0xFF20E020u, kBlue = 0xFF2020E0u, kGrey = 0xFF808080u;
constexpr int kTolerance = 12;
// The four colours in turn, frame after frame.
constexpr uint32_t kCycle[] = {kRed, kGreen, kBlue, kGrey};

std::vector<uint8_t> FourColours(Format format, int fps) {
  moviefiles::MovieSpec recipe;
  recipe.format = format;
  recipe.framesPerSecond = fps;
  recipe.keyframeInterval = 2;
  recipe.frameColors = {kRed & 0xFFFFFF, kGreen & 0xFFFFFF, kBlue & 0xFFFFFF, kGrey & 0xFFFFFF};
  return moviefiles::SolidColorMovie(recipe);
}

// Forty frames of 100 ms in the four colours in turn, a keyframe every other
// frame, with a tone as their sound (PCM in AVI): four seconds, several
// times the reader's buffer.
std::vector<uint8_t> FortyFrames(Format format) {
  moviefiles::MovieSpec recipe;
  recipe.format = format;
  recipe.framesPerSecond = 10;
  recipe.keyframeInterval = 2;
  for (int i = 0; i < 40; ++i) recipe.frameColors.push_back(kCycle[i % 4] & 0xFFFFFF);
  recipe.toneHz = 440;
  return moviefiles::SolidColorMovie(recipe);
}

class MovieTest : public gfxtest::GraphicsTest {
 protected:
  void SetUp() override {
    Platform::Headless::Reset();
    GraphicsTest::SetUp();
    memoryfiles::Install();
  }
  void TearDown() override {
    GraphicsTest::TearDown();
    memoryfiles::Uninstall();
  }
  Platform::Handle Load(const std::string& name, std::vector<uint8_t> bytes) {
    EXPECT_FALSE(bytes.empty()) << "the encoder made no file";
    memoryfiles::AddFile(name, std::move(bytes));
    return Platform::LoadImageFromFile(name);
  }
  static void Advance(int milliseconds) { Platform::Headless::AdvanceMicroseconds(int64_t{milliseconds} * 1000); }
  static uint32_t Shown(Platform::Handle movie) { return ImagePixel(movie, 5, 5); }
};

TEST_F(MovieTest, FramesFollowTheClockUntilTheEnd) {
  const Platform::Handle movie = Load("Movie/four.avi", FourColours(Format::Mpeg4Avi, 10));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  int w = 0, h = 0;
  ASSERT_EQ(Platform::GetImageSize(movie, &w, &h), 0);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(Platform::CountMovieFrames(movie), 4);
  EXPECT_EQ(Platform::GetMovieFrameDuration(movie), 100000);
  // Loaded halted at its first frame.
  EXPECT_EQ(Platform::IsMoviePlaying(movie), 0);
  Advance(250);
  EXPECT_EQ(Platform::GetMoviePositionMs(movie), 0);
  EXPECT_TRUE(Near(Shown(movie), kRed, kTolerance));

  ASSERT_EQ(Platform::StartMovie(movie, 1, 0), 0);
  EXPECT_EQ(Platform::IsMoviePlaying(movie), 1);
  const struct {
    int advanceMs;
    int32_t positionMs;
    uint32_t colour;
  } steps[] = {{50, 50, kRed}, {100, 150, kGreen}, {100, 250, kBlue}, {100, 350, kGrey}};
  for (const auto& step : steps) {
    Advance(step.advanceMs);
    EXPECT_EQ(Platform::GetMoviePositionMs(movie), step.positionMs);
    EXPECT_TRUE(Near(Shown(movie), step.colour, kTolerance)) << "at " << step.positionMs << " ms";
  }
  // The end: it stops at its length and keeps its last frame.
  Advance(200);
  EXPECT_EQ(Platform::IsMoviePlaying(movie), 0);
  EXPECT_EQ(Platform::GetMoviePositionMs(movie), 400);
  EXPECT_TRUE(Near(Shown(movie), kGrey, kTolerance));
}

TEST_F(MovieTest, SeekSpeedAndHalt) {
  const Platform::Handle movie = Load("four.avi", FourColours(Format::Mpeg4Avi, 10));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  // Forward past the keyframe of frame 2, then back to frame 1 (a seek back
  // through the file).
  ASSERT_EQ(Platform::SeekMovieTo(movie, 320), 0);
  EXPECT_TRUE(Near(Shown(movie), kGrey, kTolerance));
  ASSERT_EQ(Platform::SeekMovieTo(movie, 120), 0);
  EXPECT_EQ(Platform::GetMoviePositionMs(movie), 120);
  EXPECT_TRUE(Near(Shown(movie), kGreen, kTolerance));
  // Double speed: 60 ms of clock are 120 ms of movie.
  ASSERT_EQ(Platform::SetMovieSpeed(movie, 2.0), 0);
  ASSERT_EQ(Platform::StartMovie(movie), 0);
  Advance(60);
  EXPECT_EQ(Platform::GetMoviePositionMs(movie), 240);
  EXPECT_TRUE(Near(Shown(movie), kBlue, kTolerance));
  // Halted, the position stays while the clock runs.
  ASSERT_EQ(Platform::HaltMovie(movie), 0);
  Advance(500);
  EXPECT_EQ(Platform::GetMoviePositionMs(movie), 240);
  EXPECT_EQ(Platform::IsMoviePlaying(movie), 0);
  // A seek past the end is the end.
  Platform::SeekMovieTo(movie, 99999);
  EXPECT_EQ(Platform::GetMoviePositionMs(movie), 400);
  Platform::SeekMovieTo(movie, -5);
  EXPECT_EQ(Platform::GetMoviePositionMs(movie), 0);
  EXPECT_TRUE(Near(Shown(movie), kRed, kTolerance));
  // The volume level is kept, clamped.
  EXPECT_EQ(Platform::SetMovieVolumeLevel(20000, movie), 0);
  EXPECT_EQ(Platform::GetMovieVolumeLevel(movie), 10000);
  Platform::SetMovieVolumeLevel(-3, movie);
  EXPECT_EQ(Platform::GetMovieVolumeLevel(movie), 0);
}

// Four seconds of PCM sound make the file several times the reader's buffer:
// seeks then reach the file itself, not only the bytes in hand.
TEST_F(MovieTest, MoviesLargerThanTheReadBufferSeekBothWays) {
  std::vector<uint8_t> bytes = FortyFrames(Format::Mpeg4Avi);
  ASSERT_GT(bytes.size(), 256u * 1024);
  const Platform::Handle movie = Load("long.avi", std::move(bytes));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  EXPECT_EQ(Platform::CountMovieFrames(movie), 40);
  const struct {
    int32_t ms;
    uint32_t colour;
  } seeks[] = {{3920, kGrey}, {220, kBlue}, {2110, kGreen}, {0, kRed}, {3850, kBlue}};
  for (const auto& seek : seeks) {
    ASSERT_EQ(Platform::SeekMovieTo(movie, seek.ms), 0) << seek.ms;
    EXPECT_EQ(Platform::GetMoviePositionMs(movie), seek.ms);
    EXPECT_TRUE(Near(Shown(movie), seek.colour, kTolerance)) << "at " << seek.ms << " ms";
  }
}

// The frame shown is the last one that starts at or before the position,
// also where the position is sought: a movie sought to a time and moved on
// by one clock step, drawn only after it (the frame drawn before lies ahead,
// so the new position is sought). The seek aimed at the nearest tick, and
// where ticks are whole frames (AVI, Ogg) a position in the second half of
// a frame before a keyframe landed on that keyframe: from 2400 ms one step
// of 150 ms showed frame 26 at 2550 ms, while steps of 50 ms were right.
TEST_F(MovieTest, AfterAClockStepTheFrameShownIsTheLastThatStartedByThen) {
  const struct {
    Format format;
    const char* name;
  } movies[] = {{Format::Mpeg4Avi, "forty.avi"}, {Format::OggTheora, "forty.ogv"}};
  for (const auto& m : movies) {
    SCOPED_TRACE(m.name);
    const Platform::Handle movie = Load(m.name, FortyFrames(m.format));
    ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
    for (int32_t fromMs : {2400, 1130}) {
      for (int32_t stepMs : {50, 100, 150, 250, 350, 1250}) {
        ASSERT_EQ(Platform::SeekMovieTo(movie, 3950), 0);
        ASSERT_TRUE(Near(Shown(movie), kGrey, kTolerance));
        Platform::SeekMovieTo(movie, fromMs);
        Platform::StartMovie(movie);
        Advance(stepMs);
        Platform::HaltMovie(movie);
        const int32_t at = fromMs + stepMs;
        ASSERT_EQ(Platform::GetMoviePositionMs(movie), at);
        EXPECT_TRUE(Near(Shown(movie), kCycle[at / 100 % 4], kTolerance))
            << "frame " << at / 100 << " at " << fromMs << " + " << stepMs << " ms";
      }
    }
  }
}

// A frame that starts between two microseconds (frame 1 of 30 per second at
// 33,333.3 us) shows from the first whole microsecond after its start: at
// 33,333 us the first frame still shows.
TEST_F(MovieTest, AFrameStartingBetweenMicrosecondsShowsFromTheNextOne) {
  const Platform::Handle movie = Load("thirty.avi", FourColours(Format::Mpeg4Avi, 30));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  ASSERT_EQ(Platform::StartMovie(movie), 0);
  const struct {
    int64_t stepUs;
    uint32_t colour;
  } steps[] = {{33'333, kRed}, {1, kGreen}, {33'332, kGreen}, {1, kBlue}, {33'333, kGrey}};
  int64_t at = 0;
  for (const auto& step : steps) {
    Platform::Headless::AdvanceMicroseconds(step.stepUs);
    at += step.stepUs;
    EXPECT_TRUE(Near(Shown(movie), step.colour, kTolerance)) << "at " << at << " us";
  }
}

TEST_F(MovieTest, EveryContainerPlays) {
  for (const moviefiles::ContainerCase& c : moviefiles::kOtherContainers) {
    SCOPED_TRACE(c.name);
    const Platform::Handle movie = Load(c.name, FourColours(c.format, c.fps));
    ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
    const int frameMs = 1000 / c.fps;
    EXPECT_EQ(Platform::CountMovieFrames(movie), 4);
    EXPECT_EQ(Platform::GetMovieFrameDuration(movie), frameMs * 1000);
    EXPECT_TRUE(Near(Shown(movie), kRed, kTolerance));
    Platform::StartMovie(movie);
    Advance(frameMs * 2 + frameMs / 2);
    EXPECT_TRUE(Near(Shown(movie), kBlue, kTolerance));
    Advance(frameMs * 4);
    EXPECT_EQ(Platform::IsMoviePlaying(movie), 0);
    EXPECT_EQ(Platform::GetMoviePositionMs(movie), frameMs * 4);
  }
}

TEST_F(MovieTest, TranslucentFramesShowPremultipliedInEveryPixel) {
  // Lossless frames with an alpha channel: the image holds each straight
  // colour multiplied by its opacity (rounded), in every row and column.
  const struct {
    uint32_t straight, shown;
  } frames[] = {
      {0x80E02020u, 0x80701010u},  // half opaque
      {0x40FFFFFFu, 0x40404040u},  // a quarter
      {0xFF2020E0u, 0xFF2020E0u},  // opaque: unchanged
      {0x00E02020u, 0x00000000u},  // clear
  };
  moviefiles::MovieSpec recipe;
  recipe.format = Format::PngAlphaMov;
  recipe.width = 30;
  recipe.height = 18;
  for (const auto& frame : frames) recipe.frameColors.push_back(frame.straight);
  const Platform::Handle movie = Load("glass.mov", moviefiles::SolidColorMovie(recipe));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  ASSERT_EQ(Platform::CountMovieFrames(movie), 4);
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(Platform::SeekMovieTo(movie, static_cast<int32_t>(i) * 100 + 50), 0);
    int wrong = 0;
    for (int y = 0; y < recipe.height; ++y)
      for (int x = 0; x < recipe.width; ++x) wrong += ImagePixel(movie, x, y) != frames[i].shown;
    EXPECT_EQ(wrong, 0) << std::hex << "corner " << ImagePixel(movie, 0, 0) << ", last "
                        << ImagePixel(movie, recipe.width - 1, recipe.height - 1);
  }
}

TEST_F(MovieTest, SubImagesAndDrawsShowTheCurrentFrame) {
  const Platform::Handle movie = Load("four.avi", FourColours(Format::Mpeg4Avi, 10));
  ASSERT_NE(movie, Platform::kNoHandle) << int(Platform::LastImageFailure().kind);
  const Platform::Handle cell = Platform::CreateSubImage(16, 16, 16, 16, movie);
  ASSERT_NE(cell, Platform::kNoHandle);
  Platform::SeekMovieTo(movie, 210);
  // The cell shares the movie's pixels: drawn, it shows frame 2.
  ASSERT_TRUE(Platform::DrawImage(0, 0, cell, false));
  EXPECT_TRUE(Near(gfxtest::Back(3, 3), kBlue, kTolerance));
  // The movie outlives its handle while a cell shows it.
  Platform::ReleaseHandle(movie);
  EXPECT_EQ(Platform::StartMovie(cell), 0);
  Advance(100);
  ASSERT_TRUE(Platform::DrawImage(0, 0, cell, false));
  EXPECT_TRUE(Near(gfxtest::Back(3, 3), kGrey, kTolerance));
}

TEST_F(MovieTest, WhatIsNoMovieIsRefused) {
  // A plain image holds no movie: every operation answers -1.
  const Platform::Handle image = gfxtest::SolidImage(4, 4, gfxtest::kRed);
  EXPECT_EQ(Platform::StartMovie(image), -1);
  EXPECT_EQ(Platform::HaltMovie(image), -1);
  EXPECT_EQ(Platform::SeekMovieTo(image, 0), -1);
  EXPECT_EQ(Platform::SetMovieSpeed(image, 1.0), -1);
  EXPECT_EQ(Platform::SetMovieVolumeLevel(100, image), -1);
  EXPECT_EQ(Platform::GetMoviePositionMs(image), -1);
  EXPECT_EQ(Platform::IsMoviePlaying(image), -1);
  EXPECT_EQ(Platform::CountMovieFrames(image), -1);
  EXPECT_EQ(Platform::GetMovieFrameDuration(image), -1);
  EXPECT_EQ(Platform::StartMovie(Platform::kNoHandle), -1);
  // Bytes that are no movie, a missing file and a movie cut short.
  EXPECT_EQ(Load("junk.mp4", std::vector<uint8_t>(300, 0x5A)), Platform::kNoHandle);
  EXPECT_EQ(Platform::LastImageFailure().kind, Platform::ImageFailureKind::NotAMovie);
  EXPECT_EQ(Platform::LoadImageFromFile("missing.ogv"), Platform::kNoHandle);
  EXPECT_EQ(Platform::LastImageFailure().kind, Platform::ImageFailureKind::CannotOpen);
  std::vector<uint8_t> cut = FourColours(Format::Mpeg4Avi, 10);
  cut.resize(cut.size() / 2);
  const Platform::Handle shortened = Load("cut.avi", cut);
  if (shortened != Platform::kNoHandle) {
    // What decodes plays; the missing frames end it early.
    Platform::StartMovie(shortened);
    Advance(1000);
    EXPECT_EQ(Platform::IsMoviePlaying(shortened), 0);
    Shown(shortened);
  }
}

TEST_F(MovieTest, FilesNamingOtherFilesAreRefused) {
  // A real movie on disk in the current folder, and game files that name it
  // as a playlist or a concatenation list would: FFmpeg must not follow
  // them (it opened and played the file named by the concatenation list).
  const std::vector<uint8_t> real = FourColours(Format::Mpeg4Avi, 10);
  const std::string name = "movie_test_real.avi";
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(real.data()),
                                                static_cast<std::streamsize>(real.size()));
  const std::string lists[] = {
      "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + name + "\n#EXT-X-ENDLIST\n",
      "ffconcat version 1.0\nfile '" + name + "'\n",
  };
  for (const std::string& list : lists) {
    EXPECT_EQ(Load("list.mp4", std::vector<uint8_t>(list.begin(), list.end())), Platform::kNoHandle) << list;
  }
  std::filesystem::remove(name);
}

TEST(MovieNames, Extensions) {
  for (const char* name : {"a.avi", "OP.MP4", "x/y.Mpg", "m.mpeg", "t.ogv", "w.WMV", "q.mov"})
    EXPECT_TRUE(Platform::HasMovieFileExtension(name)) << name;
  for (const char* name : {"a.png", "mp4", "x.mp4.png", "a.ogg"})
    EXPECT_FALSE(Platform::HasMovieFileExtension(name)) << name;
}

}  // namespace
