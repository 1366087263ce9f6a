// The state of one DrawTextBlock call and the steps that the drawing walk
// shares between its files (characters, markers, ruby, icons and images).
// Internal to presentation/text/.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/handles.h"
#include "presentation/text/text_block.h"
#include "services/game_globals.h"

namespace textwalk {

// Screen pixels per game pixel (the window scale; at least 1).
inline int32_t PixelScale() { return std::max(g_ScreenScale, 1); }

// Data versions whose text layout differs.
inline constexpr int32_t kVersionOldLineBreaks = 202;  // this and older
inline constexpr int32_t kVersionPositionResetsLine = 220;
inline constexpr int32_t kVersionRotationAndRuby = 230;

class KeptLayoutWalk;

// System variable of the shadow offset, and the bytes of the basic game
// data that hold the character spacing and the default line spacing.
inline constexpr int32_t kSysShadowOffset = 21;
inline constexpr size_t kCharSpacingByte = 10;
inline constexpr size_t kLineSpacingByte = 11;

struct Walk {
  TextBlock& block;
  bool draw;
  double angle;
  double scaleX, scaleY;
  int32_t textScale;  // 100 or 200

  int32_t lineMax = 0;
  int32_t narrow = 0;
  bool lineSpacingSet = false;
  int32_t lineSpacing = 0;
  int32_t align = 0;
  int32_t charSpacing = 0;
  int32_t antialias = 1;
  bool instant = false;
  int32_t charCount = 0;
  int32_t speedInEffect = 0;
  int32_t iconSizePercent = 100;
  int32_t lineStartX = 0;
  int32_t yFactor = 2;
  int32_t shadowOffset = 0;
  // The kept layout's part of this walk (null for a block that keeps none).
  KeptLayoutWalk* kept = nullptr;

  Walk(TextBlock& b, bool d, double a, double sx, double sy, int32_t scale)
      : block(b), draw(d), angle(a), scaleX(sx), scaleY(sy), textScale(scale) {}

  // The font of the current face, size, edge and anti-alias choice.
  Platform::Handle Font() const;
  // Horizontal offset of the current line for its alignment, in pixels.
  int32_t AlignOffset() const;
  // Reports a failure once per text (each report waits for a key).
  void ReportOnce(const std::string& line1, const std::string& line2, const std::string& line3);
  // Draws one character at the pen with shadow and colours (the three modes
  // by scale and angle). lineOffset: the pen's vertical offset inside the
  // line, in pixels. Returns false when the platform refused the text.
  bool DrawGlyphs(std::string_view text, int32_t x, int32_t lineOffset, Platform::Handle font);

  // A base-64 operand value of two or three digits at the byte offset.
  int32_t TwoDigits(size_t at) const;
  int32_t ThreeDigits(size_t at) const;
  uint8_t ByteAt(size_t at) const;
};

// A kept layout's part of one walk (see TextLayoutPlace). A layout of a
// block that keeps its layout records the places; a drawn frame whose
// settings are those of the layout passes the parts that show nothing,
// checking at every place it walks up to that its state is the recorded one
// (a glyph the check refused, or a ruby cut by the reveal, leaves it
// elsewhere: the rest of that frame is walked whole).
class KeptLayoutWalk {
 public:
  explicit KeptLayoutWalk(Walk& walk);
  // At the top of each step, before anything else: records a place, or
  // passes parts that show nothing. True when the walk was moved on (the
  // caller starts the step again).
  bool AtStep();
  // After a step's reveal check (bytePos and skippedUnits as checked).
  void NoteRevealCheck();
  // A character drawn with font at the pen, before the pen moves; width is
  // how far it moves the pen.
  void NoteGlyph(int32_t width, Platform::Handle font);
  // The part being laid out acts when drawn or holds an inline item.
  void NoteWalkedAlways();
  // After the walk's last step.
  void Finish();

 private:
  void Record();
  bool SameState(const TextLayoutPlace& place) const;
  void Restore(const TextLayoutPlace& place);
  bool Passable(const TextLayoutPlace& part, const TextLayoutPlace& next) const;
  bool ShowsNothing(const TextLayoutPlace& part) const;

  Walk& w_;
  bool recording_ = false;
  bool using_ = false;
  size_t next_ = 0;
  // Draw: skippedUnits of the walk less those of the layout.
  int32_t offset_ = 0;
  int32_t targetWidth_ = 0, targetHeight_ = 0;
  // Draw: the turn of the walk's angle.
  double cos_ = 1.0, sin_ = 0.0;
  // Layout: the last font the glyph check was asked about, and its answer.
  Platform::Handle checkedFont_ = -1;
  bool fontRefused_ = false;
};

// Ruby (the marker has been read): base characters, a comma, the ruby text
// and "]".
void LayOutRuby(Walk& walk);
// Icons (op 22, 31) and inline images (op 23, 34); the marker head has been
// read and bytePos stands on the operands.
void LayOutIconOrImage(Walk& walk, uint8_t op);

}  // namespace textwalk
