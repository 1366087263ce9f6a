// The drawing walk's inline items: ruby groups, icons and inline images with
// their cut, animation and cell tags.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "platform/graphics.h"
#include "platform/text.h"
#include "presentation/graphic_cache.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "presentation/text/icon_list.h"
#include "presentation/text/text_walk.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/resource_budgets.h"
#include "services/text/control_codes.h"

namespace textwalk {

namespace {

// Ruby text is drawn in this text colour.
constexpr int32_t kRubyColourIndex = 13;
constexpr int32_t kNearestSampling = 0;

// The narrowest line the text drawer draws nothing of: a line whose pen
// passes the glyph cache's bytes (the most a glyph mask may take) is dropped
// whole.
int32_t LineTooWideToDraw() {
  return static_cast<int32_t>(std::min<int64_t>(GlyphCacheBytes(Budgets()) + 1, INT32_MAX));
}


// The next character of the working text at bytePos (its bytes, inside the
// working text).
std::string_view NextCharacter(const TextBlock& b) {
  const std::string_view rest(b.workingText.data() + b.bytePos, b.workingText.size() - static_cast<size_t>(b.bytePos));
  const int32_t n = std::max(Platform::GetCharByteLength(g_TextCodePage, rest), 1);
  return rest.substr(0, static_cast<size_t>(n));
}

bool AtEnd(const TextBlock& b) { return b.bytePos >= static_cast<int32_t>(b.workingText.size()); }

// The leading integer of a text (blanks, a sign, digits).
int32_t LeadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
    ++i;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

void LayOutRuby(Walk& w) {
  TextBlock& b = w.block;
  const bool newer = g_DataVersion >= kVersionRotationAndRuby;
  w.lineMax = std::max(w.lineMax, b.fontSize);
  if (!w.draw) b.EndLine(w.lineMax);
  Platform::Handle font = w.Font();
  const int32_t baseSize = b.fontSize;
  const int32_t savedColour = b.colourIndex;
  const int32_t baseStartX = b.penX;
  if (newer) b.skippedUnits += 1;

  // Base characters up to the comma; each counts one reveal unit per byte.
  const int32_t baseStart = b.bytePos;
  bool complete = false;
  while (!AtEnd(b)) {
    if (newer && w.draw && !w.instant && b.bytePos >= static_cast<int64_t>(b.progress) + b.skippedUnits) break;
    const std::string_view c = NextCharacter(b);
    b.bytePos += static_cast<int32_t>(c.size());
    if (c == ",") {
      complete = true;
      break;
    }
    if (w.draw) w.DrawGlyphs(c, b.penX, w.lineMax - b.fontSize, font);
    const int32_t units = std::min(static_cast<int32_t>(c.size()), 2);
    const int32_t a = std::max(Platform::MeasureTextWidth(c, font, false), 0) - b.unitDivisor * w.narrow / 2 -
                      b.unitDivisor * units * w.charSpacing / 4;
    if (a >= 0) b.penX += a;
  }
  if (!complete && AtEnd(b)) return;  // the text ended inside the base

  if (complete && !AtEnd(b)) {
    const int32_t baseBytes = b.bytePos - baseStart;
    b.fontSize = b.rubySize;
    font = w.Font();
    // The ruby text is walked in place by byte offsets: a list of its
    // characters took 32 bytes and an allocation a byte (16 MB of ruby
    // raised the peak by 545 MB, on every layout of the text).
    const size_t rubyStart = static_cast<size_t>(b.bytePos);
    size_t rubyEnd = b.workingText.size();
    int32_t k = 0;
    bool endRequested = false;
    while (!AtEnd(b)) {
      const std::string_view c = NextCharacter(b);
      b.bytePos += static_cast<int32_t>(c.size());
      if (c == "]") {
        rubyEnd = static_cast<size_t>(b.bytePos) - 1;
        break;
      }
      ++k;
      if (EndRequestedDuringWork(c.size())) {
        rubyEnd = static_cast<size_t>(b.bytePos);
        endRequested = true;
        break;
      }
    }
    const std::string_view rubyText = std::string_view(b.workingText).substr(rubyStart, rubyEnd - rubyStart);
    const int32_t baseWidth = b.penX - baseStartX;
    b.colourIndex = kRubyColourIndex;
    if (w.draw && k > 0 && !endRequested) {
      const int32_t lineOffset = w.lineMax - b.rubySize * b.unitDivisor / 2 - baseSize;
      if (!Platform::TextReachesWidth(rubyText, font, static_cast<int32_t>(std::min<int64_t>(int64_t{baseWidth} + 1, INT32_MAX)))) {
        // One slot per ruby character, spread over the base.
        size_t at = rubyStart;
        for (int32_t i = 0; i < k; ++i) {
          const std::string_view rest = rubyText.substr(at - rubyStart);
          const std::string_view c =
              rest.substr(0, static_cast<size_t>(std::max(Platform::GetCharByteLength(g_TextCodePage, rest), 1)));
          at += c.size();
          const int32_t wi = std::max(Platform::MeasureTextWidth(c, font, false), 0);
          const int32_t x = baseStartX + static_cast<int32_t>(static_cast<double>(i) / k * baseWidth) +
                            (baseWidth / k - wi) / 2;
          w.DrawGlyphs(c, x, lineOffset, font);
        }
      } else if (!Platform::TextReachesWidth(rubyText, font, LineTooWideToDraw())) {
        // Wider than its base: one line centred over it. A line too wide to
        // draw is not measured whole on every frame drawn (64 MB of ruby
        // took seconds a frame) and not drawn: it would show nothing.
        const int32_t rubyWidth = std::max(Platform::MeasureTextWidth(rubyText, font, false), 0);
        w.DrawGlyphs(rubyText, (b.penX + baseStartX) / 2 - rubyWidth / 2, lineOffset, font);
      }
    }
    if (newer) {
      b.skippedUnits += static_cast<int32_t>(rubyText.size()) + 1;
    } else {
      if (w.draw && b.bytePos - baseBytes > b.progress) b.progress = b.bytePos - baseBytes;
      b.skippedUnits -= baseBytes;
    }
  }
  b.colourIndex = savedColour;
  b.fontSize = baseSize;
  ++w.charCount;
  if (!w.draw) b.EndLine(w.lineMax);
}

namespace {

// What an icon or image marker shows: the graphic, its drawn size and a
// sub-image made for a tag (released after the draw).
struct InlineGraphic {
  Platform::Handle graphic = 0;
  Platform::Handle subImage = 0;
  int32_t w = 0, h = 0;
};

// A tag at the start of an image name and the file after it.
struct ImageTag {
  enum Kind { None, Cut, Anime, Div } kind = None;
  int32_t n1 = 0, n2 = 0, n3 = 0, n4 = 0;
  std::string file;
};

// The number in the four bytes that follow offset `at`.
int32_t FourByteNumber(const std::string& name, size_t at) {
  return at < name.size() ? LeadingInteger(std::string_view(name).substr(at, 4)) : 0;
}

// The file name after the first ">" at or after `from`.
std::string FileAfterTag(const std::string& name, size_t from) {
  const size_t close = name.find('>', from);
  return close == std::string::npos ? std::string() : name.substr(close + 1);
}

ImageTag ParseImageTag(const std::string& name) {
  ImageTag tag;
  constexpr std::string_view kCut = "<CUT/X", kAnime = "<ANIME/X", kDiv = "<DIV/X";
  constexpr size_t kCutMin = 14, kAnimeMin = 14, kDivMin = 12;
  if (name.size() >= kCutMin && name.compare(0, kCut.size(), kCut) == 0) {
    tag.kind = ImageTag::Cut;
    size_t p = kCut.size();
    tag.n1 = LeadingInteger(std::string_view(name).substr(p));
    p = name.find('-', p + 1);
    if (p != std::string::npos) tag.n2 = LeadingInteger(std::string_view(name).substr(p + 1));
    size_t y = name.find("/Y", kCut.size());
    if (y != std::string::npos) {
      tag.n3 = LeadingInteger(std::string_view(name).substr(y + 2));
      size_t dash = name.find('-', y + 3);
      if (dash != std::string::npos) tag.n4 = LeadingInteger(std::string_view(name).substr(dash + 1));
    }
    tag.file = FileAfterTag(name, y == std::string::npos ? kCut.size() : y);
    return tag;
  }
  const bool anime = name.size() >= kAnimeMin && name.compare(0, kAnime.size(), kAnime) == 0;
  const bool div = !anime && name.size() >= kDivMin && name.compare(0, kDiv.size(), kDiv) == 0;
  if (!anime && !div) {
    tag.file = name;
    return tag;
  }
  tag.kind = anime ? ImageTag::Anime : ImageTag::Div;
  const size_t p = anime ? kAnime.size() : kDiv.size();
  tag.n1 = std::max(FourByteNumber(name, p), 1);
  size_t y = name.find("/Y", p);
  size_t third = std::string::npos;
  if (y != std::string::npos) {
    tag.n2 = std::max(FourByteNumber(name, y + 2), 1);
    third = name.find('/', y + 2);
    if (third != std::string::npos) tag.n3 = FourByteNumber(name, third + 1);
  } else {
    tag.n2 = 1;
  }
  tag.n3 = std::max(tag.n3, 1);
  tag.file = FileAfterTag(name, third != std::string::npos ? third : (y != std::string::npos ? y : p));
  return tag;
}

std::string LocationLine(const TextBlock& b) {
  std::string text = TranslateText("処理地点:【");
  char buffer[64];
  if (b.errorMapEvent != -1) {
    std::snprintf(buffer, sizeof buffer, TranslateText("マップEv %d "), b.errorMapEvent);
    text += buffer;
  }
  if (b.errorCommonEvent != -1) {
    std::snprintf(buffer, sizeof buffer, TranslateText("コモンEv %d "), b.errorCommonEvent);
    text += buffer;
  }
  std::snprintf(buffer, sizeof buffer, TranslateText("行 %d 】"), b.errorLine);
  return text + buffer;
}

// The image of an image marker; false skips the item.
bool FindImage(Walk& w, const std::string& rawName, InlineGraphic* out) {
  TextBlock& b = w.block;
  if (rawName.empty()) return false;
  const ImageTag tag = ParseImageTag(MarkersToEscapeText(rawName));
  if (!LoadGraphic(1, 1, 0, tag.file)) {
    w.ReportOnce(TranslateText("【エラー】\\i,\\iS,\\img,\\imgSで指定されたファイルが見つかりません！"), tag.file,
                 LocationLine(b));
    return false;
  }
  const Platform::Handle whole = GraphicCacheHandle(FindGraphicEntry(tag.file), 0);
  if (whole < 1) return false;
  int W = 0, H = 0;
  Platform::GetImageSize(whole, &W, &H);
  const int32_t pct = w.iconSizePercent;
  out->graphic = whole;
  out->w = W * pct / 100;
  out->h = H * pct / 100;
  switch (tag.kind) {
    case ImageTag::None: return true;
    case ImageTag::Cut: {
      // The cut is clipped to the image; an empty cut shows nothing (negative
      // or oversized cuts asked the platform for pixels outside the image).
      const int32_t x1 = std::clamp(tag.n1, 0, W), x2 = std::clamp(tag.n2, 0, W);
      const int32_t y1 = std::clamp(tag.n3, 0, H), y2 = std::clamp(tag.n4, 0, H);
      if (x2 <= x1 || y2 <= y1) return false;
      out->subImage = Platform::CreateSubImage(x1, y1, x2 - x1, y2 - y1, whole);
      if (out->subImage < 1) return false;
      out->graphic = out->subImage;
      out->w = (x2 - x1) * pct / 100;
      out->h = (y2 - y1) * pct / 100;
      return true;
    }
    case ImageTag::Anime:
    case ImageTag::Div: {
      const int32_t cw = std::max(1, W / tag.n1), ch = std::max(1, H / tag.n2);
      const int32_t cols = W / cw, rows = H / ch;
      const int32_t cells = cols * rows;
      if (cells < 1) return false;
      int32_t index = 0;
      if (tag.kind == ImageTag::Anime) {
        index = (g_SystemState.Value(kSysFrameCounter) / tag.n3) % cells;
        if (index < 0) index += cells;
      } else {
        // Cell numbers count from 1: cell n is index n - 1 (index n would
        // address a cell below the image for the last number).
        index = std::clamp(tag.n3, 1, cells) - 1;
      }
      out->subImage = Platform::CreateSubImage(cw * (index % cols), ch * (index / cols), cw, ch, whole);
      if (out->subImage < 1) return false;
      out->graphic = out->subImage;
      out->w = cw * pct / 100;
      out->h = ch * pct / 100;
      return true;
    }
  }
  return true;
}

}  // namespace

void LayOutIconOrImage(Walk& w, uint8_t op) {
  TextBlock& b = w.block;
  const bool alt = op == static_cast<uint8_t>(DisplayCode::IconAlt) || op == static_cast<uint8_t>(DisplayCode::ImageAlt);
  InlineGraphic item;
  bool found = false;
  if (op == static_cast<uint8_t>(DisplayCode::Icon) || op == static_cast<uint8_t>(DisplayCode::IconAlt)) {
    const int32_t n = w.ThreeDigits(static_cast<size_t>(b.bytePos));
    b.bytePos += 3;
    if (n < kMaxIcons && n < g_IconList.Count() && g_IconList.Handle(n) >= 1) {
      item.graphic = g_IconList.Handle(n);
      item.w = g_IconList.widths[static_cast<size_t>(n)] * w.iconSizePercent / 100;
      item.h = g_IconList.heights[static_cast<size_t>(n)] * w.iconSizePercent / 100;
      found = true;
    }
  } else {
    std::string name;
    while (!AtEnd(b)) {
      const std::string_view c = NextCharacter(b);
      // A character that starts at the text's last byte ends the name.
      if (b.bytePos + 1 >= static_cast<int32_t>(b.workingText.size())) {
        b.bytePos += static_cast<int32_t>(c.size());
        break;
      }
      b.bytePos += static_cast<int32_t>(c.size());
      if (c == "]") break;
      name += c;
    }
    found = FindImage(w, name, &item);
  }
  if (!found) return;

  const int32_t px = PixelScale();
  if (w.draw && alt) Platform::SetSamplingMode(kNearestSampling);
  w.lineMax = std::max(w.lineMax, item.h);
  if (w.draw) {
    bool visible = true;
    if (w.angle == 0.0) {
      const int32_t x = static_cast<int32_t>(b.originX) + static_cast<int32_t>(w.scaleX * b.penX);
      const int32_t y = static_cast<int32_t>(b.originY) + static_cast<int32_t>(w.scaleY * (b.penY + w.lineMax - item.h));
      const int32_t left = -((static_cast<int32_t>(w.scaleX * item.w) + 2 * g_TileSize) * px);
      const int32_t top = -((static_cast<int32_t>(w.scaleY * item.h) + 2 * g_TileSize) * px);
      visible = x > left && x < (g_ScreenWidth / px) * px && y > top && y < (g_ScreenHeight / px) * px;
    }
    const double ox = b.originX, oy = b.originY;
    const int32_t alignOffset = w.AlignOffset();
    if (visible && w.angle == 0.0 && w.textScale != 200) {
      Platform::DrawImageStretched(
          static_cast<int>(ox + alignOffset + static_cast<int32_t>(w.scaleX * b.penX)),
          static_cast<int>(oy + static_cast<int32_t>(w.scaleY * (b.penY + w.lineMax - item.h))),
          static_cast<int>(ox + alignOffset + static_cast<int32_t>(w.scaleX * (b.penX + item.w * b.unitDivisor / 2))),
          static_cast<int>(oy + w.scaleY * (item.h * (b.unitDivisor - 2) / 2 + b.penY + w.lineMax)), item.graphic, true);
    } else if (visible && w.angle == 0.0) {
      Platform::DrawImageStretched(
          static_cast<int>(ox + alignOffset + w.scaleX * b.penX),
          static_cast<int>(oy + w.scaleY * (b.penY + w.yFactor * (w.lineMax - 2 * item.h / w.yFactor) / 2)),
          static_cast<int>(ox + alignOffset + w.scaleX * (b.penX + item.w * w.yFactor / px)),
          static_cast<int>(oy + w.scaleY * (b.penY + w.yFactor * w.lineMax / 2)), item.graphic, true);
    } else if (w.angle != 0.0) {
      const double lx = alignOffset + w.scaleX * b.penX;
      const double ly = w.textScale == 200
                            ? w.scaleY * (b.penY + w.yFactor * (w.lineMax - 2 * item.h / w.yFactor) / 2)
                            : static_cast<double>(static_cast<int32_t>(w.scaleY * (b.penY + w.lineMax - item.h)));
      const double c = std::cos(w.angle), s = std::sin(w.angle);
      Platform::DrawImageRotated(ox + lx * c - ly * s, oy + lx * s + ly * c, 0.0, 0.0,
                                 px * w.scaleX * w.iconSizePercent / 100.0, px * w.scaleY * w.iconSizePercent / 100.0,
                                 w.angle, item.graphic, true, false, false);
    }
  }
  int32_t width = item.w;
  if (w.textScale == 200) width = (2 / px) * width;
  b.penX += b.unitDivisor * width / 2 - b.unitDivisor * w.narrow / 2;
  if (w.draw && alt) Platform::SetSamplingMode(b.nearestSampling == 1 ? kNearestSampling : g_SamplingMode);
  if (!w.draw) b.EndLine(w.lineMax);
  ++w.charCount;
  if (item.subImage > 0) Platform::ReleaseHandle(item.subImage);
}

}  // namespace textwalk
