// Range shows: every number of a range gets a picture (created in number
// order where missing) and is shown.
#include <algorithm>
#include <string>

#include "catalogue/text_catalogue.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "presentation/picture_list.h"
#include "services/error_report.h"

namespace {

// Walks first..last, creating missing records, and calls show on each.
template <typename ShowFunction>
void ForRangeCreating(int32_t first, int32_t last, ShowFunction show) {
  // 64-bit: |last - first| of two int32 numbers passes 32 bits.
  const int64_t width = std::abs(int64_t{last} - first);
  int64_t count = int64_t{last} - first + 1;
  if (width >= kPictureRangeWarning) {
    ShowErrorBox(true,
                 TranslateText("[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
                 std::to_string(first) + " - " + std::to_string(last), DescribeErrorLocation());
    // More pictures than a save can hold would be lost at the next save
    // (and a full int32 range runs out of memory): the range is cut there.
    count = std::min(count, kMaxPictureRange);
  }
  auto& list = g_PictureList.pictures;
  const int64_t start = g_PictureList.FindIndex(first);
  for (int64_t k = 0; k < count; ++k) {
    const int32_t number = static_cast<int32_t>(first + k);
    const size_t at = static_cast<size_t>(start + k);
    if (at >= list.size() || list[at].number != number) {
      Game_Picture fresh;
      fresh.number = number;
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh));
    }
    Game_Picture& p = list[at];
    show(p);
    p.creatorMapId = g_Map.mapId;
    p.creatorEventId = g_CurrentEventId;
    p.creatorCommonEventId = g_CurrentCommonEventId;
    p.creatorLine = g_CurrentLine;
  }
  g_PictureList.RebuildIndex();
  g_PictureOrderDirty = 1;
}

}  // namespace

void ShowPictureRange(int32_t first, int32_t last, const std::string& sourceName, int32_t dx, int32_t dy, int32_t x,
                      int32_t y, int32_t pattern, int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX,
                      int32_t zoomY, int32_t angle, int32_t anchor, int32_t tint, int32_t delay, bool relative,
                      bool windowKind) {
  const PictureOpType kind = windowKind ? PictureOpType::ShowWindow : PictureOpType::Show;
  ForRangeCreating(first, last, [&](Game_Picture& p) {
    p.Show(dx, dy, x, y, pattern, opacity, flags, frames, zoomX, zoomY, angle, anchor, tint, delay, relative, kind,
           sourceName);
  });
}

void ShowTransformedPictureRange(int32_t first, int32_t last, const std::string& sourceName, int32_t dx, int32_t dy,
                                 const std::array<int32_t, 8>& corners, int32_t pattern, int32_t opacity,
                                 int32_t flags, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle,
                                 int32_t anchor, int32_t tint, int32_t delay, bool relative) {
  ForRangeCreating(first, last, [&](Game_Picture& p) {
    p.ShowTransformed(dx, dy, corners, pattern, opacity, flags, frames, zoomX, zoomY, angle, anchor, tint, delay,
                      relative, sourceName);
  });
}

void ShowTextPictureRange(int32_t first, int32_t last, const std::string& text, int32_t x, int32_t y,
                          int32_t pattern, int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX,
                          int32_t zoomY, int32_t angle, int32_t anchor, int32_t tint, int32_t delay, bool relative) {
  ForRangeCreating(first, last, [&](Game_Picture& p) {
    p.ShowText(x, y, pattern, opacity, flags, frames, zoomX, zoomY, angle, anchor, tint, delay, relative, text);
  });
}
