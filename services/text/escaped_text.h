// Game text that may hold display-code markers (a byte 0x01, a length byte
// N counting the marker bytes after the 0x01, then the op), and the width
// of UTF-8 text in half-width cells.
#pragma once

#include <cstdint>
#include <string>

class TextSearcher;

// Marker ops that the functions below step over specially.
namespace EscapedTextOp {
inline constexpr unsigned char LiteralBackslash = 1;
inline constexpr unsigned char Ruby = 9;
inline constexpr unsigned char Image = 23;
inline constexpr unsigned char ImageAlt = 34;
}  // namespace EscapedTextOp

// Converts game text of the locale's code page to UTF-8, copying markers
// unchanged. A marker length byte of 16 or more makes the whole text plain.
std::string EscapedGameTextToUtf8(const std::string& text, const std::string& localeName);

// Byte position of the first match at or after start, or -1. Needles of 1 to
// 3 bytes never match inside a marker (unless they begin with 0x01).
int32_t FindInEscapedText(const std::string& text, const std::string& needle, int32_t start);
// The same with a needle prepared once for many searches.
int32_t FindInEscapedText(const std::string& text, const TextSearcher& needle, int32_t start);

// The plain text: ruby keeps its base text, images and other markers vanish,
// a literal-backslash marker becomes "\".
std::string StripTextEscapes(const std::string& text);

// Width in half-width cells (ASCII and U+FF66..U+FFDF one, others two, line
// breaks and control bytes none). Stops at the first zero byte.
int32_t CountTextWidth(const char* text);
inline int32_t CountTextWidth(const std::string& text) { return CountTextWidth(text.c_str()); }

// The longest prefix not wider than maxWidth (compared as unsigned), with
// ".." appended when addEllipsis is set and text was cut off.
std::string CutTextToWidth(const std::string& text, int32_t maxWidth, bool addEllipsis = true);
