// DrawTextBlock: the walk over a block's text that lays it out, executes its
// display-code markers and draws what the reveal progress allows.
#include <algorithm>
#include <cmath>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "platform/graphics.h"
#include "platform/text.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "services/saturating_math.h"
#include "presentation/text/text_block.h"
#include "presentation/text/text_walk.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "services/text/control_codes.h"

namespace textwalk {

namespace {

// System variable of the default text speed.
constexpr int32_t kSysDefaultTextSpeed = 11;
// Line spacing is given for 32-pixel tiles.
constexpr int32_t kSpacingTileSize = 32;

constexpr int32_t kPauseFrames = 16;
constexpr int32_t kPositionBias = 5000;
constexpr int32_t kLineSpacingBias = 1000;
constexpr int32_t kNarrowBias = 120;
constexpr int32_t kDefaultSpeedCode = 65535;
constexpr int32_t kMaxEdgeWidth = 8;
constexpr int32_t kWideEdgeWidth = 9;
// An edged character (not a space) advances two pixels further.
constexpr int32_t kEdgeAdvanceBonus = 2;



// Bytes of text drawing walks stepped over (TextBytesWalkedDrawing).
int64_t g_bytesWalkedDrawing = 0;

// Markers that act on a drawn frame, and inline items (drawn, and laid out
// by what the reveal shows of them): a kept layout walks their parts.
bool ActsWhenDrawn(uint8_t op) {
  switch (static_cast<DisplayCode>(op)) {
    case DisplayCode::Speed: case DisplayCode::Pause: case DisplayCode::WaitKey: case DisplayCode::AutoClose:
    case DisplayCode::Ruby: case DisplayCode::Icon: case DisplayCode::IconAlt: case DisplayCode::Image:
    case DisplayCode::ImageAlt:
      return true;
    default: return false;
  }
}

// In choice layout lineHeights holds exactly one entry per row.
void FitChoiceRows(TextBlock& block) {
  if (block.choiceLayout) block.lineHeights.resize(static_cast<size_t>(std::max(block.choiceCount, 0)), 0);
}

}  // namespace

uint8_t Walk::ByteAt(size_t at) const {
  return at < block.workingText.size() ? static_cast<uint8_t>(block.workingText[at]) : uint8_t(kMarkerDigitBias);
}

int32_t Walk::TwoDigits(size_t at) const {
  return (ByteAt(at) - kMarkerDigitBias) * 64 + (ByteAt(at + 1) - kMarkerDigitBias);
}

int32_t Walk::ThreeDigits(size_t at) const {
  return (ByteAt(at) - kMarkerDigitBias) * 4096 + (ByteAt(at + 1) - kMarkerDigitBias) * 64 +
         (ByteAt(at + 2) - kMarkerDigitBias);
}

Platform::Handle Walk::Font() const {
  return g_FontCache.GetFont(block.faceSlot, block.fontSize * block.unitDivisor / 2,
                             g_SystemState.Value(kSysFontThickness), block.edgeWidth, antialias);
}

int32_t Walk::AlignOffset() const {
  if (align == 0) return 0;
  const size_t l = static_cast<size_t>(std::max(block.lineIndex, 0));
  const int32_t raw = l < block.lineRawWidths.size() ? block.lineRawWidths[l] : 0;
  return static_cast<int32_t>(scaleX * (block.maxRawWidth - raw) * align * 0.5);
}

void Walk::ReportOnce(const std::string& line1, const std::string& line2, const std::string& line3) {
  // A failure comes back on every drawn frame, and each report waits for a
  // key: the same failure is reported once per text.
  const std::string key = line1 + '\n' + line3;
  auto& seen = block.reportedFailures;
  if (std::find(seen.begin(), seen.end(), key) != seen.end()) return;
  seen.push_back(key);
  ShowErrorBox(true, line1, line2, line3);
}

bool Walk::DrawGlyphs(std::string_view text, int32_t x, int32_t lineOffset, Platform::Handle font) {
  const TextBlock& b = block;
  const bool plainScale = scaleX == 1.0 && scaleY == 1.0;
  const bool rotated = angle != 0.0;
  auto drawAt = [&](int32_t shift, uint32_t colour, uint32_t edge) {
    // Places far out (a text rotated or placed beyond the int range) stand
    // at the range's ends, off the screen.
    if (!rotated && plainScale) {
      return Platform::DrawTextWithFont(SaturatingAdd(TruncateToInt32(b.originX + AlignOffset() + x), shift),
                                        SaturatingAdd(TruncateToInt32(b.originY + b.penY + lineOffset), shift), text,
                                        colour, font, edge, false);
    }
    if (!rotated) {
      return Platform::DrawTextScaledF(static_cast<float>(b.originX + AlignOffset() + scaleX * x) + shift,
                                       static_cast<float>(b.originY + scaleY * (b.penY + lineOffset)) + shift,
                                       scaleX, scaleY, text, colour, font, edge, false);
    }
    const double lx = AlignOffset() + scaleX * x;
    const double ly = scaleY * (b.penY + lineOffset);
    const double c = std::cos(angle), s = std::sin(angle);
    return Platform::DrawTextRotated(SaturatingAdd(TruncateToInt32(b.originX + lx * c - ly * s), shift),
                                     SaturatingAdd(TruncateToInt32(b.originY + lx * s + ly * c), shift), scaleX, scaleY,
                                     0.0, 0.0, angle, colour, font, edge, false, text);
  };
  bool ok = true;
  if (shadowOffset != 0) {
    const uint32_t shadow = GetTextColor(b.shadowColourIndex);
    ok = drawAt(shadowOffset, shadow, shadow) != -1;
  }
  if (drawAt(0, GetTextColor(b.colourIndex), GetTextColor(b.edgeColourIndex)) == -1) ok = false;
  return ok;
}

namespace {

// An ordinary character (c holds its bytes). A character that the glyph
// check drops is neither drawn nor advanced.
void LayOutCharacter(Walk& w, const std::string& c) {
  TextBlock& b = w.block;
  w.lineMax = std::max(w.lineMax, b.fontSize);
  const Platform::Handle font = w.Font();
  ++w.charCount;
  if (w.draw) {
    const int32_t px = PixelScale();
    bool visible = true;
    if (w.angle == 0.0) {
      // Pens and scales far out (a text placed or scaled beyond the int
      // range) stand at the range's ends, off the screen.
      const int32_t y = SaturatingAdd(TruncateToInt32(b.originY),
                                      TruncateToInt32(w.scaleY * (b.penY + w.lineMax - b.fontSize)));
      const int32_t x = SaturatingAdd(SaturatingAdd(TruncateToInt32(b.originX), w.AlignOffset()),
                                      TruncateToInt32(w.scaleX * b.penX));
      const int32_t top =
          ClampToInt32(-(int64_t{px} * (int64_t{2} * g_TileSize + TruncateToInt32(b.fontSize * w.scaleY))));
      const int32_t left =
          ClampToInt32(-((int64_t{2} * g_TileSize + TruncateToInt32(b.fontSize * w.scaleX)) * px));
      visible = y > top && y < (g_ScreenHeight / px) * px && x > left && x < (g_ScreenWidth / px) * px;
    }
    if (visible) {
      if (g_GameIni.softModeFlag == 0 &&
          (!Platform::FontUsesTextureCache(font) || !Platform::IsFontValid(font))) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer,
                      TranslateText("次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 フォントサイズ %d"),
                      c.c_str(), b.fontSize);
        w.ReportOnce(buffer, "", "");
        return;
      }
      const int32_t lineOffset = (w.lineMax - b.fontSize) * w.yFactor / 2;
      if (!w.DrawGlyphs(c, b.penX, lineOffset, font)) w.ReportOnce("Can't Draw Message.", b.sourceText, c);
    }
  }
  const int32_t width = std::max(Platform::MeasureTextWidth(c, font, false), 0);
  if (w.kept && !w.draw) w.kept->NoteGlyph(width, font);
  const int32_t bonus = b.edgeWidth != 0 && c != " " ? kEdgeAdvanceBonus : 0;
  const int32_t units = std::min(static_cast<int32_t>(c.size()), 2);
  b.penX += width - b.unitDivisor * w.narrow / 2 - b.unitDivisor * units * w.charSpacing / 4 + bonus;
  if (!w.draw) b.EndLine(w.lineMax);
}

void LayOutLineBreak(Walk& w) {
  TextBlock& b = w.block;
  b.penX = w.lineStartX;
  const bool newerData = g_DataVersion > kVersionOldLineBreaks;
  if (newerData || w.charCount > 0) {
    if (w.lineMax == 0 && newerData) w.lineMax = b.fontSize;
    b.penY += b.unitDivisor * w.lineMax / 2;
  }
  const size_t l = static_cast<size_t>(std::max(b.lineIndex, 0));
  if (l < b.lineHeights.size() && b.lineHeights[l] != 0) {
    const int32_t t = std::min<int32_t>(g_BasicGameData.TileSize(), kSpacingTileSize);
    if (!w.lineSpacingSet)
      b.penY += (g_BasicGameData.SignedByteSetting(kLineSpacingByte) * t / kSpacingTileSize) * b.unitDivisor / 2;
    else
      b.penY += (b.unitDivisor * w.lineSpacing / 2) * t / kSpacingTileSize;
  }
  ++b.lineIndex;
  w.lineMax = b.fontSize;
  const size_t next = static_cast<size_t>(b.lineIndex);
  if (b.lineHeights.size() < next + 1) b.lineHeights.resize(next + 1, 0);
  // A choice row that stays empty keeps height 0 (it cannot be selected).
  if (!w.draw && !b.choiceLayout) b.lineHeights[next] = b.unitDivisor * b.fontSize / 2;
  FitChoiceRows(b);
}

// After a move or position marker.
void AfterPenMove(Walk& w) {
  if (g_DataVersion <= kVersionOldLineBreaks) ++w.charCount;
  if (!w.draw) w.block.EndLine(w.lineMax);
}

// Executes the op of a marker whose head (0x01, N, op) has been read; bytePos
// stands on the first operand. Returns false for an op without a meaning
// here: its two head bytes N and op are then laid out as a character.
bool ExecuteMarker(Walk& w, uint8_t length, uint8_t op) {
  TextBlock& b = w.block;
  const size_t at = static_cast<size_t>(b.bytePos);
  auto consume = [&](int32_t bytes, int32_t skips) {
    b.bytePos += bytes;
    b.skippedUnits += skips;
  };
  const int32_t scaleDivisor = std::max(w.textScale, 1);
  if (w.kept && ActsWhenDrawn(op)) w.kept->NoteWalkedAlways();
  switch (static_cast<DisplayCode>(op)) {
    case DisplayCode::Color:
      b.colourIndex = std::min(w.ThreeDigits(at), TextColourCount() - 1);
      consume(4, 4);
      return true;
    case DisplayCode::FontSize:
      if (length == 5)
        b.fontSize = ClampFontSize(w.TwoDigits(at));
      else if (length == 4)
        b.fontSize = ClampFontSize(w.ByteAt(at) - kMarkerDigitBias);
      w.lineMax = std::max(w.lineMax, b.fontSize);
      consume(3, 3);
      return true;
    case DisplayCode::LineHeight:
      w.lineMax = w.TwoDigits(at);
      consume(3, 3);
      return true;
    case DisplayCode::EdgeOn: b.edgeWidth = 1; return true;
    case DisplayCode::EdgeOff: b.edgeWidth = 0; return true;
    case DisplayCode::NarrowSpacing:
      w.narrow = w.ByteAt(at) - kNarrowBias;
      consume(1, 1);
      return true;
    case DisplayCode::Ruby: LayOutRuby(w); return true;
    case DisplayCode::InstantOff: w.instant = false; return true;
    case DisplayCode::Speed: {
      int32_t v = w.ThreeDigits(at);
      if (v == kDefaultSpeedCode || v == 0) v = g_SystemState.Value(kSysDefaultTextSpeed);
      v = std::max(v, 1);
      if (w.draw) {
        b.speed = v;
        // Take back what the last frame revealed beyond the marker at the old
        // speed, so the text after it is revealed at the new one.
        const double beyond = b.progress + b.skippedUnits - static_cast<double>(at);
        const double difference = static_cast<double>(w.speedInEffect - v) * g_FrameRatio / 30.0;
        b.skippedUnits = static_cast<int32_t>(b.skippedUnits - std::min(beyond, difference));
        w.speedInEffect = v;
      }
      ++w.charCount;
      consume(4, 4);
      return true;
    }
    case DisplayCode::Pause:
      if (w.draw && b.bytePos > b.pauseEnd) {
        b.pauseFrames = kPauseFrames;
        b.pauseEnd = b.bytePos + 1;
      }
      return true;
    case DisplayCode::WaitKey:
      if (w.draw && !b.choiceLayout && b.bytePos > b.waitKeyPos) {
        b.waitKeyPos = b.bytePos;
        b.waitingForKey = true;
      }
      return true;
    case DisplayCode::AutoClose:
      if (w.draw) b.autoClose = true;
      return true;
    case DisplayCode::FontFace:
      b.faceSlot = std::clamp(static_cast<int8_t>(w.ByteAt(at)) - kMarkerDigitBias, 0, kTextFaceSlots - 1);
      consume(2, 2);
      return true;
    case DisplayCode::LineSpacing:
      w.lineSpacingSet = true;
      w.lineSpacing = w.TwoDigits(at) - kLineSpacingBias;
      consume(2, 2);
      return true;
    case DisplayCode::AlignLeft: w.align = 0; return true;
    case DisplayCode::AlignCenter: w.align = 1; return true;
    case DisplayCode::AlignRight: w.align = 2; return true;
    case DisplayCode::Icon:
    case DisplayCode::IconAlt:
    case DisplayCode::Image:
    case DisplayCode::ImageAlt: LayOutIconOrImage(w, op); return true;
    case DisplayCode::MoveX:
      b.penX += (w.TwoDigits(at) - kPositionBias) * 100 / scaleDivisor;
      consume(3, 3);
      AfterPenMove(w);
      return true;
    case DisplayCode::MoveY:
      b.penY += (w.TwoDigits(at) - kPositionBias) * 100 / scaleDivisor;
      consume(3, 3);
      AfterPenMove(w);
      return true;
    case DisplayCode::AntialiasOn: w.antialias = 1; return true;
    case DisplayCode::AntialiasOff: w.antialias = 0; return true;
    case DisplayCode::PositionX:
      b.penX = (w.TwoDigits(at) - kPositionBias) * 100 / scaleDivisor;
      consume(3, 3);
      AfterPenMove(w);
      return true;
    case DisplayCode::PositionY:
      b.penY = (w.TwoDigits(at) - kPositionBias) * 100 / scaleDivisor;
      if (g_DataVersion >= kVersionPositionResetsLine) w.lineMax = 0;
      consume(3, 3);
      AfterPenMove(w);
      return true;
    case DisplayCode::InstantOn: w.instant = true; return true;
    case DisplayCode::EdgeColor:
      b.edgeColourIndex = w.ThreeDigits(at) - 1;
      consume(3, 3);
      return true;
    case DisplayCode::EdgeWidth: {
      const int32_t v = w.TwoDigits(at);
      b.edgeWidth = v <= kMaxEdgeWidth ? v : kWideEdgeWidth;
      consume(3, 3);
      return true;
    }
    case DisplayCode::ShadowColor:
      b.shadowColourIndex = w.ThreeDigits(at) - 1;
      consume(3, 3);
      return true;
    case DisplayCode::IconSize:
      w.iconSizePercent = w.ThreeDigits(at);
      consume(3, 3);
      return true;
    case DisplayCode::LineStartX:
      w.lineStartX = (w.TwoDigits(at) - kPositionBias) * 100 / scaleDivisor;
      consume(3, 3);
      return true;
    case DisplayCode::FontSizeDelta:
      b.fontSize = ClampFontSize(b.fontSize + w.TwoDigits(at) - kPositionBias);
      w.lineMax = std::max(w.lineMax, b.fontSize);
      consume(3, 3);
      return true;
    case DisplayCode::ShadowOn: w.shadowOffset = std::max(1, g_SystemState.Value(kSysShadowOffset)); return true;
    case DisplayCode::ShadowOff: w.shadowOffset = 0; return true;
    case DisplayCode::LiteralBackslash:  // handled by the caller
    default: return false;
  }
}

}  // namespace

}  // namespace textwalk

void DrawTextBlock(TextBlock& block, bool draw, double angle, double scaleX, double scaleY) {
  using namespace textwalk;
  if (block.sourceText.empty()) return;
  if (block.sourceText != block.restartedSource || block.workingText.empty()) block.Restart();
  if (g_DataVersion < kVersionRotationAndRuby) angle = 0.0;
  const int32_t textScale = g_TextScale == 200 ? 200 : 100;
  scaleX *= textScale / 100;
  scaleY *= textScale / 100;

  const int32_t px = PixelScale();
  block.bytePos = 0;
  block.colourIndex = 0;
  block.faceSlot = 0;
  block.edgeWidth = 0;
  block.penX = block.penY = block.lineIndex = 0;
  block.edgeColourIndex = block.shadowColourIndex = -1;
  block.skippedUnits = 0;
  block.fontSize = ClampFontSize(g_SystemState.DefaultFontSize());
  block.unitDivisor = textScale == 200 ? px : 2 * px;

  Walk w(block, draw, angle, scaleX, scaleY, textScale);
  w.charSpacing = g_BasicGameData.SignedByteSetting(kCharSpacingByte);
  w.antialias = g_FontCache.defaultAntialias != 0 ? 1 : 0;
  w.speedInEffect = static_cast<int32_t>(block.baseSpeed);
  w.yFactor = g_RuntimeState.textCompatibility != 0 ? 2 : 2 * px;
  if (textScale == 200) w.yFactor /= 2;
  w.shadowOffset = g_SystemState.Value(kSysShadowOffset);
  KeptLayoutWalk kept(w);
  if (block.keepsLayout) w.kept = &kept;

  const std::string& text = block.workingText;
  const int32_t length = static_cast<int32_t>(text.size());
  while (block.bytePos < length) {
    if (w.kept && kept.AtStep()) continue;
    if (block.pauseFrames > 0 && block.bytePos >= block.pauseEnd - 1) break;
    const int32_t start = block.bytePos;
    const std::string_view rest(text.data() + start, static_cast<size_t>(length - start));
    const int32_t n = std::max(Platform::GetCharByteLength(g_TextCodePage, rest), 1);
    // A text of megabytes takes seconds to walk (5 s for 64 MB), on every
    // frame a text picture is drawn: a close ends the walk where it is, and
    // the layout keeps what it has so far.
    if (EndRequestedDuringWork(static_cast<size_t>(n))) break;
    block.bytePos += n;
    block.skippedUnits += std::max(n - 2, 0);
    if (w.kept) kept.NoteRevealCheck();
    if (draw) g_bytesWalkedDrawing += n;
    if (draw) {
      if (w.instant)
        block.progress = std::max(block.progress, static_cast<double>(block.bytePos - block.skippedUnits));
      else if (block.bytePos > static_cast<int64_t>(block.progress) + block.skippedUnits)
        break;
    }
    if (block.waitingForKey && block.waitKeyPos < block.bytePos) break;

    std::string c(rest.substr(0, static_cast<size_t>(n)));
    if (c[0] == kMarkerStart) {
      // A marker cut by the end of the text (damaged stored text) ends it.
      if (start + 2 >= length) break;
      const uint8_t markerLength = static_cast<uint8_t>(text[static_cast<size_t>(start) + 1]);
      const uint8_t op = static_cast<uint8_t>(text[static_cast<size_t>(start) + 2]);
      if (start + 1 + markerLength > length) break;
      block.bytePos += 2;
      block.skippedUnits += 3;
      if (op == static_cast<uint8_t>(DisplayCode::LiteralBackslash)) {
        c = "\\";
      } else if (ExecuteMarker(w, markerLength, op)) {
        continue;
      } else {
        c = text.substr(static_cast<size_t>(start) + 1, 2);
      }
    }
    if (c == "\n") {
      LayOutLineBreak(w);
    } else if (c != "\r") {
      LayOutCharacter(w, c);
    }
  }
  if (w.kept) kept.Finish();
  FitChoiceRows(block);
}

int64_t TextBytesWalkedDrawing() { return textwalk::g_bytesWalkedDrawing; }
