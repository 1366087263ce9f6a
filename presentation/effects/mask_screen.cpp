// The mask screen: fills, stamps of mask images, clearing and the replay of
// the recorded operations after a graphics reload.
#include "presentation/effects/mask_screen.h"

#include <algorithm>

#include "catalogue/text_catalogue.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "services/error_report.h"
#include "services/game_globals.h"

MaskScreen g_MaskScreen;

void MaskScreen::ResetAtStartUp() {
  masks.clear();
  recordedOps.clear();
  active = 0;
  recording = 1;
  Platform::DestroyMaskLayer();
  Platform::ReleaseAllMasks();
}

void MaskScreen::RecordOperation(int32_t kind, int32_t x, int32_t y, int32_t modeOrValue,
                                 const std::string& fileName) {
  if (recording != 1) return;
  if (kind == kMaskRecordFill) {
    recordedOps.clear();
    recordedOps.push_back(MaskOperation{kMaskFillMarker, -1, modeOrValue, std::string()});
  } else if (kind == kMaskRecordStamp) {
    recordedOps.push_back(MaskOperation{x, y, modeOrValue, fileName});
  }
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
  masks.clear();
  if (active == 1) {
    Platform::FillMaskLayer(0);
    RecordOperation(kMaskRecordFill, -1, -1, 0, std::string());
  }
}

Platform::Handle MaskScreen::LoadMaskFile(const std::string& fileName) {
  const auto known = masks.find(fileName);
  if (known != masks.end()) return known->second;
  // The same resolver as the picture sources: "<<MYGAMES>>" and "<<" names,
  // else the game-data folder, never a path outside the game's folders.
  std::string path;
  Platform::Handle mask = Platform::kNoHandle;
  if (!fileName.empty() && ResolvePictureSourcePath(fileName, &path)) mask = Platform::LoadMaskImage(path);
  masks[fileName] = mask;
  if (mask == Platform::kNoHandle)
    ShowErrorBox(true, TranslateText("■LoadGraphic error:以下のファイルが見つかりません"), fileName,
                 TranslateText("ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
  return mask;
}

void MaskScreen::LoadMask(int32_t x, int32_t y, int32_t mode, int32_t centred, const std::string& fileName) {
  EnsureLayer();
  const Platform::Handle mask = LoadMaskFile(fileName);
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
  if (mode != 0 && mode != 1) return;
  if (mask != Platform::kNoHandle) Platform::StampMask(px, py, mask, mode);
  RecordOperation(kMaskRecordStamp, px, py, mode, fileName);
}

void MaskScreen::Recreate() {
  recording = 0;
  masks.clear();
  Platform::DestroyMaskLayer();
  Platform::ReleaseAllMasks();
  active = 0;
  Platform::CreateMaskLayer();
  active = 1;
  for (const MaskOperation& op : recordedOps) {
    if (op.x == kMaskFillMarker) {
      EnsureLayer();
      Platform::FillMaskLayer(op.modeOrValue);
    } else {
      const Platform::Handle mask = LoadMaskFile(op.fileName);
      if (mask != Platform::kNoHandle) Platform::StampMask(op.x, op.y, mask, op.modeOrValue);
    }
  }
  recording = 1;
}
