// Numbers a game can hold at their extremes (INT32_MIN, -1, INT32_MAX) given
// to the commands whose arithmetic overflowed, each game then running a few
// dozen frames: the sanitizer build's runner stops at the first signed
// overflow, so a case passes there only when the arithmetic stays in range.
#include <gtest/gtest.h>

#include <climits>

#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/sound_file_writer.h"

namespace {

using scenario::Line;
using scenario::kSetConstant;
using scenario::kTextKind;
using scenario::kNeutralTint;
using scenario::kVar;
namespace Code = EventCommandCode;

// Variables 1..3 hold the extremes the lines name.
constexpr int32_t kMin = kVar + 1, kMax = kVar + 2, kMinusOne = kVar + 3;
// Value ids of the system variables and the player's attributes.
constexpr int32_t kSysVar = 9000000;
constexpr int32_t kSysChoiceMarginY = kSysVar + 27, kSysBgmSpeed = kSysVar + 96;
constexpr int32_t kPlayerAttribute = 9180000;  // + digit: 2 half-tile X, 3 half-tile Y
constexpr int32_t kPlayerId = -2;
// Effect command targets and operations (args[1] = target | op << 4).
constexpr int32_t kEffectPictures = 0, kEffectCharacter = 1, kEffectScreen = 2;
constexpr int32_t kCharacterShake = 1, kViewGlide = 0;
constexpr int32_t kPictureZoomWave = 7, kPatternOnce = 8, kPatternLoop = 9, kPatternRoundTrip = 10;
// The sound command: play (0) background music (kind 0) by file name (source 2).
constexpr int32_t kPlayMusicFile = 2 << 24;
// Play background music number 65,535, which stops the music.
constexpr int32_t kStopMusic = 0xFFFF << 8;
constexpr int32_t kHalfTileTransfer = 1;

EventCommandLine AssignConstant(int32_t id, int32_t value) {
  return Line(0, {Code::VariableOperation, id, value, 0, kSetConstant});
}

struct ExtremeCase {
  const char* name;
  std::vector<EventCommandLine> lines;
};

class ExtremeValueScenario : public scenario::ScenarioTest, public ::testing::WithParamInterface<ExtremeCase> {};

TEST_P(ExtremeValueScenario, RunsWithoutOverflow) {
  std::vector<EventCommandLine> lines = {AssignConstant(kMin, INT32_MIN), AssignConstant(kMax, INT32_MAX),
                                         AssignConstant(kMinusOne, -1)};
  for (const EventCommandLine& l : GetParam().lines) lines.push_back(l);
  ASSERT_TRUE(WriteGame(scenario::BasicGameRunningOnce(lines)));
  const std::vector<uint8_t> wave = soundfiles::WaveFile(soundfiles::Tone(22050, 1, 440, 2.0));
  ASSERT_TRUE(WriteFile("Data/BGM/tone.wav", std::string(wave.begin(), wave.end())));
  const scenario::RunResult run = Run(90);
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run;
}

std::vector<EventCommandLine> ShowTextPicture() {
  return {Line(0, {Code::Picture, kTextKind, 1, 0, 0, 0, 1, 255, 100, 100, 100, 0, 0, kNeutralTint}, {"x"})};
}

std::vector<EventCommandLine> With(std::vector<EventCommandLine> first, const std::vector<EventCommandLine>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

const ExtremeCase kCases[] = {
    {"transfer", {Line(0, {Code::Transfer, -1, kMax, kMin, -1})}},
    {"transfer_half_tiles", {Line(0, {Code::Transfer, -1, kMin, kMax, -1, kHalfTileTransfer})}},
    {"scroll", {Line(0, {Code::ScrollScreen, 0, kMax, kMin}), Line(0, {Code::ScrollScreen, 0, kMin, kMax})}},
    {"screen_shake", {Line(0, {Code::ShakeScreen, 0, kMax})}},
    {"character_shake",
     {Line(0, {Code::Effect, kEffectCharacter | kCharacterShake << 4, kMax, kPlayerId, 0, kMax, kMin, kMax}),
      Line(0, {Code::Wait, 20}),
      Line(0, {Code::Effect, kEffectCharacter | kCharacterShake << 4, kMinusOne, kPlayerId, 0, kMin, kMax, kMax})}},
    {"view_glide",
     {Line(0, {Code::Effect, kEffectScreen | kViewGlide << 4, kMax, 0, 0, kMax, kMin, kMax}),
      Line(0, {Code::Wait, 20}),
      Line(0, {Code::Effect, kEffectScreen | kViewGlide << 4, 5, 0, 0, kMin, kMax, kMinusOne})}},
    {"picture_zoom_wave",
     // Negative value ids are literals: the count itself can be INT32_MIN.
     With(ShowTextPicture(),
          {Line(0, {Code::Effect, kEffectPictures | kPictureZoomWave << 4, 3, 1, 1, kMax, kMin, INT32_MIN}),
           Line(0, {Code::Wait, 20}),
           Line(0, {Code::Effect, kEffectPictures | kPictureZoomWave << 4, kMax, 1, 1, kMin, kMax, kMax})})},
    {"picture_pattern_animation",
     With(ShowTextPicture(),
          {Line(0, {Code::Effect, kEffectPictures | kPatternOnce << 4, 1, 1, 1, INT32_MIN, kMax, 0}),
           Line(0, {Code::Wait, 5}),
           Line(0, {Code::Effect, kEffectPictures | kPatternLoop << 4, 1, 1, 1, kMax, kMin, 0}),
           Line(0, {Code::Wait, 5}),
           Line(0, {Code::Effect, kEffectPictures | kPatternRoundTrip << 4, 1, 1, 1, kMin, kMax, 0})})},
    {"choice_margin",
     {Line(0, {Code::VariableOperation, kSysChoiceMarginY, INT32_MAX, 0, kSetConstant}),
      Line(0, {Code::VariableOperation, kSysChoiceMarginY - 1, INT32_MIN, 0, kSetConstant}),
      Line(0, {Code::Choices, 2 | (1 << 4)}, {"a", "b"})}},
    {"player_half_tiles",
     {Line(0, {Code::VariableOperation, kPlayerAttribute + 2, INT32_MAX, 0, kSetConstant}),
      Line(0, {Code::VariableOperation, kPlayerAttribute + 3, INT32_MIN, 0, kSetConstant})}},
    {"music_file_form",
     {Line(0, {Code::Sound, kPlayMusicFile, kMax, 0, 0, kMax, kMin}, {"BGM/tone.wav"}),
      Line(0, {Code::Wait, 5}),
      Line(0, {Code::Sound, kPlayMusicFile, kMinusOne, 0, 0, kMin, kMax}, {"BGM/tone.wav"})}},
    // A fade below -1 frames leaves the fade more frames than its total for
    // a frame: the music rising and the music stopped while it plays.
    {"music_fades_far_below_zero",
     {Line(0, {Code::Sound, kPlayMusicFile, kMin, 0, 0, 100, 100}, {"BGM/tone.wav"}),
      Line(0, {Code::Wait, 5}),
      Line(0, {Code::Sound, kStopMusic, INT32_MIN})}},
    {"music_speed_while_playing",
     {Line(0, {Code::Sound, kPlayMusicFile, 0, 0, 0, 100, 100}, {"BGM/tone.wav"}),
      Line(0, {Code::Wait, 5}),
      Line(0, {Code::VariableOperation, kSysBgmSpeed, 100000, 0, kSetConstant}),
      Line(0, {Code::Wait, 5}),
      Line(0, {Code::VariableOperation, kSysBgmSpeed, INT32_MAX, 0, kSetConstant}),
      Line(0, {Code::VariableOperation, kSysVar + 95, INT32_MAX, 0, kSetConstant}),
      Line(0, {Code::VariableOperation, kSysVar + 100, INT32_MIN, 0, kSetConstant})}},
};

INSTANTIATE_TEST_SUITE_P(Commands, ExtremeValueScenario, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ExtremeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
