// Text conversion between code pages and UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// Code page numbers as game data stores them: 932 (Japanese), 936, 949, 950,
// 1252 and 65001 (UTF-8). Code page 0 is the system default, resolved by the
// caller before it gets here.
// Bytes invalid in the source become U+FFFD (to wide) or the target's default
// character (to narrow); a conversion never stops early.
// Safe to call from any thread. The whole string is converted (a zero byte is
// converted like any other character); callers that hold C strings cut them.
// Unknown code pages are tried by the name "CP<n>"; when that fails, 1252.
std::u16string CodePageToUtf16(const std::string& bytes, int codePage);
std::string Utf16ToCodePage(const std::u16string& text, int codePage);
// Bytes of one code page to another (through UTF-16, with the same
// replacement rules).
std::string ConvertText(const std::string& bytes, int fromCodePage, int toCodePage);

// UTF-8 <-> UTF-16. Invalid bytes and unpaired surrogates become U+FFFD; the
// whole input is converted (zero units included).
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace Platform
