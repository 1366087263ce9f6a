// The panorama and fog layers: loading by number or by file (with settings
// texts), the per-frame scroll and the wrapped four-piece draw.
#include "mapworld/drawing/map_layers.h"

#include <algorithm>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/database/database.h"
#include "interpreter/command_dispatch.h"
#include "mapworld/drawing/map_view_source.h"
#include "mapworld/map/game_map.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "presentation/system_state.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/text/control_codes.h"

MapLayer* g_PanoramaLayer = nullptr;
MapLayer* g_FogLayer = nullptr;

namespace {

constexpr int32_t kLayerType = 13;  // System database type of panoramas and fogs
constexpr int32_t kFieldFile = 0, kFieldSpeedX = 1, kFieldSpeedY = 2, kFieldParallax = 3;
constexpr int32_t kSysFogNumber = 61, kSysFogSpeedX = 62, kSysFogSpeedY = 63, kSysFogBlend = 64,
                  kSysFogOpacity = 65;
constexpr int32_t kSysPanoramaNumber = 66, kSysPanoramaSpeedX = 67, kSysPanoramaSpeedY = 68;
constexpr int32_t kEighths = 8;          // offsets and speeds count eighths of a pixel
constexpr int32_t kParallaxLimit = 999;
constexpr int32_t kByFile = -2, kNone = -1;
// Fog blend settings 0, 1, 2, 3+ draw alpha, additive, subtractive, multiply.
constexpr int32_t kFogAdditive = 1, kFogSubtractive = 2;
// Software rendering draws the panorama with blending at this opacity.
constexpr int32_t kSoftModeOpacity = 254;

// The remainder of a division rounded toward minus infinity: offsets stay in
// 0 .. period - 1 whatever the sign of the position.
int32_t FloorMod(int32_t value, int32_t period) {
  const int32_t r = value % period;
  return r < 0 ? r + period : r;
}
int32_t FloorMod64(int64_t value, int32_t period) {
  const int64_t r = value % period;
  return static_cast<int32_t>(r < 0 ? r + period : r);
}

}  // namespace

int32_t& MapLayer::SettingNumber() const { return g_SystemState.Value(IsFog() ? kSysFogNumber : kSysPanoramaNumber); }
std::string& MapLayer::SettingFile() const {
  return IsFog() ? g_SystemState.variables.fogFile : g_SystemState.variables.panoramaFile;
}
int32_t& MapLayer::SpeedX() const { return g_SystemState.Value(IsFog() ? kSysFogSpeedX : kSysPanoramaSpeedX); }
int32_t& MapLayer::SpeedY() const { return g_SystemState.Value(IsFog() ? kSysFogSpeedY : kSysPanoramaSpeedY); }
int32_t& MapLayer::Parallax() const { return IsFog() ? g_SystemState.fogParallax : g_SystemState.panoramaParallax; }
uint8_t& MapLayer::FileChanged() const { return IsFog() ? g_FogFileChanged : g_PanoramaFileChanged; }
uint8_t& MapLayer::NumberChanged() const { return IsFog() ? g_FogNumberChanged : g_PanoramaNumberChanged; }

void MapLayer::Reset() {
  number = entry = kNone;
  width = height = offsetX = offsetY = accumX = accumY = 0;
}

bool MapLayer::TakeImage(const std::string& name) {
  if (!LoadGraphic(1, 1, 0, name)) return false;
  entry = FindGraphicEntry(name);
  int w = 0, h = 0;
  Platform::GetImageSize(GraphicCacheHandle(entry, 0), &w, &h);
  width = std::max(w, 1);
  height = std::max(h, 1);
  return true;
}

void MapLayer::ApplyNumber() {
  offsetX = offsetY = accumX = accumY = 0;
  entry = kNone;
  width = height = kNoImageSize;
  const int32_t n = SettingNumber();
  if (n == kNone) {
    SettingFile().clear();
    number = kNone;
    return;
  }
  std::string name;
  if (n == kByFile) {
    name = MarkersToEscapeText(SettingFile());
  } else {
    name = g_SystemDatabase.GetString(kLayerType, n, kFieldFile);
    SpeedX() = g_SystemDatabase.GetNumber(kLayerType, n, kFieldSpeedX);
    SpeedY() = g_SystemDatabase.GetNumber(kLayerType, n, kFieldSpeedY);
    if (g_SystemDatabase.TypeCount() > kLayerType && g_SystemDatabase.FieldCount(kLayerType) >= kFieldParallax + 1)
      Parallax() = g_SystemDatabase.GetNumber(kLayerType, n, kFieldParallax);
  }
  if (!name.empty()) {
    if (!TakeImage(name)) {
      ShowErrorBox(true,
                   FormatCatalogText(IsFog() ? TranslateText("フォグ画像%d番に変更されましたが、画像がありません！")
                                             : TranslateText("遠景画像%d番に変更されましたが、画像がありません！"),
                                     n),
                   name, "");
      SettingFile().clear();
      number = n;
      return;
    }
    SettingFile() = name;
  }
  number = n;
  if (entry != kNone) UpdateScroll();
}

void MapLayer::LoadFile() {
  FileChanged() = 0;
  std::string text = SettingFile();
  std::string name;
  if (text.find('\n') != std::string::npos) {
    // Settings texts written with CR LF line ends: the fog used to keep the
    // CR at the end of its file name and then failed to load it; both layers
    // now drop every CR as the panorama always did.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    size_t start = 0;
    int32_t lineIndex = 0;
    while (start <= text.size()) {
      const size_t end = lineIndex < 3 ? text.find('\n', start) : std::string::npos;
      const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      switch (lineIndex) {
        case 0:
          name = MarkersToEscapeText(line);
          SettingFile() = name;
          break;
        case 1: SpeedX() = LeadingInteger(line); break;
        case 2: SpeedY() = LeadingInteger(line); break;
        default: Parallax() = std::clamp(LeadingInteger(line), -kParallaxLimit, kParallaxLimit); break;
      }
      if (end == std::string::npos) break;
      start = end + 1;
      ++lineIndex;
    }
  } else {
    name = MarkersToEscapeText(text);
  }
  if (name.empty()) {
    SettingNumber() = kNone;
    return;
  }
  if (!TakeImage(name)) {
    ShowErrorBox(true,
                 IsFog() ? TranslateText("フォグ画像が変更されましたが、以下の画像はありません！")
                         : TranslateText("遠景画像が変更されましたが、以下の画像はありません！"),
                 name, "");
    entry = kNone;
    return;
  }
  const int32_t s = mapdraw::PixelScale();
  const int32_t screenW = g_ScreenWidth / s, screenH = g_ScreenHeight / s;
  if (width < screenW || height < screenH)
    ShowErrorBox(true,
                 FormatCatalogText(
                     IsFog() ? TranslateText("変更されたフォグ画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)")
                             : TranslateText("変更された遠景画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"),
                     width, height, screenW, screenH),
                 name, TranslateText("このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"));
  offsetX = offsetY = accumX = accumY = 0;
  SettingNumber() = number = kByFile;
}

void MapLayer::UpdateScroll() {
  if (number == kNone || entry == kNone || width <= 0 || height <= 0) return;
  const int32_t w = kEighths * width, h = kEighths * height;
  const int32_t ratio = std::max(g_FrameRatio, 1);
  // The panorama's speed is per game frame, the fog's per 60th of a second.
  if (IsFog()) {
    accumX += SpeedX() / ratio + w;
    accumY += SpeedY() / ratio + h;
  } else {
    accumX += ratio * SpeedX() + w;
    accumY += ratio * SpeedY() + h;
  }
  const int32_t parallax = Parallax();
  // Only the layer's offset within its image counts: the parallax shift is
  // taken modulo the image (twice a scroll far down a tall map passes the
  // int range), which leaves every offset drawn as it was.
  const int32_t px = parallax != 0 ? FloorMod64((-2 * int64_t{g_Map.scrollX}) / parallax, w) : 0;
  const int32_t py = parallax != 0 ? FloorMod64((-2 * int64_t{g_Map.scrollY}) / parallax, h) : 0;
  const int32_t x = accumX + px + g_Map.shakeOffsetX + w;
  const int32_t y = accumY + py + g_Map.shakeOffsetY + h;
  if (x > w) accumX += x % w - x;
  if (y > h) accumY += y % h - y;
  // A large jump of the view with parallax makes the position negative; a
  // truncating remainder then gave a negative offset, and the draw left a
  // strip of the screen uncovered until the steady scroll caught up.
  offsetX = FloorMod(x, w);
  offsetY = FloorMod(y, h);
}

void MapLayer::Draw() {
  if (NumberChanged() || number != SettingNumber()) {
    NumberChanged() = 0;
    ApplyNumber();
  }
  if (FileChanged()) LoadFile();
  if (number == kNone || entry == kNone) return;
  const Platform::Handle image = GraphicCacheHandle(entry, 0);
  if (image == Platform::kNoHandle) return;
  bool transparent = false;
  if (IsFog()) {
    const int32_t p = std::max(0, std::min(g_SystemState.Value(kSysFogOpacity), 255 - mapdraw::SoftModeFlag()));
    const int32_t setting = g_SystemState.Value(kSysFogBlend);
    const int mode = setting <= 0                   ? Platform::kBlendAlpha
                     : setting == kFogAdditive      ? Platform::kBlendAdd
                     : setting == kFogSubtractive   ? Platform::kBlendSubtract
                                                    : Platform::kBlendMultiply;
    Platform::SetBlendMode(mode, p);
    transparent = true;
  } else if (mapdraw::SoftModeFlag() == 0) {
    Platform::SetBlendMode(Platform::kBlendNone, 255);
  } else if (mapdraw::SoftModeFlag() == 1) {
    Platform::SetBlendMode(Platform::kBlendAlpha, kSoftModeOpacity);
  }
  int32_t ox = offsetX / kEighths, oy = offsetY / kEighths;
  const mapdraw::ViewZoom zoom = mapdraw::CurrentViewZoom();
  const int32_t s = mapdraw::PixelScale();
  if (zoom.zoom * s == 100) {
    Platform::DrawImageRegion(ox, oy, 0, 0, width - ox, height - oy, image, transparent);
    Platform::DrawImageRegion(0, 0, width - ox, height - oy, ox, oy, image, transparent);
    Platform::DrawImageRegion(0, oy, width - ox, 0, ox, height - oy, image, transparent);
    Platform::DrawImageRegion(ox, 0, 0, height - oy, width - ox, oy, image, transparent);
    return;
  }
  // An offset of half a pixel up to one pixel is raised to one pixel, so the
  // pieces cut at the wrap are not empty.
  if (offsetX >= kEighths / 2 && offsetX < kEighths) offsetX = kEighths;
  if (offsetY >= kEighths / 2 && offsetY < kEighths) offsetY = kEighths;
  ox = offsetX / kEighths;
  oy = offsetY / kEighths;
  const int32_t d = zoom.zoom - 100, cx = zoom.centreX, cy = zoom.centreY;
  const int32_t x0 = -(d * cx * s) / 100, x1 = (offsetX * s) / kEighths + ((ox - cx) * d * s) / 100,
                x2 = width * s + ((width - cx) * d * s) / 100;
  const int32_t y0 = -(d * cy * s) / 100, y1 = (offsetY * s) / kEighths + ((oy - cy) * d * s) / 100,
                y2 = height * s + ((height - cy) * d * s) / 100;
  struct Piece {
    int sx, sy, sw, sh, x1, y1, x2, y2;
  };
  const Piece pieces[4] = {{0, 0, width - ox, height - oy, x1, y1, x2, y2},
                           {width - ox, height - oy, ox, oy, x0, y0, x1, y1},
                           {width - ox, 0, ox, height - oy, x0, y1, x1, y2},
                           {0, height - oy, width - ox, oy, x1, y0, x2, y1}};
  for (const Piece& p : pieces) {
    const Platform::Handle part = Platform::CreateSubImage(p.sx, p.sy, p.sw, p.sh, image);
    if (part == Platform::kNoHandle) continue;
    Platform::DrawImageStretched(p.x1, p.y1, p.x2, p.y2, part, transparent);
    Platform::ReleaseHandle(part);
  }
}
