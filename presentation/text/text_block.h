// Laid-out text: the TextBlock record that windows and text pictures own, its
// restart and line metrics, measuring, text colours, font-size limits, the
// drawing walk (DrawTextBlock) and the owner's per-frame reveal step.
//
// The owner's cycle per text: write sourceText (with speed and baseSpeed, the
// origin and the error location), call DrawTextBlock(block, false) once to lay
// it out and measure it, then every frame AdvanceTextReveal and, on drawn
// frames, DrawTextBlock(block, true). Writing a different sourceText is enough
// to start over: the next DrawTextBlock call restarts the block.
//
// Units: penX, penY and lineRawWidths are screen pixels (game pixels times the
// pixel scale); lineWidths, lineTops, lineHeights and the sizes that
// MeasureTextBlock returns are game pixels. Reveal units: an ordinary
// character costs min(its UTF-8 byte length, 2); markers cost nothing except
// the three digits of an icon, an inline image's file name and its "]", and
// (for data version 230 and later) the base text of a ruby group.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A place in a laid-out text where a drawing walk may take up again: the
// walk's state there, and what the part of the text up to the next place
// shows. Blocks that keep their layout (text pictures) record one every
// kLayoutPlaceBytes bytes when they are laid out, and a drawn frame passes
// the parts that would show nothing on the target instead of walking them
// (a text of 64 MB took 5 s a frame, walked whole on every frame drawn).
struct TextLayoutPlace {
  // The walk's state (skippedUnits as the layout counted it: speed markers
  // passed on a drawn frame move it, and the walk keeps that difference).
  int32_t bytePos = 0, penX = 0, penY = 0, lineIndex = 0, colourIndex = 0, fontSize = 0, edgeWidth = 0;
  int32_t faceSlot = 0, edgeColourIndex = -1, shadowColourIndex = -1, skippedUnits = 0;
  int32_t lineMax = 0, narrow = 0, lineSpacing = 0, align = 0, antialias = 1, charCount = 0;
  int32_t iconSizePercent = 100, lineStartX = 0, shadowOffset = 0;
  bool lineSpacingSet = false, instant = false;
  // The part up to the next place is walked on every drawn frame: it holds
  // markers that act when drawn (speed, pause, key wait, close), inline
  // items (ruby, icons, images) or a font the glyph check refuses.
  bool walkedAlways = false;
  bool showsGlyphs = false;
  // The largest bytePos - skippedUnits of the part's reveal checks: the part
  // is revealed whole while the progress reaches it.
  int32_t revealReach = 0;
  // Where its glyphs stand, pixels from the origin before scale and turn
  // (anchors; glyphReach is how far a glyph may reach from its anchor), the
  // shadow offsets and lines met and the most its alignment moves a line.
  int32_t left = 0, right = 0, top = 0, bottom = 0, glyphReach = 0;
  int32_t shadowLow = 0, shadowHigh = 0, firstLine = 0, lastLine = 0, alignMost = 0, alignReach = 0;
};
// Bytes of text between two places of a kept layout, at least.
inline constexpr int64_t kLayoutPlaceBytes = 4096;

// The settings a layout reads besides its text: the places of a kept layout
// hold only while they stay as they were when it was laid out.
struct TextLayoutInputs {
  std::array<int32_t, 16> values{};
  std::array<int32_t, 4> charsets{};
  std::array<std::string, 4> faces;
  std::string defaultFace;
  bool operator==(const TextLayoutInputs&) const = default;
};

struct TextBlock {
  // ---- Written by the owner ----
  std::string workingText;      // the text being laid out (a copy made by Restart)
  std::string sourceText;       // the expanded text to show
  std::string restartedSource;  // sourceText at the last Restart
  float originX = 0.0f;         // screen position of the text's top-left corner
  float originY = 0.0f;

  // ---- Layout state (DrawTextBlock) ----
  int32_t penX = 0;  // pen position relative to the origin, screen pixels
  int32_t penY = 0;
  int32_t lineIndex = 0;
  int32_t bytePos = 0;      // next byte of workingText
  int32_t colourIndex = 0;  // row of the text colours (GetTextColor)
  int32_t fontSize = 24;    // game units; the font is made at fontSize x unitDivisor / 2 pixels
  int32_t edgeWidth = 0;    // outline width, 0 none

  // ---- Reveal ----
  double speed = 240.0;     // units per 30 frames at frame ratio 1
  double progress = 0.0;    // reveal units shown
  double previousProgress = 0.0;
  bool showAtOnce = false;  // Restart reveals everything at once

  // ---- Line metrics (the four lists grow together; entry i is line i) ----
  std::vector<int32_t> lineWidths;     // widest pen x reached, game pixels
  std::vector<int32_t> lineTops;       // pen y of the line, game pixels
  std::vector<int32_t> lineHeights;    // largest font size or line height met
  std::vector<int32_t> lineRawWidths;  // pen x in pixels where lineWidths was last raised

  int32_t faceSlot = 0;  // font face slot 0..3
  // A key-wait marker was passed: drawing stops at waitKeyPos until the owner
  // clears the flag.
  bool waitingForKey = false;
  bool autoClose = false;   // an auto-close marker was passed
  int32_t pauseEnd = 0;     // byte position + 1 of the last pause marker passed
  int32_t pauseFrames = 0;  // frames of the current pause left (the owner counts down)
  int32_t waitKeyPos = 0;   // byte position of the last key-wait marker passed
  int32_t maxLineWidth = 0;
  int32_t maxRawWidth = 0;
  int32_t skippedUnits = 0;  // bytes of workingText that are not reveal units
  int32_t unitDivisor = 1;   // 2 x pixel scale (halved at text scale 200); set by every call
  int32_t edgeColourIndex = -1;    // -1: black
  int32_t shadowColourIndex = -1;  // -1: black
  int32_t nearestSampling = 0;  // 1: inline images drawn with nearest-neighbour sampling
  int32_t rubySize = 0;         // font size of ruby text (system variable 23)
  // Where the text came from, for error reports (-1 unknown).
  int32_t errorMapEvent = -1;
  int32_t errorCommonEvent = -1;
  int32_t errorLine = -1;
  double baseSpeed = 240.0;  // the speed the text started with

  // ---- Choice layout (the choice window's block) ----
  // Each line is one row: lineHeights always holds choiceCount entries, an
  // empty row has height 0, and key-wait markers are ignored.
  bool choiceLayout = false;
  int32_t choiceCount = 0;

  // ---- Kept layout (set keepsLayout to keep it; see TextLayoutPlace) ----
  bool keepsLayout = false;
  // The places of the last layout of workingText; the end of the text is
  // the last place when the layout reached it. Usable while layoutInputs
  // holds.
  std::vector<TextLayoutPlace> layoutPlaces;
  TextLayoutInputs layoutInputs;
  bool layoutPlacesUsable = false;

  // ---- Kept between calls by the drawing walk ----
  // Failures already reported for the current text (each distinct failure
  // is reported once per text, since every report waits for a key).
  std::vector<std::string> reportedFailures;

  TextBlock();
  // Copies every member (text pictures copy their block with the picture).
  void CopyFrom(const TextBlock& other) { *this = other; }
  // Starts the layout of sourceText from its beginning; the line metrics
  // hold room for its lines and no more.
  void Restart();
  // Records the metrics of the current line after a laid-out item.
  void EndLine(int32_t height);
};

// Bytes the line metrics take a line (the four int32 lists).
inline constexpr int64_t kLineMetricBytes = 4 * static_cast<int64_t>(sizeof(int32_t));
// Lines a layout of text can record: one, and one more a line break.
int64_t TextLineCount(const std::string& text);
// Bytes the line metrics of text take once laid out: where a text is
// charged to the strings' total, its lines are charged with it (a text of
// line breaks took 16 bytes a line, five times what its bytes were charged).
inline int64_t TextLineMetricBytes(const std::string& text) { return kLineMetricBytes * TextLineCount(text); }
// Bytes the block's line metrics hold now (what the strings' total counts).
int64_t HeldLineMetricBytes(const TextBlock& block);

// Places a kept layout of text may record (one every kLayoutPlaceBytes,
// and its end), and their bytes: charged to the strings' total with the
// text where a block keeps its layout.
inline int64_t TextLayoutPlaceCount(const std::string& text) {
  return static_cast<int64_t>(text.size()) / kLayoutPlaceBytes + 2;
}
inline int64_t TextLayoutPlaceBytes(const std::string& text) {
  return TextLayoutPlaceCount(text) * static_cast<int64_t>(sizeof(TextLayoutPlace));
}
// Bytes the block's kept layout holds now.
int64_t HeldLayoutPlaceBytes(const TextBlock& block);
// Bytes of text stepped over by drawing walks since the program started
// (parts a kept layout passes are not stepped over).
int64_t TextBytesWalkedDrawing();

// Lays the whole text out without drawing and returns its size in game
// pixels (widest line; lowest line bottom). 0 x 0 for an empty text.
void MeasureTextBlock(TextBlock& block, int32_t* width, int32_t* height);

// System database type of the text colours (fields red, green, blue).
inline constexpr int32_t kTextColourType = 12;
// The packed text colour of row index of the System database's text
// colours: fields 0, 1 and 2 as red, green and blue, a negative or missing
// cell as 0; black outside the rows.
uint32_t GetTextColor(int32_t index);
// Rows of the text colours (0 when the type does not exist).
int32_t TextColourCount();

// The font size actually used for a requested size, for the running game's
// pixel scale and data version.
int32_t ClampFontSize(int32_t size);
// The same rule with its inputs given. legacySizeMapping: the size steps of
// the old Windows 95 family (4 becomes 3, 10 becomes 9, ...), which this
// runtime never runs on; kept so saved layouts of such games can be checked.
int32_t ClampFontSizeFor(int32_t size, int32_t pixelScale, int32_t dataVersion, bool legacySizeMapping);

// Lays out the block's text and, with draw, draws what the reveal progress
// allows at the block's origin, turned by angle (radians, data version 230
// and later) and scaled by scaleX and scaleY (1.0 natural size; the text scale
// is applied inside). Without draw it records the line metrics and ignores
// the progress; with draw it starts pauses, key waits, the automatic close
// and speed changes. An empty sourceText does nothing.
void DrawTextBlock(TextBlock& block, bool draw, double angle = 0.0, double scaleX = 1.0,
                   double scaleY = 1.0);

// Largest progress an owner lets a block reach.
inline constexpr double kMaxTextProgress = 50000000.0;

// The owner's reveal step of one frame: previousProgress = progress; unless
// a key wait or a pause holds the text, progress grows by speed x frameRatio
// / 30 (at most kMaxTextProgress); a running pause counts down by frameRatio.
void AdvanceTextReveal(TextBlock& block, int32_t frameRatio);

// True once the reveal has reached the end of the working text.
bool TextRevealComplete(const TextBlock& block);
