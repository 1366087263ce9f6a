// The kept layout of a text: the places a layout records, and the parts of
// the text a drawn frame passes because they would show nothing.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "platform/graphics.h"
#include "platform/text.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "presentation/text/text_block.h"
#include "presentation/text/text_walk.h"
#include "services/game_globals.h"
#include "services/game_ini.h"

namespace textwalk {

namespace {

// Pixels a part must lie beyond the target's edges to be passed: the
// truncations of the drawing walk move a glyph by a pixel or two.
constexpr double kPassMargin = 8.0;
// Pixels a glyph may reach past its advance and its font size (its edge and
// the anti-aliased fringe).
constexpr int64_t kGlyphFringe = 4;

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::array<int32_t, 16> CurrentLayoutValues() {
  return {g_DataVersion,
          g_TextScale,
          g_ScreenScale,
          g_TextCodePage,
          g_SystemState.DefaultFontSize(),
          g_SystemState.Value(kSysFontThickness),
          g_SystemState.Value(kSysShadowOffset),
          g_BasicGameData.SignedByteSetting(kCharSpacingByte),
          g_BasicGameData.SignedByteSetting(kLineSpacingByte),
          g_BasicGameData.TileSize(),
          g_RuntimeState.textCompatibility,
          g_FontCache.defaultAntialias,
          TextColourCount(),
          g_GameIni.softModeFlag,
          g_FontCache.plainStyle,
          g_FontCache.edgedStyle};
}

// Compared where they are held: a drawn frame copies no face names.
bool LayoutInputsHold(const TextLayoutInputs& in) {
  return in.values == CurrentLayoutValues() && in.charsets == g_FontCache.charsets &&
         in.faces == g_FontCache.faceNames && in.defaultFace == g_FontCache.defaultFaceName;
}

// The settings a layout reads now.
TextLayoutInputs CurrentLayoutInputs() {
  TextLayoutInputs in;
  in.values = CurrentLayoutValues();
  in.charsets = g_FontCache.charsets;
  in.faces = g_FontCache.faceNames;
  in.defaultFace = g_FontCache.defaultFaceName;
  return in;
}

}  // namespace

KeptLayoutWalk::KeptLayoutWalk(Walk& walk) : w_(walk) {
  TextBlock& b = w_.block;
  if (!b.keepsLayout) return;
  if (!w_.draw) {
    // The room is fitted to this text: what the strings' total was charged
    // for it (TextLayoutPlaceBytes), and no more.
    recording_ = true;
    b.layoutPlacesUsable = false;
    b.layoutPlaces.clear();
    const size_t count = static_cast<size_t>(TextLayoutPlaceCount(b.workingText));
    if (b.layoutPlaces.capacity() > count) b.layoutPlaces.shrink_to_fit();
    b.layoutPlaces.reserve(count);
    return;
  }
  if (!b.layoutPlacesUsable || b.layoutPlaces.empty() || !LayoutInputsHold(b.layoutInputs)) return;
  int width = 0, height = 0;
  if (Platform::GetImageSize(Platform::GetDrawTarget(), &width, &height) != 0) return;
  targetWidth_ = width;
  targetHeight_ = height;
  cos_ = std::cos(w_.angle);
  sin_ = std::sin(w_.angle);
  using_ = true;
}

void KeptLayoutWalk::Record() {
  TextBlock& b = w_.block;
  if (b.layoutPlaces.size() >= b.layoutPlaces.capacity()) {
    recording_ = false;
    return;
  }
  TextLayoutPlace p;
  p.bytePos = b.bytePos, p.penX = b.penX, p.penY = b.penY, p.lineIndex = b.lineIndex;
  p.colourIndex = b.colourIndex, p.fontSize = b.fontSize, p.edgeWidth = b.edgeWidth, p.faceSlot = b.faceSlot;
  p.edgeColourIndex = b.edgeColourIndex, p.shadowColourIndex = b.shadowColourIndex, p.skippedUnits = b.skippedUnits;
  p.lineMax = w_.lineMax, p.narrow = w_.narrow, p.lineSpacing = w_.lineSpacing, p.align = w_.align;
  p.antialias = w_.antialias, p.charCount = w_.charCount, p.iconSizePercent = w_.iconSizePercent;
  p.lineStartX = w_.lineStartX, p.shadowOffset = w_.shadowOffset;
  p.lineSpacingSet = w_.lineSpacingSet, p.instant = w_.instant;
  p.revealReach = std::numeric_limits<int32_t>::min();
  b.layoutPlaces.push_back(p);
}

bool KeptLayoutWalk::SameState(const TextLayoutPlace& p) const {
  const TextBlock& b = w_.block;
  return p.bytePos == b.bytePos && p.penX == b.penX && p.penY == b.penY && p.lineIndex == b.lineIndex &&
         p.colourIndex == b.colourIndex && p.fontSize == b.fontSize && p.edgeWidth == b.edgeWidth &&
         p.faceSlot == b.faceSlot && p.edgeColourIndex == b.edgeColourIndex &&
         p.shadowColourIndex == b.shadowColourIndex && p.lineMax == w_.lineMax && p.narrow == w_.narrow &&
         p.lineSpacing == w_.lineSpacing && p.align == w_.align && p.antialias == w_.antialias &&
         p.charCount == w_.charCount && p.iconSizePercent == w_.iconSizePercent && p.lineStartX == w_.lineStartX &&
         p.shadowOffset == w_.shadowOffset && p.lineSpacingSet == w_.lineSpacingSet && p.instant == w_.instant;
}

void KeptLayoutWalk::Restore(const TextLayoutPlace& p) {
  TextBlock& b = w_.block;
  b.bytePos = p.bytePos, b.penX = p.penX, b.penY = p.penY, b.lineIndex = p.lineIndex;
  b.colourIndex = p.colourIndex, b.fontSize = p.fontSize, b.edgeWidth = p.edgeWidth, b.faceSlot = p.faceSlot;
  b.edgeColourIndex = p.edgeColourIndex, b.shadowColourIndex = p.shadowColourIndex;
  b.skippedUnits = Clamp32(int64_t{p.skippedUnits} + offset_);
  w_.lineMax = p.lineMax, w_.narrow = p.narrow, w_.lineSpacing = p.lineSpacing, w_.align = p.align;
  w_.antialias = p.antialias, w_.charCount = p.charCount, w_.iconSizePercent = p.iconSizePercent;
  w_.lineStartX = p.lineStartX, w_.shadowOffset = p.shadowOffset;
  w_.lineSpacingSet = p.lineSpacingSet, w_.instant = p.instant;
}

bool KeptLayoutWalk::ShowsNothing(const TextLayoutPlace& p) const {
  const TextBlock& b = w_.block;
  const double reach = p.glyphReach;
  const double xs[2] = {p.left - reach, p.right + double(p.alignReach) + reach};
  const double ys[2] = {p.top - reach, p.bottom + reach};
  const double c = cos_, s = sin_;
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
  for (double x : xs) {
    for (double y : ys) {
      const double sx = w_.scaleX * x, sy = w_.scaleY * y;
      const double X = b.originX + (w_.angle != 0.0 ? sx * c - sy * s : sx);
      const double Y = b.originY + (w_.angle != 0.0 ? sx * s + sy * c : sy);
      minX = std::min(minX, X), maxX = std::max(maxX, X), minY = std::min(minY, Y), maxY = std::max(maxY, Y);
    }
  }
  minX += std::min(p.shadowLow, 0), maxX += std::max(p.shadowHigh, 0);
  minY += std::min(p.shadowLow, 0), maxY += std::max(p.shadowHigh, 0);
  if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) return false;
  return maxX < -kPassMargin || minX > targetWidth_ + kPassMargin || maxY < -kPassMargin ||
         minY > targetHeight_ + kPassMargin;
}

bool KeptLayoutWalk::Passable(const TextLayoutPlace& part, const TextLayoutPlace& next) const {
  const TextBlock& b = w_.block;
  if (part.walkedAlways) return false;
  // Revealed whole: every reveal check in it passes, and an instant run in
  // it would raise the progress to no more than it is.
  if (int64_t{part.revealReach} - offset_ > static_cast<int64_t>(b.progress)) return false;
  // A running pause or a key wait stops the walk in it.
  if (b.pauseFrames > 0 && int64_t{b.pauseEnd} - 1 < next.bytePos) return false;
  if (b.waitingForKey && b.waitKeyPos < next.bytePos) return false;
  return !part.showsGlyphs || ShowsNothing(part);
}

bool KeptLayoutWalk::AtStep() {
  TextBlock& b = w_.block;
  auto& places = b.layoutPlaces;
  if (recording_) {
    if (places.empty() || int64_t{b.bytePos} - places.back().bytePos >= kLayoutPlaceBytes) Record();
    return false;
  }
  if (!using_) return false;
  bool moved = false;
  while (next_ < places.size() && b.bytePos >= places[next_].bytePos) {
    const TextLayoutPlace& place = places[next_];
    if (!SameState(place)) {
      using_ = false;
      return moved;
    }
    offset_ = b.skippedUnits - place.skippedUnits;
    ++next_;
    if (next_ >= places.size() || !Passable(place, places[next_])) return moved;
    Restore(places[next_]);
    moved = true;
  }
  return moved;
}

void KeptLayoutWalk::NoteRevealCheck() {
  if (!recording_ || w_.block.layoutPlaces.empty()) return;
  TextLayoutPlace& part = w_.block.layoutPlaces.back();
  part.revealReach = std::max(part.revealReach, Clamp32(int64_t{w_.block.bytePos} - w_.block.skippedUnits));
}

void KeptLayoutWalk::NoteWalkedAlways() {
  if (recording_ && !w_.block.layoutPlaces.empty()) w_.block.layoutPlaces.back().walkedAlways = true;
}

void KeptLayoutWalk::NoteGlyph(int32_t width, Platform::Handle font) {
  if (!recording_ || w_.block.layoutPlaces.empty()) return;
  const TextBlock& b = w_.block;
  TextLayoutPlace& part = w_.block.layoutPlaces.back();
  // The glyph check of the drawing walk refuses such a font (and does not
  // move the pen): where it would, the part is walked.
  if (g_GameIni.softModeFlag == 0) {
    if (font != checkedFont_) {
      checkedFont_ = font;
      fontRefused_ = !Platform::FontUsesTextureCache(font) || !Platform::IsFontValid(font);
    }
    if (fontRefused_) part.walkedAlways = true;
  }
  const int64_t fontPixels = int64_t{b.fontSize} * b.unitDivisor / 2;
  const int32_t reach =
      Clamp32(2 * std::max<int64_t>(fontPixels, width) + 2 * int64_t{b.edgeWidth} + kGlyphFringe);
  // The drawing walk places a glyph's line offset one way and judges it
  // shown another: both count.
  const int64_t lineOffset = int64_t{w_.lineMax - b.fontSize} * w_.yFactor / 2;
  const int64_t lineRise = int64_t{w_.lineMax} - b.fontSize;
  const int32_t top = Clamp32(b.penY + std::min<int64_t>({0, lineOffset, lineRise}));
  const int32_t bottom = Clamp32(b.penY + std::max<int64_t>({0, lineOffset, lineRise}));
  if (!part.showsGlyphs) {
    part.showsGlyphs = true;
    part.left = part.right = b.penX;
    part.top = top, part.bottom = bottom;
    part.glyphReach = reach;
    part.shadowLow = part.shadowHigh = w_.shadowOffset;
    part.firstLine = part.lastLine = b.lineIndex;
    part.alignMost = w_.align;
    return;
  }
  part.left = std::min(part.left, b.penX), part.right = std::max(part.right, b.penX);
  part.top = std::min(part.top, top), part.bottom = std::max(part.bottom, bottom);
  part.glyphReach = std::max(part.glyphReach, reach);
  part.shadowLow = std::min(part.shadowLow, w_.shadowOffset);
  part.shadowHigh = std::max(part.shadowHigh, w_.shadowOffset);
  part.firstLine = std::min(part.firstLine, b.lineIndex), part.lastLine = std::max(part.lastLine, b.lineIndex);
  part.alignMost = std::max(part.alignMost, w_.align);
}

void KeptLayoutWalk::Finish() {
  if (!recording_) return;
  TextBlock& b = w_.block;
  if (b.bytePos >= static_cast<int32_t>(b.workingText.size())) Record();
  // How far alignment moves the part's lines (AlignOffset, before scale):
  // known only once every line has been measured.
  for (TextLayoutPlace& part : b.layoutPlaces) {
    if (!part.showsGlyphs || part.alignMost <= 0) continue;
    int64_t most = 0;
    for (int64_t l = std::max(part.firstLine, 0); l <= part.lastLine; ++l) {
      const size_t line = static_cast<size_t>(l);
      const int32_t raw = line < b.lineRawWidths.size() ? b.lineRawWidths[line] : 0;
      most = std::max(most, int64_t{b.maxRawWidth} - raw);
    }
    part.alignReach = Clamp32(most * part.alignMost / 2 + 1);
  }
  b.layoutInputs = CurrentLayoutInputs();
  b.layoutPlacesUsable = true;
}

}  // namespace textwalk
