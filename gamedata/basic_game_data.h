// The basic game data (BasicData/Game.dat): the game-wide settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How loading Game.dat ended.
enum class BasicDataLoadResult { Ok, Missing, BadEndByte, Damaged, TooLarge };

class BasicGameData {
 public:
  std::vector<uint8_t> byteSettings;
  std::vector<int16_t> shortSettings;
  std::vector<std::string> strings;
  std::vector<std::u16string> wideStrings;
  int32_t isUtf8 = -1;

  // translateTitle false leaves the default title empty: the global instance
  // is built before the interface text catalogue and the interface language
  // are ready, so the start-up calls SetDefaults again once they are.
  explicit BasicGameData(bool translateTitle = true) { SetDefaults(0, translateTitle); }

  // 35 bytes, 23 shorts, 13 strings and 13 wide strings with their defaults.
  // savedByVersion defaults to the low 16 bits of exeVersion; the title is
  // the translated default game name.
  void SetDefaults(int32_t exeVersion = 0, bool translateTitle = true);

  // Reads Game.dat at `path`. 1 on success, 0 on failure. reportProblems
  // enables the missing-file box and the newer-data warning; exeVersion is
  // the runner's version (major x 100 + minor) the warning compares with.
  int Load(const std::string& path, bool reportProblems, int32_t exeVersion);
  // missingCause, when given, is shown under the missing-file box (what the
  // caller knows of why the file is not there).
  BasicDataLoadResult LoadWithResult(const std::string& path, bool reportProblems, int32_t exeVersion,
                                     const std::string& missingCause = "");
  // Parses a whole Game.dat held in `buffer`; no message for Damaged. The
  // settings that size the screen and divide are clamped whatever the
  // result (a file that fails keeps what it stored so far).
  BasicDataLoadResult Parse(class DataFileBuffer& buffer, bool reportProblems, int32_t exeVersion);

  // Named settings.
  // A byte setting read as signed, 0 past the end of a short table.
  int32_t SignedByteSetting(size_t index) const {
    return index < byteSettings.size() ? static_cast<int8_t>(byteSettings[index]) : 0;
  }
  uint8_t TileSize() const { return byteSettings[0]; }
  bool EightDirectionGraphics() const { return byteSettings[1] == 8; }
  bool EightDirectionMovement() const { return byteSettings[2] == 8; }
  bool UseMidiLibrary() const { return byteSettings[3] == 1; }
  uint8_t FramesPerSecond() const { return byteSettings[4]; }
  // 60 divided by the frame rate (at least 1 frame per second).
  int32_t FrameRatio() const { return 60 / (byteSettings[4] < 1 ? 1 : byteSettings[4]); }
  uint8_t MidiDeviceSetting() const { return byteSettings[6]; }
  uint8_t AnimationPatterns() const { return byteSettings[7]; }
  bool StepByTwoHalfTiles() const { return byteSettings[8] == 1; }
  bool TallCollision() const { return byteSettings[9] == 1; }
  // How text is rendered: 0 anti-aliased, 1 plain, 2 at double scale.
  int32_t TextRendering() const { return SignedByteSetting(14); }
  uint8_t LocaleSetting() const { return byteSettings[17]; }
  bool SmoothScaling() const { return byteSettings[18] == 1; }
  uint8_t RunInBackground() const { return byteSettings[19]; }
  uint8_t RequestedUiLanguage() const { return byteSettings[20]; }
  bool UsesStoredScreenSize() const { return byteSettings[21] != 0; }
  uint8_t StartWindowMagnification() const { return byteSettings[32]; }
  int16_t& DataVersion() { return shortSettings[15]; }
  int16_t DataVersion() const { return shortSettings[15]; }
  int16_t ScreenWidth() const { return shortSettings[16]; }
  int16_t ScreenHeight() const { return shortSettings[17]; }
  int16_t SavedByVersion() const { return shortSettings[18]; }
  int16_t WindowMagnificationPermille() const { return shortSettings[22]; }
  // Empty before Game.dat is read (the save and file paths ask for it early).
  std::string GameTitle() const { return strings.empty() ? std::string() : strings[0]; }

 private:
  BasicDataLoadResult ParseSettings(class DataFileBuffer& buffer, bool reportProblems, int32_t exeVersion);
  // The tile size, the screen size and the divisors of shorts 1..14 within
  // their ranges.
  void ClampSettings();
};

extern BasicGameData g_BasicGameData;

// The editor version of the game data, shortSettings[15] of g_BasicGameData;
// reads like an int (g_DataVersion >= 231).
struct DataVersionAccessor {
  operator int() const { return g_BasicGameData.DataVersion(); }
};
extern const DataVersionAccessor g_DataVersion;
