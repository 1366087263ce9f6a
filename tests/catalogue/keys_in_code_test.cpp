// Every key that the runtime's sources pass to TranslateText/TranslateTextW as
// a string literal is an entry of the catalogue: a mistyped key fails here
// instead of showing "<ERROR STRING>" to the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "platform/encoding.h"

namespace {

// Scans C++ source text for TranslateText and TranslateTextW calls and checks their literal keys
// against the catalogue. StripComments makes two copies of a source with equal offsets: one
// without comments, and one with the insides of literals blanked too. FindLiteralKeys searches the
// second for the function names and reads the arguments from the first at the same positions,
// using ReadLiteralRun and ReadStringLiteral to decode the literals. One test proves the scanner
// on a small sample; the other runs it over the source folders and asks IsCatalogueKey about each
// key found.
struct FoundKey {
  // The decoded value, with escapes resolved and adjacent literals joined, not the spelling in the
  // source.
  std::string key;
  // Counted from 1; the line where the literal starts, which can be below the line of the call's
  // name.
  size_t line = 0;
};

// Removes comments and keeps string and character literals as they are;
// `masked` gets the same text with the insides of the literals blanked too,
// for finding names in code only. Removed text is replaced by spaces (line
// feeds kept), so offsets and line numbers stay right.
std::string StripComments(const std::string& src, std::string* masked) {
  // Both copies start as the full source and are overwritten in place, never shortened.
  // FindLiteralKeys relies on this when it uses a position found in one as an index into the
  // other.
  std::string out = src;
  std::string mask = src;
  size_t i = 0;
  const size_t n = src.size();
  while (i < n) {
    const char c = src[i];
    if (c == '/' && i + 1 < n && src[i + 1] == '/') {
      while (i < n && src[i] != '\n') out[i] = mask[i] = ' ', ++i;
    } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
      out[i] = out[i + 1] = mask[i] = mask[i + 1] = ' ';
      i += 2;
      while (i < n && !(src[i] == '*' && i + 1 < n && src[i + 1] == '/')) {
        if (src[i] != '\n') out[i] = mask[i] = ' ';
        ++i;
      }
      if (i < n) out[i] = out[i + 1] = mask[i] = mask[i + 1] = ' ', i += 2;
    } else if (c == 'R' && i + 1 < n && src[i + 1] == '"' &&
               (i == 0 || !(isalnum(static_cast<unsigned char>(src[i - 1])) || src[i - 1] == '_') ||
                src[i - 1] == '8' || src[i - 1] == 'u' || src[i - 1] == 'U' || src[i - 1] == 'L')) {
      // Raw string: R"delim( ... )delim"
      const size_t open = src.find('(', i + 2);
      if (open == std::string::npos) return out;
      // The end mark is built from the delimiter: R"src( is closed by )src" and by nothing
      // shorter. Quotes and backslashes inside a raw string have no meaning, which is why it can't
      // go through the ordinary literal branch below.
      const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
      const size_t end = src.find(close, open);
      const size_t stop = end == std::string::npos ? n : end + close.size();
      for (size_t k = i + 2; k < stop && k < n; ++k) {
        if (src[k] != '\n') mask[k] = ' ';
      }
      i = stop;
    } else if (c == '"' || c == '\'') {
      ++i;
      // A backslash takes the next character with it, so \" does not end the literal. Stopping at
      // the line feed limits an unpaired quote to the rest of its own line.
      while (i < n && src[i] != c && src[i] != '\n') {
        const size_t step = src[i] == '\\' ? 2 : 1;
        for (size_t k = i; k < i + step && k < n; ++k) mask[k] = ' ';
        i += step;
      }
      ++i;
    } else {
      ++i;
    }
  }
  if (masked != nullptr) *masked = std::move(mask);
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one narrow string literal (optionally u8 or raw) at i; appends its
// value and moves i past it. False when there is no such literal at i.
bool ReadStringLiteral(const std::string& s, size_t& i, std::string& value) {
  // Works on a copy of the position: i moves only when a complete literal was read, so after a
  // false the caller can try something else at the same place.
  size_t p = i;
  if (s.compare(p, 2, "u8") == 0) p += 2;
  bool raw = false;
  if (p < s.size() && s[p] == 'R') {
    raw = true;
    ++p;
  }
  if (p >= s.size() || s[p] != '"') return false;
  if (raw) {
    const size_t open = s.find('(', p + 1);
    if (open == std::string::npos) return false;
    const std::string close = ")" + s.substr(p + 1, open - p - 1) + "\"";
    const size_t end = s.find(close, open);
    if (end == std::string::npos) return false;
    value += s.substr(open + 1, end - open - 1);
    i = end + close.size();
    return true;
  }
  ++p;
  while (p < s.size() && s[p] != '"') {
    // An ordinary literal can't span lines, so a line feed before the closing quote means this is
    // no valid literal.
    if (s[p] == '\n') return false;
    if (s[p] != '\\') {
      value.push_back(s[p++]);
      continue;
    }
    ++p;
    if (p >= s.size()) return false;
    const char e = s[p++];
    switch (e) {
      case 'n': value.push_back('\n'); break;
      case 'r': value.push_back('\r'); break;
      case 't': value.push_back('\t'); break;
      case 'a': value.push_back('\a'); break;
      case 'b': value.push_back('\b'); break;
      case 'f': value.push_back('\f'); break;
      case 'v': value.push_back('\v'); break;
      case 'x': {
        // \x takes as many hex digits as follow, and the value is cut to one byte. In "\x41\101"
        // it stops at the backslash with 0x41, 'A'.
        unsigned v = 0;
        while (p < s.size() && HexValue(s[p]) >= 0) v = v * 16 + HexValue(s[p++]);
        value.push_back(static_cast<char>(v & 0xFF));
        break;
      }
      case 'u':
      case 'U': {
        const int digits = e == 'u' ? 4 : 8;
        uint32_t cp = 0;
        for (int k = 0; k < digits && p < s.size() && HexValue(s[p]) >= 0; ++k) cp = cp * 16 + HexValue(s[p++]);
        std::u16string unit;
        // Code points above 0xFFFF need a surrogate pair before the conversion to UTF-8. For
        // 0x1F600 the rest is 0xF600; its upper bits give 0xD83D and its low ten bits 0xDE00.
        if (cp >= 0x10000) {
          unit = {static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                  static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
        } else {
          unit = {static_cast<char16_t>(cp)};
        }
        value += Platform::Utf16ToUtf8(unit);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          // Octal escapes have at most three digits, this one and two more: \101 is 1*64 + 0*8 + 1
          // = 65, 'A'.
          unsigned v = e - '0';
          for (int k = 0; k < 2 && p < s.size() && s[p] >= '0' && s[p] <= '7'; ++k) v = v * 8 + (s[p++] - '0');
          value.push_back(static_cast<char>(v & 0xFF));
        } else {
          value.push_back(e);  // \\ \" \' \?
        }
    }
  }
  if (p >= s.size()) return false;
  i = p + 1;
  return true;
}

void SkipSpace(const std::string& s, size_t& i) {
  while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) ++i;
}

// Reads a run of adjacent string literals (concatenated) at i.
bool ReadLiteralRun(const std::string& s, size_t& i, std::string& value) {
  size_t p = i;
  if (!ReadStringLiteral(s, p, value)) return false;
  for (;;) {
    // The look-ahead uses its own position, so when no further literal follows, the run ends right
    // behind the last closing quote. A comment between two literals is already spaces here and
    // does not break the run.
    size_t q = p;
    SkipSpace(s, q);
    if (!ReadStringLiteral(s, q, value)) break;
    p = q;
  }
  i = p;
  return true;
}

// The literal keys of every TranslateText( / TranslateTextW( call in a source
// text: the argument when it is literals alone, or each branch of a
// "condition ? literals : literals" argument.
std::vector<FoundKey> FindLiteralKeys(const std::string& source) {
  std::string code;  // where names are searched: literals blanked
  const std::string s = StripComments(source, &code);
  std::vector<FoundKey> found;
  auto lineOf = [&s](size_t pos) { return static_cast<size_t>(std::count(s.begin(), s.begin() + pos, '\n')) + 1; };
  // The shorter name also matches at the start of the longer one. The check of the character after
  // the name drops those hits, so a TranslateTextW call is not reported twice. The wide calls come
  // first in the result, which is therefore not in source order.
  for (const std::string_view name : {std::string_view("TranslateTextW"), std::string_view("TranslateText")}) {
    size_t pos = 0;
    while ((pos = code.find(name, pos)) != std::string::npos) {
      const size_t start = pos;
      // The next search starts right behind the name, not behind the argument, so a call nested
      // inside another call's argument gets its own scan.
      pos += name.size();
      // Rejects names that are only part of a longer one, as in MyTranslateTextHelper.
      if (start > 0 && (isalnum(static_cast<unsigned char>(s[start - 1])) || s[start - 1] == '_')) continue;
      if (pos < s.size() && (isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_')) continue;
      size_t i = pos;
      SkipSpace(s, i);
      if (i >= s.size() || s[i] != '(') continue;
      ++i;
      // Walk the argument at depth 0; collect literal runs that stand alone
      // between '(' / '?' / ':' and ')' / ':'.
      int depth = 0;
      // The last significant character before the current position; a quote stands for any literal
      // just passed. It decides whether a literal starts an operand of its own.
      char before = '(';
      while (i < s.size()) {
        SkipSpace(s, i);
        if (i >= s.size()) break;
        const char c = s[i];
        std::string value;
        size_t j = i;
        if (depth == 0 && (before == '(' || before == '?' || before == ':') && ReadLiteralRun(s, j, value)) {
          size_t k = j;
          SkipSpace(s, k);
          // The literal must also end its operand, so "a" + x is not reported as a key. In flag ?
          // "yes" : u8"no" the first literal lies between '?' and ':' and the second between ':'
          // and ')', so both are.
          if (k < s.size() && (s[k] == ')' || s[k] == ':')) found.push_back({value, lineOf(i)});
          i = j;
          before = '"';
          continue;
        }
        // Literals that can't be keys, such as the one in SomeTable("not a key") at depth 1, are
        // skipped as a whole. A bracket or comma inside them would otherwise upset the depth or
        // end the argument early.
        if (c == '"' || c == '\'') {
          std::string ignored;
          size_t q = i;
          if (c == '"' && ReadStringLiteral(s, q, ignored)) {
            i = q;
          } else {
            ++i;
            while (i < s.size() && s[i] != c) i += s[i] == '\\' ? 2 : 1;
            ++i;
          }
          before = '"';
          continue;
        }
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
          // This is the bracket that closes the call itself.
          if (depth == 0) break;
          --depth;
        }
        // A comma outside nested brackets ends the first argument; later arguments are not
        // searched for keys.
        if (depth == 0 && c == ',') break;
        before = c;
        ++i;
      }
    }
  }
  return found;
}

TEST(KeysInCode, ScannerReadsLiteralsLikeTheCompiler) {
  // A raw string hands the scanner the escapes as they are spelled in a source file. The src
  // delimiter is needed because the sample itself contains )" several times.
  const std::string source = R"src(
    // TranslateText("commented out") is not a call
    /* TranslateText("nor is this") */
    void f() {
      ShowErrorBox(true, TranslateText("エラー"), "", "");
      auto a = TranslateText ( "first line\n"
                               "second \"part\"" );
      auto b = TranslateTextW("tab\there\\back \x41\101\u3042");
      auto c = TranslateText(flag ? "yes" : u8"no");
      auto d = TranslateText(SomeTable("not a key"));
      auto e = MyTranslateTextHelper("not a call");
      auto g = TranslateText(R"(raw "text")");
      const char* s = "TranslateText(\"inside a string\")";
    }
  )src";
  const std::vector<FoundKey> keys = FindLiteralKeys(source);
  std::vector<std::string> values;
  for (const FoundKey& k : keys) values.push_back(k.key);
  // Sorted on both sides because the scanner lists the TranslateTextW keys before the others.
  std::sort(values.begin(), values.end());
  std::vector<std::string> want = {"エラー", "first line\nsecond \"part\"", "tab\there\\back AAあ",
                                   "yes", "no", "raw \"text\""};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(values, want);
  for (const FoundKey& k : keys) {
    if (k.key == "エラー") EXPECT_EQ(k.line, 5u);
    if (k.key == "yes") EXPECT_EQ(k.line, 9u);
  }
}

TEST(KeysInCode, EveryLiteralKeyInTheSourcesIsInTheCatalogue) {
  const char* root = std::getenv("RUNNER_SOURCE_DIR");
  if (root == nullptr || *root == '\0') GTEST_SKIP() << "RUNNER_SOURCE_DIR is not set (CTest sets it)";
  namespace fs = std::filesystem;
  // Tells a wrong root from a right one; without it each folder below could be skipped as missing.
  ASSERT_TRUE(fs::is_directory(fs::path(root) / "catalogue")) << root;
  size_t files = 0;
  size_t keys = 0;
  // Folders are named one by one, so a new source folder is checked only after it is added here.
  for (const char* dir : {"shell", "gamedata", "interpreter", "mapworld", "presentation", "catalogue"}) {
    const fs::path folder = fs::path(root) / dir;
    if (!fs::is_directory(folder)) continue;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
      if (!item.is_regular_file()) continue;
      const std::string ext = item.path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".inc") continue;
      std::ifstream in(item.path(), std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      ++files;
      for (const FoundKey& k : FindLiteralKeys(buffer.str())) {
        ++keys;
        // EXPECT instead of ASSERT lets the scan go on, so one run reports every bad key with its
        // file and line.
        EXPECT_TRUE(IsCatalogueKey(k.key.c_str()))
            << item.path().string() << ":" << k.line << ": key not in the catalogue: \"" << k.key << "\"";
      }
    }
  }
  // With no file read the loop would check nothing and the test would pass empty.
  EXPECT_GT(files, 0u);
  RecordProperty("literal_keys", static_cast<int>(keys));
}

}  // namespace
