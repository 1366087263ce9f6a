// The TextBlock record: construction, restart, line metrics, measuring, text
// colours, font-size limits and the owner's reveal step.
#include "presentation/text/text_block.h"

#include <algorithm>

#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "platform/graphics.h"
#include "platform/text.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "services/game_globals.h"
#include "services/text/control_codes.h"

namespace {

// Default style and weight of the platform's default font while text blocks
// exist (anti-aliased 8x8, weight 5).
constexpr int kBlockDefaultFontStyle = Platform::kFontStyleAntialias8x8;
constexpr int kBlockDefaultFontWeight = 5;
// Reveal everything at once.
constexpr double kShowAtOnceProgress = 1000000.0;
// The head of a speed marker: start byte, length byte 6, op 12.
constexpr char kSpeedMarkerHead[] = {kMarkerStart, '\x06', static_cast<char>(DisplayCode::Speed)};
// Frames per second that the reveal speed counts against.
constexpr double kSpeedFrames = 30.0;
// Data versions whose limits differ.
constexpr int32_t kVersionNewFontLimits = 220;

// Ruby text is made at system variable 23, held to the largest size other
// text takes: a huge value grew the font cache by gigabytes and overflowed
// the ruby's line offset. Sizes below the smallest stay as the game set them.
int32_t RubySize() {
  const int32_t requested = g_SystemState.Value(kSysTextVariable23);
  return std::min(requested, ClampFontSize(requested));
}

}  // namespace

TextBlock::TextBlock() {
  rubySize = RubySize();
  Platform::SetDefaultFontStyle(kBlockDefaultFontStyle);
  Platform::SetDefaultFontWeight(kBlockDefaultFontWeight);
}

namespace {

// Empties a line list and leaves it room for `lines` entries, giving back
// the room a longer text before took.
void FitLineList(std::vector<int32_t>& list, size_t lines) {
  list.clear();
  if (list.capacity() > lines) list.shrink_to_fit();
  list.reserve(lines);
}

// Copies a text, giving back the room of a longer text before: a copy into a
// string keeps its room, so a text of 64 MB followed by a short one held
// 64 MB that the strings' total (which counts sizes) never saw.
void CopyTextFitted(std::string& to, const std::string& from) {
  to = from;
  if (to.capacity() > to.size()) to.shrink_to_fit();
}

}  // namespace

void TextBlock::Restart() {
  CopyTextFitted(restartedSource, sourceText);
  // The places belong to the text before; the next layout records them
  // again (and fits their room to the new text).
  layoutPlaces.clear();
  layoutPlacesUsable = false;
  const size_t lines = static_cast<size_t>(TextLineCount(sourceText));
  FitLineList(lineWidths, lines);
  FitLineList(lineTops, lines);
  FitLineList(lineHeights, lines);
  // The raw widths keep their entries for the lines the text can reach
  // (a line whose pen never moves aligns by the entry it finds); entries past
  // them were the room of a longer text before, held but never read.
  if (lineRawWidths.size() > lines) lineRawWidths.resize(lines);
  if (lineRawWidths.capacity() > lines) lineRawWidths.shrink_to_fit();
  lineRawWidths.reserve(lines);
  maxLineWidth = maxRawWidth = 0;
  if (showAtOnce) {
    progress = kShowAtOnceProgress;
  } else {
    progress = 0.0;
    previousProgress = 0.0;
  }
  CopyTextFitted(workingText, sourceText);
  pauseEnd = pauseFrames = waitKeyPos = skippedUnits = 0;
  waitingForKey = autoClose = false;
  reportedFailures.clear();
  const size_t p = workingText.find(std::string(kSpeedMarkerHead, sizeof kSpeedMarkerHead));
  if (p != std::string::npos) {
    // The first frame's advance must not reveal past the first speed change.
    const double cap = static_cast<double>(p + 1) * kSpeedFrames / std::max(g_FrameRatio, 1);
    speed = std::max(1.0, std::min(speed, cap));
  }
  rubySize = RubySize();
}

void TextBlock::EndLine(int32_t height) {
  const size_t l = static_cast<size_t>(std::max(lineIndex, 0));
  if (lineWidths.size() < l + 1) lineWidths.resize(l + 1, 0);
  if (lineTops.size() < l + 1) lineTops.resize(l + 1, 0);
  if (lineHeights.size() < l + 1) lineHeights.resize(l + 1, 0);
  if (lineRawWidths.size() < l + 1) lineRawWidths.resize(l + 1, 0);
  const int32_t divisor = std::max(unitDivisor, 1);
  const int32_t w = penX * 2 / divisor;
  if (lineWidths[l] < w) {
    lineWidths[l] = w;
    lineRawWidths[l] = penX;
    maxLineWidth = std::max(maxLineWidth, lineWidths[l]);
    maxRawWidth = std::max(maxRawWidth, lineRawWidths[l]);
  }
  lineTops[l] = penY * 2 / divisor;
  lineHeights[l] = height;
}

int64_t TextLineCount(const std::string& text) {
  return 1 + static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
}

int64_t HeldLineMetricBytes(const TextBlock& block) {
  const size_t entries = block.lineWidths.capacity() + block.lineTops.capacity() + block.lineHeights.capacity() +
                         block.lineRawWidths.capacity();
  return static_cast<int64_t>(entries * sizeof(int32_t));
}

int64_t HeldLayoutPlaceBytes(const TextBlock& block) {
  return static_cast<int64_t>(block.layoutPlaces.capacity() * sizeof(TextLayoutPlace));
}

void MeasureTextBlock(TextBlock& block, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  // An emptied block keeps the metrics of its previous text (it is neither
  // restarted nor laid out); reporting them made callers size their windows
  // for a text that is no longer there.
  if (block.sourceText.empty()) return;
  DrawTextBlock(block, false, 0.0, 1.0, 1.0);
  for (size_t i = 0; i < block.lineWidths.size(); ++i) {
    *width = std::max(*width, block.lineWidths[i]);
    if (i < block.lineHeights.size() && i < block.lineTops.size())
      *height = std::max(*height, block.lineHeights[i] + block.lineTops[i]);
  }
}

uint32_t GetTextColor(int32_t index) {
  // Read where drawn: a table per block cost 4 bytes a row in every block and
  // a walk over every row at each layout (999,000 rows: 4 MB and 145 ms a
  // text picture). A missing cell reads 0, a negative one counts as 0.
  auto channel = [index](int32_t field) {
    const int32_t* cell = g_SystemDatabase.FindNumberCell(kTextColourType, index, field);
    return cell ? std::max(*cell, 0) : 0;
  };
  return Platform::PackColor(channel(0), channel(1), channel(2));
}

int32_t TextColourCount() { return std::max(g_SystemDatabase.DataCount(kTextColourType), 0); }

int32_t ClampFontSizeFor(int32_t size, int32_t pixelScale, int32_t dataVersion, bool legacySizeMapping) {
  if (pixelScale >= 2) {
    int32_t s = size;
    if (dataVersion < kVersionNewFontLimits) s = std::min(s, 80);
    s = std::max(s, 2);
    if (legacySizeMapping) {
      // Sizes that the old system's bitmap fonts could not draw.
      switch (s) {
        case 4: s = 3; break;
        case 5: s = 6; break;
        case 9: s = 8; break;
        case 11: s = 10; break;
        case 13: s = 12; break;
        default: break;
      }
    }
    return std::min(s, kMaxFontPixels / pixelScale);
  }
  int32_t s = dataVersion < kVersionNewFontLimits ? std::max(std::min(size, kMaxFontPixels), 7) : std::max(size, 4);
  if (legacySizeMapping) {
    switch (s) {
      case 8: s = 7; break;
      case 10: case 11: s = 9; break;
      case 13: s = 12; break;
      case 18: s = 17; break;
      case 22: s = 21; break;
      case 26: s = 25; break;
      default: break;
    }
  }
  return std::min(s, kMaxFontPixels);
}

int32_t ClampFontSize(int32_t size) {
  return ClampFontSizeFor(size, std::max(g_ScreenScale, 1), g_DataVersion, false);
}

void AdvanceTextReveal(TextBlock& block, int32_t frameRatio) {
  block.previousProgress = block.progress;
  if (!block.waitingForKey && block.pauseFrames <= 0)
    block.progress = std::min(kMaxTextProgress, block.progress + block.speed * frameRatio / kSpeedFrames);
  if (block.pauseFrames > 0) block.pauseFrames -= frameRatio;
}

bool TextRevealComplete(const TextBlock& block) {
  return static_cast<int64_t>(block.progress) + block.skippedUnits >= static_cast<int64_t>(block.workingText.size());
}
