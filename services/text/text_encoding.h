// Text encodings of the game: the locale table, conversions between UTF-8,
// UTF-16 ("wide") and the game's code page. Results of the ring functions stay
// valid for the next 9 calls of the same function on the same thread.
#pragma once

#include <cstdint>
#include <string>

extern const char* const g_LocaleNames[10];
extern int g_LocaleIndex;

// Code page of a locale name ("jpn_jpn.932" -> 932; 0 when there is none).
int CodePageOfLocale(const std::string& localeName);
// The code page the game's text is held in under a locale: the locale's own,
// else the interface language's (932 Japanese, 1252 any other).
int GameTextCodePage(const std::string& localeName);
// The locale name of g_LocaleIndex (valid indexes only; else index 0's).
std::string CurrentLocaleName();

const char16_t* Utf8ToWide(const std::string& text);
const char* WideToUtf8(const std::u16string& text);
std::string GameTextToUtf8(const std::string& text, int32_t* outLength, const std::string& localeName);
const char* Utf8ToGameText(const std::string& text, const std::string& localeName);
const char* WideToCodePage(const std::u16string& text, const std::string& localeName);
const char16_t* CodePageToWide(const std::string& text, const std::string& localeName);
// Units (bytes or UTF-16 units) the calling thread's rings hold room for
// (tests).
size_t TextConversionHeldUnitsForTesting();
bool IsValidUtf8(const char* text);
std::u16string ReplaceAllW(std::u16string text, const std::u16string& from, const std::u16string& to);
