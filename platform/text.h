// Fonts and text: font handles, text drawing and measuring, the default font,
// private font files and character byte lengths. Text is UTF-8.
//
// Coordinates: (x, y) is the top-left corner of the text's cell; the glyphs
// of a font of size s fill the rows y .. y + s - 1 (ascenders and descenders
// included). An edge (outline) is drawn around the glyphs, reaching up to
// its width outside that box, under the glyphs; the glyph positions are the
// same with and without an edge.
//
// Colours are packed 0x??RRGGBB values as Platform::PackColor makes them; the
// top byte is ignored (text is opaque; translucency comes from the blend
// mode). Drawing honours the current draw target, blend mode, blend
// parameter and tint of the drawing group.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/handles.h"

namespace Platform {

// ---- Font styles (the `style` of MakeFont and SetDefaultFontStyle) ----
// Bit 0: edged; bit 1: anti-aliased. The high nibble names an anti-aliasing
// quality (0x10 4x4, 0x20 8x8) and is accepted but renders like plain
// anti-aliasing. Styles used by the game: 0, 1, 2, 3, 34 (0x22), 35 (0x23).
inline constexpr int kFontStyleNormal = 0x00;
inline constexpr int kFontStyleEdge = 0x01;
inline constexpr int kFontStyleAntialias = 0x02;
inline constexpr int kFontStyleAntialiasEdge = 0x03;
inline constexpr int kFontStyleAntialias8x8 = 0x22;
inline constexpr int kFontStyleAntialias8x8Edge = 0x23;

// Character sets accepted for `charset` (the value is only recorded: every
// font covers Unicode and falls back to a Japanese face for missing glyphs).
inline constexpr int kCharsetDefault = -1;
inline constexpr int kCharsetUtf8 = 7;

// ---- Fonts ----

// Makes a font. face: a face name (Windows Japanese face names map to the
// installed IPA faces; a private font file's family comes first; an unknown
// face falls back to a face with Japanese glyphs; empty = the default face).
// size: pixel size of the cell (-1 = 16; clamped to 1 .. 512). thickness:
// 0 .. 9 (-1 = 6); 7 and above are drawn bold. style: see above. edgeWidth:
// the edge width in pixels for edged styles (-1 = 1; clamped to 1 .. 16;
// ignored without the edge bit). italic: slanted glyphs. reuse: ignored
// (a new handle is always made).
// Returns a Font handle, or kNoHandle when no face could be loaded at all.
Handle MakeFont(const std::string& face, int size, int thickness, int style,
                int charset = kCharsetDefault, int edgeWidth = -1, bool italic = false,
                Handle reuse = kNoHandle);

// True for a live font handle.
bool IsFontValid(Handle font);

// True for a live font handle: every font keeps its rasterised glyphs, so a
// drawn character is always cacheable. False for any other handle.
bool FontUsesTextureCache(Handle font);

// Glyph cache capacity per font, in characters (<= 0 restores the default
// 1024; smaller values are raised to 512). A font whose cache is full drops it and starts again; drawing stays
// correct, only slower.
void SetFontCacheCapacity(int characters);

// Bytes of rendered glyph bitmaps (a byte a pixel, edges included) all
// fonts keep together: past them every font's cache starts over. A glyph of
// more than glyphPixels pixels, or advancing more than eight times its
// font's size, is drawn as nothing with the advance cut there (a font whose
// em square is tiny asks for glyphs of gigabytes); a laid-out line of more
// than cacheBytes bytes is drawn as nothing. Values <= 0 keep the current
// bound.
void SetGlyphLimits(int64_t cacheBytes, int64_t glyphPixels);

// Releases every font handle. The default font is not a handle and stays.
void ReleaseAllFonts();

// Number of live font handles.
int CountFontHandles();

// Number of faces installed (or added as private font files) under the face
// name, after the Windows face-name mapping; 0 when the name is unknown. An
// unknown face is never counted through fallback. charset is ignored.
int CountFontsNamed(const std::string& face, int charset = kCharsetDefault);

// Size and edge width (0 without an edge) of a font in pixels; -1 for an
// invalid handle.
int GetFontSize(Handle font);
int GetFontEdgeWidth(Handle font);

// ---- Text with a font ----
// "\n" starts a new line (font size pixels lower, at the same x); "\r" and
// other control characters are not drawn and take no room. `vertical`
// (top-to-bottom text) is accepted and drawn horizontally.
// The drawing functions return 0, or -1 for an invalid font handle or when
// there is no draw target.

int DrawTextWithFont(int x, int y, std::string_view text, uint32_t color, Handle font,
                     uint32_t edgeColor = 0, bool vertical = false);

// Scaled text with its top-left corner at the fractional point (x, y).
int DrawTextScaledF(float x, float y, double scaleX, double scaleY, std::string_view text,
                    uint32_t color, Handle font, uint32_t edgeColor = 0, bool vertical = false);

// Text scaled by (scaleX, scaleY) and turned by `angle` radians (clockwise
// on screen, y pointing down) about the pivot (pivotX, pivotY), a point in
// the unscaled text's own coordinates; the pivot lands on (x, y).
int DrawTextRotated(int x, int y, double scaleX, double scaleY, double pivotX, double pivotY,
                    double angle, uint32_t color, Handle font, uint32_t edgeColor,
                    bool vertical, std::string_view text);

// Advance width in pixels of the text (the widest line when it holds "\n");
// -1 for an invalid font handle.
int MeasureTextWidth(std::string_view text, Handle font, bool vertical = false);
// MeasureTextWidth(text, font) >= width, each line measured only until it
// reaches width (false for an invalid font handle).
bool TextReachesWidth(std::string_view text, Handle font, int width);

// ---- The default font ----
// Initially: the default face, size 16, thickness 6, style 0, edge width 1.

void SetDefaultFontSize(int size);
// face: as for MakeFont (empty = the default face). charset is recorded only.
void SetDefaultFontFace(const std::string& face, int charset = kCharsetDefault);
void SetDefaultFontWeight(int thickness);
void SetDefaultFontStyle(int style);
void SetDefaultFontEdgeWidth(int edgeWidth);
int GetDefaultFontSize();

int DrawTextDefault(int x, int y, std::string_view text, uint32_t color, uint32_t edgeColor = 0);
// printf-style text in the default font, edge colour 0.
int DrawTextFormatted(int x, int y, uint32_t color, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int MeasureTextWidthDefault(std::string_view text);
// MeasureTextWidthDefault(text) >= width, each line measured only until it
// reaches width: a line of megabytes costs what fits on the screen.
bool TextReachesWidthDefault(std::string_view text, int width);
// What DrawTextDefault draws on the current draw target, from the
// characters that can reach it alone: each line is laid out until it is
// past the target's right edge, and the lines below its bottom edge are
// left out. A report naming a file of megabytes costs what shows of it, and
// shows its start where DrawTextDefault draws a line longer than a mask may
// be as nothing.
int DrawShownTextDefault(int x, int y, std::string_view text, uint32_t color, uint32_t edgeColor = 0);

// ---- Private font files ----
// A .ttf, .ttc, .otf (or .fnt, when the font engine reads it) file whose
// faces are usable by family name for this run. The path is a loose file
// ("\" accepted, case folded). Adding the same path twice counts once.
// False when the file cannot be read or holds no face.
bool AddFontFile(const std::string& utf8Path);
// Forgets a file added under the same path; fonts already made from it keep
// working. False when it was not added.
bool RemoveFontFile(const std::string& utf8Path);
// Forgets every added file (shutdown).
void RemoveAllFontFiles();
// Family names (as stored in the file) of an added file; empty when not
// added.
std::string FontFileFamilyName(const std::string& utf8Path);

// ---- Characters ----

// Byte length of the character at the start of the text in the code page
// (65001 UTF-8 by its lead byte; 932 Shift_JIS, 936, 949 and 950 two bytes
// for a lead byte; other code pages one byte), limited to the text's
// length; 0 for an empty text. A stray byte counts 1.
int GetCharByteLength(int codePage, std::string_view text);

}  // namespace Platform
