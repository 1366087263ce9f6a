// The playing state of a movie on the platform clock, and the movie
// operations of platform/movie.h.
#include "platform/movie/movie_player.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/audio/mixer.h"
#include "platform/audio/sound_voice.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "platform/movie/movie_audio.h"
#include "platform/movie/movie_stream.h"
#include "platform/timing.h"

namespace Platform::Internal {
namespace {

constexpr double kMaxSpeed = 64.0;
constexpr int kFullVolume = 10000;
constexpr double kLevelsPerTwentyDecibels = 2000.0;
constexpr int64_t kMovieMicrosecondsPerSecond = 1'000'000;
// Other speeds than 1x play the sound pitched, as a tape played faster or
// slower: it then stays with the picture, which a time-stretched sound
// would only do at the cost of a second resampler. Past 4x the four
// buffers a streamed voice queues last less than 100 ms, too close to the
// feeding thread's pace to keep up, and the sound falls silent until the
// speed comes down again.
constexpr double kMaxPitchedSpeed = 4.0;

const char* const kMovieExtensions[] = {".avi", ".mp4", ".mpg", ".mpeg", ".ogv", ".wmv",
                                        ".mov", ".m4v", ".mkv", ".webm"};

}  // namespace

namespace {

// The sample frame at a time: a damaged file may claim a length whose
// product with the rate passes 64 bits.
int64_t SoundFrameAt(int64_t microseconds, int rate) {
  return static_cast<int64_t>(static_cast<__int128>(microseconds) * rate / kMovieMicrosecondsPerSecond);
}

}  // namespace

double MovieVolumeGain(int level) {
  if (level <= 0) return 0.0;
  return std::pow(10.0, (std::min(level, kFullVolume) - kFullVolume) / kLevelsPerTwentyDecibels);
}

MoviePlayer::MoviePlayer(std::unique_ptr<MovieStream> stream) : stream_(std::move(stream)) {
  baseClockUs_ = ReadMicroseconds();
}

MoviePlayer::~MoviePlayer() {
  if (!sound_) return;
  // The mix is brought up to the clock first, so the sound ends with the
  // picture at the right sample.
  Audio::Scope scope;
  sound_.reset();
}

void MoviePlayer::AttachSound(const std::string& utf8Path) {
  int rate = 0;
  {
    Audio::Scope scope;
    if (!scope.ok()) return;
    rate = Audio::OutputRate();
  }
  const int64_t lengthFrames = SoundFrameAt(LengthUs(), rate);
  // Opened once here to learn whether the file has a sound at all; every
  // play opens its own reading of the file.
  if (!MovieAudioDecoder::Open(utf8Path, rate, lengthFrames)) return;
  auto source = std::make_shared<Audio::SoundSource>();
  source->channels = 2;
  source->rate = rate;
  source->frames = lengthFrames;
  source->openDecoder = [utf8Path, rate, lengthFrames]() -> std::unique_ptr<Audio::Decoder> {
    return MovieAudioDecoder::Open(utf8Path, rate, lengthFrames);
  };
  Audio::Scope scope;
  if (!scope.ok()) return;
  sound_ = std::make_shared<Audio::SoundVoice>(std::move(source), 1);
  soundRate_ = rate;
  sound_->SetGain(MovieVolumeGain(volume_));
  sound_->SetFrequency(static_cast<int32_t>(std::lround(rate * (Audible() ? speed_ : 1.0))));
  RestartSound();
}

bool MoviePlayer::Audible() const { return speed_ > 0.0 && speed_ <= kMaxPitchedSpeed; }

void MoviePlayer::RestartSound() {
  if (!sound_) return;
  const int64_t frame = SoundFrameAt(basePositionUs_, soundRate_);
  // A voice started at the end would begin again from the start.
  if (playing_ && Audible() && frame < sound_->FileFrames())
    sound_->Start(false, frame, false);
  else
    sound_->Halt();
}

int64_t MoviePlayer::LengthUs() const { return int64_t{stream_->FrameCount()} * stream_->FrameDurationUs(); }
int32_t MoviePlayer::FrameCount() const { return stream_->FrameCount(); }
int32_t MoviePlayer::FrameDurationUs() const { return stream_->FrameDurationUs(); }
int64_t MoviePlayer::DecoderBytes() const { return stream_->DecoderBytes(); }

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

// Every change takes the audio scope first: the mix is rendered up to the
// clock before the sound changes, so it changes at the sample the picture
// does.
void MoviePlayer::Start() {
  std::optional<Audio::Scope> scope;
  if (sound_) scope.emplace();
  const bool wasPlaying = Playing();
  Rebase();
  playing_ = true;
  if (!wasPlaying) RestartSound();
}

void MoviePlayer::Halt() {
  std::optional<Audio::Scope> scope;
  if (sound_) scope.emplace();
  Rebase();
  playing_ = false;
  if (sound_) sound_->Halt();
}

void MoviePlayer::Seek(int64_t positionUs) {
  std::optional<Audio::Scope> scope;
  if (sound_) scope.emplace();
  const int64_t target = std::clamp<int64_t>(positionUs, 0, LengthUs());
  // A seek to where a sounding movie is (a start from the beginning seeks
  // to 0 right after starting) keeps its voice instead of reading the file
  // anew.
  const bool inPlace = sound_ && playing_ && sound_->playing() && target == PositionUs();
  basePositionUs_ = target;
  baseClockUs_ = ReadMicroseconds();
  if (!inPlace) RestartSound();
}

void MoviePlayer::SetSpeed(double factor) {
  std::optional<Audio::Scope> scope;
  if (sound_) scope.emplace();
  Rebase();
  const bool wasAudible = Audible();
  speed_ = std::isfinite(factor) ? std::clamp(factor, 0.0, kMaxSpeed) : 1.0;
  if (!sound_) return;
  if (Audible()) sound_->SetFrequency(static_cast<int32_t>(std::lround(soundRate_ * speed_)));
  if (Audible() != wasAudible) RestartSound();
}

void MoviePlayer::SetVolume(int level) {
  volume_ = level;
  if (!sound_) return;
  Audio::Scope scope;
  sound_->SetGain(MovieVolumeGain(level));
}

void MoviePlayer::Refresh(pixman_image_t* pixels) {
  // At the end the last frame stays.
  stream_->ShowFrameAt(std::min(PositionUs(), LengthUs() - 1), pixels);
}

Handle OpenMovieImage(const std::string& utf8Path) {
  ImageFailure failure;
  std::unique_ptr<MovieStream> stream = MovieStream::Open(utf8Path, &failure);
  if (!stream) {
    SetLastImageFailure(failure);
    return kNoHandle;
  }
  pixman_image_t* pixels = NewPixels(stream->Width(), stream->Height());
  if (!pixels) {
    SetLastImageFailure(FailureOfKind(ImageFailureKind::OutOfMemory));
    return kNoHandle;
  }
  auto store = std::make_shared<PixelStore>(pixels);
  auto player = std::make_shared<MoviePlayer>(std::move(stream));
  player->Refresh(pixels);
  player->AttachSound(utf8Path);
  store->frames = player;
  SetLastImageFailure({});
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

int64_t MovieDecoderBytes(Handle graphic) {
  auto movie = FindMovie(graphic);
  return movie ? movie->DecoderBytes() : -1;
}

}  // namespace Platform
