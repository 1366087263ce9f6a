// Picture effects (ApplyEffect), the image filters on a picture's own copy
// of its image, and the effect command's range operations.
#include "presentation/pictures/picture_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_budget.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/pictures/picture_movie.h"
#include "presentation/system_state.h"
#include "services/end_look.h"
#include "services/game_globals.h"
#include "services/resource_budgets.h"

namespace {

namespace E = PictureEffect;

// Colour parameters -200..200 become channels 0..200 (100 neutral).
constexpr int32_t kNeutralEffectChannel = 100, kMaxChannel = 200;
constexpr int32_t kNeutralZoom = 100;
// Blur filter: the value sets the kernel width and the strength.
constexpr int32_t kBlurWideFrom = 8, kBlurWidestFrom = 12, kMaxBlurValue = 16;
constexpr int kBlurNarrow = 8, kBlurWide = 16, kBlurWidest = 32;
constexpr int32_t kBlurStrengthScale = 10;
constexpr int32_t kLevelsGammaNeutral = 100;
constexpr int32_t kHueTurn = 360, kHueHalfTurn = 180;
// Cells of a window-skin picture.
constexpr int32_t kWindowSkinCells = 3;

int32_t ColourChannel(int32_t p) { return std::clamp(p / 2 + kNeutralEffectChannel, 0, kMaxChannel); }
int32_t PackedColour(int32_t r, int32_t g, int32_t b) {
  return ColourChannel(r) << 16 | ColourChannel(g) << 8 | ColourChannel(b);
}
// The value an effect shows now: target - (target - start) x remaining / total.
int32_t Current(int32_t target, int32_t start, int32_t remaining, int32_t total) {
  return static_cast<int32_t>(target - (int64_t{target} - start) * remaining / std::max(total, 1));
}

bool IsFilter(const std::vector<int32_t>& record, PictureFilterKind kind) {
  return record.size() >= 5 && record[0] == static_cast<int32_t>(kind);
}

// Whether a filter record is a plain relative hue turn (no saturation or
// brightness change), which composes with the next such turn into one.
bool IsPlainHueTurn(const std::vector<int32_t>& record) {
  return IsFilter(record, PictureFilterKind::Hue) && record[2] == 0 && record[3] == 0;
}

// Whether a record changes the hue alone: a plain turn, or a hue set with no
// saturation or brightness step. An Hsb record after it sets the hue again
// (the saturation and brightness it left alone): it overrides it whole.
bool ChangesHueAlone(const std::vector<int32_t>& record) {
  return IsPlainHueTurn(record) || (IsFilter(record, PictureFilterKind::Hsb) && record[2] == 0 && record[3] == 0);
}

// Folds the records in place: neighbouring plain hue turns into one turn by
// their sum (none when it is a whole turn), two neighbouring inversions into
// nothing, a change of the hue alone followed by an Hsb set into the set.
// Moves only: a full list is folded at every filter of a game that filters
// a picture each frame.
void MergeFilters(std::vector<std::vector<int32_t>>& records) {
  size_t kept = 0;
  for (std::vector<int32_t>& record : records) {
    if (kept > 0) {
      std::vector<int32_t>& last = records[kept - 1];
      if (IsPlainHueTurn(record) && IsPlainHueTurn(last)) {
        last[1] = static_cast<int32_t>((int64_t{last[1]} % kHueTurn + int64_t{record[1]} % kHueTurn) % kHueTurn);
        last[4] = record[4];
        if (last[1] % kHueTurn == 0) --kept;
        continue;
      }
      if (IsFilter(record, PictureFilterKind::Invert) && IsFilter(last, PictureFilterKind::Invert)) {
        --kept;
        continue;
      }
      if (IsFilter(record, PictureFilterKind::Hsb) && ChangesHueAlone(last)) {
        last = std::move(record);
        continue;
      }
    }
    if (IsPlainHueTurn(record) && record[1] % kHueTurn == 0) continue;
    if (&records[kept] != &record) records[kept] = std::move(record);
    ++kept;
  }
  records.resize(kept);
}

// Handles a filter copy of the picture makes: the copy and its cells (one
// for a cut picture, the window skin's nine, or the divisions).
int64_t FilterCopyHandles(const Game_Picture& p) {
  if (std::as_const(p).extras->cutUsed) return 2;
  const int64_t columns = p.isWindow ? kWindowSkinCells : std::max(p.divisionsX, 0);
  const int64_t rows = p.isWindow ? kWindowSkinCells : std::max(p.divisionsY, 0);
  return 1 + columns * rows;
}

// Gives the picture cells of its own over its graphic: columns x rows of
// its cell size.
void MakeGridCells(Game_Picture& p, int32_t columns, int32_t rows) {
  std::vector<int32_t> cells;
  cells.reserve(static_cast<size_t>(std::max(columns, 0)) * static_cast<size_t>(std::max(rows, 0)));
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      cells.push_back(
          Platform::CreateSubImage(c * p.cellWidth, r * p.cellHeight, p.cellWidth, p.cellHeight, p.graphicHandle));
  p.patternCells = PictureCells(std::move(cells));
}

void ResetEffects(Game_Picture& p) {
  PictureExtras& fx = *p.extras;
  fx.flashColor = fx.flashTotal = fx.flashRemaining = 0;
  fx.pulseColor = fx.pulseTotal = fx.pulseRemaining = 0;
  fx.toneTarget = fx.toneFrom = kPictureNeutralTint;
  fx.toneTotal = fx.toneRemaining = 0;
  fx.shiftX = fx.shiftXFrom = fx.shiftY = fx.shiftYFrom = fx.shiftTotal = fx.shiftRemaining = 0;
  fx.shakeX = fx.shakeY = fx.shakeCount = fx.shakePeriod = fx.shakeTimer = 0;
  fx.zoomPointX = fx.zoomPointXFrom = fx.zoomPointY = fx.zoomPointYFrom = 0;
  fx.pointZoom = fx.pointZoomFrom = kNeutralZoom;
  fx.pointZoomTotal = fx.pointZoomRemaining = 0;
  fx.blinkColor = fx.blinkPeriod = fx.blinkPhase = fx.blinkMode = 0;
  fx.waveA = fx.waveB = fx.waveC = fx.wavePeriod = fx.waveTimer = 0;
  fx.patternAnimStart = fx.patternAnimEnd = fx.patternAnimCurrent = 0;
  fx.patternAnimInterval = fx.patternAnimTimer = fx.patternAnimMode = 0;
  fx.rotateA = fx.rotateAFrom = fx.rotateB = fx.rotateBFrom = fx.rotateTotal = fx.rotateRemaining = 0;
  fx.extraZoomX = fx.extraZoomXFrom = fx.extraZoomY = fx.extraZoomYFrom = kNeutralZoom;
  fx.extraZoomTotal = fx.extraZoomRemaining = 0;
  fx.extraAngle = fx.extraAngleFrom = fx.extraAngleTotal = fx.extraAngleRemaining = 0;
  fx.extraOpacity = fx.extraOpacityFrom = fx.extraOpacityTotal = fx.extraOpacityRemaining = 0;
  fx.extraZoomActive = fx.extraAngleOpacityActive = fx.rotateActive = 0;
}

void StartTone(Game_Picture& p, int32_t packed, int32_t f) {
  PictureExtras& fx = *p.extras;
  int32_t from = 0;
  for (int shift : {16, 8, 0}) {
    const int32_t target = (fx.toneTarget >> shift) & 0xFF, start = (fx.toneFrom >> shift) & 0xFF;
    from |= std::clamp(Current(target, start, fx.toneRemaining, fx.toneTotal), 0, kMaxChannel) << shift;
  }
  fx.toneFrom = from;
  fx.toneTarget = packed;
  fx.toneTotal = fx.toneRemaining = f;
}

}  // namespace

bool Game_Picture::ApplyEffect(int32_t type, int32_t p1, int32_t p2, int32_t p3, int32_t frames) {
  // Kept as stored games expect it: every frame count of 2 or more is scaled
  // by the frame ratio, a filter's fifth value (the levels' output maximum)
  // included.
  const int32_t f = frames >= 2 ? frames / std::max(g_FrameRatio, 1) : frames;
  // A picture without extras gets them only within their budget (a range
  // effect gave a million pictures theirs); a reset, a clear of the filters
  // and a draw order leave them at rest.
  if (type != E::ResetEffects && type != E::ClearFilters && type != E::DrawOrder && !MayMakePictureExtras(*this))
    return false;
  // Made for the effect; given back at the end only when every value is at
  // its default again.
  PictureExtras& fx = *extras;
  switch (type) {
    case E::FlashFade:
      fx.flashColor = PackedColour(p1, p2, p3);
      fx.flashTotal = fx.flashRemaining = f;
      break;
    case E::ColorTone: StartTone(*this, PackedColour(p1, p2, p3), f); break;
    case E::Shift:
      fx.shiftXFrom = Current(fx.shiftX, fx.shiftXFrom, fx.shiftRemaining, fx.shiftTotal);
      fx.shiftYFrom = Current(fx.shiftY, fx.shiftYFrom, fx.shiftRemaining, fx.shiftTotal);
      fx.shiftX = p1;
      fx.shiftY = p2;
      fx.shiftTotal = fx.shiftRemaining = f;
      break;
    case E::Shake:
      fx.shakeX = p1;
      fx.shakeY = p2;
      fx.shakeCount = p3;
      fx.shakePeriod = std::max(f, 1);
      fx.shakeTimer = 2 * fx.shakePeriod;
      break;
    case E::ZoomAroundPoint: {
      const int32_t zoomNow = Current(fx.pointZoom, fx.pointZoomFrom, fx.pointZoomRemaining, fx.pointZoomTotal);
      if (zoomNow == kNeutralZoom) {
        fx.zoomPointXFrom = p1;
        fx.zoomPointYFrom = p2;
      } else {
        fx.zoomPointXFrom = Current(fx.zoomPointX, fx.zoomPointXFrom, fx.pointZoomRemaining, fx.pointZoomTotal);
        fx.zoomPointYFrom = Current(fx.zoomPointY, fx.zoomPointYFrom, fx.pointZoomRemaining, fx.pointZoomTotal);
      }
      fx.pointZoomFrom = zoomNow;
      fx.zoomPointX = p1;
      fx.zoomPointY = p2;
      fx.pointZoom = p3;
      fx.pointZoomTotal = fx.pointZoomRemaining = f;
      break;
    }
    case E::ColorBlinkTriangle:
    case E::ColorBlinkSaw:
      fx.blinkColor = PackedColour(p1, p2, p3);
      fx.blinkPeriod = f;
      fx.blinkPhase = 0;
      fx.blinkMode = type == E::ColorBlinkSaw ? 1 : 0;
      break;
    case E::ZoomWave:
      fx.waveA = p1;
      fx.waveB = p2;
      fx.waveC = p3;
      fx.wavePeriod = f;
      fx.waveTimer = static_cast<int32_t>(std::clamp<int64_t>(int64_t{2} * f, INT32_MIN, INT32_MAX));
      break;
    case E::PatternAnimOnce:
    case E::PatternAnimLoop:
    case E::PatternAnimRoundTrip:
      fx.patternAnimStart = fx.patternAnimCurrent = p1;
      fx.patternAnimEnd = p2;
      fx.patternAnimInterval = fx.patternAnimTimer = f;
      fx.patternAnimMode = type - E::PatternAnimOnce;
      break;
    case E::RotateAroundPoint:
      fx.rotateAFrom = Current(fx.rotateA, fx.rotateAFrom, fx.rotateRemaining, fx.rotateTotal);
      fx.rotateBFrom = Current(fx.rotateB, fx.rotateBFrom, fx.rotateRemaining, fx.rotateTotal);
      fx.rotateA = p1;
      fx.rotateB = p2;
      fx.rotateTotal = fx.rotateRemaining = f;
      break;
    case E::ExtraZoom:
      fx.extraZoomXFrom = Current(fx.extraZoomX, fx.extraZoomXFrom, fx.extraZoomRemaining, fx.extraZoomTotal);
      fx.extraZoomYFrom = Current(fx.extraZoomY, fx.extraZoomYFrom, fx.extraZoomRemaining, fx.extraZoomTotal);
      fx.extraZoomX = p1;
      fx.extraZoomY = p2;
      fx.extraZoomTotal = fx.extraZoomRemaining = f;
      break;
    case E::ExtraAngle:
      fx.extraAngleFrom = Current(fx.extraAngle, fx.extraAngleFrom, fx.extraAngleRemaining, fx.extraAngleTotal);
      fx.extraAngle = p1;
      fx.extraAngleTotal = fx.extraAngleRemaining = f;
      break;
    case E::ExtraOpacity:
      fx.extraOpacityFrom =
          Current(fx.extraOpacity, fx.extraOpacityFrom, fx.extraOpacityRemaining, fx.extraOpacityTotal);
      fx.extraOpacity = p1;
      fx.extraOpacityTotal = fx.extraOpacityRemaining = f;
      break;
    case E::FlashPulse:
      fx.pulseColor = PackedColour(p1, p2, p3);
      fx.pulseTotal = fx.pulseRemaining = f;
      break;
    case E::MovieSpeed: ApplyPictureMovieSpeed(*this, p1); break;
    case E::MovieSeek: ApplyPictureMovieSeek(*this, p1); break;
    case E::MovieVolume: ApplyPictureMovieVolume(*this, p1); break;
    case E::FilterHue:
    case E::FilterHsb:
    case E::FilterBlur:
    case E::FilterInvert:
    case E::FilterLevels: {
      // An erased picture shows nothing until a show, which drops filters:
      // a copy made for it would only hold pixels.
      if (isText || shape >= 0 || isMovie == 1 || erased) break;
      // Each record is kept until a show or a clear: a loop of filters on
      // one picture took gigabytes. A full list is folded (its records only,
      // the pixels shown kept): a colour cycle or a blur pulse a frame was
      // refused after 1,000 frames, frozen, with a report at every step.
      if (static_cast<int64_t>(fx.filters.size()) >= Budgets().pictureFilters) FoldFilters();
      // The extras are read again past the fold: a fold that gave them back
      // left fx pointing at freed memory.
      // The first filter's copy makes the picture handles of its own, as a
      // show makes cells: past the handles' limit the filter is refused
      // before the picture changes, and a range stops there (one report).
      // A range filter on pictures of 9,900 cells made 9,900 handles for
      // each, 1.4 MB a picture, counted nowhere.
      if (std::as_const(*this).extras->filterCopy == -1 && !MayMakePictureCells(FilterCopyHandles(*this)))
        return false;
      MakeRoomForPictureFilter(*this);
      extras->filters.push_back({type - E::FilterHue, p1, p2, p3, f});
      const std::vector<int32_t> record = extras->filters.back();
      ApplyFilter(record);
      break;
    }
    case E::ResetEffects: ResetEffects(*this); break;
    case E::ClearFilters:
      if (fx.filterCopy == -1) break;
      DropFilterCopy();
      if (patternCells.empty() && MayMakePictureCells(int64_t{std::max(divisionsX, 0)} * std::max(divisionsY, 0)))
        MakeGridCells(*this, divisionsX, divisionsY);
      break;
    case E::DrawOrder:
      drawOrderKey = p1;
      if (p1 != 0) g_PictureDrawOrderInUse = 1;
      g_PictureOrderDirty = 1;
      break;
    default: break;
  }
  // An effect that leaves every value at its default (a reset, a clear of
  // the filters) leaves no extras behind; one that ran its course
  // keeps its values, and the extras with them.
  ReleaseUnusedExtras();
  return true;
}

bool Game_Picture::MakeFilterCopy() {
  if (std::as_const(*this).extras->filterCopy != -1) return true;
  const int32_t columns = isWindow ? kWindowSkinCells : divisionsX;
  const int32_t rows = isWindow ? kWindowSkinCells : divisionsY;
  // Every rendering mode draws the copy into a target of its own: the copy's
  // cells are then the picture's own, and the cells of the shared cache
  // entry (kept in originalCells) are never released with it. The copy is
  // as large as the image, so it counts in the budget the images share: a
  // hundred filtered pictures of one large image are a hundred copies.
  // Its cells are handles and records of the picture's own too: they count
  // against the handles' limit, and in the budget with the copy's pixels.
  const int64_t handles = FilterCopyHandles(*this);
  if (!MayMakePictureCells(handles)) return false;
  const int64_t cellPixels = std::as_const(*this).extras->cutUsed ? int64_t{imageWidth} * imageHeight
                                                                  : int64_t{cellWidth} * cellHeight;
  const Platform::Handle copy =
      CreatePictureImageCopy(imageWidth, imageHeight, CellRecordPixels(handles - 1, cellPixels), fileName);
  if (copy == Platform::kNoHandle) return false;
  const Platform::Handle target = Platform::GetDrawTarget();
  int mode = 0, parameter = 0;
  Platform::GetBlendMode(&mode, &parameter);
  const bool masked = Platform::IsMaskLayerEnabled();
  Platform::EnableMaskLayer(false);
  Platform::SetDrawTarget(copy);
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  Platform::SetDrawTint(255, 255, 255);
  Platform::DrawImage(0, 0, graphicHandle, true);
  Platform::SetDrawTarget(target);
  Platform::SetBlendMode(mode, parameter);
  Platform::EnableMaskLayer(masked);
  extras->filterCopy = copy;
  extras->originalGraphic = graphicHandle;
  extras->originalCells = patternCells;
  graphicHandle = copy;
  if (extras->cutUsed)
    patternCells =
        PictureCells(std::vector<int32_t>{Platform::CreateSubImage(0, 0, imageWidth, imageHeight, graphicHandle)});
  else
    MakeGridCells(*this, columns, rows);
  return true;
}

bool Game_Picture::ApplyFilter(const std::vector<int32_t>& record) {
  if (shape >= 0 || isText || record.size() < 5) return true;
  if (!MakeFilterCopy()) {
    NotePictureFiltersDropped(*this, static_cast<int64_t>(extras->filters.size()));
    extras->filters.clear();
    return false;
  }
  const int32_t g = graphicHandle;
  const int32_t p1 = record[1], p2 = record[2], p3 = record[3], p4 = record[4];
  switch (static_cast<PictureFilterKind>(record[0])) {
    case PictureFilterKind::Hue: {
      const int32_t h = ((p1 % kHueTurn) + kHueHalfTurn) % kHueTurn - kHueHalfTurn;
      Platform::FilterImage(g, Platform::kFilterHsb, 0, h, p2, p3);
      break;
    }
    case PictureFilterKind::Hsb: Platform::FilterImage(g, Platform::kFilterHsb, 1, p1, p2, p3); break;
    case PictureFilterKind::Blur: {
      // Strength = clamp(value, 0, 16) x (value + 1) x 10, the second
      // factor unclamped as stored games expect (20 gives 3360). The
      // product is taken in 64 bits and held within int: a huge value
      // overflowed 32 bits.
      const int64_t strength = int64_t{std::clamp(p1, 0, kMaxBlurValue)} * (int64_t{p1} + 1) * kBlurStrengthScale;
      const int width = p1 >= kBlurWidestFrom ? kBlurWidest : p1 >= kBlurWideFrom ? kBlurWide : kBlurNarrow;
      Platform::FilterImage(g, Platform::kFilterGauss, width,
                            static_cast<int>(std::clamp<int64_t>(strength, 0, INT32_MAX)));
      break;
    }
    case PictureFilterKind::Invert: Platform::FilterImage(g, Platform::kFilterInvert); break;
    case PictureFilterKind::Levels:
      Platform::FilterImage(g, Platform::kFilterLevel, std::clamp(p1, 0, 255), std::clamp(p2, 0, 255),
                            kLevelsGammaNeutral, std::clamp(p3, 0, 255), std::clamp(p4, 0, 255));
      break;
    default: break;
  }
  return true;
}

void Game_Picture::FoldFilters() {
  // Only the records are folded: the pixels shown are the steps applied one
  // by one, each rounded to 8 bits, and a thousand hue turns filtered again
  // as one from the unfiltered image jumped by up to 253 levels at every
  // fold, and took a pass over the image for every record kept (180 ms a
  // frame after 990 blurs). The folded records replay what is shown only
  // as closely as their roundings allow (docs/stores.md).
  std::vector<std::vector<int32_t>>& records = extras->filters;
  const int64_t before = static_cast<int64_t>(records.size());
  MergeFilters(records);
  // What composes with nothing: the oldest records leave what a load
  // replays, so that a blur or a brightness pulse a frame goes on.
  const int64_t bound = std::max<int64_t>(Budgets().pictureFilters, 1);
  if (static_cast<int64_t>(records.size()) >= bound)
    records.erase(records.begin(), records.begin() + (static_cast<int64_t>(records.size()) - bound + 1));
  NotePictureFiltersDropped(*this, before - static_cast<int64_t>(records.size()));
}

namespace {

// The work of one pass of a record over the image: its pixels' bytes, a
// blur's times the pixels its kernel reads for each.
size_t FilterPassWork(const Game_Picture& p, const std::vector<int32_t>& record) {
  const size_t pixels =
      static_cast<size_t>(std::max(p.imageWidth, 1)) * static_cast<size_t>(std::max(p.imageHeight, 1));
  if (!IsFilter(record, PictureFilterKind::Blur)) return pixels * sizeof(uint32_t);
  const int width = record[1] >= kBlurWidestFrom ? kBlurWidest : record[1] >= kBlurWideFrom ? kBlurWide : kBlurNarrow;
  return pixels * sizeof(uint32_t) * static_cast<size_t>(width);
}

}  // namespace

void Game_Picture::ApplyFilters(std::vector<std::vector<int32_t>> records) {
  // Each record is a pass over the image: a save of 100 pictures of 999
  // filters each took 53 s to load, deaf to a close. A close stops the
  // replay between two records (the program ends; nothing shows the rest).
  for (const std::vector<int32_t>& record : records) {
    if (EndRequestedDuringWork(0)) return;
    if (!ApplyFilter(record)) return;
    CountWork(FilterPassWork(*this, record));
  }
}

void Game_Picture::DropFilterCopy() {
  if (std::as_const(*this).extras->filterCopy == -1) return;
  for (int32_t cell : patternCells) Platform::ReleaseHandle(cell);
  ReleasePictureImageCopy(extras->filterCopy);
  graphicHandle = extras->originalGraphic;
  patternCells = extras->originalCells;
  extras->filterCopy = -1;
  extras->originalGraphic = -1;
  NotePictureFiltersDropped(*this, static_cast<int64_t>(extras->filters.size()));
  extras->filters.clear();
  ReleaseUnusedExtras();
}

void ApplyPictureRangeEffect(int32_t first, int32_t last, int32_t code, int32_t p1, int32_t p2, int32_t p3,
                             int32_t frames) {
  if (code == E::CopyPictures || code == E::MovePictures) {
    CopyPictureToRange(first, last, p1, code == E::MovePictures);
    return;
  }
  auto& list = g_PictureList.pictures;
  const int32_t start = g_PictureList.FindIndex(first);
  g_PictureList.lastFoundIndex = start;
  const bool filter = code >= E::FilterHue && code <= E::FilterLevels && code != E::ResetEffects;
  for (size_t i = static_cast<size_t>(start); i < list.size() && list[i].number <= last; ++i) {
    Game_Picture& p = list[i];
    if (p.number < first) continue;
    if (code == kPictureEffectMaskOn) {
      if (!MayMakePictureExtras(p)) break;
      p.extras->maskUse = 1;
    } else if (code == kPictureEffectMaskOff) {
      if (p.extras.Held()) p.extras->maskUse = 0;
      p.ReleaseUnusedExtras();
    }
    // A filter or extras the budget refuses end the range, as a refused
    // show does: one report, not one a picture.
    else if (!p.ApplyEffect(code, p1, p2, p3, frames))
      break;
    // A filter copies and filters a whole image: a range of a million
    // pictures otherwise kept a close waiting.
    if (EndRequestedDuringWork(filter ? EndLook::kWorkPerLook : sizeof(Game_Picture))) break;
  }
}

namespace {

// Gives a copy that shares its source's filter copy one of its own: the
// pixels the source's filters made, copied once, rather than every filter
// record applied again (each a pass over the image, for every copy). Past
// the decoded-pixel budget or the handles' limit the copy shows the
// unfiltered image without filters (reported by the check that refused it).
// tryCopy false drops the filters without a try (and without a report): a
// range whose copy was refused once would be refused at every number. False
// when the picture had filters and keeps none.
bool OwnFilterCopy(Game_Picture& p, bool tryCopy) {
  if (std::as_const(p).extras->filterCopy == -1) return true;
  const int32_t original = p.extras->originalGraphic;
  PictureCells cells = std::move(p.extras->originalCells);
  p.extras->filterCopy = -1;
  if (tryCopy && p.MakeFilterCopy()) {
    p.extras->originalGraphic = original;
    p.extras->originalCells = std::move(cells);
    return true;
  }
  p.graphicHandle = original;
  p.patternCells = std::move(cells);
  p.extras->originalGraphic = -1;
  NotePictureFiltersDropped(p, static_cast<int64_t>(p.extras->filters.size()));
  p.extras->filters.clear();
  return false;
}

// Pictures numbered first..first + count - 1 that hold extras.
int64_t HoldingExtrasInRange(int32_t first, int64_t count) {
  const auto& list = g_PictureList.pictures;
  int64_t held = 0;
  for (size_t i = static_cast<size_t>(g_PictureList.FindIndex(first));
       i < list.size() && list[i].number - int64_t{first} < count; ++i)
    held += list[i].extras.Held() ? 1 : 0;
  return held;
}

void MarkCreator(Game_Picture& p) {
  p.creatorMapId = g_Map.mapId;
  p.creatorEventId = g_CurrentEventId;
  p.creatorCommonEventId = g_CurrentCommonEventId;
  p.creatorLine = g_CurrentLine;
}

}  // namespace

void CopyPictureToRange(int32_t first, int32_t last, int32_t source, bool move) {
  auto& list = g_PictureList.pictures;
  if (list.empty()) return;
  const int32_t s = std::min<int32_t>(g_PictureList.FindIndex(source), static_cast<int32_t>(list.size()) - 1);
  g_PictureList.lastFoundIndex = s;
  g_PictureList.RebuildIndex();
  g_PictureOrderDirty = 1;
  if (list[static_cast<size_t>(s)].number != source) return;
  if (source == first && source == last) return;
  // Kept as written for stored games: the copies take first, first + 1, ...
  // also when last is below first (12..10 fills 12, 13 and 14).
  // Carried out whole (it used to stop after 32,767 numbers), up to the
  // budget of the range shows and the numbers int32 can name.
  int64_t n = std::min<int64_t>(std::llabs(int64_t{last} - first) + 1, Budgets().pictureRange);
  n = std::min<int64_t>(n, int64_t{INT32_MAX} - first + 1);
  // Each copy carries the source's strings, queue and filters: the records,
  // queues, filters and strings of all copies are asked for before the first
  // is made (a moved source in the range leaves a number to fill).
  const bool sourceInRange = source >= first && int64_t{source} - first < n;
  const int64_t existing = CountPicturesInRange(first, n) - (move && sourceInRange ? 1 : 0);
  // A copy onto a picture holding extras replaces them, a source that stays
  // keeps its own, and a moved source gives its own back: only the rest are
  // more pictures holding extras (copies onto pictures holding theirs, at
  // the budget, were refused as that many more).
  int64_t extrasMade = 0;
  if (list[static_cast<size_t>(s)].extras.Held())
    extrasMade = n - HoldingExtrasInRange(first, n) + (move ? (sourceInRange ? 1 : 0) - 1 : 0);
  if (!MayCopyPicture(list[static_cast<size_t>(s)], n, n - existing, extrasMade)) return;
  // Every record overwritten or taken out is noted: the totals on all
  // pictures stay exact (opened before the copy held aside, which it
  // outlives).
  const FollowedPictureRecordChanges followed;
  // A moved source leaves the list first; its filter copy is held until the
  // copies have made theirs from it.
  Game_Picture temporary;
  if (move) {
    NotePictureRecordLeaving(list[static_cast<size_t>(s)]);
    temporary = std::move(list[static_cast<size_t>(s)]);
    list.erase(list.begin() + s);
    g_PictureList.RebuildIndex();  // FindIndex asks for a rebuild after a removal
  } else {
    temporary.CopyFrom(list[static_cast<size_t>(s)]);
  }
  const size_t start = MakeRoomForPictureRange(first, n);
  g_PictureList.RebuildIndex();
  // A filtered copy copies a whole image; the others their record and strings.
  const size_t workPerCopy = std::as_const(temporary).extras->filterCopy != -1
                                 ? EndLook::kWorkPerLook
                                 : sizeof(Game_Picture) + static_cast<size_t>(PictureStringBytes(temporary));
  bool copiesFit = true;
  for (int64_t k = 0; k < n; ++k) {
    // Each copy is whole before the look: a close stops the line between
    // two copies, the numbers not reached left empty.
    Game_Picture& slot = list[start + static_cast<size_t>(k)];
    // A source that stays is its own copy: its filter copy, which the
    // other copies are made from, stays with it.
    if (move || slot.number != source) {
      slot.DropFilterCopy();
      const PictureStoreShares before = PictureStoreSharesOf(slot);
      slot.CopyFrom(temporary);
      NotePictureRecordReplaced(slot, before);
      slot.number = static_cast<int32_t>(first + k);
      copiesFit = OwnFilterCopy(slot, copiesFit) && copiesFit;
    }
    MarkCreator(slot);
    if (EndRequestedDuringWork(workPerCopy)) break;
  }
  if (move) temporary.DropFilterCopy();
  g_PictureList.RebuildIndex();
  g_PictureOrderDirty = 1;
}
