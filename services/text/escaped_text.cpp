// Escaped game text: conversion, search and stripping that step over
// display-code markers, and text widths in half-width cells.
#include "services/text/escaped_text.h"

#include <array>
#include <cstring>

#include "services/text/text_encoding.h"
#include "services/text/text_search.h"

namespace {

// Converts, searches, strips and measures game text in which display markers sit between ordinary
// characters. The first three walk the bytes from left to right and, on meeting 0x01, use the
// length byte N to jump 1 + N bytes, so marker bytes are not taken for characters. The two width
// functions know nothing of markers and read their input as plain UTF-8. The text passed in is not
// changed, and a walk must begin outside a marker.
unsigned char ByteAt(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

std::string EscapedGameTextToUtf8(const std::string& text, const std::string& localeName) {
  if (text.empty() || text.find('\x01') == std::string::npos) return GameTextToUtf8(text, nullptr, localeName);
  std::string out, run;
  size_t i = 0;
  while (i < text.size()) {
    // Collects the bytes between markers so that each run is converted in one piece. In code pages
    // 932, 936, 949 and 950 a trail byte is never 0x01, so this test does not split a character.
    if (text[i] != '\x01') {
      run.push_back(text[i++]);
      continue;
    }
    if (!run.empty()) {
      out += GameTextToUtf8(run, nullptr, localeName);
      run.clear();
    }
    if (i + 1 >= text.size()) {  // a marker without its length byte ends the text
      out.push_back(text[i]);
      i = text.size();
      break;
    }
    unsigned n = ByteAt(text, i + 1);
    // Drops what was built so far and converts the whole text again, markers included.
    if (n >= 16) return GameTextToUtf8(text, nullptr, localeName);
    size_t len = 1 + n;
    // A marker cut by the end of the text is copied as far as it goes.
    if (i + len > text.size()) len = text.size() - i;
    out.append(text, i, len);
    i += len;
  }
  if (!run.empty()) out += GameTextToUtf8(run, nullptr, localeName);
  thread_local std::array<std::string, 10> ring;
  thread_local int index = 0;
  index = (index + 1) % 10;
  ring[index] = std::move(out);
  return ring[index];
}

int32_t FindInEscapedText(const std::string& text, const std::string& needle, int32_t start) {
  if (needle.empty()) return -1;
  return FindInEscapedText(text, TextSearcher(needle), start);
}

int32_t FindInEscapedText(const std::string& text, const TextSearcher& searcher, int32_t start) {
  const std::string_view needle = searcher.Needle();
  if (needle.empty()) return -1;
  size_t p = start < 0 ? 0 : static_cast<size_t>(start);
  // These needles are searched over the raw bytes, so a hit may lie inside a marker. The walk
  // below serves the short ones, which could easily match operand bytes by chance.
  if (needle.size() > 3 || needle[0] == '\x01') {
    const size_t found = searcher.Find(text, p);
    return found == TextSearcher::npos ? -1 : static_cast<int32_t>(found);
  }
  // The search stands on every byte outside markers and steps over each
  // marker whole.
  const size_t size = text.size();
  const char* data = text.data();
  const char first = needle[0];
  while (p + needle.size() <= size) {
    const char c = data[p];
    if (c == '\x01') {
      if (p + 1 >= size) return -1;
      // Even N = 0 moves on by one byte, so the walk ends. With N = 2 at position 0 the next byte
      // tested is 3. A start inside a marker would read its operands as text.
      p += 1 + ByteAt(text, p + 1);
      continue;
    }
    if (c == first && std::memcmp(data + p, needle.data(), needle.size()) == 0) return static_cast<int32_t>(p);
    ++p;
  }
  return -1;
}

std::string StripTextEscapes(const std::string& text) {
  std::string out;
  size_t i = 0;
  const size_t n = text.size();
  auto skipPastBracket = [&](size_t from) {
    size_t close = text.find(']', from);
    return close == std::string::npos ? n : close + 1;
  };
  while (i < n) {
    if (text[i] != '\x01') {
      out.push_back(text[i++]);
      continue;
    }
    if (i + 1 >= n) break;
    size_t len = 1 + ByteAt(text, i + 1);
    if (i + len > n) break;  // a marker past the end ends the text
    // With N below 2 there is no op byte; 0 falls to the default case.
    unsigned char op = len > 2 ? ByteAt(text, i + 2) : 0;
    size_t after = i + len;
    switch (op) {
      case EscapedTextOp::LiteralBackslash:
        out.push_back('\\');
        i = after;
        break;
      case EscapedTextOp::Ruby: {
        // The marker is followed by base, comma, reading and "]": "AB,CD]E" leaves "ABE". Without
        // a comma the rest is kept as it stands; without a "]" after the comma the rest is
        // dropped.
        size_t comma = text.find(',', after);
        if (comma == std::string::npos) {
          out.append(text, after, std::string::npos);
          i = n;
        } else {
          out.append(text, after, comma - after);
          i = skipPastBracket(comma);
        }
        break;
      }
      case EscapedTextOp::Image:
      case EscapedTextOp::ImageAlt:
        i = skipPastBracket(after);
        break;
      default:
        i = after;
        break;
    }
  }
  return out;
}

int32_t CountTextWidth(const char* text) {
  if (!text) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  int32_t width = 0;
  while (*s) {
    unsigned char b = *s;
    int len;
    // Control bytes, stray continuation bytes and bytes that cannot lead a UTF-8 sequence take no
    // cell.
    if (b < 0x20 || (b >= 0x7F && b <= 0xC1) || b >= 0xF5) {
      ++s;
      continue;
    } else if (b < 0x7F) {
      len = 1;
    } else if (b <= 0xDF) {
      len = 2;
    } else if (b <= 0xEF) {
      len = 3;
    } else {
      len = 4;
    }
    if (len == 1) {
      width += 1;
      ++s;
      continue;
    }
    bool cut = false;
    for (int k = 1; k < len; ++k) {
      if (s[k] == 0) {
        cut = true;
        break;
      }
    }
    // A character cut by the terminator counts as two cells, and returning here keeps s from
    // stepping past the zero.
    if (cut) return width + 2;
    // The half-width forms U+FF66..U+FFDF as UTF-8 bytes: EF BD B1 (U+FF71) gives 1, while E3 81
    // 82 (U+3042) gives 2.
    bool half = len == 3 && b == 0xEF &&
                ((s[1] == 0xBD && s[2] >= 0xA6 && s[2] <= 0xBF) || (s[1] == 0xBE && s[2] >= 0x80 && s[2] <= 0xBF) ||
                 (s[1] == 0xBF && s[2] >= 0x80 && s[2] <= 0x9F));
    width += half ? 1 : 2;
    s += len;
  }
  return width;
}

std::string CutTextToWidth(const std::string& text, int32_t maxWidth, bool addEllipsis) {
  // A negative maxWidth becomes a huge limit, so nothing is cut.
  const uint32_t limit = static_cast<uint32_t>(maxWidth);
  std::string result;
  uint32_t width = 0;
  size_t pos = 0;
  const size_t n = text.size();
  while (pos < n && width < limit) {
    unsigned char b = ByteAt(text, pos);
    size_t len;
    uint32_t cells;
    if (b >= 0xF0) {
      len = 4;
      cells = 2;
    } else if (b >= 0xE0) {
      len = 3;
      cells = 2;
      if (b == 0xEF && pos + 2 < n) {
        unsigned char c1 = ByteAt(text, pos + 1), c2 = ByteAt(text, pos + 2);
        // One cell for U+FF61..U+FF9F, a different range from the one in CountTextWidth.
        if ((c1 == 0xBD && c2 >= 0xA1 && c2 <= 0xBF) || (c1 == 0xBE && c2 >= 0x80 && c2 <= 0x9F)) cells = 1;
      }
    } else if (b >= 0xC0) {
      len = 2;
      cells = 2;
    } else {
      len = 1;
      cells = (b == 0x0A || b == 0x0D) ? 0 : 1;
    }
    width += cells;
    // Tested before appending, so a wide character is not split: "abc" plus a two-cell character
    // at limit 4 would reach 5 and stops at "abc".
    if (width > limit) break;
    size_t take = pos + len > n ? n - pos : len;
    result.append(text, pos, take);
    pos += len;
  }
  // The dots are not counted in maxWidth, so the result can be two cells wider.
  if (addEllipsis && result.size() < n) result += "..";
  return result;
}
