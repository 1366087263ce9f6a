// Range shows: every number of a range gets a picture (created in number
// order where missing) and is shown.
#include <algorithm>
#include <string>

#include "catalogue/text_catalogue.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_budget.h"
#include "presentation/pictures/picture_image_cache.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/resource_budgets.h"

namespace {

// Shows first..first + count - 1, creating the missing records; nothing
// when they would take the list past its budget (reported). A show a budget
// refuses ends the range: the rest would be refused as well.
template <typename ShowFunction>
void ShowEach(int32_t first, int64_t count, ShowFunction show) {
  auto& list = g_PictureList.pictures;
  if (!MayAddPictureRecords(count - CountPicturesInRange(first, count))) return;
  const size_t start = MakeRoomForPictureRange(first, count);
  for (int64_t k = 0; k < count; ++k) {
    Game_Picture& p = list[start + static_cast<size_t>(k)];
    const bool shown = show(p);
    p.creatorMapId = g_Map.mapId;
    p.creatorEventId = g_CurrentEventId;
    p.creatorCommonEventId = g_CurrentCommonEventId;
    p.creatorLine = g_CurrentLine;
    if (!shown) break;
    // A picture drawn from a long text can take long: a range of them in one
    // line took minutes, deaf to a close.
    if (EndRequestedDuringWork(EndLook::kWorkPerLook)) break;
  }
}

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
    // The band waited for the player, who may have closed the window
    // meanwhile: a million records were made before the first look.
    if (EndRequestedDuringWork(EndLook::kWorkPerLook)) return;
    // Carried out whole (it used to stop after 32,767 numbers), up to the
    // budget: a range of every int32 number would ask for terabytes.
    count = std::min(count, Budgets().pictureRange);
  }
  if (count == 1) {
    ShowEach(first, count, show);
  } else if (count > 1) {
    // Each number's show reported a missing file for itself: a range of
    // 100,000 numbers asked 100,000 times and showed as many boxes, each
    // waiting for the player. The range looks for its file once and reports
    // once, with the count, as a range of variables does.
    ReportOnceFor([&](ReportGathering&) {
      MissingPictureSourceMemo missing;
      ShowEach(first, count, show);
    });
  }
  g_PictureList.RebuildIndex();
  g_PictureOrderDirty = 1;
}

}  // namespace

int64_t CountPicturesInRange(int32_t first, int64_t count) {
  const auto& list = g_PictureList.pictures;
  // The records of the range lie together (the list is sorted).
  size_t end = static_cast<size_t>(g_PictureList.FindIndex(first));
  const size_t start = end;
  while (end < list.size() && list[end].number - int64_t{first} < count) ++end;
  return static_cast<int64_t>(end - start);
}

size_t MakeRoomForPictureRange(int32_t first, int64_t count) {
  auto& list = g_PictureList.pictures;
  const size_t start = static_cast<size_t>(g_PictureList.FindIndex(first));
  const size_t existing = static_cast<size_t>(CountPicturesInRange(first, count));
  const size_t end = start + existing;
  // The missing numbers are made in one pass from the back: inserting them
  // one by one moved every record above the range once per new number. A
  // range whose numbers all exist moves nothing.
  if (existing < static_cast<size_t>(count)) {
    const size_t oldSize = list.size();
    list.resize(oldSize + static_cast<size_t>(count) - existing);
    std::move_backward(list.begin() + static_cast<std::ptrdiff_t>(end),
                       list.begin() + static_cast<std::ptrdiff_t>(oldSize), list.end());
    int64_t from = static_cast<int64_t>(existing) - 1;
    for (int64_t k = count - 1; k >= 0; --k) {
      Game_Picture& slot = list[start + static_cast<size_t>(k)];
      const int32_t number = static_cast<int32_t>(first + k);
      if (from >= 0 && list[start + static_cast<size_t>(from)].number == number) {
        if (from != k) slot = std::move(list[start + static_cast<size_t>(from)]);
        --from;
      } else {
        slot = Game_Picture();
        slot.number = number;
      }
    }
  }
  return start;
}

void ShowPictureRange(int32_t first, int32_t last, const std::string& sourceName, int32_t dx, int32_t dy, int32_t x,
                      int32_t y, int32_t pattern, int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX,
                      int32_t zoomY, int32_t angle, int32_t anchor, int32_t tint, int32_t delay, bool relative,
                      bool windowKind) {
  const PictureOpType kind = windowKind ? PictureOpType::ShowWindow : PictureOpType::Show;
  ForRangeCreating(first, last, [&](Game_Picture& p) {
    return p.Show(dx, dy, x, y, pattern, opacity, flags, frames, zoomX, zoomY, angle, anchor, tint, delay, relative,
                  kind, sourceName);
  });
}

void ShowTransformedPictureRange(int32_t first, int32_t last, const std::string& sourceName, int32_t dx, int32_t dy,
                                 const std::array<int32_t, 8>& corners, int32_t pattern, int32_t opacity,
                                 int32_t flags, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle,
                                 int32_t anchor, int32_t tint, int32_t delay, bool relative) {
  ForRangeCreating(first, last, [&](Game_Picture& p) {
    return p.ShowTransformed(dx, dy, corners, pattern, opacity, flags, frames, zoomX, zoomY, angle, anchor, tint,
                             delay, relative, sourceName);
  });
}

void ShowTextPictureRange(int32_t first, int32_t last, const std::string& text, int32_t x, int32_t y,
                          int32_t pattern, int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX,
                          int32_t zoomY, int32_t angle, int32_t anchor, int32_t tint, int32_t delay, bool relative) {
  ForRangeCreating(first, last, [&](Game_Picture& p) {
    return p.ShowText(x, y, pattern, opacity, flags, frames, zoomX, zoomY, angle, anchor, tint, delay, relative, text);
  });
}
