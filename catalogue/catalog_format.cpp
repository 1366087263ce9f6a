/*
 * Formats printf-style text, narrow or UTF-16, by parsing each conversion itself and handing only
 * numbers and pointers to snprintf. Both public variadic functions start an argument list and pass
 * it to their V form, which works on a copy of it. WalkFormat then splits the format into literal
 * pieces and parsed conversions, and the V form's callbacks append them to the result in order.
 * Arguments are taken strictly left to right, stars before the value they belong to, so one read
 * with the wrong type shifts all that follow.
 */
#include "catalogue/catalog_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/encoding.h"

namespace {

// Size is the bare "I" prefix and is read as size_t. Text and character conversions ignore the
// length, so the element type follows the format's own width: char in the narrow functions,
// char16_t in the wide ones.
enum class Length { None, hh, h, l, ll, j, z, t, L, I32, I64, Size };

// One conversion of a format, as read from the text.
struct Conversion {
  std::string flags;
  bool widthStar = false;
  int width = -1;  // -1: none
  bool precisionStar = false;
  // None and 0 must stay distinct: for 2.7, "%f" gives 2.700000 while "%.0f" and "%.f" give 3.
  int precision = -1;  // -1: none
  Length length = Length::None;
  char type = 0;  // 0: the text ended inside the conversion
};

constexpr int kMaxField = 1 << 20;  // width or precision beyond this is capped

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads digits from i and leaves i after the last one; without digits the result is 0, which gives
// "%.f" its zero precision. Once value reaches the cap, further digits are skipped but not added,
// so a long run cannot overflow: "99999999" stops growing at 9999999 and returns 1048576.
int ReadNumber(auto text, size_t& i) {
  long long value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    if (value < kMaxField) value = value * 10 + (text[i] - u'0');
    ++i;
  }
  return static_cast<int>(value < kMaxField ? value : kMaxField);
}

bool StartsWith(auto text, size_t i, std::string_view word) {
  if (i + word.size() > text.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (text[i + k] != static_cast<unsigned char>(word[k])) return false;
  }
  return true;
}

// Reads the conversion that starts after the '%' at i; i ends after it.
template <typename View>
Conversion ReadConversion(View text, size_t& i) {
  // The parts are read in the fixed order flags, width, precision, length, type. A leading 0 is
  // therefore a flag: "%08d" gives flags "0" and width 8.
  Conversion c;
  while (i < text.size()) {
    const auto ch = text[i];
    if (ch == u'-' || ch == u'+' || ch == u' ' || ch == u'#' || ch == u'0') {
      c.flags.push_back(static_cast<char>(ch));
      ++i;
    } else {
      break;
    }
  }
  if (i < text.size() && text[i] == u'*') {
    c.widthStar = true;
    ++i;
  } else if (i < text.size() && IsDigit(text[i])) {
    c.width = ReadNumber(text, i);
  }
  if (i < text.size() && text[i] == u'.') {
    ++i;
    if (i < text.size() && text[i] == u'*') {
      c.precisionStar = true;
      ++i;
    } else {
      c.precision = ReadNumber(text, i);
    }
  }
  // Longer prefixes are tested before their own beginnings: if "I" came before "I64", the 6 would
  // be taken as the conversion type. The same holds for "hh" and "ll".
  if (StartsWith(text, i, "I64")) {
    c.length = Length::I64, i += 3;
  } else if (StartsWith(text, i, "I32")) {
    c.length = Length::I32, i += 3;
  } else if (StartsWith(text, i, "I")) {
    c.length = Length::Size, i += 1;
  } else if (StartsWith(text, i, "hh")) {
    c.length = Length::hh, i += 2;
  } else if (StartsWith(text, i, "h")) {
    c.length = Length::h, i += 1;
  } else if (StartsWith(text, i, "ll")) {
    c.length = Length::ll, i += 2;
  } else if (StartsWith(text, i, "l")) {
    c.length = Length::l, i += 1;
  } else if (StartsWith(text, i, "j")) {
    c.length = Length::j, i += 1;
  } else if (StartsWith(text, i, "z")) {
    c.length = Length::z, i += 1;
  } else if (StartsWith(text, i, "t")) {
    c.length = Length::t, i += 1;
  } else if (StartsWith(text, i, "L")) {
    c.length = Length::L, i += 1;
  }
  if (i < text.size()) {
    const auto ch = text[i];
    // In a wide format a character beyond ASCII becomes '?', which is no conversion type, so
    // WalkFormat copies the original character as literal text.
    c.type = ch < 0x80 ? static_cast<char>(ch) : '?';
    ++i;
  }
  return c;
}

bool IsConversionType(char type) {
  switch (type) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'c':
    case 's': case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
    case 'a': case 'A': case 'p': case 'n':
      return true;
    default:
      return false;
  }
}

// Fills the '*' fields from the arguments: a negative width means '-' and
// its size, a negative precision means none.
void TakeStars(Conversion& c, va_list* args) {
  if (c.widthStar) {
    int w = va_arg(*args, int);
    if (w < 0) {
      c.flags.push_back('-');
      // INT32_MIN has no positive counterpart in an int, so negating it would overflow; it takes
      // the cap directly.
      w = w == INT32_MIN ? kMaxField : -w;
    }
    c.width = w < kMaxField ? w : kMaxField;
  }
  if (c.precisionStar) {
    const int p = va_arg(*args, int);
    c.precision = p < 0 ? -1 : (p < kMaxField ? p : kMaxField);
  }
}

// The glibc form of a conversion, with its length given.
std::string GlibcForm(const Conversion& c, const char* length, char type, bool numericFlags) {
  // Stars are already resolved to numbers here, so the form needs exactly one argument, the value.
  // Flags "-", width 8, length "ll" and type 'd' give "%-8lld". With numericFlags false only '-'
  // survives, as pointers need.
  std::string form = "%";
  for (char f : c.flags) {
    if (numericFlags || f == '-') form.push_back(f);
  }
  if (c.width >= 0) form += std::to_string(c.width);
  if (c.precision >= 0) form += "." + std::to_string(c.precision);
  form += length;
  form.push_back(type);
  return form;
}

template <typename T>
void AppendFormatted(std::string& out, const std::string& form, T value) {
  char small[128];
  // snprintf returns the full length without the terminator, even when it cuts the output. Up to
  // 127 characters fit in small; a longer result is formatted again into a buffer of exactly n +
  // 1. On an error nothing is appended.
  const int n = std::snprintf(small, sizeof small, form.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), form.c_str(), value);
  out.append(big.data(), static_cast<size_t>(n));
}

// Pads with spaces only, so a '0' flag has no effect on text. The width is a minimum: text of 5
// units in a width of 3 is appended whole.
void AppendPadded(std::string& out, std::string_view text, size_t units, const Conversion& c) {
  const bool left = c.flags.find('-') != std::string::npos;
  const size_t pad = c.width > 0 && static_cast<size_t>(c.width) > units ? c.width - units : 0;
  if (!left) out.append(pad, ' ');
  out.append(text);
  if (left) out.append(pad, ' ');
}

// Formats a conversion that is not a text or a character into out (UTF-8).
void AppendNumber(std::string& out, const Conversion& c, va_list* args) {
  const char t = c.type;
  if (t == 'd' || t == 'i' || t == 'u' || t == 'o' || t == 'x' || t == 'X') {
    const bool isSigned = t == 'd' || t == 'i';
    switch (c.length) {
      case Length::ll:
      case Length::I64:
        if (isSigned) {
          AppendFormatted(out, GlibcForm(c, "ll", t, true), static_cast<long long>(va_arg(*args, int64_t)));
        } else {
          AppendFormatted(out, GlibcForm(c, "ll", t, true),
                          static_cast<unsigned long long>(va_arg(*args, uint64_t)));
        }
        return;
      case Length::l:
        if (isSigned) {
          AppendFormatted(out, GlibcForm(c, "l", t, true), va_arg(*args, long));
        } else {
          AppendFormatted(out, GlibcForm(c, "l", t, true), va_arg(*args, unsigned long));
        }
        return;
      case Length::j:
        AppendFormatted(out, GlibcForm(c, "j", t, true), va_arg(*args, intmax_t));
        return;
      case Length::z:
      case Length::t:
      case Length::Size:
        AppendFormatted(out, GlibcForm(c, "z", t, true), va_arg(*args, size_t));
        return;
      case Length::hh:
        // Arguments narrower than int are promoted when passed through "...", so they must be read
        // as int; the "hh" or "h" in the form narrows the value again.
        AppendFormatted(out, GlibcForm(c, "hh", t, true), va_arg(*args, int));
        return;
      case Length::h:
        AppendFormatted(out, GlibcForm(c, "h", t, true), va_arg(*args, int));
        return;
      default:
        if (isSigned) {
          AppendFormatted(out, GlibcForm(c, "", t, true), va_arg(*args, int));
        } else {
          AppendFormatted(out, GlibcForm(c, "", t, true), va_arg(*args, unsigned int));
        }
        return;
    }
  }
  if (t == 'p') {
    AppendFormatted(out, GlibcForm(c, "", 'p', false), va_arg(*args, void*));
    return;
  }
  // The pointer is consumed to keep later arguments aligned, but nothing is written through it.
  if (t == 'n') {
    (void)va_arg(*args, void*);
    return;
  }
  // Floating point.
  if (c.length == Length::L) {
    AppendFormatted(out, GlibcForm(c, "L", t, true), va_arg(*args, long double));
  } else {
    // A float passed through "..." arrives as a double, so this covers both.
    AppendFormatted(out, GlibcForm(c, "", t, true), va_arg(*args, double));
  }
}

// Walks a format (narrow or wide): literal pieces go to `literal`, each
// conversion to `convert`.
template <typename View, typename Literal, typename Convert>
void WalkFormat(View format, Literal&& literal, Convert&& convert) {
  size_t i = 0;
  // start marks the first character not yet sent to either callback; each branch that handles a
  // '%' moves it past what was consumed.
  size_t start = 0;
  while (i < format.size()) {
    if (format[i] != u'%') {
      ++i;
      continue;
    }
    if (i > start) literal(format.substr(start, i - start));
    ++i;
    if (i < format.size() && format[i] == u'%') {
      // The second '%' is sent as the literal, so "%%" yields one '%' and takes no argument.
      literal(format.substr(i, 1));
      ++i;
      start = i;
      continue;
    }
    Conversion c = ReadConversion(format, i);
    if (c.type == 0) {
      start = i;  // "%" at the end: dropped
      break;
    }
    if (!IsConversionType(c.type)) {
      // Flags, width and precision before the stray character are dropped, and no argument is
      // taken, even for a star: "%5y" yields "y".
      literal(format.substr(i - 1, 1));  // the stray character alone
      start = i;
      continue;
    }
    convert(c);
    start = i;
  }
  if (start < format.size()) literal(format.substr(start));
}

}  // namespace

std::string FormatCatalogTextV(const char* format, va_list args) {
  std::string out;
  if (format == nullptr) return out;
  va_list ap;
  // Reading from a copy leaves the caller's list where it was. The callbacks share ap by
  // reference, so each conversion continues after the previous one.
  va_copy(ap, args);
  WalkFormat(
      std::string_view(format), [&](std::string_view piece) { out.append(piece); },
      [&](Conversion& c) {
        TakeStars(c, &ap);
        if (c.type == 's') {
          const char* s = va_arg(ap, const char*);
          // The length is measured before the precision cuts it, so the string must be
          // null-terminated even with a precision. The replacement for null is cut too: "%.3s"
          // gives "(nu".
          std::string_view text = s != nullptr ? std::string_view(s) : std::string_view("(null)");
          if (c.precision >= 0 && static_cast<size_t>(c.precision) < text.size()) {
            text = text.substr(0, static_cast<size_t>(c.precision));
          }
          AppendPadded(out, text, text.size(), c);
        } else if (c.type == 'c') {
          const char ch = static_cast<char>(va_arg(ap, int));
          // The explicit length of 1 lets a zero character be appended like any other.
          AppendPadded(out, std::string_view(&ch, 1), 1, c);
        } else {
          AppendNumber(out, c, &ap);
        }
      });
  va_end(ap);
  return out;
}

std::string FormatCatalogText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatCatalogTextV(format, args);
  va_end(args);
  return out;
}

std::u16string FormatCatalogTextWV(const char16_t* format, va_list args) {
  std::u16string out;
  if (format == nullptr) return out;
  va_list ap;
  va_copy(ap, args);
  WalkFormat(
      std::u16string_view(format), [&](std::u16string_view piece) { out.append(piece); },
      [&](Conversion& c) {
        TakeStars(c, &ap);
        if (c.type == 's' || c.type == 'c') {
          std::u16string_view text;
          // Declared outside the branch because text may point at it until the append below.
          char16_t ch = 0;
          if (c.type == 's') {
            const char16_t* s = va_arg(ap, const char16_t*);
            text = s != nullptr ? std::u16string_view(s) : std::u16string_view(u"(null)");
            if (c.precision >= 0 && static_cast<size_t>(c.precision) < text.size()) {
              text = text.substr(0, static_cast<size_t>(c.precision));
            }
          } else {
            ch = static_cast<char16_t>(va_arg(ap, int));
            text = std::u16string_view(&ch, 1);
          }
          const bool left = c.flags.find('-') != std::string::npos;
          // Width counts UTF-16 units, so a surrogate pair counts as two. "%-5s" with "ab" gives
          // "ab" and three spaces.
          const size_t pad =
              c.width > 0 && static_cast<size_t>(c.width) > text.size() ? c.width - text.size() : 0;
          if (!left) out.append(pad, u' ');
          out.append(text);
          if (left) out.append(pad, u' ');
        } else {
          std::string number;
          // Numbers are formatted as narrow text, padding included, and then converted, so both
          // versions share the same number rules.
          AppendNumber(number, c, &ap);
          out += Platform::Utf8ToUtf16(number);
        }
      });
  va_end(ap);
  return out;
}

std::u16string FormatCatalogTextW(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = FormatCatalogTextWV(format, args);
  va_end(args);
  return out;
}
