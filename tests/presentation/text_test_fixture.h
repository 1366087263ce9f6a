// A small headless screen with the game's text settings at known values:
// pixel scale 1, 32-pixel tiles, current data version, default fonts chosen,
// text colours white, red and green in the System database. Globals are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "platform/text.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "presentation/text/icon_list.h"
#include "presentation/text/text_block.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/text/control_codes.h"
#include "shell/errors/error_box.h"

class TextTest : public ::testing::Test {
 protected:
  static constexpr int kScreenW = 160;
  static constexpr int kScreenH = 64;
  static constexpr int32_t kFontSize = 16;
  static constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

  void SetUp() override {
    savedBasic_ = g_BasicGameData;
    savedSystem_ = g_SystemState.variables;
    saved_ = {g_ScreenScale, g_ScreenWidth, g_ScreenHeight, g_TileSize, g_FrameRatio};
    savedCompat_ = g_RuntimeState.textCompatibility;
    g_BasicGameData.SetDefaults(0, false);
    g_BasicGameData.DataVersion() = 330;
    g_ScreenScale = 1;
    g_ScreenWidth = kScreenW;
    g_ScreenHeight = kScreenH;
    g_TileSize = 32;
    g_FrameRatio = 1;
    g_RuntimeState.textCompatibility = 0;
    g_SystemState.Value(kSysDefaultFontSize) = kFontSize;
    g_SystemState.Value(kSysTextVariable23) = 8;  // ruby size
    g_SystemState.Value(kSysFontThickness) = 5;
    g_SystemState.Value(21) = 0;  // shadow offset
    savedSystemTypes_ = g_SystemDatabase.types;
    SetTextColours({kWhite, kRed, kGreen});
    SelectDefaultFonts();
    g_IconList.Release();
    Platform::Internal::ResizeBackBuffer(kScreenW, kScreenH);
    Platform::SetDrawTarget(Platform::kBackBuffer);
    Platform::SetBlendMode(Platform::kBlendAlpha, 255);
    Platform::SetDrawTint(255, 255, 255);
    Platform::SetSamplingMode(0);
    ClearScreen();
    ClearRecordedErrorReports();
    SetErrorBoxShowsReports(true);
  }
  void TearDown() override {
    SetErrorBoxShowsReports(false);
    ClearRecordedErrorReports();
    g_IconList.Release();
    g_FontCache.Clear();
    g_BasicGameData = savedBasic_;
    g_TextScale = 100;
    g_SystemState.variables = savedSystem_;
    g_ScreenScale = saved_[0];
    g_ScreenWidth = saved_[1];
    g_ScreenHeight = saved_[2];
    g_TileSize = saved_[3];
    g_FrameRatio = saved_[4];
    g_RuntimeState.textCompatibility = savedCompat_;
    g_SystemDatabase.types = savedSystemTypes_;
    g_SystemDatabase.RecountHeld();
    Database::NoteStructureChanged();
  }

  // Makes the System database's text colours these packed colours (one row
  // each, fields red, green, blue), as a game's data file gives them.
  static void SetTextColours(const std::vector<uint32_t>& colours) {
    if (g_SystemDatabase.types.size() <= static_cast<size_t>(kTextColourType))
      g_SystemDatabase.types.resize(static_cast<size_t>(kTextColourType) + 1);
    DatabaseTypeValues& type = g_SystemDatabase.types[static_cast<size_t>(kTextColourType)];
    type.fieldSlots = {1000, 1001, 1002};
    type.data.clear();
    for (uint32_t c : colours) {
      DatabaseData row;
      row.strings.clear();
      row.numbers = {static_cast<int32_t>((c >> 16) & 0xFF), static_cast<int32_t>((c >> 8) & 0xFF),
                     static_cast<int32_t>(c & 0xFF)};
      type.data.push_back(std::move(row));
    }
    g_SystemDatabase.RecountHeld();
    Database::NoteStructureChanged();
  }

  static void ClearScreen() {
    Platform::SetBlendMode(0, 255);
    Platform::DrawRect(0, 0, kScreenW, kScreenH, 0x000000, true);
    Platform::SetBlendMode(Platform::kBlendAlpha, 255);
  }

  // A block ready to lay out.
  static TextBlock Block(const std::string& text) {
    TextBlock block;
    block.sourceText = text;
    return block;
  }

  // The font the drawer uses for slot 0 at a size (no edge, anti-aliased).
  static Platform::Handle FontAt(int32_t size, int32_t edge = 0) {
    return g_FontCache.GetFont(0, size, g_SystemState.Value(kSysFontThickness), edge, kAntialiasDefault);
  }
  static int32_t Width(const std::string& text, int32_t size = kFontSize) {
    return Platform::MeasureTextWidth(text, FontAt(size));
  }

  // Straight colour (0xRRGGBB) of a back-buffer pixel.
  static uint32_t Pixel(int x, int y);
  // Pixels of the back buffer whose red, green or blue exceeds the level, in
  // the rectangle [x1, x2) x [y1, y2).
  static int CountLit(int x1, int y1, int x2, int y2, int level = 64);
  // Bounding box of lit pixels; false when none.
  static bool LitBox(int* x1, int* y1, int* x2, int* y2, int level = 64);

  static std::string Marker(DisplayCode op, int32_t value = 0) { return MakeMarker(op, value); }

 private:
  BasicGameData savedBasic_{false};
  SystemVariableRecord savedSystem_;
  std::array<int32_t, 5> saved_{};
  uint8_t savedCompat_ = 0;
  std::vector<DatabaseTypeValues> savedSystemTypes_;
};

inline uint32_t TextTest::Pixel(int x, int y) {
  pixman_image_t* back = Platform::Internal::BackBufferPixels();
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(back));
  const uint32_t p = reinterpret_cast<uint32_t*>(bits + size_t(y) * pixman_image_get_stride(back))[x];
  return p & 0xFFFFFF;
}

inline int TextTest::CountLit(int x1, int y1, int x2, int y2, int level) {
  int count = 0;
  for (int y = std::max(y1, 0); y < std::min(y2, kScreenH); ++y)
    for (int x = std::max(x1, 0); x < std::min(x2, kScreenW); ++x) {
      const uint32_t p = Pixel(x, y);
      if (int((p >> 16) & 0xFF) > level || int((p >> 8) & 0xFF) > level || int(p & 0xFF) > level) ++count;
    }
  return count;
}

inline bool TextTest::LitBox(int* x1, int* y1, int* x2, int* y2, int level) {
  bool any = false;
  *x1 = kScreenW, *y1 = kScreenH, *x2 = -1, *y2 = -1;
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x)
      if (CountLit(x, y, x + 1, y + 1, level) > 0) {
        any = true;
        *x1 = std::min(*x1, x), *y1 = std::min(*y1, y), *x2 = std::max(*x2, x + 1), *y2 = std::max(*y2, y + 1);
      }
  return any;
}
