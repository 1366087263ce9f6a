// The text forms of picture sources: shape keywords ("<SQUARE>", "<TRI-UP>",
// "<GRADX-999-000>", ...), the cut prefix ("<CUT/Xa-b/Yc-d>name") and the
// screenshot keywords.
#pragma once

#include <cstdint>
#include <string>

inline constexpr char kScreenshotKeyword[] = "<SCREENSHOT>";
inline constexpr char kMapScreenshotKeyword[] = "<MAP_SCREENSHOT>";

// What a window-kind source beginning with "<" names.
struct PictureShapeName {
  bool recognised = false;     // false: no shape keyword (the show is refused)
  int32_t shape = -1;          // PictureShape
  bool directionValid = true;  // false: "<TRI-" without a direction (reported; parameter kept)
  bool hasParameter = false;   // the name sets the parameter
  int32_t parameter = -1;      // triangle direction or the gradient's digits
  bool filled = true;          // "FRAME" in a square, circle or triangle name draws an outline
};
PictureShapeName ParsePictureShapeName(const std::string& name);

// A cut prefix: the rectangle (x, width, y, height) and the name behind it.
struct PictureCutName {
  int32_t x = 0, width = 0, y = 0, height = 0;
  std::string rest;  // the whole name when the closing ">" is missing
};
// True when the name carries a cut prefix ("<CUT/X", at least 14 bytes).
bool HasPictureCutPrefix(const std::string& name);
PictureCutName ParsePictureCutName(const std::string& name);

// The integer at a position as the C library's atoi reads it (leading
// white space, one sign, digits up to the first other character; values
// saturate at the int32 limits instead of overflowing).
int32_t ReadLeadingNumber(const std::string& text, size_t position);
