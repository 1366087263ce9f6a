// Movies shown as pictures: starting, the movie effects, the per-frame
// settings and state, and the time and length properties.
#include "presentation/pictures/picture_movie.h"

#include <algorithm>
#include <climits>

#include "platform/movie.h"
#include "presentation/pictures/picture_record.h"
#include "presentation/system_state.h"

namespace {

constexpr int32_t kFullVolumeLevel = 10000;
constexpr int32_t kFullPercent = 100;
// A halted movie this close to its end reads as at its end (the last
// frame's time is not always reached exactly).
constexpr int32_t kEndSlackMs = 24;
constexpr int32_t kMicrosecondsPerMs = 1000;

}  // namespace

int32_t MovieMasterVolume() { return g_SystemState.Value(kSysBgmVolumePercent); }

int32_t MovieVolumeLevel(int32_t volumePercent, int32_t masterPercent) {
  // The product of two percentages passes 32 bits and its cube passes them
  // at |t| > 1290; the level is clamped to 0..10000 in the end anyway, so
  // the effective percentage is clamped to 0..100 first (the same result
  // wherever the plain arithmetic did not overflow).
  const int64_t effective = std::clamp<int64_t>(int64_t{volumePercent} * masterPercent / kFullPercent, 0, kFullPercent);
  const int64_t t = kFullPercent - effective;
  return kFullVolumeLevel - static_cast<int32_t>(t * t * t / kFullPercent);
}

bool RestartMovieFromBeginning(int32_t graphic) {
  if (Platform::StartMovie(graphic, 1, 0) == -1) return false;
  Platform::SeekMovieTo(graphic, 0);
  Platform::StartMovie(graphic, 1, 0);
  return true;
}

bool StartLoadedPictureMovie(Game_Picture& p, int32_t graphic) {
  if (!RestartMovieFromBeginning(graphic)) return false;
  Platform::SetMovieVolumeLevel(MovieVolumeLevel(kFullPercent, MovieMasterVolume()), graphic);
  p.extras->moviePosition = 0;
  p.extras->moviePlaying = 1;
  p.extras->movieVolume = kFullPercent;
  p.extras->movieSpeed = kFullPercent;
  return true;
}

void ApplyPictureMovieSpeed(Game_Picture& p, int32_t percent) {
  if (percent > 0) {
    Platform::SetMovieSpeed(p.graphicHandle, percent * 0.01);
    Platform::StartMovie(p.graphicHandle, 1, 0);
    p.extras->movieSpeed = percent;
    p.extras->moviePlaying = 1;
  } else {
    Platform::HaltMovie(p.graphicHandle, 0);
    p.extras->movieSpeed = 0;
    p.extras->moviePlaying = 0;
  }
}

void ApplyPictureMovieSeek(Game_Picture& p, int32_t milliseconds) {
  Platform::SeekMovieTo(p.graphicHandle, milliseconds);
  p.extras->moviePosition = milliseconds;
}

void ApplyPictureMovieVolume(Game_Picture& p, int32_t percent) {
  Platform::SetMovieVolumeLevel(MovieVolumeLevel(percent, MovieMasterVolume()), p.graphicHandle);
  p.extras->movieVolume = percent;
}

void HoldReloadedPictureMovie(const Game_Picture& p) {
  if (p.isMovie != 1 || p.extras->moviePosition < 0) return;
  Platform::HaltMovie(p.graphicHandle, 0);
  Platform::SeekMovieTo(p.graphicHandle, p.extras->moviePosition);
}

void UpdatePictureMovie(Game_Picture& p) {
  // Only a movie or a picture with extras has movie state to apply.
  if (!p.extras.Held() && !p.isMovie) return;
  if (p.extras->movieChanged == 1) {
    p.extras->movieChanged = 0;
    Platform::SeekMovieTo(p.graphicHandle, p.extras->moviePosition);
    Platform::SetMovieSpeed(p.graphicHandle, p.extras->movieSpeed * 0.01);
    Platform::SetMovieVolumeLevel(MovieVolumeLevel(p.extras->movieVolume, MovieMasterVolume()), p.graphicHandle);
    if (p.extras->moviePlaying == 1)
      Platform::StartMovie(p.graphicHandle, 1, 0);
    else
      Platform::HaltMovie(p.graphicHandle, 0);
  }
  if (!p.isMovie) return;
  const int32_t wasPlaying = p.extras->moviePlaying;
  p.extras->moviePosition = Platform::GetMoviePositionMs(p.graphicHandle);
  p.extras->moviePlaying = Platform::IsMoviePlaying(p.graphicHandle);
  if (p.extras->movieLoop == 1 && wasPlaying == 1 && p.extras->moviePlaying != 1) {
    Platform::SeekMovieTo(p.graphicHandle, 0);
    p.extras->moviePosition = 0;
    Platform::StartMovie(p.graphicHandle, 1, 0);
    p.extras->moviePlaying = 1;
  }
}

int32_t PictureMovieLength(const Game_Picture& p) {
  const int64_t frames = Platform::CountMovieFrames(p.graphicHandle);
  const int32_t duration = Platform::GetMovieFrameDuration(p.graphicHandle);
  // Kept within 32 bits: a damaged file may claim any count and duration.
  return static_cast<int32_t>(std::clamp<int64_t>(frames * (duration >= 1 ? duration : 1) / kMicrosecondsPerMs,
                                                  INT32_MIN, INT32_MAX));
}

int32_t PictureMovieTime(const Game_Picture& p) {
  const int32_t position = Platform::GetMoviePositionMs(p.graphicHandle);
  if (p.extras->moviePlaying != 0) return position;
  const int32_t length = PictureMovieLength(p);
  return length > 0 && int64_t{length} - position <= kEndSlackMs ? length : position;
}
