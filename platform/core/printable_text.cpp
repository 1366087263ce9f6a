// Escaping of control bytes and invalid UTF-8 for terminals and logs.
#include "platform/printable_text.h"

#include <cstdint>
#include <iterator>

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

// The code point of the valid sequence of `length` bytes at text[i].
uint32_t CodePointAt(std::string_view text, size_t i, size_t length) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  uint32_t code = length == 1 ? at(i) : at(i) & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (at(i + k) & 0x3Fu);
  return code;
}

// Invisible characters that change how a viewer shows the text around them
// or that a viewer shows as nothing: the whole format category (the
// bidirectional overrides, embeddings and isolates that turn the rest of a
// line backwards, the zero-width characters and byte order mark, the soft
// hyphen, the tag characters) and every default-ignorable character (the
// fillers U+115F, U+1160, U+3164, U+FFA0, the grapheme joiner U+034F, the
// variation selectors), and the line and paragraph separators (a name that
// reads as a line of its own where a viewer breaks there). Text that looks
// the same as another but is not is written out. Sorted, inclusive ranges.
struct CodeRange {
  uint32_t first, last;
};
constexpr CodeRange kInvisibleRanges[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool IsFormatCharacter(uint32_t code) {
  if (code < kInvisibleRanges[0].first) return false;
  // The last range that starts at or before the code.
  size_t low = 0, high = std::size(kInvisibleRanges);
  while (high - low > 1) {
    const size_t mid = (low + high) / 2;
    if (kInvisibleRanges[mid].first <= code) low = mid; else high = mid;
  }
  return code <= kInvisibleRanges[low].last;
}

}  // namespace

bool IsWrittenOutCharacter(uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || IsFormatCharacter(code);
}

namespace {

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
      } else if (const uint32_t code = CodePointAt(text, i, length); IsWrittenOutCharacter(code)) {
        // C1 controls and invisible characters; past the basic plane in
        // eight digits, as C writes them.
        if (code > 0xFFFF) AppendHexByte(out, "\\U", code, 8); else AppendHexByte(out, "\\u", code, 4);
        i += length;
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

// Where a text longer than maxBytes is cut: the start says what the text
// is, the end often which file, so both stay.
struct Cut {
  size_t headEnd, tailStart;
  std::string Note() const { return "...(" + std::to_string(tailStart - headEnd) + " bytes left out)..."; }
};
Cut CutOf(std::string_view utf8, size_t maxBytes) {
  return Cut{HeadEnd(utf8, maxBytes - maxBytes / 4), TailStart(utf8, utf8.size() - maxBytes / 4)};
}

}  // namespace

std::string PrintableText(std::string_view utf8, size_t maxBytes) {
  std::string out;
  if (utf8.size() <= maxBytes) {
    out.reserve(utf8.size());
    AppendEscaped(utf8, &out);
    return out;
  }
  const Cut cut = CutOf(utf8, maxBytes);
  out.reserve(maxBytes + 48);
  AppendEscaped(utf8.substr(0, cut.headEnd), &out);
  out.append(cut.Note());
  AppendEscaped(utf8.substr(cut.tailStart), &out);
  return out;
}

std::string ShortenedText(std::string_view utf8, size_t maxBytes) {
  if (utf8.size() <= maxBytes) return std::string(utf8);
  const Cut cut = CutOf(utf8, maxBytes);
  std::string out(utf8.substr(0, cut.headEnd));
  out.append(cut.Note());
  out.append(utf8.substr(cut.tailStart));
  return out;
}

std::string_view TakeLine(std::string_view& rest) {
  const size_t end = rest.find_first_of("\r\n");
  const std::string_view line = rest.substr(0, end);
  if (end == std::string_view::npos) {
    rest = {};
  } else {
    const bool crlf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
    rest.remove_prefix(end + (crlf ? 2 : 1));
  }
  return line;
}

}  // namespace Platform
