// The playing state of a movie on the platform clock, and the movie
// operations of platform/movie.h.
#include "platform/movie/movie_player.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics.h"
#include "platform/movie.h"
#include "platform/movie/movie_stream.h"
#include "platform/timing.h"

namespace Platform::Internal {
namespace {

constexpr double kMaxSpeed = 64.0;
constexpr int kFullVolume = 10000;

const char* const kMovieExtensions[] = {".avi", ".mp4", ".mpg", ".mpeg", ".ogv", ".wmv",
                                        ".mov", ".m4v", ".mkv", ".webm"};

}  // namespace

MoviePlayer::MoviePlayer(std::unique_ptr<MovieStream> stream) : stream_(std::move(stream)) {
  baseClockUs_ = ReadMicroseconds();
}
MoviePlayer::~MoviePlayer() = default;

int64_t MoviePlayer::LengthUs() const { return int64_t{stream_->FrameCount()} * stream_->FrameDurationUs(); }
int32_t MoviePlayer::FrameCount() const { return stream_->FrameCount(); }
int32_t MoviePlayer::FrameDurationUs() const { return stream_->FrameDurationUs(); }

int64_t MoviePlayer::PositionUs() {
  if (!playing_) return basePositionUs_;
  const double elapsed = static_cast<double>(ReadMicroseconds() - baseClockUs_) * speed_;
  const int64_t length = LengthUs();
  const double position = static_cast<double>(basePositionUs_) + std::max(elapsed, 0.0);
  if (position >= static_cast<double>(length)) {
    // The end: the movie stops there, showing its last frame.
    playing_ = false;
    basePositionUs_ = length;
    return length;
  }
  return static_cast<int64_t>(position);
}

bool MoviePlayer::Playing() {
  PositionUs();
  return playing_;
}

void MoviePlayer::Rebase() {
  basePositionUs_ = PositionUs();
  baseClockUs_ = ReadMicroseconds();
}

void MoviePlayer::Start() {
  Rebase();
  playing_ = true;
}

void MoviePlayer::Halt() {
  Rebase();
  playing_ = false;
}

void MoviePlayer::Seek(int64_t positionUs) {
  basePositionUs_ = std::clamp<int64_t>(positionUs, 0, LengthUs());
  baseClockUs_ = ReadMicroseconds();
}

void MoviePlayer::SetSpeed(double factor) {
  Rebase();
  speed_ = std::isfinite(factor) ? std::clamp(factor, 0.0, kMaxSpeed) : 1.0;
}

void MoviePlayer::Refresh(pixman_image_t* pixels) {
  // At the end the last frame stays.
  stream_->ShowFrameAt(std::min(PositionUs(), LengthUs() - 1), pixels);
}

Handle OpenMovieImage(const std::string& utf8Path) {
  std::string error;
  std::unique_ptr<MovieStream> stream = MovieStream::Open(utf8Path, &error);
  if (!stream) {
    SetLastImageError(utf8Path + ": " + error);
    return kNoHandle;
  }
  pixman_image_t* pixels = NewPixels(stream->Width(), stream->Height());
  if (!pixels) {
    SetLastImageError(utf8Path + ": out of memory");
    return kNoHandle;
  }
  auto store = std::make_shared<PixelStore>(pixels);
  auto player = std::make_shared<MoviePlayer>(std::move(stream));
  player->Refresh(pixels);
  store->frames = player;
  SetLastImageError("");
  return RegisterStoreImage(std::move(store), false);
}

std::shared_ptr<MoviePlayer> FindMovie(Handle graphic) {
  std::shared_ptr<ImageObject> image = FindImageObject(graphic);
  if (!image || !image->store) return nullptr;
  return std::dynamic_pointer_cast<MoviePlayer>(image->store->frames);
}

}  // namespace Platform::Internal

namespace Platform {

using Internal::FindMovie;

bool HasMovieFileExtension(const std::string& utf8Path) {
  std::string lower = utf8Path;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* extension : Internal::kMovieExtensions) {
    const std::string e(extension);
    if (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

int StartMovie(Handle graphic, int, int) {
  auto movie = FindMovie(graphic);
  if (!movie) return -1;
  movie->Start();
  return 0;
}

int HaltMovie(Handle graphic, int) {
  auto movie = FindMovie(graphic);
  if (!movie) return -1;
  movie->Halt();
  return 0;
}

int SeekMovieTo(Handle graphic, int32_t milliseconds) {
  auto movie = FindMovie(graphic);
  if (!movie) return -1;
  movie->Seek(int64_t{milliseconds} * 1000);
  return 0;
}

int SetMovieSpeed(Handle graphic, double factor) {
  auto movie = FindMovie(graphic);
  if (!movie) return -1;
  movie->SetSpeed(factor);
  return 0;
}

int SetMovieVolumeLevel(int level, Handle graphic) {
  auto movie = FindMovie(graphic);
  if (!movie) return -1;
  movie->SetVolume(std::clamp(level, 0, Internal::kFullVolume));
  return 0;
}

int GetMovieVolumeLevel(Handle graphic) {
  auto movie = FindMovie(graphic);
  return movie ? movie->Volume() : -1;
}

int32_t GetMoviePositionMs(Handle graphic) {
  auto movie = FindMovie(graphic);
  if (!movie) return -1;
  return static_cast<int32_t>(std::min<int64_t>(movie->PositionUs() / 1000, INT32_MAX));
}

int IsMoviePlaying(Handle graphic) {
  auto movie = FindMovie(graphic);
  if (!movie) return -1;
  return movie->Playing() ? 1 : 0;
}

int32_t CountMovieFrames(Handle graphic) {
  auto movie = FindMovie(graphic);
  return movie ? movie->FrameCount() : -1;
}

int32_t GetMovieFrameDuration(Handle graphic) {
  auto movie = FindMovie(graphic);
  return movie ? movie->FrameDurationUs() : -1;
}

}  // namespace Platform
