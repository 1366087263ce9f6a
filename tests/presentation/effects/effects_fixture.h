// Fixture of the screen-effect tests: the picture tests' screen and files,
// with the runtime state's transition screens made, the mask screen reset,
// and a few drawing helpers.
#pragma once

#include "gamedata/database/database.h"
#include "presentation/effects/mask_screen.h"
#include "presentation/effects/screen_transition.h"
#include "presentation/pictures/picture_effects.h"
#include "tests/presentation/pictures_fixture.h"
#include "tests/support/database_writer.h"

namespace effecttest {

using picturetest::kBlack;
using picturetest::kBlue;
using picturetest::kGreen;
using picturetest::kRed;
using picturetest::kYellow;

class EffectsTest : public picturetest::PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    g_MaskScreen.ResetAtStartUp();
    Platform::EnableMaskLayer(false);
    CreateTransitionScreens();
  }
  void TearDown() override {
    g_MaskScreen.ResetAtStartUp();
    Platform::EnableMaskLayer(false);
    g_SystemDatabase.types.clear();
    g_SystemDatabase.typeDefs.clear();
    PictureTest::TearDown();
  }
  // Fills a rectangle of the draw target with an opaque colour.
  static void Fill(int x1, int y1, int x2, int y2, uint32_t argb) {
    Platform::SetBlendMode(Platform::kBlendNone, 255);
    Platform::SetDrawTint(255, 255, 255);
    Platform::DrawRect(x1, y1, x2, y2, argb & 0xFFFFFFu, true);
  }
  // Four colour bars, each 16 pixels wide, at (x, y), 16 high.
  static void Bars(int x, int y) {
    const uint32_t colours[4] = {0xFFFFFFFFu, kRed, kGreen, 0xFF808080u};
    for (int i = 0; i < 4; ++i) Fill(x + 16 * i, y, x + 16 * (i + 1), y + 16, colours[i]);
  }
  // System Database type 11 with the rule image names, types 0..10 empty.
  static void UseRuleImages(const std::vector<std::string>& names) {
    g_SystemDatabase.types.clear();
    g_SystemDatabase.typeDefs.clear();
    for (int t = 0; t < 11; ++t) gamefiles::AddSimpleType(g_SystemDatabase, {"S", {1000}, {{0}}, {}, {}, {}, {}, 0});
    gamefiles::SimpleType rules{"rules", {2000}, {}, {}, {}, {}, {}, 0};
    for (const std::string& name : names) rules.strings.push_back({name});
    gamefiles::AddSimpleType(g_SystemDatabase, rules);
  }
  static uint32_t Pixel(int x, int y) { return gfxtest::Back(x, y) | 0xFF000000u; }
  static int Red(uint32_t p) { return gfxtest::Channel(p, 16); }
  static int Green(uint32_t p) { return gfxtest::Channel(p, 8); }
  static int Blue(uint32_t p) { return gfxtest::Channel(p, 0); }
};

}  // namespace effecttest
