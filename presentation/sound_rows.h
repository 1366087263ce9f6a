// What the sound manager reads and keeps around its tables: the System
// Database sound rows, the Game.ini sound setting, the live volume percents
// and file names, whole sound files. Internal to the sound files of
// presentation/.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sound_rows {

// The sound kinds: music, background sound, sound effects.
inline constexpr int32_t kBgm = 0, kBgs = 1, kSe = 2;
// A percentage as a factor.
inline constexpr double kPercentToFactor = 0.01;
// Fields of the System Database sound rows.
inline constexpr int32_t kFieldFile = 0;
inline constexpr int32_t kFieldVolume = 1;
inline constexpr int32_t kFieldTempo = 2;
inline constexpr int32_t kFieldLoopOrKey = 3;
inline constexpr int32_t kMidiKeyShiftLimit = 24;
inline constexpr int32_t kBgmMidiFlagExtraRows = 20;
// Platform play types.
inline constexpr int32_t kPlayBackground = 1;
inline constexpr int32_t kPlayLoop = 3;
// Platform load modes.
inline constexpr int32_t kLoadDecoded = 0;
inline constexpr int32_t kLoadCompressed = 2;

inline int32_t TypeOf(int32_t kind) { return kind + 1; }
// The loaded-file cache of a kind (music and background sounds share one).
std::map<std::string, int32_t>& CacheOf(int32_t kind);
int32_t RowCount(int32_t kind);
// Row fields; rows outside the type read as empty and 0.
std::string RowFile(int32_t kind, int32_t row);
int32_t RowNumber(int32_t kind, int32_t row, int32_t field);
// Database volume with 0 read as 100.
int32_t RowVolume(int32_t kind, int32_t row);
bool IsMidiName(const std::string& name);

// Game.ini SEandBGM: whether music and background sounds, or effects, play.
bool MusicEnabled();
bool EffectsEnabled();

// Live system-state values: volume percents (100, 101, 102), the volume
// of the music and background sound last started (95, 97, kept in step with
// the first of their settings), their numbers, files (system strings 33,
// 34), and their settings (volume, tempo, loop start).
int32_t& VolumePercent(int32_t kind);
int32_t& SettingsVolume(int32_t kind);
int32_t& PlayingNumber(int32_t kind);
std::string& PlayingFile(int32_t kind);
void SetSettings(int32_t kind, int32_t volume, int32_t tempo, int32_t loop);
void SetSettingsVolume(int32_t kind, int32_t volume);
void SetSettingsTempo(int32_t kind, int32_t tempo);
// Dynamic slots of the runtime state.
int32_t SlotBase(int32_t kind);
int32_t& SlotCounter(int32_t kind);

// Starts a music or background sound looping (fromStart 1 from its
// beginning, 0 from where it was placed). A start the mixer refuses (every
// source taken, a stream that cannot start) is reported in test play with
// the file's name, as refused effects are.
void StartLoopedSound(int32_t handle, int32_t fromStart, const std::string& name);

// The cache key of a sound the game names (relative to the data folder):
// every spelling of one file gets the key of that file. Empty when the name
// leaves the data folder (a climb, an absolute path, a link out): such a
// name is refused before anything is looked up.
std::string SoundCacheKey(const std::string& name);

// Reads a whole game file (archives included); false when it cannot be opened.
bool ReadSoundFile(const std::string& path, std::vector<uint8_t>* bytes);

}  // namespace sound_rows
