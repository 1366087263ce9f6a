// Whole-game scenario tests: a fixture that writes a game into a scratch
// folder, runs the built `runner` program on it headless, as a player starts
// it, and reads back what a player or author sees.
//
// One scenario in a few lines:
//
//   class MyScenario : public scenario::ScenarioTest {};
//   TEST_F(MyScenario, TouchingTheSignShowsItsText) {
//     shellgame::GameSpec game = scenario::BasicGame();       // 320 x 240, one map, hero at (10, 7)
//     game.maps[0].data.events.push_back(...);                // whatever the scenario needs
//     ASSERT_TRUE(WriteGame(game));                           // Data/ and the basic images
//     WriteInput("30 key Right down\n+20 key Right up\n");   // the player's keys (README: scripted input)
//     const scenario::RunResult run = Run(120);               // 120 frames, then an orderly close
//     ASSERT_EQ(run.exitCode, 0) << run;                      // `<< run` shows its output on failure
//     EXPECT_TRUE(ScreenshotMatchesGolden("touch_sign", 8, 200));
//     EXPECT_EQ(ErrorLog(), "");
//   }
//
// What the fixture gives:
//   folder_                 the scratch game folder (ends in '/'); the current
//                           folder of the runner, removed after a passing test
//                           and kept (its path printed) after a failing one or
//                           when RUNNER_KEEP_SCENARIO=1
//   BasicGame()             a small complete game: tile sheet, hero, window
//                           skin, cursors and text colours; WriteGame writes
//                           their images beside the data
//   WriteGame(game)         the game's Data/ folder through the test-side writer
//   WriteFile(rel, bytes)   any further file of the game folder
//   WriteInput(script)      the input script the next Run plays
//   Run(frames, args, env)  runs the runner headless for `frames` presented
//                           frames (RUNNER_FRAMES), with the input script when
//                           one was written, the final frame saved to
//                           screenshot.png; extra arguments (e.g.
//                           "Test_Of_Main") and environment settings. A run
//                           ends only by itself: no real-time limit cuts it,
//                           so its outcome is the same on a slow or busy
//                           machine (a run hung for three minutes is ended
//                           and fails the test, naming it). A game whose
//                           frame never ends states RUNNER_FRAME_SECONDS in
//                           `env`; a run in a window whose box nobody
//                           answers states RUNNER_BOX_SECONDS.
//   SignalOnceFileExists(signal, rel)
//                           the next Run sends the signal to the runner as
//                           soon as the file appears in the game folder
//   SignalAtFileStep(signal, step)
//                           the next Run sends the signal to the runner as it
//                           takes a step on a file (opens it, renames a file
//                           to it: file_step_signal.h), a stage of the
//                           program reached whatever the machine's speed
//   ReadFile(rel), Exists(rel), GameIni(), ErrorLog(), EndedForTooLargeFile(...)
//   ScreenshotMatchesGolden(name, channelTolerance, allowedMismatches)
//                           the final frame against tests/scenario/golden/<name>.png;
//                           tolerance 0 and no mismatches where everything drawn
//                           is integer arithmetic (tiles, characters, rectangles);
//                           text goes through FreeType's anti-aliasing, so a
//                           frame with text states a tolerance. A missing golden
//                           is written from the frame and the test fails (look
//                           at it before committing); RUNNER_UPDATE_GOLDEN=1
//                           rewrites every golden a run compares.
//   ImageMatchesGolden(rel, name, ...)
//                           the same for another PNG of the folder (a window
//                           capture, a picture the game saved)
//
// The runner's path comes from the build (RUNNER_BINARY), so each build's tests
// run that build's runner: the sanitizer build runs the whole program under
// the sanitizers, screenshot writer included.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/scenario/file_step_signal.h"
#include "tests/support/game_folder.h"

// RUNNER_TEST_ASAN in a build with AddressSanitizer, whose shadow memory
// leaves no room for the runs under a small address-space limit.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNNER_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RUNNER_TEST_ASAN 1
#endif

namespace scenario {

struct RunResult {
  int exitCode = -1;      // the program's exit code; -1 when it did not exit by itself
  int signal = 0;         // the signal that ended it, if any
  bool signalSent = false;  // the signal of SignalOnceFileExists was sent
  // Real time from the signal's sending to the program's end (within 5 ms).
  std::chrono::steady_clock::duration endAfterSignal{};
  std::string out, err;   // its standard output and standard error
};
std::ostream& operator<<(std::ostream& os, const RunResult& run);

// The leak sanitizer's setting that leaves out what the window system's
// libraries keep at exit ("suppressions=" and the project's list).
std::string WindowLeakSuppressions();
// The settings of a run in a real (off-screen) window: no headless mode,
// the window system's leaks left out; `more` added after them.
std::vector<std::pair<std::string, std::string>> RealWindowRun(
    std::vector<std::pair<std::string, std::string>> more = {});

// The basic game's sizes and places.
constexpr int kTile = 16;
constexpr int kScreenWidth = 320, kScreenHeight = 240;
constexpr int kMapWidth = 20, kMapHeight = 15;
constexpr int kStartX = 10, kStartY = 7;

// Base tiles of the basic tile sheet (solid colours): 0 grass, 1 path,
// 2 water (blocks), 3 wall (blocks), 4 sand, 5 stone, 6 dark, 7 red.
inline constexpr char kMarkerSheet[] = "CharaChip/Marker.png";

enum BasicTile : int32_t { kGrass = 0, kPath, kWater, kWall, kSand, kStone, kDark, kRed };

// Argument values the scenarios' command lines share.
inline constexpr int32_t kVar = 2000000;            // normal variable 0
inline constexpr int32_t kStr = 3000000;            // string variable 0
inline constexpr int32_t kSetConstant = 0x4 | 0x8;  // variable operation: set, both sides constants
inline constexpr int32_t kStringSet = 0, kStringWriteFile = 6 << 8;  // string operation: set, write to a file
inline constexpr uint8_t kAutoRunWhenEqual = 0x21;  // page: runs by itself while the variable equals
// Picture commands: text and window pictures, centred, moving, the keep
// marker of a changed picture, and the colour that tints nothing.
inline constexpr int32_t kTextKind = 2 << 4, kWindowKind = 3 << 4, kCentre = 1 << 12, kMove = 1;
inline constexpr int32_t kKeep = -1000000;
inline constexpr int32_t kNeutralTint = 0x646464;

// A game of one 20 x 15 map of grass, the hero at (10, 7), window images
// and text colours, shown at 320 x 240; besides the hero's sheet (a colour
// per direction: down blue, left yellow, right magenta, up cyan) it brings
// kMarkerSheet, a character sheet of one red block for events. The game
// needs about 35 frames to start. Its common event 0 is "Title" with
// no trigger; add lines or events as the scenario needs.
shellgame::GameSpec BasicGame();

// The common variable the once-only start event counts on (variable 0).
inline constexpr int32_t kStartedVariable = 2000000;
// BasicGame whose common event 0 runs `lines` once as the game starts: it
// runs while common variable 0 is 0 and sets it to 1 first (an end line is
// added).
shellgame::GameSpec BasicGameRunningOnce(std::vector<EventCommandLine> lines);

// A map event at (x, y) with one page: the given trigger (EventTrigger) and
// command lines (an end line is added), drawn with `graphic` (a file under
// Data/, "" for none).
MapEventDefinition MakeEvent(int32_t id, int32_t x, int32_t y, uint8_t trigger,
                             std::vector<EventCommandLine> lines, const std::string& graphic = "");

// The stored bytes of a common event with `lines` lines of four bytes each
// (no arguments, strings or route) in place of its own: millions of lines,
// which the test never makes, for a few bytes each.
std::vector<uint8_t> StoredEventOfEmptyLines(const gamefiles::StoredCommonEvent& stored, int32_t lines);

// One command line.
EventCommandLine Line(int8_t indent, std::vector<int32_t> args, std::vector<std::string> strings = {});

class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  bool WriteGame(const shellgame::GameSpec& game);
  bool WriteFile(const std::string& relative, const std::string& bytes);
  void WriteInput(const std::string& script);
  void SignalOnceFileExists(int signal, const std::string& relative) {
    signal_ = signal;
    signalFile_ = relative;
  }

  void SignalAtFileStep(const FileStepSignal& step) { fileStep_ = step; }

  RunResult Run(int frames, const std::vector<std::string>& args = {},
                const std::vector<std::pair<std::string, std::string>>& env = {});

  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  std::string GameIni() const { return ReadFile("Game.ini"); }
  std::string ErrorLog() const { return ReadFile("Game_ErrorLog.txt"); }
  std::string ScreenshotPath() const { return folder_ + "screenshot.png"; }

  ::testing::AssertionResult ScreenshotMatchesGolden(const std::string& name, int channelTolerance = 0,
                                                     int allowedMismatches = 0) const;
  // The same for another image of the game folder (a window capture).
  ::testing::AssertionResult ImageMatchesGolden(const std::string& relative, const std::string& name,
                                                int channelTolerance = 0, int allowedMismatches = 0) const;

  // A run ended for a data file too large to read: in order and as a
  // failure (exit code 1), the log naming `logNeedle` and no out-of-memory
  // end, and the file (`relative`, as `stored` before the run) kept under
  // its name, since too large says nothing of damage.
  ::testing::AssertionResult EndedForTooLargeFile(const RunResult& run, const std::string& logNeedle,
                                                  const std::string& relative, const std::string& stored) const;

  // The address space the next runs may take (setrlimit RLIMIT_AS; 0: no
  // limit). The sanitizer build cannot run under one (its shadow memory
  // alone is larger).
  void LimitAddressSpace(uint64_t bytes) { addressSpaceLimit_ = bytes; }
  // The size the next runs may give a file (setrlimit RLIMIT_FSIZE, with
  // SIGXFSZ ignored, so a write past it fails with EFBIG, which the writer
  // takes as a full disk; negative: no limit). The runner's standard output
  // and error then come through pipes, which the limit does not touch.
  void LimitFileSize(int64_t bytes) { fileSizeLimit_ = bytes; }

  std::string folder_;

 private:
  bool hasInput_ = false;
  int signal_ = 0;
  std::string signalFile_;
  FileStepSignal fileStep_;
  uint64_t addressSpaceLimit_ = 0;
  int64_t fileSizeLimit_ = -1;
};

// The steps of a test under another user's effective id while the test
// runs as the superuser, whom no file's rights bind; a runner started then
// runs wholly as that user. HandOver lets that user in and write. Nothing
// changes for an ordinary user.
class AsAnotherUser {
 public:
  explicit AsAnotherUser(bool wanted) : switched_(wanted && ::geteuid() == 0 && ::seteuid(kOtherUser) == 0) {}
  ~AsAnotherUser() {
    if (switched_) EXPECT_EQ(::seteuid(0), 0);
  }
  bool Usable(bool wanted) const { return !wanted || switched_ || ::geteuid() != 0; }
  // Gives the superuser's game folder, and all in it, to that user (the
  // runner writes its settings, logs and screenshot there).
  static bool HandOver(const std::string& folder) {
    if (::geteuid() != 0) return true;
    if (::chown(folder.c_str(), kOtherUser, kOtherUser) != 0) return false;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
      if (::lchown(item.path().c_str(), kOtherUser, kOtherUser) != 0) return false;
    return true;
  }

 private:
  static constexpr uid_t kOtherUser = 65534;
  bool switched_;
};

}  // namespace scenario
