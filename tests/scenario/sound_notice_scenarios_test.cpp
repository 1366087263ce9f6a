// A game in a window on a machine with no audio output device: it plays on
// without sound, and the one line that says so is whole and in the game's
// language, said once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/sound_file_writer.h"

namespace {

using scenario::Line;
namespace Code = EventCommandCode;

class SoundNoticeScenario : public scenario::ScenarioTest {};

// The sound command: play (0) background music (kind 0) by file name (source 2).
constexpr int32_t kPlayMusicFile = 2 << 24;

// A Japanese game and an English one on a Japanese system. The sound
// library is given no output it knows (ALSOFT_DRIVERS), so no device opens
// on a machine that has one too.
TEST_F(SoundNoticeScenario, NoAudioDeviceIsToldOnceInTheGamesLanguage) {
  struct Row {
    const char* name;
    uint8_t gameLanguage;  // byte 20 of Game.dat: 0 Japanese, 1 English
    std::string line;
  };
  const Row rows[] = {
      {"a Japanese game", 0, "runner: 音声出力デバイスを開けませんでした。音なしで動きます\n"},
      {"an English game", 1, "runner: no audio output device could be opened; the game runs without sound\n"},
  };
  const std::vector<uint8_t> wave = soundfiles::WaveFile(soundfiles::Tone(22050, 1, 440, 0.5));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    shellgame::GameSpec game =
        scenario::BasicGameRunningOnce({Line(0, {Code::Sound, kPlayMusicFile, 0, 0, 0, 100, 100}, {"BGM/tone.wav"})});
    game.gameDat.byteSettings[17] = 1;  // the Japanese locale: the language is byte 20's
    game.gameDat.byteSettings[20] = row.gameLanguage;
    ASSERT_TRUE(WriteGame(game));
    ASSERT_TRUE(WriteFile("Data/BGM/tone.wav", std::string(wave.begin(), wave.end())));
    const scenario::RunResult run =
        Run(60, {}, scenario::RealWindowRun({{"LC_ALL", "ja_JP.UTF-8"}, {"ALSOFT_DRIVERS", "none-known"}}));
    EXPECT_EQ(run.exitCode, 0) << run;
    const size_t said = run.err.find(row.line);
    EXPECT_NE(said, std::string::npos) << run;
    EXPECT_EQ(run.err.find(row.line, said + 1), std::string::npos) << "said twice\n" << run;
  }
}

}  // namespace
