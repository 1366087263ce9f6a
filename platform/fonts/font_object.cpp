// Rasterised fonts: one FreeType face per font, glyphs cached with their
// edge masks, lines laid out into a8 coverage masks.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "platform/fonts/font_internal.h"
#include "platform/text.h"

namespace Platform::Internal {

namespace {

FT_Library Library() {
  static FT_Library library = nullptr;
  if (!library && FT_Init_FreeType(&library) != 0) library = nullptr;
  return library;
}

size_t g_cacheCapacity = 1024;

// What the glyphs may take (SetGlyphLimits) and the bytes all fonts keep.
int64_t g_glyphCacheBytes = int64_t{64} << 20;
int64_t g_glyphPixels = int64_t{4} << 20;
int64_t g_glyphBytesHeld = 0;

// Every live font, so that a cache past the shared bytes can empty them all.
// Never destroyed: fonts held by statics end after it would.
std::set<FontObject*>& LiveFonts() {
  static auto* fonts = new std::set<FontObject*>;
  return *fonts;
}

int64_t BytesOf(const Glyph& glyph) { return static_cast<int64_t>(glyph.body.size() + glyph.edge.size()); }

}  // namespace

size_t FontCacheCapacity() { return g_cacheCapacity; }
int64_t GlyphCacheBytesHeld() { return g_glyphBytesHeld; }

// One face of a font, set to the font's pixel size.
class FontFace {
 public:
  static std::unique_ptr<FontFace> Open(const FaceSource& source, int size) {
    FT_Library library = Library();
    if (!library) return nullptr;
    FT_Face face = nullptr;
    FT_Error error;
    if (source.bytes)
      error = FT_New_Memory_Face(library, source.bytes->data(), FT_Long(source.bytes->size()),
                                 source.index, &face);
    else
      error = FT_New_Face(library, source.path.c_str(), source.index, &face);
    if (error != 0 || !face) return nullptr;
    std::unique_ptr<FontFace> result(new FontFace(face, source.bytes));
    if (FT_IS_SCALABLE(face)) {
      if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) return nullptr;
    } else if (face->num_fixed_sizes > 0) {
      // Bitmap font: the strike nearest to the size.
      int best = 0;
      for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (std::abs(face->available_sizes[i].height - size) <
            std::abs(face->available_sizes[best].height - size))
          best = i;
      if (FT_Select_Size(face, best) != 0) return nullptr;
    } else {
      return nullptr;
    }
    return result;
  }

  ~FontFace() { FT_Done_Face(face_); }
  FT_Face get() const { return face_; }

 private:
  FontFace(FT_Face face, std::shared_ptr<const std::vector<uint8_t>> bytes)
      : face_(face), bytes_(std::move(bytes)) {}
  FT_Face face_;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;  // kept alive for memory faces
};

FontParams MakeFontParams(const std::string& face, int size, int thickness, int style,
                          int charset, int edgeWidth, bool italic) {
  FontParams p;
  p.faceName = face;
  p.size = size < 0 ? 16 : std::clamp(size, 1, 512);
  p.thickness = thickness < 0 ? 6 : std::clamp(thickness, 0, 9);
  p.antialias = (style & kFontStyleAntialias) != 0;
  p.edgeWidth = (style & kFontStyleEdge) ? (edgeWidth < 0 ? 1 : std::clamp(edgeWidth, 1, 16)) : 0;
  p.italic = italic;
  p.charset = charset;
  return p;
}

std::shared_ptr<FontObject> FontObject::Create(const FontParams& params) {
  std::lock_guard lock(FontMutex());
  std::shared_ptr<FontObject> font(new FontObject());
  LiveFonts().insert(font.get());
  font->params_ = params;
  if (!ResolveFace(params.faceName, &font->source_)) return nullptr;
  font->face_ = FontFace::Open(font->source_, params.size);
  if (!font->face_) {
    // The named face is damaged or unreadable: use the Japanese face.
    if (!JapaneseFallbackFace(&font->source_)) return nullptr;
    font->source_.fallback = true;
    font->face_ = FontFace::Open(font->source_, params.size);
    if (!font->face_) return nullptr;
  }
  // Baseline: the face's ascent share of the cell, so that ascenders and
  // descenders fit in `size` rows.
  FT_Face face = font->face_->get();
  if (FT_IS_SCALABLE(face) && face->ascender > 0 && face->ascender - face->descender > 0) {
    double share = double(face->ascender) / double(face->ascender - face->descender);
    font->baseline_ = int(std::lround(params.size * share));
  } else if (face->size) {
    font->baseline_ = int(face->size->metrics.ascender >> 6);
  }
  if (font->baseline_ <= 0 || font->baseline_ > params.size) font->baseline_ = params.size * 7 / 8;
  return font;
}

FontObject::~FontObject() {
  std::lock_guard lock(FontMutex());
  LiveFonts().erase(this);
  DropCache();
  blockFaces_.clear();
  fallback_.reset();
  face_.reset();
}

namespace {

// Copies a rendered FreeType bitmap into 0..255 bytes; without
// anti-aliasing every pixel becomes 0 or 255.
void CopyBitmap(const FT_Bitmap& bitmap, bool antialias, Glyph* glyph) {
  glyph->width = int(bitmap.width);
  glyph->height = int(bitmap.rows);
  glyph->stride = (glyph->width + 3) & ~3;
  glyph->body.assign(size_t(glyph->stride) * glyph->height, 0);
  for (int y = 0; y < glyph->height; ++y) {
    const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
    uint8_t* out = glyph->body.data() + size_t(y) * glyph->stride;
    for (int x = 0; x < glyph->width; ++x) {
      uint8_t value;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        value = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
        value = uint8_t(row[x] * 255 / levels);
      } else if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
        value = row[x * 4 + 3];
      } else {
        value = 0;
      }
      if (!antialias) value = value >= 128 ? 255 : 0;
      out[x] = value;
    }
  }
}

// The edge of a glyph: its coverage spread over a disc of the edge width.
void BuildEdge(int edgeWidth, Glyph* glyph) {
  const int e = edgeWidth;
  const int w = glyph->width + 2 * e;
  const int h = glyph->height + 2 * e;
  glyph->edgeStride = (w + 3) & ~3;
  glyph->edge.assign(size_t(glyph->edgeStride) * h, 0);
  if (glyph->width == 0 || glyph->height == 0) return;
  // Horizontal spans of the disc per row offset.
  std::vector<int> span(2 * e + 1);
  for (int dy = -e; dy <= e; ++dy) {
    int r = 0;
    while ((r + 1) * (r + 1) + dy * dy <= e * (e + 1)) ++r;
    span[dy + e] = r;
  }
  // Row-wise running maximum for each span radius, then combine rows.
  std::vector<uint8_t> rowMax(size_t(w) * glyph->height);
  for (int dy = -e; dy <= e; ++dy) {
    int r = span[dy + e];
    for (int y = 0; y < glyph->height; ++y) {
      const uint8_t* src = glyph->body.data() + size_t(y) * glyph->stride;
      uint8_t* dst = rowMax.data() + size_t(y) * w;
      for (int x = 0; x < w; ++x) {
        int sx0 = std::max(0, x - e - r);
        int sx1 = std::min(glyph->width - 1, x - e + r);
        uint8_t m = 0;
        for (int sx = sx0; sx <= sx1; ++sx) m = std::max(m, src[sx]);
        dst[x] = m;
      }
    }
    for (int y = 0; y < glyph->height; ++y) {
      int oy = y + e - dy;  // output row that this source row reaches at this offset
      if (oy < 0 || oy >= h) continue;
      const uint8_t* src = rowMax.data() + size_t(y) * w;
      uint8_t* dst = glyph->edge.data() + size_t(oy) * glyph->edgeStride;
      for (int x = 0; x < w; ++x) dst[x] = std::max(dst[x], src[x]);
    }
  }
}

}  // namespace

// Hangul, symbols and emoji are in neither the chosen face nor the Japanese
// one: fontconfig finds a face that has the character. The faces found are
// kept per block of code points, where the next character mostly is too.
FontFace* FontObject::CharacterFace(char32_t ch) {
  constexpr int kBlockShift = 8;
  // Faces asked for per block at most (a block no face covers asks no more).
  constexpr size_t kMaxFacesPerBlock = 4;
  std::vector<std::unique_ptr<FontFace>>& faces = blockFaces_[ch >> kBlockShift];
  for (const auto& face : faces)
    if (face && FT_Get_Char_Index(face->get(), ch) != 0) return face.get();
  if (faces.size() >= kMaxFacesPerBlock) return nullptr;
  FaceSource source;
  std::unique_ptr<FontFace> found;
  if (FaceForCharacter(ch, source_.family, &source)) found = FontFace::Open(source, params_.size);
  if (found && FT_Get_Char_Index(found->get(), ch) == 0) found.reset();
  faces.push_back(std::move(found));  // a miss is kept too, so it counts
  return faces.back().get();
}

Glyph FontObject::Rasterise(char32_t ch) {
  Glyph glyph;
  FT_Face face = face_->get();
  FT_UInt index = FT_Get_Char_Index(face, ch);
  if (index == 0 && ch >= 0x80) {
    if (!fallbackTried_) {
      fallbackTried_ = true;
      FaceSource source;
      if (JapaneseFallbackFace(&source) && !(source.path == source_.path && source.index == source_.index &&
                                              source.bytes == source_.bytes))
        fallback_ = FontFace::Open(source, params_.size);
    }
    if (fallback_) {
      FT_UInt other = FT_Get_Char_Index(fallback_->get(), ch);
      if (other != 0) {
        face = fallback_->get();
        index = other;
      }
    }
    if (index == 0) {
      if (FontFace* other = CharacterFace(ch)) {
        face = other->get();
        index = FT_Get_Char_Index(face, ch);
      }
    }
  }
  FT_Int32 flags = params_.antialias ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO;
  FT_Error error = FT_Load_Glyph(face, index, flags | FT_LOAD_NO_BITMAP);
  if (error != 0) error = FT_Load_Glyph(face, index, flags);
  if (error != 0) return glyph;
  FT_GlyphSlot slot = face->glyph;
  FT_Pos extraAdvance = 0;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (params_.italic) {
      FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &shear);
    }
    if (params_.thickness >= 7) {
      FT_Pos strength = FT_Pos(params_.size) * 64 * (params_.thickness - 6) / 40;
      strength = std::max<FT_Pos>(strength, 64);
      FT_Outline_Embolden(&slot->outline, strength);
      extraAdvance = strength;
    }
  }
  // Sizes are checked before anything is rendered: rendering a glyph of a
  // few gigapixels took a minute before its memory ran out.
  const int64_t farthest = int64_t{8} * params_.size;
  const int64_t advance = (int64_t{slot->advance.x} + extraAdvance + 32) >> 6;
  glyph.advance = int(std::clamp<int64_t>(advance, -farthest, farthest));
  const int64_t e2 = 2 * int64_t{params_.edgeWidth};
  auto tooLarge = [&](int64_t width, int64_t height) {
    return width > farthest * 4 || height > farthest * 4 || (width + e2) * (height + e2) > g_glyphPixels;
  };
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    if (tooLarge(((int64_t{box.xMax} - box.xMin) >> 6) + 2, ((int64_t{box.yMax} - box.yMin) >> 6) + 2)) return glyph;
  }
  if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(slot, params_.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
    return glyph;
  if (tooLarge(slot->bitmap.width, slot->bitmap.rows)) return glyph;
  CopyBitmap(slot->bitmap, params_.antialias, &glyph);
  if (std::all_of(glyph.body.begin(), glyph.body.end(), [](uint8_t v) { return v == 0; })) {
    glyph.width = glyph.height = glyph.stride = 0;  // blank (a space): nothing to draw
    glyph.body.clear();
    return glyph;
  }
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  if (params_.edgeWidth > 0) BuildEdge(params_.edgeWidth, &glyph);
  return glyph;
}

void FontObject::DropCache() {
  g_glyphBytesHeld -= cacheBytes_;
  cacheBytes_ = 0;
  cache_.clear();
}

const Glyph& FontObject::Keep(char32_t ch, Glyph glyph) {
  const int64_t bytes = BytesOf(glyph);
  if (cache_.size() >= FontCacheCapacity()) DropCache();
  if (g_glyphBytesHeld + bytes > g_glyphCacheBytes) {
    DropCache();
    if (g_glyphBytesHeld + bytes > g_glyphCacheBytes)
      for (FontObject* font : LiveFonts()) font->DropCache();
  }
  cacheBytes_ += bytes;
  g_glyphBytesHeld += bytes;
  return cache_.emplace(ch, std::move(glyph)).first->second;
}

const Glyph& FontObject::GlyphFor(char32_t ch) {
  std::lock_guard lock(FontMutex());
  auto it = cache_.find(ch);
  if (it != cache_.end()) return it->second;
  return Keep(ch, Rasterise(ch));
}

namespace {

bool IsDrawnControl(char32_t ch) { return ch < 0x20 || ch == 0x7F; }

}  // namespace

int FontObject::MeasureWidth(std::string_view text) {
  std::lock_guard lock(FontMutex());
  int widest = 0;
  int pen = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t ch = DecodeUtf8(text, &pos);
    if (ch == '\n') {
      widest = std::max(widest, pen);
      pen = 0;
      continue;
    }
    if (IsDrawnControl(ch)) continue;
    pen += GlyphFor(ch).advance;
  }
  return std::max(widest, pen);
}

bool FontObject::ReachesWidth(std::string_view text, int width) {
  std::lock_guard lock(FontMutex());
  int pen = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t ch = DecodeUtf8(text, &pos);
    if (ch == '\n') {
      pen = 0;
      continue;
    }
    if (IsDrawnControl(ch)) continue;
    pen += GlyphFor(ch).advance;
    if (pen >= width) return true;
  }
  return width <= 0;
}

std::string FontObject::ShownPart(std::string_view text, int right, int bottom) {
  std::lock_guard lock(FontMutex());
  // How far a glyph reaches from its pen: Rasterise draws nothing wider or
  // taller than four times its farthest advance, and the edge goes round it
  // (a font whose glyphs lie farther from their pen than that shows only
  // what lies within it).
  const int64_t reach = int64_t{32} * params_.size + params_.edgeWidth;
  std::string shown;
  int64_t lineTop = 0;
  size_t lineStart = 0;
  // A line feed is never inside a character (an invalid sequence is read a
  // byte at a time), so a line's rest is passed over to its feed unread.
  while (lineTop < bottom + reach) {
    const size_t feed = text.find('\n', lineStart);
    const size_t lineEnd = feed == std::string_view::npos ? text.size() : feed;
    int64_t pen = 0;
    size_t pos = lineStart;
    while (pos < lineEnd && pen < right + reach) {
      const char32_t ch = DecodeUtf8(text, &pos);
      if (!IsDrawnControl(ch)) pen += GlyphFor(ch).advance;
    }
    shown.append(text.substr(lineStart, pos - lineStart));
    if (feed == std::string_view::npos) break;
    shown.push_back('\n');
    lineTop += params_.size;
    lineStart = feed + 1;
  }
  return shown;
}

const Glyph* FontObject::SingleGlyph(std::string_view text) {
  std::lock_guard lock(FontMutex());
  size_t pos = 0;
  char32_t only = 0;
  int count = 0;
  while (pos < text.size()) {
    char32_t ch = DecodeUtf8(text, &pos);
    if (ch == '\n') return nullptr;
    if (IsDrawnControl(ch)) continue;
    if (++count > 1) return nullptr;
    only = ch;
  }
  return count == 1 ? &GlyphFor(only) : nullptr;
}

void FontObject::RenderLine(std::string_view text, LineMask* out) {
  std::lock_guard lock(FontMutex());
  *out = LineMask();
  struct Placed {
    char32_t ch;
    int x, y;  // top-left of the glyph's body relative to the drawing point
  };
  std::vector<Placed> placed;
  const int e = params_.edgeWidth;
  int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  int pen = 0;
  int lineTop = 0;
  size_t pos = 0;
  // The line is placed first and drawn glyph by glyph after: no glyph is
  // held across the adding of another, so the caches may start over at any
  // glyph of a long line.
  while (pos < text.size()) {
    char32_t ch = DecodeUtf8(text, &pos);
    if (ch == '\n') {
      pen = 0;
      lineTop += params_.size;
      continue;
    }
    if (IsDrawnControl(ch)) continue;
    const Glyph& glyph = GlyphFor(ch);
    if (glyph.width > 0 && glyph.height > 0) {
      int gx = pen + glyph.left;
      int gy = lineTop + baseline_ - glyph.top;
      placed.push_back({ch, gx, gy});
      minX = std::min(minX, gx - e);
      minY = std::min(minY, gy - e);
      maxX = std::max(maxX, gx + glyph.width + e);
      maxY = std::max(maxY, gy + glyph.height + e);
      // A line whose mask already passes what a mask may be draws nothing:
      // the walk ends there (a line of megabytes placed every glyph first,
      // 12 bytes each, to be dropped whole by the check after the walk).
      if (int64_t{maxX - minX} * (maxY - minY) > g_glyphCacheBytes) return;
    }
    pen += glyph.advance;
    // A line wider or taller than a mask may be is drawn as nothing; the
    // walk ends before the pen could wrap.
    if (std::abs(pen) > g_glyphCacheBytes || lineTop > g_glyphCacheBytes) return;
  }
  if (placed.empty()) return;
  if (int64_t{maxX - minX} * (maxY - minY) > g_glyphCacheBytes) return;
  out->offsetX = minX;
  out->offsetY = minY;
  out->width = maxX - minX;
  out->height = maxY - minY;
  out->stride = (out->width + 3) & ~3;
  out->body.assign(size_t(out->stride) * out->height, 0);
  if (e > 0) out->edge.assign(size_t(out->stride) * out->height, 0);
  for (const Placed& p : placed) {
    const Glyph& g = GlyphFor(p.ch);
    for (int y = 0; y < g.height; ++y) {
      uint8_t* dst = out->body.data() + size_t(p.y - minY + y) * out->stride + (p.x - minX);
      const uint8_t* src = g.body.data() + size_t(y) * g.stride;
      for (int x = 0; x < g.width; ++x) dst[x] = std::max(dst[x], src[x]);
    }
    if (e > 0) {
      int ew = g.width + 2 * e;
      for (int y = 0; y < g.height + 2 * e; ++y) {
        uint8_t* dst = out->edge.data() + size_t(p.y - e - minY + y) * out->stride + (p.x - e - minX);
        const uint8_t* src = g.edge.data() + size_t(y) * g.edgeStride;
        for (int x = 0; x < ew; ++x) dst[x] = std::max(dst[x], src[x]);
      }
    }
  }
}

}  // namespace Platform::Internal

namespace Platform {

void SetFontCacheCapacity(int characters) {
  std::lock_guard lock(Internal::FontMutex());
  Internal::g_cacheCapacity = characters <= 0 ? 1024 : size_t(std::max(characters, 512));
}

void SetGlyphLimits(int64_t cacheBytes, int64_t glyphPixels) {
  std::lock_guard lock(Internal::FontMutex());
  if (cacheBytes > 0) Internal::g_glyphCacheBytes = cacheBytes;
  if (glyphPixels > 0) Internal::g_glyphPixels = glyphPixels;
}

}  // namespace Platform
