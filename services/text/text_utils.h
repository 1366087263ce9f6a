// Small text services: Base64, URL encoding, decimal text of integers and
// replace-all on narrow text.
#pragma once

#include <cstdint>
#include <string>

// Standard Base64 (RFC 4648 alphabet, "=" padding), one line. Empty for a
// null pointer or a negative length.
std::string EncodeBase64(const void* data, int32_t length);
inline std::string EncodeBase64(const std::string& bytes) {
  return EncodeBase64(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Letters, digits and * . - _ & = stay; a space becomes "+"; every other byte
// "%XX" (upper-case hexadecimal).
std::string UrlEncode(const std::string& text);

// Decimal text of the value. The result stays valid for the next 9 calls on
// the same thread.
const char* IntToText(int32_t value);

// The length of text cut to at most maxBytes bytes without splitting a UTF-8
// character: a character that the cut would split is left out whole. Bytes
// that are not UTF-8 (more than three continuation bytes in a row) are cut
// at maxBytes.
size_t Utf8CutLength(const std::string& text, size_t maxBytes);
// Text cut as Utf8CutLength cuts it: a name or path shown in a report is
// cut here, never inside a character (a terminal showed "\xe5\xad" for the
// half of one, the band two replacement marks).
std::string Utf8Prefix(const std::string& text, size_t maxBytes);

// Every occurrence of from replaced by to, searching on after each inserted
// replacement; an empty from leaves the text unchanged. The result stops at
// limit bytes (a byte count: it may end inside a character), the rest never
// built.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to,
                       size_t limit = std::string::npos);
// The size in bytes of ReplaceAll(text, from, to), counted without building
// it (SIZE_MAX past what size_t holds).
size_t ReplacedSize(const std::string& text, const std::string& from, const std::string& to);

// Every run of the byte c cut to one c.
std::string CollapseRuns(const std::string& text, char c);
