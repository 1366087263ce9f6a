// Fixture of the picture tests: a 320 x 240 game screen, image files in the
// data folder written by the test-side writer, an empty picture list and
// image cache, every error report recorded, fonts for text pictures, and
// frame steps that run the picture update and draw the bands as the frame
// step does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "mapworld/game_map.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/pictures/picture_save.h"
#include "gamedata/saves/save_buffer.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "shell/errors/error_box.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/presentation/screen_fixture.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/presentation/golden_frame.h"
#include "tests/support/image_writer.h"

namespace picturetest {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kYellow = 0xFFFFFF00u;
// The report of an operation refused because the pictures holding effects are at their bound.
constexpr char kExtrasFull[] =
    "[ピクチャ] 効果などを持つピクチャの数が上限を超えたため、ピクチャ %d への操作を実行しませんでした";

// Show arguments with the picture command's defaults.
struct ShowArgs {
  int32_t divisionsX = 1, divisionsY = 1, x = 0, y = 0, pattern = 1, opacity = 255, flags = 0, frames = 0;
  int32_t zoomX = 100, zoomY = 100, angle = 0, anchor = 0, tint = kPictureNeutralTint, delay = 0;
  bool relative = false;
};

class PictureTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    ResetGameScreen(folder_);
    g_TestPlay = 0;
    g_Map.scrollX = g_Map.scrollY = 0;
    SetErrorBoxShowsReports(true);
    ResetPictures();
    g_FontCache.Clear();
    SelectDefaultFonts();
    gfxtest::FillBack(kBlack);
  }
  void TearDown() override {
    ResetPictures();
    g_FontCache.Clear();
    g_RuntimeState = RuntimeState();
    SetLiveSystemRecord(nullptr);
    SetErrorBoxShowsReports(false);
    ClearGraphicCache();
    Platform::ReleaseAllImages();
    GameDataTest::TearDown();
  }
  static void ResetPictures() {
    g_PictureList.Clear(true);
    g_PictureList.lastFoundIndex = 0;
    g_PictureDrawOrder.clear();
    g_PictureDrawOrderInUse = 0;
    g_PictureOrderDirty = 0;
    g_KnownPictureFiles.Clear();
    ReleasePictureScreenshots();
  }

  // A sheet of columns x rows cells of w x h, cell k in colours[k].
  void PutSheet(const std::string& name, int columns, int rows, int w, int h, const std::vector<uint32_t>& colours) {
    Put("Data/" + name, imagefiles::CellSheet(columns, rows, w, h, colours));
  }

  static void Show(int32_t number, const std::string& source, const ShowArgs& a = {}, bool window = false) {
    ShowPictureRange(number, number, source, a.divisionsX, a.divisionsY, a.x, a.y, a.pattern, a.opacity, a.flags,
                     a.frames, a.zoomX, a.zoomY, a.angle, a.anchor, a.tint, a.delay, a.relative, window);
  }
  static Game_Picture* Picture(int32_t number) { return g_PictureList.Find(number); }
  // The bytes a save holds for the list (the writer's measuring pass, then
  // its writing pass).
  static std::vector<uint8_t> Written(const Game_PictureList& list) {
    SaveBuffer out;
    out.StartPass(true);
    WritePictureListSaveData(list, out);
    out.data.assign(static_cast<size_t>(out.position), 0);
    out.StartPass(false);
    WritePictureListSaveData(list, out);
    return out.data;
  }
  static std::vector<int32_t> Numbers() {
    std::vector<int32_t> numbers;
    for (const Game_Picture& p : g_PictureList.pictures) numbers.push_back(p.number);
    return numbers;
  }
  static size_t ReportCount() { return RecordedErrorReports().size(); }
  static const ErrorReport& LastReport() { return RecordedErrorReports().back(); }

  // The frame's picture part: the update, then the bands on black.
  static void Step() { UpdateAllPictures(); }
  static void DrawBands() {
    gfxtest::FillBack(kBlack);
    for (int32_t band : {kPictureBandBehindMap, kPictureBandOverGround, kPictureBandNormal, kPictureBandOverWindows})
      DrawPictureBand(band);
  }
  static uint32_t Pixel(int x, int y) { return gfxtest::Back(x, y) | 0xFF000000u; }
};

}  // namespace picturetest
