// The window title while the program starts and loads, and the boot screen:
// a background image, a progress gauge and black fades, configured by the
// basic game data.
#pragma once

#include <cstdint>
#include <string>

// Arguments of DrawBootScreen besides the gauge (0..100), the fade-in
// (-100..-1, blackness in percent) and the fade-out (101..199).
inline constexpr int32_t kBootLoadImages = -1000;
inline constexpr int32_t kBootReleaseImages = -999;

// -1: the normal title; 0..4: the loading title with a four-part text gauge.
void UpdateWindowTitle(int32_t stage);
// The title text UpdateWindowTitle sets for a stage (no side effects besides
// the text-gauge flag).
std::string ComposeWindowTitle(int32_t stage);
// A window title's template with one marker replaced, built only as far as
// a title bar shows (Platform::kMaxPrintedTextBytes) and cut between
// characters: a template of millions of markers each becoming a long game
// title asked for terabytes at every title update.
std::string ReplaceTitleMarker(const std::string& text, const std::string& marker, const std::string& value);
// A whole title cut the same way.
std::string ShownWindowTitle(std::string text);
// Loads, releases or draws (and presents) the boot screen.
void DrawBootScreen(int32_t step);

// The background file name after its "<RAND" tags were replaced with
// (random mod n) + 1: a number below 1 counts as 1, a tag without ">" stays
// as it is.
std::string ExpandRandomTags(std::string name, int32_t randomNumber);

// The boot random number in use (drawn at the first load, again after each
// release).
int32_t BootRandomNumber();
// Back to the state of a fresh process (tests).
void ResetBootScreenState();
