// Base64, URL encoding, integer text, narrow replace-all and run collapsing.
#include "services/text/text_utils.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "services/text/text_search.h"

std::string EncodeBase64(const void* data, int32_t length) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (!data || length <= 0) return std::string();
  const auto* in = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
  int32_t i = 0;
  for (; i + 2 < length; i += 3) {
    uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  int32_t rest = length - i;
  if (rest > 0) {
    uint32_t v = in[i] << 16;
    if (rest == 2) v |= in[i + 1] << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                c == '.' || c == '-' || c == '_' || c == '&' || c == '=';
    if (keep) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

const char* IntToText(int32_t value) {
  thread_local std::array<std::array<char, 256>, 10> ring;
  thread_local int index = 0;
  index = (index + 1) % 10;
  char* buffer = ring[index].data();
  // Digits from the magnitude in 64 bits, so the smallest value works too.
  int64_t v = value;
  bool negative = v < 0;
  uint64_t m = negative ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m);
  int p = 0;
  if (negative) buffer[p++] = '-';
  while (n) buffer[p++] = digits[--n];
  buffer[p] = '\0';
  return buffer;
}

// Built in one pass: replacing in place moved the rest of the text for every
// occurrence (a text of many megabytes of line feeds took minutes).
// With a limit the building stops there: a few markers in a long text each
// replaced by a long one asked for gigabytes that were then cut anyway.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to, size_t limit) {
  if (from.empty()) return text.size() > limit ? text.substr(0, limit) : text;
  const TextSearcher searcher(from);
  size_t pos = searcher.Find(text);
  if (pos == TextSearcher::npos) {
    if (text.size() > limit) text.resize(limit);
    return text;
  }
  std::string out;
  out.reserve(std::min(text.size(), limit));
  size_t copied = 0;
  for (; pos != TextSearcher::npos && out.size() < limit; pos = searcher.Find(text, copied)) {
    out.append(text, copied, std::min(pos - copied, limit - out.size()));
    out.append(to, 0, limit - out.size());
    copied = pos + from.size();
  }
  if (out.size() < limit) out.append(text, copied, limit - out.size());
  return out;
}

size_t ReplacedSize(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return text.size();
  const TextSearcher searcher(from);
  size_t count = 0;
  for (size_t pos = searcher.Find(text); pos != TextSearcher::npos; pos = searcher.Find(text, pos + from.size()))
    ++count;
  const size_t kept = text.size() - count * from.size();
  if (!to.empty() && count > (SIZE_MAX - kept) / to.size()) return SIZE_MAX;
  return kept + count * to.size();
}

std::string CollapseRuns(const std::string& text, char c) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != c || i == 0 || text[i - 1] != c) out.push_back(text[i]);
  return out;
}

size_t Utf8CutLength(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  const auto continues = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  // text[cut] is the first byte left out; while it continues a character,
  // that character began before the cut (at most three bytes before).
  size_t cut = maxBytes;
  for (int back = 0; back < 3 && cut > 0 && continues(cut); ++back) --cut;
  return continues(cut) ? maxBytes : cut;
}

std::string Utf8Prefix(const std::string& text, size_t maxBytes) { return text.substr(0, Utf8CutLength(text, maxBytes)); }
