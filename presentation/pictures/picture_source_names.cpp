// Parsing of shape keywords and cut prefixes of picture sources.
#include "presentation/pictures/picture_source_names.h"

#include <algorithm>
#include <limits>

#include "presentation/windows/window_shapes.h"

namespace {

// Length of a gradient keyword: "<GRADX-" six digits with a separator and ">".
constexpr size_t kGradientNameLength = 15;
// Where the triangle's direction starts ("<TRI-" is 5 bytes).
constexpr size_t kTriangleDirectionAt = 5;
// Where the cut's first number starts ("<CUT/X" is 6 bytes).
constexpr size_t kCutFirstNumberAt = 6;
constexpr size_t kCutMinimumLength = 14;

// Position of the first occurrence at or after from; npos when none. A
// search from a "not found" position starts over at the given restart.
size_t FindFrom(const std::string& text, const char* what, size_t from) { return text.find(what, from); }

}  // namespace

int32_t ReadLeadingNumber(const std::string& text, size_t position) {
  size_t i = position;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) value = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

PictureShapeName ParsePictureShapeName(const std::string& name) {
  PictureShapeName out;
  const bool frame = name.find("FRAME") != std::string::npos;
  auto set = [&](PictureShape shape, bool frameTest) {
    out.recognised = true;
    out.shape = static_cast<int32_t>(shape);
    out.filled = !(frameTest && frame);
  };
  if (name.starts_with("<SQUARE>")) {
    set(PictureShape::Square, true);
  } else if (name.starts_with("<LINE>")) {
    set(PictureShape::Line, false);
  } else if (name.starts_with("<CIRCLE>")) {
    set(PictureShape::Circle, true);
  } else if (name.starts_with("<TRI-")) {
    set(PictureShape::Triangle, true);
    // The direction must start right after the dash; the first occurrence
    // of each word decides, in this order.
    static constexpr struct {
      const char* word;
      PictureTriangleDirection direction;
    } kDirections[] = {{"DOWN>", PictureTriangleDirection::Down},
                       {"LEFT>", PictureTriangleDirection::Left},
                       {"RIGHT>", PictureTriangleDirection::Right},
                       {"UP>", PictureTriangleDirection::Up}};
    out.directionValid = false;
    for (const auto& d : kDirections)
      if (name.find(d.word, kTriangleDirectionAt) == kTriangleDirectionAt) {
        out.directionValid = true;
        out.hasParameter = true;
        out.parameter = static_cast<int32_t>(d.direction);
        break;
      }
  } else if ((name.starts_with("<GRADX-") || name.starts_with("<GRADY-")) && name.size() == kGradientNameLength) {
    set(name[5] == 'X' ? PictureShape::GradientX : PictureShape::GradientY, false);
    const std::string digits = name.substr(7, 3) + name.substr(11, 3);
    out.hasParameter = true;
    out.parameter = ReadLeadingNumber(digits, 0);
  }
  return out;
}

bool HasPictureCutPrefix(const std::string& name) {
  return name.starts_with("<CUT/X") && name.size() >= kCutMinimumLength;
}

PictureCutName ParsePictureCutName(const std::string& name) {
  // A delimiter that is missing counts as position -1, so the next search
  // and number read start just after "-1".
  auto after = [](size_t found, size_t skip) -> size_t {
    return found == std::string::npos ? skip - 1 : found + skip;
  };
  PictureCutName cut;
  const size_t p1 = FindFrom(name, "-", kCutFirstNumberAt);
  const int32_t a = ReadLeadingNumber(name, kCutFirstNumberAt);
  const size_t from2 = after(p1, 1);
  const size_t p2 = FindFrom(name, "/Y", from2);
  const int32_t b = ReadLeadingNumber(name, from2);
  const size_t from3 = after(p2, 2);
  const size_t p3 = FindFrom(name, "-", from3);
  const int32_t c = ReadLeadingNumber(name, from3);
  const size_t from4 = after(p3, 1);
  const size_t p4 = FindFrom(name, ">", from4);
  const int32_t d = ReadLeadingNumber(name, from4);
  // 64-bit differences: numbers near the int32 limits must not wrap.
  auto span = [](int32_t hi, int32_t lo) {
    const int64_t v = int64_t{hi} - lo;
    return static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()),
                                                   std::numeric_limits<int32_t>::min()));
  };
  cut.x = a;
  cut.width = span(b, a);
  cut.y = c;
  cut.height = span(d, c);
  cut.rest = p4 == std::string::npos ? name : name.substr(p4 + 1);
  return cut;
}
