// Movies shown as pictures: the start of a loaded or re-shown movie, the
// movie effects (speed, seek, volume), the settings and state taken each
// frame, and the movie's time and length as picture properties.
#pragma once

#include <cstdint>

struct Game_Picture;

// The platform volume level (0..10000) of a movie at volumePercent under the
// movie master volume (system variable 100, percent).
int32_t MovieVolumeLevel(int32_t volumePercent, int32_t masterPercent);
// The master volume as the system state holds it now.
int32_t MovieMasterVolume();

// Starts the graphic's movie from its beginning; false when the graphic
// holds no movie.
bool RestartMovieFromBeginning(int32_t graphic);

// A fresh load of a movie source: started from the beginning at the master
// volume; the picture's movie fields take their start values. False when
// the graphic holds no movie (nothing changed).
bool StartLoadedPictureMovie(Game_Picture& p, int32_t graphic);

// The movie effect codes: 18 speed (percent; 0 or below halts), 19 seek
// (milliseconds), 20 volume (percent).
void ApplyPictureMovieSpeed(Game_Picture& p, int32_t percent);
void ApplyPictureMovieSeek(Game_Picture& p, int32_t milliseconds);
void ApplyPictureMovieVolume(Game_Picture& p, int32_t percent);

// A picture's movie made anew by a reload (started from its beginning, as
// every load starts one) is halted at once at the position the picture kept:
// a frame drawn before the next update applies the kept settings shows the
// right picture, and no sound plays from the beginning meanwhile.
void HoldReloadedPictureMovie(const Game_Picture& p);

// Once per frame: settings changed since the last frame go to the movie; a
// movie's position and playing state are read back; a looping movie that
// ended starts again.
void UpdatePictureMovie(Game_Picture& p);

// The movie's time in milliseconds (its length once it halted within 24 ms
// of its end) and its length in milliseconds.
int32_t PictureMovieTime(const Game_Picture& p);
int32_t PictureMovieLength(const Game_Picture& p);
