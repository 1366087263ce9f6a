// Fuzzes the movie reader: a file served through the game-file operations
// (as an archive member is) opened as a movie image, a few frames decoded
// while it plays and its sound mixed, a seek back through the file and one
// far ahead, each with the sound decoded from there.
#include <stdlib.h>

#include "platform/graphics.h"
#include "platform/graphics/image_store.h"
#include "platform/host/headless.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/memory_game_files.h"
#include "tests/support/movie_writer.h"

namespace {

constexpr int64_t kStepMicroseconds = 40'000;
constexpr int kPlayedSteps = 4;
constexpr int32_t kFarSeekMs = 60'000;

std::vector<uint8_t> Seed(moviefiles::Format format, int fps, int toneHz = 0) {
  moviefiles::MovieSpec recipe;
  recipe.format = format;
  // Theora takes no frame smaller than 32 x 32 once a sound stream is muxed
  // beside it.
  recipe.width = toneHz ? 32 : 16;
  recipe.height = toneHz ? 32 : 16;
  recipe.toneHz = toneHz;
  recipe.framesPerSecond = fps;
  recipe.keyframeInterval = 2;
  recipe.frameColors = {0xFF0000, 0x00FF00, 0x0000FF};
  return moviefiles::SolidColorMovie(recipe);
}

// Decodes the frame of the movie's current position, and mixes its sound
// up to the clock.
void ShowCurrentFrame(Platform::Handle movie) {
  if (auto image = Platform::Internal::FindImageObject(movie)) Platform::Internal::RegionOf(*image);
  Platform::Headless::TakeRenderedAudio();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("RUNNER_HEADLESS", "1", 1);
  WriteSeedsIfAsked({
      Seed(moviefiles::Format::Mpeg4Avi, 10),
      Seed(moviefiles::Format::Mpeg4Mp4, 10),
      Seed(moviefiles::Format::Mpeg1, 25),
      Seed(moviefiles::Format::OggTheora, 10),
      Seed(moviefiles::Format::Mpeg4Avi, 10, 440),
      Seed(moviefiles::Format::Mpeg4Mp4, 10, 440),
      Seed(moviefiles::Format::Mpeg1, 25, 440),
      Seed(moviefiles::Format::OggTheora, 10, 440),
  });
  Platform::Headless::Reset();
  memoryfiles::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  memoryfiles::AddFile("movie.avi", std::vector<uint8_t>(data, data + size));
  const Platform::Handle movie = Platform::LoadImageFromFile("movie.avi");
  if (movie == Platform::kNoHandle) return 0;
  Platform::CountMovieFrames(movie);
  Platform::StartMovie(movie);
  for (int i = 0; i < kPlayedSteps; ++i) {
    Platform::Headless::AdvanceMicroseconds(kStepMicroseconds);
    ShowCurrentFrame(movie);
  }
  Platform::SetMovieSpeed(movie, 2.0);
  Platform::SeekMovieTo(movie, 0);
  Platform::Headless::AdvanceMicroseconds(kStepMicroseconds);
  ShowCurrentFrame(movie);
  Platform::SeekMovieTo(movie, kFarSeekMs);
  ShowCurrentFrame(movie);
  Platform::IsMoviePlaying(movie);
  Platform::GetMoviePositionMs(movie);
  Platform::ReleaseHandle(movie);
  return 0;
}
