// Escaping of control bytes and invalid UTF-8 for terminals and logs.
#include "platform/printable_text.h"

#include <cstdint>

namespace Platform {

namespace {

void AppendHexByte(std::string* out, const char* prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->append(prefix);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out->push_back(kHex[(value >> shift) & 0xF]);
}

// The length of the valid UTF-8 sequence at text[i] (1 for ASCII), or 0.
size_t ValidSequenceLength(std::string_view text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  return length;
}

void AppendEscaped(std::string_view text, std::string* out) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out->append("\\n");
    } else if (c == '\r') {
      out->append("\\r");
    } else if (c == '\t') {
      out->append("\\t");
    } else if (c < 0x20 || c == 0x7F) {
      AppendHexByte(out, "\\x", c, 2);
    } else if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else {
      const size_t length = ValidSequenceLength(text, i);
      if (length == 0) {
        AppendHexByte(out, "\\x", c, 2);
      } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
        AppendHexByte(out, "\\u00", static_cast<unsigned char>(text[i + 1]), 2);  // C1
        i += 2;
        continue;
      } else {
        out->append(text.substr(i, length));
        i += length;
        continue;
      }
    }
    ++i;
  }
}

bool IsContinuation(std::string_view text, size_t i) {
  return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
}

// A cut moved to the start of a character, back for the end of the head and
// forward for the start of the tail, so the two never overlap. A character
// is at most four bytes: a longer run of continuation bytes is invalid and
// escaped byte by byte wherever it is cut.
size_t HeadEnd(std::string_view text, size_t cut) {
  for (int k = 0; k < 3 && cut > 0 && IsContinuation(text, cut); ++k) --cut;
  return cut;
}
size_t TailStart(std::string_view text, size_t cut) {
  for (int k = 0; k < 3 && IsContinuation(text, cut); ++k) ++cut;
  return cut;
}

}  // namespace

std::string PrintableText(std::string_view utf8, size_t maxBytes) {
  std::string out;
  if (utf8.size() <= maxBytes) {
    out.reserve(utf8.size());
    AppendEscaped(utf8, &out);
    return out;
  }
  // The start says what the text is, the end often which file: both stay.
  const size_t headEnd = HeadEnd(utf8, maxBytes - maxBytes / 4);
  const size_t tailStart = TailStart(utf8, utf8.size() - maxBytes / 4);
  out.reserve(maxBytes + 48);
  AppendEscaped(utf8.substr(0, headEnd), &out);
  out.append("...(" + std::to_string(tailStart - headEnd) + " bytes left out)...");
  AppendEscaped(utf8.substr(tailStart), &out);
  return out;
}

}  // namespace Platform
