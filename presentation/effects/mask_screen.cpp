// The mask screen: fills, stamps of mask images, clearing and the replay of
// the recorded operations after a graphics reload.
#include "presentation/effects/mask_screen.h"

#include <algorithm>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/string_budget.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "presentation/pictures/picture_image_cache.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/resource_budgets.h"
#include "services/text/text_utils.h"

namespace {

// Longest name kept for a mask that failed to load: the path rules refuse
// names past 4,096 bytes, so a longer one can never load and is reported at
// each stamp instead of being kept (a string variable may be 64 MB).
constexpr size_t kMaskNameKeptBytes = 8192;

void ReportMaskNotFound(const std::string& fileName) {
  ShowErrorBox(true, TranslateText("■LoadGraphic error:以下のファイルが見つかりません"), fileName,
               TranslateText("ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
}

}  // namespace

MaskScreen g_MaskScreen;

void MaskScreen::ForgetMasks() {
  masks.clear();
  maskPixels = 0;
}

void MaskScreen::ForgetRecord() {
  recordedOps.clear();
  recordedNameBytes = 0;
  foldedLayer.clear();
  foldedLayer.shrink_to_fit();
  foldedWidth = foldedHeight = 0;
}

void MaskScreen::ResetAtStartUp() {
  ForgetMasks();
  ForgetRecord();
  active = 0;
  recording = 1;
  Platform::DestroyMaskLayer();
  Platform::ReleaseAllMasks();
}

void MaskScreen::RecordOperation(int32_t kind, int32_t x, int32_t y, int32_t modeOrValue,
                                 const std::string& fileName) {
  if (recording != 1) return;
  if (kind == kMaskRecordFill) {
    ForgetRecord();
    recordedOps.push_back(MaskOperation{kMaskFillMarker, -1, modeOrValue, std::string()});
  } else if (kind == kMaskRecordStamp) {
    recordedOps.push_back(MaskOperation{x, y, modeOrValue, fileName});
    recordedNameBytes += static_cast<int64_t>(fileName.size());
  }
}

bool MaskScreen::MayRecordStamp(const std::string& fileName) {
  if (recording != 1) return true;
  FoldRecordWhenFull();
  return MayHoldStringBytes(0, fileName.size());
}

void MaskScreen::FoldRecordWhenFull() {
  // Every stamp since the last fill was kept for the replay: a loop of
  // stamps took gigabytes in seconds, and a bound that refused stamps past
  // 100,000 stopped a fog of war revealed by a stamp a frame after 28
  // minutes. Past the bound the record becomes the layer's values (a byte a
  // pixel of the screen), which the replay writes back before the stamps
  // recorded since.
  const bool fillFirst = !recordedOps.empty() && recordedOps.front().x == kMaskFillMarker;
  const int64_t stamps = static_cast<int64_t>(recordedOps.size()) - (fillFirst ? 1 : 0);
  if (stamps < Budgets().maskStamps) return;
  std::vector<uint8_t> values;
  int w = 0, h = 0;
  if (!Platform::ReadMaskLayer(&values, &w, &h)) return;
  ForgetRecord();
  foldedLayer = std::move(values);
  foldedWidth = w;
  foldedHeight = h;
}

void MaskScreen::EnsureLayer() {
  if (active != 0) return;
  Platform::CreateMaskLayer();
  active = 1;
  RecordOperation(kMaskRecordFill, -1, -1, 0, std::string());
}

void MaskScreen::Fill(int32_t value) {
  EnsureLayer();
  Platform::FillMaskLayer(value);
  RecordOperation(kMaskRecordFill, -1, -1, value, std::string());
}

void MaskScreen::Clear() {
  for (const auto& [name, handle] : masks)
    if (handle != Platform::kNoHandle) Platform::ReleaseHandle(handle);
  ForgetMasks();
  if (active == 1) {
    Platform::FillMaskLayer(0);
    RecordOperation(kMaskRecordFill, -1, -1, 0, std::string());
  }
}

Platform::Handle MaskScreen::LoadMaskFile(const std::string& fileName, bool* refused) {
  *refused = false;
  const auto known = masks.find(fileName);
  if (known != masks.end()) return known->second;
  // Each name is kept, loaded or failed, until the next clear: a loop of
  // new names otherwise kept them all.
  if (static_cast<int64_t>(masks.size()) >= Budgets().maskImages) {
    ShowErrorBox(true,
                 FormatCatalogText(TranslateText("[マスク] マスク画像の数が上限 %lld 個を超えたため、読み込みませんでした"),
                                   static_cast<long long>(Budgets().maskImages)),
                 fileName, DescribeErrorLocation());
    *refused = true;
    return Platform::kNoHandle;
  }
  // The same resolver as the picture sources: "<<MYGAMES>>" and "<<" names,
  // else the game-data folder, never a path outside the game's folders.
  std::string path;
  Platform::Handle mask = Platform::kNoHandle;
  if (!fileName.empty() && ResolvePictureSourcePath(fileName, &path)) mask = Platform::LoadMaskImage(path);
  if (mask == Platform::kNoHandle) {
    masks[fileName] = mask;
    ReportMaskNotFound(fileName);
    return mask;
  }
  // A mask holds a byte a pixel, counted as a pixel with the images: past
  // the budget it is given back, and the name is not kept, so that a replay
  // with room does not stamp what the game never saw.
  int w = 0, h = 0;
  Platform::QueryMaskSize(mask, &w, &h);
  const int64_t pixels = int64_t{w} * h;
  if (!DecodedImageRoomFor(pixels)) {
    Platform::ReleaseHandle(mask);
    ShowErrorBox(true, TranslateText("画像読み込みエラー　読み込んだ画像の合計が上限を超えました"), fileName,
                 DescribeErrorLocation());
    *refused = true;
    return Platform::kNoHandle;
  }
  maskPixels += pixels;
  masks[fileName] = mask;
  return mask;
}

void MaskScreen::LoadMask(int32_t x, int32_t y, int32_t mode, int32_t centred, const std::string& fileName) {
  EnsureLayer();
  // A name too long for any path can never load: reported, not kept, and
  // nothing to stamp or replay.
  if (fileName.size() > kMaskNameKeptBytes) {
    ReportMaskNotFound(Utf8Prefix(fileName, kMaskNameKeptBytes));
    return;
  }
  const bool stamps = mode == 0 || mode == 1;
  // A stamp the record has no room for is refused before its image is read.
  if (stamps && !MayRecordStamp(fileName)) return;
  bool refused = false;
  const Platform::Handle mask = LoadMaskFile(fileName, &refused);
  if (refused) return;
  int64_t sx = int64_t{x} * g_ScreenScale, sy = int64_t{y} * g_ScreenScale;
  if (centred == 1 && mask != Platform::kNoHandle) {
    // A mask that failed to load has no size: it is placed without offset.
    int w = 0, h = 0;
    Platform::QueryMaskSize(mask, &w, &h);
    sx -= w / 2;
    sy -= h / 2;
  }
  const int32_t px = static_cast<int32_t>(std::clamp<int64_t>(sx, kMaskLeftmostStamp, INT32_MAX));
  const int32_t py = static_cast<int32_t>(std::clamp<int64_t>(sy, INT32_MIN, INT32_MAX));
  if (!stamps) return;
  if (mask != Platform::kNoHandle) Platform::StampMask(px, py, mask, mode);
  RecordOperation(kMaskRecordStamp, px, py, mode, fileName);
}

void MaskScreen::Recreate() {
  recording = 0;
  ForgetMasks();
  Platform::DestroyMaskLayer();
  Platform::ReleaseAllMasks();
  active = 0;
  Platform::CreateMaskLayer();
  active = 1;
  if (!foldedLayer.empty()) Platform::WriteMaskLayer(foldedLayer, foldedWidth, foldedHeight);
  for (const MaskOperation& op : recordedOps) {
    if (op.x == kMaskFillMarker) {
      EnsureLayer();
      Platform::FillMaskLayer(op.modeOrValue);
    } else {
      bool refused = false;
      const Platform::Handle mask = LoadMaskFile(op.fileName, &refused);
      if (mask != Platform::kNoHandle) Platform::StampMask(op.x, op.y, mask, op.modeOrValue);
    }
  }
  recording = 1;
}
