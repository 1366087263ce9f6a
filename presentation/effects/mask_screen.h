// The mask screen: the one screen-sized mask layer through which pictures,
// characters and tile layers may be drawn, its mask images and the record of
// the operations that built it (replayed after a graphics reload).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/handles.h"

// One recorded operation: a fill (x == kMaskFillMarker) or a stamp.
struct MaskOperation {
  int32_t x = 0;
  int32_t y = 0;
  int32_t modeOrValue = 0;  // stamp mode 0/1, or the fill value 0/1
  std::string fileName;     // empty in a fill
};

// x of a recorded fill; stamps never lie left of kMaskLeftmostStamp.
inline constexpr int32_t kMaskFillMarker = -9999;
inline constexpr int32_t kMaskLeftmostStamp = -9998;
// RecordOperation kinds.
inline constexpr int32_t kMaskRecordFill = -1;
inline constexpr int32_t kMaskRecordStamp = 1;

struct MaskScreen {
  // 1 once the platform layer exists and the drawers apply their settings.
  int32_t active = 0;
  // Mask images by the name the game gave (-1: its load failed, reported
  // once until the next Clear).
  std::map<std::string, Platform::Handle> masks;
  // Pixels of the loaded mask images (counted in the decoded-pixel budget
  // with the graphic and picture caches).
  int64_t maskPixels = 0;
  // The layer as the stamps folded into it left it (a byte a pixel, 1
  // blocks), replayed before recordedOps; empty when nothing was folded
  // since the last fill.
  std::vector<uint8_t> foldedLayer;
  int32_t foldedWidth = 0, foldedHeight = 0;
  std::vector<MaskOperation> recordedOps;
  // Bytes of the names the record holds (counted in the game's strings).
  int64_t recordedNameBytes = 0;
  int32_t recording = 1;

  // Built as a process-wide object before the platform exists, so it
  // touches no platform (the start-up calls ResetAtStartUp once it does).
  MaskScreen() = default;

  // The program's start: no layer, no mask images, nothing recorded.
  void ResetAtStartUp();
  // kind kMaskRecordFill empties the record and appends the fill; kind
  // kMaskRecordStamp appends the stamp, once the record holds the stamps
  // the budget allows folding it first into the layer's values (asked
  // before the stamp is made); nothing while replaying.
  void RecordOperation(int32_t kind, int32_t x, int32_t y, int32_t modeOrValue, const std::string& fileName);
  // Creates the layer (filled with 0, recorded) when it does not exist yet.
  void EnsureLayer();
  // Fills the whole layer with 0 or 1 (creating it first) and records it.
  void Fill(int32_t value);
  // Releases the mask images; an active layer is filled with 0.
  void Clear();
  // Stamps the mask image (game pixels; centred on (x, y) when centred is
  // 1) in mode 0 or 1; other modes do nothing. A stamp whose name the
  // strings' budget cannot take, or whose image the mask images or the
  // decoded pixels held have no room for, is refused with a report: the
  // layer and the record stay as they were. The stamps recorded are never
  // more than the budget: past it the record is folded into the layer.
  void LoadMask(int32_t x, int32_t y, int32_t mode, int32_t centred, const std::string& fileName);
  // After a graphics reload: a new layer with the record replayed.
  void Recreate();

 private:
  // The mask image of the name, loaded once (kNoHandle when it cannot be,
  // reported once). A new image past the mask images or the decoded pixels
  // held is refused with a report (refused set, the name not kept).
  Platform::Handle LoadMaskFile(const std::string& fileName, bool* refused);
  bool MayRecordStamp(const std::string& fileName);
  // Folds the record into the layer's values when it holds the stamps the
  // budget allows.
  void FoldRecordWhenFull();
  void ForgetRecord();
  void ForgetMasks();
};
extern MaskScreen g_MaskScreen;
