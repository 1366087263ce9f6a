// Text conversion between the code pages of game data and UTF-16.
//
// UTF-8 and code page 1252 are converted here directly (1252 keeps the
// Windows mapping of its five unassigned bytes to the C1 controls); the
// double-byte code pages go through iconv, one descriptor pair per thread
// and code page, so conversions on several threads never share state.
#include "platform/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

namespace Platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char kDefaultChar = '?';

}  // namespace

// ---- UTF-8 ----

std::u16string Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  size_t n = in.size(), i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int len;
    uint32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // Maximal valid prefix: one replacement for it, then go on after it.
    size_t j = i + 1;
    bool ok = true;
    for (int k = 1; k < len; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      unsigned char c = s[j];
      unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
      if (c < l || c > h) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(kReplacement);
      i = j;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i = j;
  }
  return out;
}

static void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size() * 3);
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;  // unpaired surrogate
    }
    AppendUtf8(out, c);
  }
  return out;
}

// ---- Code page 1252 ----

constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};


namespace {

std::u16string Cp1252ToUtf16(const std::string& in) {
  std::u16string out;
  out.reserve(in.size());
  for (unsigned char b : in) {
    out.push_back((b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : static_cast<char16_t>(b));
  }
  return out;
}

std::string Utf16ToCp1252(const std::u16string& in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char mapped = kDefaultChar;
    for (int k = 0; k < 32; ++k) {
      if (k1252High[k] == c) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    // A surrogate pair is one character: one default character for both.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) ++i;
    out.push_back(mapped);
  }
  return out;
}

// ---- iconv for the double-byte code pages ----

const char* IconvName(int codePage, std::string* scratch) {
  switch (codePage) {
    case 932: return "CP932";  // not SHIFT_JIS: 0x5C stays a backslash
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    default:
      *scratch = "CP" + std::to_string(codePage);
      return scratch->c_str();
  }
}

struct Descriptor {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  ~Descriptor() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

// Per thread: code page and direction -> descriptor (or none when iconv does
// not know the code page).
iconv_t ThreadDescriptor(int codePage, bool toWide) {
  thread_local std::map<std::pair<int, bool>, std::unique_ptr<Descriptor>> table;
  auto& slot = table[{codePage, toWide}];
  if (!slot) {
    slot = std::make_unique<Descriptor>();
    std::string scratch;
    const char* name = IconvName(codePage, &scratch);
    slot->cd = toWide ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
  }
  iconv(slot->cd, nullptr, nullptr, nullptr, nullptr);  // reset shift state
  return slot->cd;
}

bool IconvKnows(int codePage) {
  return ThreadDescriptor(codePage, true) != reinterpret_cast<iconv_t>(-1);
}

std::u16string IconvToUtf16(iconv_t cd, const std::string& in) {
  std::u16string out;
  std::string buffer(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  auto flush = [&](char* begin, char* end) {
    for (char* p = begin; p + 1 < end; p += 2) {
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                          (static_cast<unsigned char>(p[1]) << 8)));
    }
  };
  while (srcLeft > 0) {
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    flush(buffer.data(), dst);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ (invalid byte) or EINVAL (sequence cut by the end): one
    // replacement, step over one byte and go on.
    out.push_back(kReplacement);
    ++src;
    --srcLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::string IconvFromUtf16(iconv_t cd, const std::u16string& text) {
  std::string in;
  in.reserve(text.size() * 2);
  for (char16_t c : text) {
    in.push_back(static_cast<char>(c & 0xFF));
    in.push_back(static_cast<char>(c >> 8));
  }
  std::string out;
  std::string buffer(text.size() * 4 + 16, '\0');
  char* src = in.data();
  size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer.data(), dst);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A character the code page lacks (or a lone surrogate): the default
    // character, then the next UTF-16 unit (a pair counts as one).
    out.push_back(kDefaultChar);
    size_t step = 2;
    if (srcLeft >= 4) {
      unsigned hi = static_cast<unsigned char>(src[0]) | (static_cast<unsigned char>(src[1]) << 8);
      unsigned lo = static_cast<unsigned char>(src[2]) | (static_cast<unsigned char>(src[3]) << 8);
      if (hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) step = 4;
    }
    if (step > srcLeft) step = srcLeft;
    src += step;
    srcLeft -= step;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace

std::u16string CodePageToUtf16(const std::string& bytes, int codePage) {
  if (codePage == 65001) return Utf8ToUtf16(bytes);
  if (codePage == 1252 || !IconvKnows(codePage)) return Cp1252ToUtf16(bytes);
  return IconvToUtf16(ThreadDescriptor(codePage, true), bytes);
}

std::string Utf16ToCodePage(const std::u16string& text, int codePage) {
  if (codePage == 65001) return Utf16ToUtf8(text);
  if (codePage == 1252 || !IconvKnows(codePage)) return Utf16ToCp1252(text);
  iconv_t cd = ThreadDescriptor(codePage, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) return Utf16ToCp1252(text);
  return IconvFromUtf16(cd, text);
}

std::string ConvertText(const std::string& bytes, int fromCodePage, int toCodePage) {
  return Utf16ToCodePage(CodePageToUtf16(bytes, fromCodePage), toCodePage);
}

}  // namespace Platform
