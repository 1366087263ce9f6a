// The locale table and the text conversions of the game. Each conversion
// that returns a pointer keeps its results in a ring of 10 per thread: the
// download worker converts on its own thread, so the rings are
// thread_local.
#include "services/text/text_encoding.h"

#include <array>
#include <utility>

#include "catalogue/ui_language.h"
#include "platform/encoding.h"

const char* const g_LocaleNames[10] = {
    "jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950", "chs_chn.936",
    "ENU_USA.1252", "DEU_DEU.1252", "", "", "",
};
int g_LocaleIndex = 0;

namespace {

// Units a ring slot keeps room for between texts: past it a shorter text
// gives the room back. Mended: a slot kept the capacity of the largest text
// it ever held, so ten reads of a 64 MB text file held 640 MB in one ring
// (several GB over the six) for the rest of the run.
constexpr size_t kKeptSlotUnits = size_t{64} << 10;

template <typename Text>
struct Ring {
  std::array<Text, 10> slots;
  int index = 0;
  // Advances and stores; returns the slot. A short text is copied into the
  // slot's own buffer, which keeps room for 256 units, so an overwritten
  // short result still points at live memory (holding the newer text). The
  // room of a long text goes back when the slot is next used; a long text
  // is moved in when its buffer is not much larger than it (no copy).
  const Text& Put(Text value) {
    index = (index + 1) % 10;
    Text& slot = slots[index];
    if (slot.capacity() > kKeptSlotUnits) Text().swap(slot);
    if (value.size() > kKeptSlotUnits && value.capacity() / 2 <= value.size()) {
      slot = std::move(value);
      return slot;
    }
    if (slot.capacity() < 256) slot.reserve(256);
    slot.assign(value);
    return slot;
  }
  size_t HeldUnits() const {
    size_t units = 0;
    for (const Text& slot : slots) units += slot.capacity();
    return units;
  }
};

// The rings of one thread, one for each conversion.
struct ConversionRings {
  Ring<std::u16string> utf8ToWide, codePageToWide;
  Ring<std::string> wideToUtf8, utf8ToGameText, wideToCodePage;
};
thread_local ConversionRings t_rings;

// The text up to its first zero (the conversions take zero-terminated text).
std::string CutAtZero(const std::string& text) {
  size_t z = text.find('\0');
  return z == std::string::npos ? text : text.substr(0, z);
}
std::u16string CutAtZero(const std::u16string& text) {
  size_t z = text.find(u'\0');
  return z == std::u16string::npos ? text : text.substr(0, z);
}

// Code page 0 is the system default: the one of the interface language.
int ResolveCodePage(int codePage) {
  if (codePage != 0) return codePage;
  return g_UiLanguage == 0 ? 932 : 1252;
}

}  // namespace

int GameTextCodePage(const std::string& localeName) { return ResolveCodePage(CodePageOfLocale(localeName)); }

int CodePageOfLocale(const std::string& localeName) {
  size_t dot = localeName.find('.');
  std::string digits = dot == std::string::npos ? localeName : localeName.substr(dot + 1);
  // The rules of atoi: leading blanks, an optional sign, then digits.
  size_t i = 0;
  while (i < digits.size() && (digits[i] == ' ' || (digits[i] >= '\t' && digits[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
  int64_t value = 0;
  while (i < digits.size() && digits[i] >= '0' && digits[i] <= '9') {
    value = value * 10 + (digits[i++] - '0');
    if (value > INT32_MAX) value = INT32_MAX;  // saturate instead of overflowing
  }
  return static_cast<int>(negative ? -value : value);
}

std::string CurrentLocaleName() {
  int i = (g_LocaleIndex >= 0 && g_LocaleIndex < 10) ? g_LocaleIndex : 0;
  return g_LocaleNames[i];
}

const char16_t* Utf8ToWide(const std::string& text) {
  return t_rings.utf8ToWide.Put(Platform::CodePageToUtf16(CutAtZero(text), 65001)).c_str();
}

const char* WideToUtf8(const std::u16string& text) {
  return t_rings.wideToUtf8.Put(Platform::Utf16ToCodePage(CutAtZero(text), 65001)).c_str();
}

std::string GameTextToUtf8(const std::string& text, int32_t* outLength, const std::string& localeName) {
  std::string input = CutAtZero(text);
  if (input.empty()) {
    if (outLength) *outLength = 0;
    return std::string();
  }
  int cp = GameTextCodePage(localeName);
  // Returned as a copy of its own, so no ring keeps it: the ring this kept
  // held the ten newest results (a text file read whole among them) that
  // nothing read again.
  std::string converted = Platform::Utf16ToCodePage(Platform::CodePageToUtf16(input, cp), 65001);
  if (outLength) *outLength = static_cast<int32_t>(converted.size());
  return converted;
}

const char* Utf8ToGameText(const std::string& text, const std::string& localeName) {
  int cp = GameTextCodePage(localeName);
  std::u16string wide = Platform::CodePageToUtf16(CutAtZero(text), 65001);
  return t_rings.utf8ToGameText.Put(Platform::Utf16ToCodePage(wide, cp)).c_str();
}

const char* WideToCodePage(const std::u16string& text, const std::string& localeName) {
  std::u16string input = CutAtZero(text);
  // A leading byte-order signature is dropped unless it is all there is.
  if (input.size() >= 2 && (input[0] == 0xFEFF || input[0] == 0xFFFE)) input.erase(0, 1);
  return t_rings.wideToCodePage.Put(Platform::Utf16ToCodePage(input, GameTextCodePage(localeName))).c_str();
}

const char16_t* CodePageToWide(const std::string& text, const std::string& localeName) {
  return t_rings.codePageToWide.Put(Platform::CodePageToUtf16(CutAtZero(text), GameTextCodePage(localeName)))
      .c_str();
}

size_t TextConversionHeldUnitsForTesting() {
  const ConversionRings& r = t_rings;
  return r.utf8ToWide.HeldUnits() + r.codePageToWide.HeldUnits() + r.wideToUtf8.HeldUnits() +
         r.utf8ToGameText.HeldUnits() + r.wideToCodePage.HeldUnits();
}

bool IsValidUtf8(const char* text) {
  if (!text) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    unsigned char b = *s;
    int follow;
    if (b < 0x80) {
      follow = 0;
    } else if ((b & 0xE0) == 0xC0) {
      follow = 1;
    } else if ((b & 0xF0) == 0xE0) {
      follow = 2;
    } else if ((b & 0xF8) == 0xF0) {
      follow = 3;
    } else {
      return false;
    }
    ++s;
    for (int k = 0; k < follow; ++k, ++s) {
      if (*s == 0 || (*s & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

std::u16string ReplaceAllW(std::u16string text, const std::u16string& from, const std::u16string& to) {
  if (from.empty()) return text;
  // Built in one pass, as the narrow ReplaceAll (in place it moved the rest
  // of the text for every occurrence).
  size_t pos = text.find(from);
  if (pos == std::u16string::npos) return text;
  std::u16string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (; pos != std::u16string::npos; pos = text.find(from, copied)) {
    out.append(text, copied, pos - copied);
    out += to;
    copied = pos + from.size();
  }
  out.append(text, copied, std::u16string::npos);
  return out;
}
