// Font handles, measuring, the default font state and character lengths.
#include <algorithm>

#include "platform/fonts/font_internal.h"
#include "platform/text.h"

namespace Platform::Internal {

namespace {

struct DefaultFontState {
  std::string face;
  int size = 16;
  int thickness = 6;
  int style = kFontStyleNormal;
  int edgeWidth = 1;
  int charset = kCharsetDefault;
  std::shared_ptr<FontObject> font;  // found or made on first use after a change
  uint64_t fontFaces = 0;            // the private fonts' generation it was found under
};

// The fonts of the last settings the default font had, the current one
// first, each with the private fonts it was made under. An error band
// switches to the system font and back on every report; each switch made
// its font again, asking fontconfig for the face and opening its file anew:
// a report took 2.7 to 5 ms, 0.4 ms with the fonts kept (BM_MissingPictureReport,
// shared machine under load, in alternate runs). A font made before the
// private files changed is not used again, as a setting made again
// re-resolved the face before.
struct KeptDefaultFont {
  FontParams params;
  uint64_t faces = 0;
  std::shared_ptr<FontObject> font;
};
constexpr size_t kKeptDefaultFonts = 3;

DefaultFontState& DefaultState() {
  static DefaultFontState state;
  return state;
}

std::vector<KeptDefaultFont>& KeptDefaultFonts() {
  static std::vector<KeptDefaultFont> kept;
  return kept;
}

// The kept font of these settings under the private fonts as they are, or
// null.
std::shared_ptr<FontObject> TakeKeptFont(const FontParams& params, uint64_t faces) {
  std::vector<KeptDefaultFont>& kept = KeptDefaultFonts();
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].faces != faces || !(kept[i].params == params)) continue;
    std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i),
                kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return kept.front().font;
  }
  return nullptr;
}

void KeepFont(const FontParams& params, uint64_t faces, std::shared_ptr<FontObject> font) {
  std::vector<KeptDefaultFont>& kept = KeptDefaultFonts();
  kept.insert(kept.begin(), KeptDefaultFont{params, faces, std::move(font)});
  if (kept.size() > kKeptDefaultFonts) kept.pop_back();
}

}  // namespace

std::shared_ptr<FontObject> LookupFont(Handle font) {
  if (font <= 0) return nullptr;
  return LookupHandle<FontObject>(font, HandleKind::Font);
}

std::shared_ptr<FontObject> DefaultFont() {
  std::lock_guard lock(FontMutex());
  DefaultFontState& state = DefaultState();
  if (!state.font) {
    const FontParams params =
        MakeFontParams(state.face, state.size, state.thickness, state.style, state.charset, state.edgeWidth, false);
    const uint64_t faces = PrivateFontsGeneration();
    state.fontFaces = faces;
    state.font = TakeKeptFont(params, faces);
    if (!state.font) {
      state.font = FontObject::Create(params);
      if (state.font) KeepFont(params, faces, state.font);
    }
  }
  return state.font;
}

namespace {

// Whether a setting of the default font leaves its font as it is: the value
// is unchanged and the private fonts are as they were when the font was
// found (a setting made again picks up a file added meanwhile).
bool DefaultFontStays(bool sameValue) {
  return sameValue && DefaultState().fontFaces == PrivateFontsGeneration();
}

void ChangeDefault(int DefaultFontState::*field, int value) {
  std::lock_guard lock(FontMutex());
  DefaultFontState& state = DefaultState();
  if (DefaultFontStays(state.*field == value)) return;
  state.*field = value;
  state.font.reset();
}

}  // namespace

}  // namespace Platform::Internal

namespace Platform {

using namespace Platform::Internal;

Handle MakeFont(const std::string& face, int size, int thickness, int style, int charset,
                int edgeWidth, bool italic, Handle /*reuse*/) {
  auto font = FontObject::Create(MakeFontParams(face, size, thickness, style, charset, edgeWidth, italic));
  if (!font) return kNoHandle;
  return RegisterHandle(HandleKind::Font, font);
}

bool IsFontValid(Handle font) { return LookupFont(font) != nullptr; }

bool FontUsesTextureCache(Handle font) { return LookupFont(font) != nullptr; }

void ReleaseAllFonts() { ReleaseAllOfKind(HandleKind::Font); }

int CountFontHandles() { return CountHandlesOfKind(HandleKind::Font); }

int GetFontSize(Handle font) {
  auto object = LookupFont(font);
  return object ? object->size() : -1;
}

int GetFontEdgeWidth(Handle font) {
  auto object = LookupFont(font);
  return object ? object->edgeWidth() : -1;
}

int MeasureTextWidth(std::string_view text, Handle font, bool /*vertical*/) {
  auto object = LookupFont(font);
  if (!object) return -1;
  return object->MeasureWidth(text);
}

bool TextReachesWidth(std::string_view text, Handle font, int width) {
  auto object = LookupFont(font);
  return object && object->ReachesWidth(text, width);
}

void SetDefaultFontSize(int size) {
  ChangeDefault(&DefaultFontState::size, size);
}

void SetDefaultFontFace(const std::string& face, int charset) {
  std::lock_guard lock(FontMutex());
  DefaultFontState& state = DefaultState();
  if (DefaultFontStays(state.face == face && state.charset == charset)) return;
  state.face = face;
  state.charset = charset;
  state.font.reset();
}

void SetDefaultFontWeight(int thickness) {
  ChangeDefault(&DefaultFontState::thickness, thickness);
}

void SetDefaultFontStyle(int style) {
  ChangeDefault(&DefaultFontState::style, style);
}

void SetDefaultFontEdgeWidth(int edgeWidth) {
  ChangeDefault(&DefaultFontState::edgeWidth, edgeWidth);
}

int GetDefaultFontSize() {
  std::lock_guard lock(FontMutex());
  int size = DefaultState().size;
  return size < 0 ? 16 : std::clamp(size, 1, 512);
}

int MeasureTextWidthDefault(std::string_view text) {
  auto font = DefaultFont();
  return font ? font->MeasureWidth(text) : -1;
}

bool TextReachesWidthDefault(std::string_view text, int width) {
  auto font = DefaultFont();
  return font && font->ReachesWidth(text, width);
}

int GetCharByteLength(int codePage, std::string_view text) {
  if (text.empty()) return 0;
  auto lead = static_cast<unsigned char>(text[0]);
  int length = 1;
  switch (codePage) {
    case 65001:
      if (lead >= 0xF0 && lead <= 0xF7)
        length = 4;
      else if (lead >= 0xE0)
        length = lead <= 0xEF ? 3 : 1;
      else if (lead >= 0xC0)
        length = 2;
      break;
    case 932:
      if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) length = 2;
      break;
    case 936:
    case 949:
    case 950:
      if (lead >= 0x81 && lead <= 0xFE) length = 2;
      break;
    default:
      break;
  }
  return std::min<int>(length, int(text.size()));
}

}  // namespace Platform
