/*
 * Converts text between UTF-8 and UTF-16, one code point per round. Each direction decodes a code
 * point, substitutes U+FFFD where the input is malformed, and encodes the result, so callers get
 * no error signal. No state is kept between calls.
 */
#include "catalogue/utf_convert.h"

#include <cstdint>

namespace catalogue_detail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    char32_t cp = kReplacement;
    size_t used = 1;  // bytes consumed; a damaged sequence consumes its lead
                      // byte and the continuation bytes that followed it
    if (b0 < 0x80) {
      cp = b0;
    } else {
      size_t need = 0;
      char32_t min = 0;
      char32_t value = 0;
      // Lead bytes 80 to C1 and F5 to FF match no branch: need stays 0 and each becomes its own
      // U+FFFD.
      if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, value = b0 & 0x1F, min = 0x80;
      } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, value = b0 & 0x0F, min = 0x800;
      } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, value = b0 & 0x07, min = 0x10000;
      }
      size_t got = 0;
      // Stops before the first byte that is no continuation, so that byte is decoded afresh: E3 81
      // 41 gives one U+FFFD, then "A".
      while (got < need && i + 1 + got < n &&
             (static_cast<uint8_t>(text[i + 1 + got]) & 0xC0) == 0x80) {
        value = (value << 6) | (static_cast<uint8_t>(text[i + 1 + got]) & 0x3F);
        ++got;
      }
      used = 1 + got;
      // min rejects overlong forms: E0 80 80 is complete, but its value 0 is below 0x800, so the
      // three bytes become one U+FFFD.
      if (need > 0 && got == need && value >= min && value <= 0x10FFFF &&
          !(value >= 0xD800 && value <= 0xDFFF)) {
        cp = value;
      }
    }
    if (cp >= 0x10000) {
      // Surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += used;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // Enough for the worst case: a lone unit takes at most 3 bytes, a pair 4.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // Only a complete pair consumes the second unit; after an unpaired high surrogate the next
      // unit is decoded by itself.
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        cp = kReplacement;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace catalogue_detail
