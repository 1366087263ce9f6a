// Internals of the fonts group: face lookup, rasterised fonts and line
// masks. Internal to platform/.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/handle_table.h"

namespace Platform::Internal {

// One lock for everything that touches the font engine (faces, glyph
// caches, the private font list).
std::recursive_mutex& FontMutex();

// ---- Face names and lookup ----

// The key under which face names compare: full-width ASCII becomes ASCII,
// spaces (ASCII and ideographic) are dropped, ASCII letters are lower case.
std::string NormalizeFaceName(std::string_view utf8Name);

// The installed family that a Windows face name stands for ("IPAGothic",
// "IPAPGothic", "IPAMincho", "IPAPMincho"), or empty for other names.
std::string MappedFaceFamily(std::string_view utf8Name);

// Where a face comes from: a file in memory (private fonts) or on disk.
struct FaceSource {
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // null: read `path`
  std::string path;
  int index = 0;            // face index inside a collection
  std::string family;       // family name as the file stores it
  bool fallback = false;    // true when found by fallback, not by name
};

// Finds the face for a name: a private font file's family first, then the
// Windows face-name mapping, then an installed family of that name, then a
// fallback face with Japanese glyphs. An empty name gives the default face.
// False only when no face at all can be found.
bool ResolveFace(const std::string& utf8Name, FaceSource* out);

// The face used for characters that the chosen face lacks (Japanese).
bool JapaneseFallbackFace(FaceSource* out);

// An installed face that has the character (Hangul, symbols, emoji), the
// nearest to the family that fontconfig finds; false when none has it.
bool FaceForCharacter(char32_t ch, const std::string& family, FaceSource* out);

// Number of faces under the name (private files + installed), without
// fallback.
int CountFacesNamed(const std::string& utf8Name);

// Raised by every change of the private font files: a font made before may
// resolve its name to another face now.
uint64_t PrivateFontsGeneration();

// ---- Fonts ----

struct FontParams {
  std::string faceName;
  int size = 16;
  int thickness = 6;
  bool antialias = false;
  int edgeWidth = 0;  // 0: no edge
  bool italic = false;
  int charset = -1;
  bool operator==(const FontParams&) const = default;
};

// Normalises the caller's values (defaults for -1, clamping, style bits).
FontParams MakeFontParams(const std::string& face, int size, int thickness, int style,
                          int charset, int edgeWidth, bool italic);

// The coverage of one laid-out text: a8 rows (0 none .. 255 full) for the
// glyphs and, for edged fonts, for the edge. The mask's top-left corner
// lies at (offsetX, offsetY) from the text's drawing point.
struct LineMask {
  int offsetX = 0;
  int offsetY = 0;
  int width = 0;
  int height = 0;
  int stride = 0;              // bytes per row, a multiple of 4
  std::vector<uint8_t> body;   // stride * height
  std::vector<uint8_t> edge;   // stride * height, empty without an edge
  bool empty() const { return width <= 0 || height <= 0; }
  uint8_t BodyAt(int x, int y) const { return body[size_t(y) * stride + x]; }
  uint8_t EdgeAt(int x, int y) const { return edge[size_t(y) * stride + x]; }
};

struct Glyph {
  int left = 0;     // bitmap's left edge from the pen position
  int top = 0;      // rows from the bitmap's top to the baseline
  int width = 0;
  int height = 0;
  int advance = 0;  // pixels
  int stride = 0;      // bytes per body row, a multiple of 4
  int edgeStride = 0;  // bytes per edge row, a multiple of 4
  std::vector<uint8_t> body;  // stride * height
  std::vector<uint8_t> edge;  // edgeStride * (height + 2e), empty without an edge
};

class FontFace;  // one loaded face at the font's size (font_object.cpp)

class FontObject : public HandleObject {
 public:
  // Null when no face could be loaded.
  static std::shared_ptr<FontObject> Create(const FontParams& params);
  ~FontObject() override;

  const FontParams& params() const { return params_; }
  int size() const { return params_.size; }
  int edgeWidth() const { return params_.edgeWidth; }
  const FaceSource& source() const { return source_; }

  // Advance width of the widest line.
  int MeasureWidth(std::string_view utf8Text);
  // MeasureWidth(utf8Text) >= width, each line walked only until its pen
  // reaches width (exact while no advance is negative).
  bool ReachesWidth(std::string_view utf8Text, int width);
  // The part of the text that RenderLine can place within `right` pixels
  // right of the drawing point and `bottom` pixels below it: each line up to
  // the character whose pen is past right by more than a glyph reaches back,
  // and no line whose top is below bottom by more than a glyph reaches up.
  std::string ShownPart(std::string_view utf8Text, int right, int bottom);
  // Lays the text out and rasterises it.
  void RenderLine(std::string_view utf8Text, LineMask* out);
  // The glyph of one character (cached). Never null. Valid until the next
  // glyph is added (hold FontMutex() while using it).
  const Glyph& GlyphFor(char32_t ch);
  // The glyph when the text is exactly one drawn character on one line,
  // else null.
  const Glyph* SingleGlyph(std::string_view utf8Text);

  int baseline() const { return baseline_; }
  size_t cachedGlyphs() const { return cache_.size(); }
  // Bytes of the glyph bitmaps this font keeps.
  int64_t cachedBytes() const { return cacheBytes_; }

 private:
  FontObject() = default;
  Glyph Rasterise(char32_t ch);
  // Keeps a rasterised glyph, making room first: a full cache of this font
  // starts over, and past the bytes all fonts may keep every font's cache
  // does (GlyphLimits).
  const Glyph& Keep(char32_t ch, Glyph glyph);
  void DropCache();
  // A face that has a character neither the face nor the Japanese face has.
  FontFace* CharacterFace(char32_t ch);

  FontParams params_;
  FaceSource source_;
  std::unique_ptr<FontFace> face_;
  std::unique_ptr<FontFace> fallback_;
  bool fallbackTried_ = false;
  // Faces found for missing characters, by block of 256 code points.
  std::unordered_map<char32_t, std::vector<std::unique_ptr<FontFace>>> blockFaces_;
  int baseline_ = 0;
  std::unordered_map<char32_t, Glyph> cache_;
  int64_t cacheBytes_ = 0;
};

// The font object of a live font handle, or null.
std::shared_ptr<FontObject> LookupFont(Handle font);
// The default font as the default-font state describes it (made on first
// use after a change); null when no face can be loaded.
std::shared_ptr<FontObject> DefaultFont();

// Glyph cache capacity per font (characters).
size_t FontCacheCapacity();
// Bytes of glyph bitmaps all fonts keep at once.
int64_t GlyphCacheBytesHeld();

// Decodes one UTF-8 character at text[pos], advancing pos; an invalid or cut
// sequence gives U+FFFD and advances one byte.
char32_t DecodeUtf8(std::string_view text, size_t* pos);

}  // namespace Platform::Internal
