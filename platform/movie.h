// Movies shown as images: a movie file loads as an image handle whose pixels
// are the movie's current frame, and these operations play, stop, seek and
// time it.
//
// LoadImageFromFile (platform/graphics.h) opens a file whose name ends in a
// movie extension (.avi .mp4 .mpg .mpeg .ogv .wmv .mov .m4v .mkv .webm) as a
// movie; the file is read through the game-file operations, so a movie
// inside an archive plays like a loose one. The movie starts halted at its
// first frame. Its sub-images show the current frame as well.
//
// Time follows the platform clock (ReadMicroseconds): in headless runs the
// virtual clock, so a run shows the same frames every time. A movie that
// reaches its end stops there and keeps its last frame; looping is the
// caller's (seek to 0 and start again). Frames are decoded on the calling
// thread when a draw needs them, never ahead of need.
//
// The movie's first audio stream plays through the sound mixer in step with
// the picture: it starts, halts, seeks and ends with it, plays pitched at
// speeds up to 4x (silent above), at the gain of the volume level (hundredths
// of a decibel above -100 dB; 0 silent). It is decoded from its own reading
// of the file, a few buffers ahead of the mix; a headless run renders it on
// the virtual clock like every other sound. A movie without an audio stream,
// or without a mixer, plays silently.
//
// Every operation answers -1 for a handle that holds no movie (and changes
// nothing).
#pragma once

#include <cstdint>
#include <string>

#include "platform/handles.h"

namespace Platform {

// True when the path ends in one of the movie extensions above (any case).
bool HasMovieFileExtension(const std::string& utf8Path);

// Plays from the current position (playType and flags are accepted for
// compatibility and ignored). 0 on success.
int StartMovie(Handle graphic, int playType = 1, int flags = 0);
// Stops at the current position. 0 on success.
int HaltMovie(Handle graphic, int flags = 0);
// Moves to a position in milliseconds (clamped to the movie). 0 on success.
int SeekMovieTo(Handle graphic, int32_t milliseconds);
// Playback rate: 1.0 normal, 0.5 half speed (clamped to 0..64). 0 on success.
int SetMovieSpeed(Handle graphic, double factor);
// Volume level 0 (silent) .. 10000 (full), clamped. 0 on success.
int SetMovieVolumeLevel(int level, Handle graphic);
// The kept volume level, -1 for no movie.
int GetMovieVolumeLevel(Handle graphic);
// Current position in milliseconds.
int32_t GetMoviePositionMs(Handle graphic);
// 1 while playing, 0 when halted or at its end.
int IsMoviePlaying(Handle graphic);
// Number of frames and the length of one frame in microseconds.
int32_t CountMovieFrames(Handle graphic);
int32_t GetMovieFrameDuration(Handle graphic);
// The bytes the movie's decoder may hold beside its image, whatever it has
// decoded so far: kMovieDecoderFrames frames of its stream's picture format
// (a movie of 1920 x 1080 in 8-bit 4:2:0, 3.1 MB a frame, may hold ~59 MB
// beside its 8.3 MB image). -1 for no movie.
inline constexpr int kMovieDecoderFrames = 16 + 1 + 2;  // references, the frame decoded, pending and shown
int64_t MovieDecoderBytes(Handle graphic);

}  // namespace Platform
