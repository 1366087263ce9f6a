// The string operation command's text operations: sources, the seventeen
// operations with their write-backs, and the final store into texts and
// numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "services/resource_budgets.h"
#include "services/text/escaped_text.h"
#include "tests/interpreter/interpreter_fixture.h"

namespace {

using gamefiles::CommandListBuilder;

// Flag word fields.
constexpr int32_t kSourceStringId = 1, kSourceIndirect = 2;
constexpr int32_t kTargetStringIndirect = 0x10;
constexpr int32_t kVariant = 1 << 18;
int32_t Op(int32_t code) { return code << 8; }

class StringOperationTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    LoadCommonEventFile(std::vector<CommonEvent>(3, MakeCommonEvent({})));
  }
  void Run(std::vector<int32_t> args, std::vector<std::string> strings = {}, int32_t commonEventId = -1) {
    args.insert(args.begin(), EventCommandCode::StringOperation);
    auto lines = CommandListBuilder().Add(0, args, strings).Build();
    EventContext context;
    context.Start(lines, -1, commonEventId);
    RunFrames(context, 1);
  }
  static std::string Str(int32_t i) { return g_Variables.GetString(kStr0 + i); }
  static void SetStr(int32_t i, const std::string& t) { g_Variables.SetString(kStr0 + i, nullptr, t); }
};

struct TextCase {
  const char* name;
  int32_t flags;       // op and variant (the source is string variable 1)
  const char* target;  // string variable 0 before
  const char* source;  // string variable 1 before
  const char* result;  // string variable 0 after
  const char* rest;    // string variable 1 after
};

TEST_F(StringOperationTest, TextOperationTable) {
  const std::string jp = "\xE3\x81\x82\xE3\x81\x84";  // two 3-byte characters
  const std::string marker = "\x01\x03\x41\x40";      // a display-code marker of 4 bytes
  const TextCase cases[] = {
      {"set", Op(0), "ab", "cd", "cd", "cd"},
      {"append", Op(1), "ab", "cd", "abcd", "cd"},
      {"append alias 15", Op(15), "ab", "cd", "abcd", "cd"},
      {"set alias 12", Op(12), "ab", "cd", "cd", "cd"},
      {"first line", Op(2), "", "x\r\ny", "x", "x\r\ny"},
      {"take first line", Op(3), "", "x\r\ny\r\nz", "x", "y\nz"},
      {"take first line without LF", Op(3), "", "xyz", "xyz", ""},
      {"take first char", Op(4), "", "abc", "a", "bc"},
      {"take first char of empty", Op(4), "", "", "", ""},
      {"take last char", Op(1) | kVariant, "", "abc", "c", "ab"},
      {"take last char of one", Op(1) | kVariant, "", "a", "a", ""},
      {"text before", Op(10), "xay", "a", "x", "a"},
      {"text after", Op(11), "xay", "a", "y", "a"},
      {"text before, absent", Op(10), "xay", "q", "<<NotFound>>", "q"},
      {"text after, CR ignored", Op(11), "xay", "a\r", "y", "a\r"},
      {"remove all", Op(8), "aXaYa", "a", "XY", "a"},
      {"remove empty", Op(8), "abc", "", "abc", ""},
      {"remove all searches from the start again", Op(8), "aabb", "ab", "", "ab"},
      {"remove all, nested three deep", Op(8), "xaaabbby", "ab", "xy", "ab"},
      {"remove all of a long needle, nested", Op(8), "x<ab<abcd>cd>y", "<abcd>", "xy", "<abcd>"},
      {"variant of other codes sets", Op(5) | kVariant, "ab", "cd", "cd", "cd"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetStr(0, c.target);
    SetStr(1, c.source);
    Run({kStr0, c.flags | kSourceStringId, kStr0 + 1});
    EXPECT_EQ(Str(0), c.result);
    EXPECT_EQ(Str(1), c.rest);
  }

  SetStr(1, jp);
  Run({kStr0, Op(4) | kSourceStringId, kStr0 + 1});
  EXPECT_EQ(Str(0), jp.substr(0, 3));
  EXPECT_EQ(Str(1), jp.substr(3));

  // A marker is one character: taken whole, and stripped by StripCodes.
  SetStr(1, marker + "z");
  Run({kStr0, Op(4) | kSourceStringId, kStr0 + 1});
  EXPECT_EQ(Str(1), "z");
  SetStr(1, "a" + marker + "b");
  Run({kStr0, Op(0) | kVariant | kSourceStringId, kStr0 + 1});
  EXPECT_EQ(Str(0), "ab");
}

// The plain form of RemoveAll: search from the start, remove, again.
std::string RemoveBySearchingFromTheStart(std::string text, const std::string& needle) {
  for (int32_t pos; (pos = FindInEscapedText(text, needle, 0)) >= 0;) text.erase(static_cast<size_t>(pos), needle.size());
  return text;
}

// A random text of a short alphabet (nested occurrences are common) with
// markers (0x01, a length byte, the rest), which short search texts step
// over.
std::string RandomEscapedText(std::mt19937& random, std::uniform_int_distribution<int>& length) {
  const std::string alphabet = "ab\\x";
  std::string out;
  for (int i = length(random); i > 0; --i) {
    if (random() % 9 == 0) {
      const int body = static_cast<int>(random() % 4);
      out += '\x01';
      out += static_cast<char>(body + 1);
      for (int k = 0; k < body; ++k) out += alphabet[random() % alphabet.size()];
    } else {
      out += alphabet[random() % alphabet.size()];
    }
  }
  return out;
}

// The target with its backslashes as markers, as the command compares it.
std::string WithBackslashMarkers(std::string text) {
  for (int32_t pos = 0; (pos = FindInEscapedText(text, "\\", pos)) >= 0; pos += 3)
    text.replace(static_cast<size_t>(pos), 1, "\x01\x02\x01");
  return text;
}

TEST_F(StringOperationTest, RemoveAllMatchesTheSearchFromTheStartOnRandomTexts) {
  // Markers may be cut by removals, which changes where the next search
  // steps.
  std::mt19937 random(7);
  auto piece = [&](std::uniform_int_distribution<int>& length) { return RandomEscapedText(random, length); };
  std::uniform_int_distribution<int> textLength(0, 24), needleLength(1, 5);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = piece(textLength);
    std::string needle = piece(needleLength);
    if (needle.empty()) needle = "a";
    if (round % 3 == 0) needle = "ab";
    SetStr(0, text);
    SetStr(1, needle);
    Run({kStr0, Op(8) | kSourceStringId, kStr0 + 1});
    const std::string expected = RemoveBySearchingFromTheStart(WithBackslashMarkers(text), needle);
    ASSERT_EQ(Str(0), expected) << "round " << round;
  }
}

// A text of 4.5 MB: taking its last character copied the rest of the text
// at every character before (hours for this size); it now reads it once.
TEST_F(StringOperationTest, TakeLastCharOfAVeryLargeText) {
  const std::string a = "\xE3\x81\x82", i = "\xE3\x81\x84";  // あ, い
  std::string text;
  text.reserve(a.size() * 1500000 + i.size());
  for (int n = 0; n < 1500000; ++n) text += a;
  SetStr(1, text + i);
  Run({kStr0, Op(1) | kVariant | kSourceStringId, kStr0 + 1});
  EXPECT_EQ(Str(0), i);
  EXPECT_TRUE(Str(1) == text);
}

// The plain form of ReplaceAll: replace in the text, search on after the
// inserted text.
std::string ReplaceInPlace(std::string text, const std::string& needle, const std::string& repl) {
  for (int32_t pos = FindInEscapedText(text, needle, 0); pos >= 0;
       pos = FindInEscapedText(text, needle, pos + static_cast<int32_t>(repl.size())))
    text.replace(static_cast<size_t>(pos), needle.size(), repl);
  return text;
}

TEST_F(StringOperationTest, ReplaceAllMatchesTheReplacementInPlaceOnRandomTexts) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> textLength(0, 24), needleLength(1, 5), replLength(0, 4);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomEscapedText(random, textLength);
    std::string needle = RandomEscapedText(random, needleLength);
    if (needle.empty()) needle = "a";
    // Replacement texts without backslashes: the command expands them.
    std::string repl = RandomEscapedText(random, replLength);
    std::replace(repl.begin(), repl.end(), '\\', 'y');
    SetStr(0, text);
    SetStr(1, needle);
    Run({kStr0, Op(9) | kSourceStringId, kStr0 + 1}, {"", repl});
    ASSERT_EQ(Str(0), ReplaceInPlace(WithBackslashMarkers(text), needle, repl)) << "round " << round;
  }
}

// Texts of 6 MB with two million occurrences: replacing them one by one in
// place, or erasing each carriage return of a text on its own, moved the rest
// of the text each time (hours for these sizes); both take one pass now.
TEST_F(StringOperationTest, ReplaceAllAndLineEndsOfVeryLargeTexts) {
  std::string text;
  for (int n = 0; n < 2000000; ++n) text += "ab,";
  SetStr(0, text);
  Run({kStr0, Op(9), 0}, {"b", "cd"});
  std::string expected;
  for (int n = 0; n < 2000000; ++n) expected += "acd,";
  EXPECT_TRUE(Str(0) == expected);

  std::string lines, expectedLines;
  for (int n = 0; n < 2000000; ++n) {
    lines += "a\r\n";
    expectedLines += "a\n";
  }
  SetStr(1, lines);
  Run({kStr0, Op(0) | kSourceStringId, kStr0 + 1});
  EXPECT_TRUE(Str(0) == expectedLines);
}

// Appending grows the target where it is: the text is not copied for every
// append (a text appended to itself doubled in time with its size).
TEST_F(StringOperationTest, AppendGrowsTheTargetInPlace) {
  SetStr(0, std::string(1000000, 'a'));
  g_Variables.stringVariables[0].reserve(2000000);
  const char* before = g_Variables.stringVariables[0].data();
  SetStr(1, "bc");
  Run({kStr0, Op(1) | kSourceStringId, kStr0 + 1});
  EXPECT_EQ(g_Variables.stringVariables[0].data(), before);
  EXPECT_EQ(Str(0), std::string(1000000, 'a') + "bc");
  // To itself, and a literal holding a code.
  SetStr(0, "ab");
  Run({kStr0, Op(1) | kSourceStringId, kStr0});
  EXPECT_EQ(Str(0), "abab");
  SetVar(0, 7);
  Run({kStr0, Op(1), 0}, {"<\\v[0]>"});
  EXPECT_EQ(Str(0), "abab<7>");
}

// A variable's text is appended as it is when it holds no code, and
// expanded when it holds one, to another text or to itself; what passes the
// budget of one string is cut there, at a character's start.
TEST_F(StringOperationTest, AppendingAVariablesTextExpandsOnlyTheCodesItHolds) {
  SetVar(0, 7);
  struct Case {
    const char* name;
    int32_t budget;  // of one string (0: the default)
    std::string target, source;
    bool toItself;
    std::string result;
  } cases[] = {
      {"plain", 0, "ab", "cd", false, "abcd"},
      {"a code", 0, "ab", "<\\v[0]>", false, "ab<7>"},
      {"plain, to itself", 0, "ab", "", true, "abab"},
      {"a code, to itself", 0, "\\v[0]", "", true, "\\v[0]7"},
      {"past the budget", 8, "aaaaa", "bbbbb", false, "aaaaabbb"},
      {"past the budget inside a character", 8, "aaaaa", "\xC3\xA9\xC3\xA9", false, "aaaaa\xC3\xA9"},
      {"past the budget, to itself", 8, "abcde", "", true, "abcdeabc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceBudgets budgets;
    if (c.budget > 0) budgets.stringBytes = c.budget;
    ScopedBudgetsForTesting scoped(budgets);
    SetStr(0, c.target);
    SetStr(1, c.source);
    Run({kStr0, Op(1) | kSourceStringId, c.toItself ? kStr0 : kStr0 + 1});
    EXPECT_EQ(Str(0), c.result);
    if (!c.toItself) EXPECT_EQ(Str(1), c.source);
  }
}

// A common event appending to its own self texts (the "this common event"
// ids) reaches the running common event's slots, as setting them does.
TEST_F(StringOperationTest, AppendToThisCommonEventsSelfTextReachesItsSlot) {
  constexpr int32_t kThisCommonText5 = 1600005, kCommon2Text5 = 15000205;
  g_Variables.SetString(kCommon2Text5, nullptr, "ab");
  Run({kThisCommonText5, Op(1), 0}, {"cd"}, 2);
  EXPECT_EQ(g_Variables.GetString(kCommon2Text5), "abcd");
  SetStr(1, "ef");
  Run({kThisCommonText5, Op(15) | kSourceStringId, kStr0 + 1}, {}, 2);
  EXPECT_EQ(g_Variables.GetString(kCommon2Text5), "abcdef");
  // Another common event's slot is left alone.
  EXPECT_EQ(g_Variables.GetString(15000105), "");
}

TEST_F(StringOperationTest, ReplaceAllGoesOnAfterTheInsertedText) {
  SetStr(0, "aXa");
  Run({kStr0, Op(9), 0}, {"a", "aa"});
  EXPECT_EQ(Str(0), "aaXaa");
  // Backslashes of the target compare as the literal-backslash marker.
  SetStr(0, "a\\b");
  Run({kStr0, Op(9), 0}, {"\\\\", "/"});
  EXPECT_EQ(Str(0), "a/b");
  // An empty search text is found nowhere: the text stays as it is.
  for (const char* repl : {"x", ""}) {
    SetStr(0, "abc");
    Run({kStr0, Op(9), 0}, {"", repl});
    EXPECT_EQ(Str(0), "abc") << repl;
  }
}

TEST_F(StringOperationTest, SourcesAndTargets) {
  // Literal source with a variable code, expanded.
  SetVar(0, 42);
  Run({kStr0, Op(0), 0}, {"v=\\v[0]"});
  EXPECT_EQ(Str(0), "v=42");
  // Indirect source through a number variable holding a string id.
  SetVar(1, kStr0 + 2);
  SetStr(2, "indirect");
  Run({kStr0, Op(0) | kSourceIndirect, kVar0 + 1});
  EXPECT_EQ(Str(0), "indirect");
  // Indirect target.
  SetVar(2, kStr0 + 3);
  Run({kVar0 + 2, Op(0) | kTargetStringIndirect, 0}, {"there"});
  EXPECT_EQ(Str(3), "there");
  // Both indirect forms (a number variable holding the string id, or the
  // string id itself) read the text and take the rest back into it.
  struct Case {
    int32_t op, source;
    const char *before, *result, *rest;
  } cases[] = {
      {0, kStr0 + 2, "named", "named", "named"}, {3, kVar0 + 1, "one\ntwo", "one", "two"},
      {3, kStr0 + 2, "one\ntwo", "one", "two"}, {4, kVar0 + 1, "pq", "p", "q"},
      {4, kStr0 + 2, "rs", "r", "s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    SetStr(2, c.before);
    Run({kStr0, Op(c.op) | kSourceIndirect, c.source});
    EXPECT_EQ(Str(0), c.result);
    EXPECT_EQ(Str(2), c.rest);
  }
  // A literal source is never written back.
  Run({kStr0, Op(4), 0}, {"xy"});
  EXPECT_EQ(Str(0), "x");
}

TEST_F(StringOperationTest, NumberTargetsTakeTheLeadingInteger) {
  const std::pair<const char*, int32_t> cases[] = {{"12abc", 12}, {"abc", 0}, {"  -7x", -7}};
  for (const auto& [text, value] : cases) {
    SetVar(3, 99);
    Run({kVar0 + 3, Op(0), 0}, {text});
    EXPECT_EQ(Var(3), value) << text;
  }
}

TEST_F(StringOperationTest, AnInvalidFirstByteIsReportedAndTakenAsOneByte) {
  SetStr(1, "\x80z");
  Run({kStr0, Op(4) | kSourceStringId, kStr0 + 1});
  EXPECT_EQ(Str(0), "\x80");
  EXPECT_EQ(Str(1), "z");
  ASSERT_FALSE(RecordedErrorReports().empty());
  EXPECT_NE(RecordedErrorReports().back().line1.find("UTF-8"), std::string::npos);
}

}  // namespace
