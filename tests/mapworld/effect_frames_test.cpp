// The effect command's character and screen targets as the map scene draws
// them: each effect started by a command line of a map event, the frames
// advanced as the frame step advances them, and chosen frames put side by
// side into one golden strip.
#include <gtest/gtest.h>

#include "interpreter/event_context.h"
#include "mapworld/map_scene.h"
#include "tests/mapworld/drawing_fixture.h"
#include "tests/support/command_list_builder.h"

namespace {

using drawtest::kScreenH;
using drawtest::kScreenW;
using drawtest::kTile;

constexpr int32_t kCommandEvent = 1, kTargetEvent = 2;
constexpr int32_t kEffectCode = 290;
enum : int32_t { kCharacterTarget = 1, kScreenTarget = 2 };
// A point of the target event's body (it stands on tile (2, 1): 16 x 24 up
// from the bottom of that tile) and one of the ground beside it.
constexpr int kBodyX = 2 * kTile + 8, kBodyY = 2 * kTile - 8;
constexpr int kGroundX = 3 * kTile + 8, kGroundY = 2 * kTile + 8;

struct Film {
  const char* golden;
  std::vector<int32_t> line;  // the effect command line
  std::vector<int> captures;  // frames after the command's frame
};

class EffectFramesTest : public drawtest::MapDrawTest {
 protected:
  void SetUp() override {
    MapDrawTest::SetUp();
    InstallInterpreter();
    // Teal characters (red 20 per cell) on the blue ground.
    PutSheet("Teal.png", 0xFF008080u);
  }
  // A fresh map each film: no effect of an earlier one runs on.
  void EnterMap() {
    MapData map = maptest::BlankMap(4, 3);
    map.events.push_back(maptest::Event(kCommandEvent, 0, 0, {maptest::Page("", EventTrigger::ActionKey)}));
    map.events.push_back(maptest::Event(kTargetEvent, 2, 1, {maptest::Page("Teal.png", EventTrigger::ActionKey)}));
    Enter(map, Sheet({0}));
  }
  void TearDown() override {
    g_SystemState.SetScreenEffect(-1, 0, 0, 0, 0);
    MapDrawTest::TearDown();
  }
  static int32_t Effect(int32_t target, int32_t op) { return target | op << 4; }

  // One game frame as the frame step runs it: the map, the running line,
  // the screen's timers.
  static void Frame() {
    g_StepCounter = 0;
    g_Map.Update();
    ForegroundContext().RunFrame();
    g_SystemState.UpdateTone();
  }
  // The frame's drawing around the map scene, in the frame step's order:
  // into the effect screen while an effect is on, the map with its tone,
  // then both effect stages.
  static void Draw(MapScene& scene) {
    g_SystemState.ApplyScreenEffect(0);
    Platform::ClearTarget();
    g_SystemState.ApplyColorTone(false, false, nullptr);
    scene.Draw();
    g_SystemState.ApplyColorTone(true, false, nullptr);
    Platform::SetDrawTint(255, 255, 255);
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    g_SystemState.ApplyScreenEffect(1);
    g_SystemState.ApplyScreenEffect(2);
  }
  static uint32_t Grab(int x, int y) { return gfxtest::Back(x, y) | 0xFF000000u; }

  // The plain frame, then the command's frame and the frames after it; the
  // captured frames side by side.
  std::vector<uint32_t> Shoot(const Film& film, std::vector<uint32_t>* plain) {
    EnterMap();
    g_SystemState.SetScreenEffect(-1, 0, 0, 0, 0);
    MapScene scene;
    Draw(scene);
    for (int y = 0; y < kScreenH; ++y)
      for (int x = 0; x < kScreenW; ++x) plain->push_back(Grab(x, y));
    EventContext& context = ForegroundContext();
    context.Reset(true);
    context.StartOwnCopy(gamefiles::CommandListBuilder().Add(0, film.line).Build(), kCommandEvent, -1);
    const int w = kScreenW * static_cast<int>(film.captures.size());
    std::vector<uint32_t> strip(size_t(w) * kScreenH);
    int done = -1;
    for (size_t i = 0; i < film.captures.size(); ++i) {
      for (; done < film.captures[i]; ++done) Frame();
      Draw(scene);
      for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x) strip[size_t(y) * w + i * kScreenW + x] = Grab(x, y);
    }
    return strip;
  }
  static uint32_t At(const std::vector<uint32_t>& strip, size_t frames, size_t frame, int x, int y) {
    return strip[size_t(y) * kScreenW * frames + frame * kScreenW + size_t(x)];
  }
  static uint32_t AtPlain(const std::vector<uint32_t>& plain, int x, int y) {
    return plain[size_t(y) * kScreenW + size_t(x)];
  }
};

int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

TEST_F(EffectFramesTest, CharacterFlashFadesOutOverItsFrames) {
  // Red +100 %, green -100 %, blue 0 over 8 frames.
  const Film film{"effects_character_flash",
                  {kEffectCode, Effect(kCharacterTarget, 0), 8, kTargetEvent, 0, 100, -100, 0},
                  {0, 2, 4, 6, 8}};
  std::vector<uint32_t> plain;
  const std::vector<uint32_t> strip = Shoot(film, &plain);
  const uint32_t body = AtPlain(plain, kBodyX, kBodyY);
  const uint32_t first = At(strip, 5, 0, kBodyX, kBodyY);
  // Full strength: the body's red added once more, blue unchanged.
  EXPECT_EQ(Red(first), std::min(2 * Red(body), 255));
  EXPECT_EQ(Blue(first), Blue(body));
  // Half-way the added red is about half; at the end the body is as it was.
  const uint32_t half = At(strip, 5, 2, kBodyX, kBodyY);
  EXPECT_NEAR(Red(half), Red(body) + Red(body) / 2, 2);
  EXPECT_EQ(At(strip, 5, 4, kBodyX, kBodyY), body);
  EXPECT_EQ(At(strip, 5, 0, kGroundX, kGroundY), AtPlain(plain, kGroundX, kGroundY)) << "the ground is not flashed";
  EXPECT_TRUE(golden::MatchesGoldenPixels(film.golden, kScreenW * 5, kScreenH, strip));
}

TEST_F(EffectFramesTest, CharacterShakeBlinkAndOpacityGlide) {
  const Film films[] = {
      // Shake 4 across, 2 down, 3 swings of period 4.
      {"effects_character_shake", {kEffectCode, Effect(kCharacterTarget, 1), 4, kTargetEvent, 0, 4, 2, 3},
       {0, 2, 4, 6, 10}},
      // Blink (triangle) of blue +100 %, period 4.
      {"effects_character_blink", {kEffectCode, Effect(kCharacterTarget, 2), 4, kTargetEvent, 0, 0, 0, 100},
       {0, 2, 4, 6, 8}},
      // Opacity glide to -200 over 8 frames.
      {"effects_character_opacity", {kEffectCode, Effect(kCharacterTarget, 4), 8, kTargetEvent, 0, -200},
       {0, 2, 4, 6, 8}},
  };
  for (const Film& film : films) {
    SCOPED_TRACE(film.golden);
    std::vector<uint32_t> plain;
    const std::vector<uint32_t> strip = Shoot(film, &plain);
    EXPECT_TRUE(golden::MatchesGoldenPixels(film.golden, kScreenW * 5, kScreenH, strip));
  }
}

TEST_F(EffectFramesTest, ScreenFilterAndBlurOverTheWholeView) {
  const Film films[] = {
      // Stage 1, relative: saturation -255 over 8 frames, grey at the end.
      {"effects_screen_target_grey", {kEffectCode, Effect(kScreenTarget, 11), 8, 0, 0, 0, -255, 0}, {0, 2, 4, 6, 8}},
      // Stage 1 blur of 3 over 4 frames, then held.
      {"effects_screen_target_blur", {kEffectCode, Effect(kScreenTarget, 13), 4, 0, 0, 3}, {0, 1, 2, 4, 6}},
  };
  for (const Film& film : films) {
    SCOPED_TRACE(film.golden);
    std::vector<uint32_t> plain;
    const std::vector<uint32_t> strip = Shoot(film, &plain);
    const uint32_t body = At(strip, 5, 4, kBodyX, kBodyY);
    if (film.line[1] == Effect(kScreenTarget, 11)) {
      // Grey: every channel equal, on the characters and the ground alike.
      EXPECT_EQ(Red(body), Green(body));
      EXPECT_EQ(Green(body), Blue(body));
      const uint32_t ground = At(strip, 5, 4, kGroundX, kGroundY);
      EXPECT_EQ(Red(ground), Blue(ground));
      EXPECT_NE(At(strip, 5, 0, kBodyX, kBodyY), body) << "the first frame is not grey yet";
    } else {
      // A blur mixes the body's edge with the ground beside it.
      EXPECT_NE(At(strip, 5, 4, 2 * kTile, kBodyY), AtPlain(plain, 2 * kTile, kBodyY));
    }
    EXPECT_TRUE(golden::MatchesGoldenPixels(film.golden, kScreenW * 5, kScreenH, strip));
  }
}

}  // namespace
