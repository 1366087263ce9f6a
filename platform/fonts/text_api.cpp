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
  std::shared_ptr<FontObject> font;  // made on first use after a change
};

DefaultFontState& DefaultState() {
  static DefaultFontState state;
  return state;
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
    state.font = FontObject::Create(MakeFontParams(state.face, state.size, state.thickness, state.style,
                                                   state.charset, state.edgeWidth, false));
  }
  return state.font;
}

namespace {

void ChangeDefault(void (*change)(DefaultFontState&, int), int value) {
  std::lock_guard lock(FontMutex());
  change(DefaultState(), value);
  DefaultState().font.reset();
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
  ChangeDefault([](DefaultFontState& s, int v) { s.size = v; }, size);
}

void SetDefaultFontFace(const std::string& face, int charset) {
  std::lock_guard lock(FontMutex());
  DefaultState().face = face;
  DefaultState().charset = charset;
  DefaultState().font.reset();
}

void SetDefaultFontWeight(int thickness) {
  ChangeDefault([](DefaultFontState& s, int v) { s.thickness = v; }, thickness);
}

void SetDefaultFontStyle(int style) {
  ChangeDefault([](DefaultFontState& s, int v) { s.style = v; }, style);
}

void SetDefaultFontEdgeWidth(int edgeWidth) {
  ChangeDefault([](DefaultFontState& s, int v) { s.edgeWidth = v; }, edgeWidth);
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
