// The catalogue's table: size, unique and byte-exact keys, English texts that
// keep their key's placeholders and line breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_data.h"
#include "catalogue/text_catalogue.h"

namespace {

using catalogue_data::kEntries;
using catalogue_data::kEntryCount;

std::string Hex(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (c < 0x80) n = 0;
    else if ((c >> 5) == 6) n = 1;
    else if ((c >> 4) == 14) n = 2;
    else if ((c >> 3) == 30) n = 3;
    else return false;
    for (size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

TEST(CatalogueTable, HoldsEveryEntryOnceWithValidText) {
  // The table's entries, the three labels of the debug window, the
  // missing-sound-font notice, the notice of a save file kept unread and
  // the refusal of a save the format cannot hold, the refusals of the row
  // and string budgets, the refusal of a file past its size budget, a data
  // file that fails its check under the settings file's scrambler, the
  // refusals of the picture queues and of the pictures' total, the count
  // of errors a range of targets reports once, the refusals of the queued
  // sound effects and of the watch sets, the error log's closing line, the
  // debug text's note of the lines it dropped, the refusal of an expansion
  // past the budget of one string with its figures, and the refusals of the
  // picture filters and the mask images, and the refusal
  // of a picture's extras with its figure, the refusal of a file name
  // longer than a path, and the note of the databases' name indexes
  // stopped at their budget, the cause lines of failed writes and refused
  // reads and of a start without Game.dat, and the causes of files that
  // cannot be read (a save without read rights, an archive's cut data, a
  // ".broken" file), and the causes once worded in English only (the sound
  // font, the start marker, the memory stated, the scrambler settings, a
  // refused import or font, an image that does not decode), a save that is
  // a link, the refusal of a picture named by a name longer than a path,
  // and an archive's header or table cut or damaged, the system's error
  // numbers in words, the reasons images and movies fail, why a message
  // box could be shown in no window, and the rest of the causes once worded
  // in English only (an archive's key and table budget, a refused file
  // name's rule, the format settings file's lines, a string cut, what a
  // refused save holds, test play's folder and tile boxes, a data folder
  // outside the game, memory run out, a refused row copy), and the
  // platform's notices (no window and why, no pads, no sound), and the
  // buttons of the message boxes, and the lines of a data file of a format
  // not known (its format byte, its end byte, a definitions file with none).
  EXPECT_EQ(kEntryCount, 910u);
  EXPECT_EQ(CatalogueEntryCount(), kEntryCount);
  std::set<std::string_view> keys;
  for (size_t i = 0; i < kEntryCount; ++i) {
    SCOPED_TRACE(kEntries[i].key);
    EXPECT_TRUE(keys.insert(kEntries[i].key).second) << "duplicate key";
    EXPECT_FALSE(std::string_view(kEntries[i].key).empty());
    EXPECT_TRUE(IsValidUtf8(kEntries[i].key));
    EXPECT_TRUE(IsCatalogueKey(kEntries[i].key));
    if (kEntries[i].english) {
      EXPECT_FALSE(std::string_view(kEntries[i].english).empty());
      EXPECT_TRUE(IsValidUtf8(kEntries[i].english));
    }
  }
}

// Keys whose bytes are easy to get wrong: half-width katakana, U+3000,
// full-width brackets and signs, leading and trailing spaces, line breaks,
// backslashes and quotes.
TEST(CatalogueTable, TrickyKeysAreByteExact) {
  struct Sample {
    const char* key;
    const char* hex;
  };
  const Sample samples[] = {
      // ｺﾓﾝ%d/  (half-width katakana)
      {"\xEF\xBD\xBA\xEF\xBE\x93\xEF\xBE\x9D%d/", "EF BD BA EF BE 93 EF BE 9D 25 64 2F"},
      // □ with a trailing space
      {"\xE2\x96\xA1 ", "E2 96 A1 20"},
      // full-width semicolon and the ASCII one
      {"\xEF\xBC\x9B", "EF BC 9B"},
      {";", "3B"},
      // full-width backslash
      {"\xEF\xBC\xBC", "EF BC BC"},
      // " ｺﾓﾝ" with a leading space
      {" \xEF\xBD\xBA\xEF\xBE\x93\xEF\xBE\x9D", "20 EF BD BA EF BE 93 EF BE 9D"},
      // 行 with a trailing space
      {"\xE8\xA1\x8C ", "E8 A1 8C 20"},
      // " -----"
      {" -----", "20 2D 2D 2D 2D 2D"},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.hex);
    EXPECT_EQ(Hex(s.key), s.hex);
    EXPECT_TRUE(IsCatalogueKey(s.key));
  }
  // Two U+3000 spaces in the window-title template.
  const std::string title = "<TITLE><TITLE_PLUS>\xE3\x80\x80 <SOFT>\xE3\x80\x80 F4:"
                            "\xE7\x94\xBB\xE9\x9D\xA2\xE5\xA4\x89\xE6\x9B\xB4 / F8:"
                            "\xE6\x83\x85\xE5\xA0\xB1\xE5\xA4\x89\xE6\x9B\xB4";
  EXPECT_TRUE(IsCatalogueKey(title.c_str()));
  EXPECT_FALSE(IsCatalogueKey("<TITLE><TITLE_PLUS>  <SOFT>  F4:画面変更 / F8:情報変更"));
  // A single backslash before the text code; full-width brackets around "]".
  EXPECT_TRUE(IsCatalogueKey("エラー：\\v[の「]」が見つかりません"));
  EXPECT_FALSE(IsCatalogueKey("エラー：\\\\v[の「]」が見つかりません"));
  // "\n\r\n\r" exactly as written (not "\r\n\r\n").
  EXPECT_TRUE(IsCatalogueKey("データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください"));
  EXPECT_FALSE(IsCatalogueKey("データベースファイル読み込みに失敗、強制終了します。\r\n\r\n%s\r\nのファイルがあるか確認してください"));
  // Quotes inside a key.
  EXPECT_TRUE(IsCatalogueKey("コモンイベントファイル \"%s\"が破損しています。"));
  // "[読]" labels and half-width katakana with full-width parentheses.
  EXPECT_TRUE(IsCatalogueKey("ｻﾌﾞｷｰ（ｷｰﾎﾞｰﾄﾞ）"));
  EXPECT_TRUE(IsCatalogueKey("ｻﾌﾞｷｰ名[ｷｰﾎﾞｰﾄﾞ]"));
  // The ideographic space and the double space in the picture watch line.
  EXPECT_TRUE(IsCatalogueKey("　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)"));
  EXPECT_TRUE(IsCatalogueKey("# ValWatch=>  %d = %s"));
  EXPECT_FALSE(IsCatalogueKey("# ValWatch=> %d = %s"));
  // Trigraph-like text survives as written.
  EXPECT_TRUE(IsCatalogueKey("[ピクチャ表示] <TRI-?\?\?>で入力可能な?\?\?は DOWN,LEFT,RIGHT,UP のみです"));
}

TEST(CatalogueTable, KeysThatNameTheExecutableAreEntries) {
  for (const char* key : {kTextExecutableAlreadyRunning, kTextBasicDataNotFound, kTextNewerGameData,
                          kTextArchiveVersionUnsupported, kTextProxyAddressLabel,
                          kTextExecutableVersionLabel}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(IsCatalogueKey(key));
  }
  EXPECT_NE(std::string_view(kTextExecutableAlreadyRunning).find("runner"), std::string_view::npos);
  EXPECT_NE(std::string_view(kTextExecutableVersionLabel).find("(x100)"), std::string_view::npos);
  EXPECT_EQ(std::string_view(kTextExecutableVersionLabel).substr(0, 5), "[読]");
}

// One printf conversion reduced to the kind of argument it takes.
std::vector<std::string> ArgumentKinds(const std::string& text) {
  static const std::regex conversion(
      R"(%(%|[-+ #0]*(\*|\d+)?(\.(\*|\d*))?(hh|h|ll|l|L|I64|I32|I|j|z|t)?([diouxXcsfFeEgGaApn])))");
  std::vector<std::string> kinds;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1] == "%") continue;
    if (m[2] == "*") kinds.push_back("int(width)");
    if (m[4] == "*") kinds.push_back("int(precision)");
    const std::string length = m[5];
    const char type = m[6].str()[0];
    std::string kind;
    if (std::string("di").find(type) != std::string::npos) kind = "signed";
    else if (std::string("ouxX").find(type) != std::string::npos) kind = "unsigned";
    else if (type == 'c') kind = "char";
    else if (type == 's') kind = "text";
    else if (type == 'p' || type == 'n') kind = "pointer";
    else kind = "float";
    if (length == "ll" || length == "I64") kind += "64";
    kinds.push_back(kind);
  }
  return kinds;
}

TEST(CataloguePlaceholders, ReaderSeesTheConversionsOfTheTable) {
  EXPECT_EQ(ArgumentKinds("FPS[%d=%I64d.%I64dms<%s>]"),
            (std::vector<std::string>{"signed", "signed64", "signed64", "text"}));
  EXPECT_EQ(ArgumentKinds("■V%d-%.2i:%5d(%s) %.2f % d % s %% [x0.1%]=%d"),
            (std::vector<std::string>{"signed", "signed", "signed", "text", "float", "signed",
                                      "text", "signed"}));
  EXPECT_TRUE(ArgumentKinds("再生中BGM音量[%]").empty());
}

// Every English text takes its key's arguments: the same kinds in the same
// order, possibly fewer at the end, so a caller formats both languages with
// the same arguments.
TEST(CataloguePlaceholders, EnglishTextsKeepTheKeysConversions) {
  size_t withConversions = 0;
  for (size_t i = 0; i < kEntryCount; ++i) {
    if (!kEntries[i].english) continue;
    const auto keyKinds = ArgumentKinds(kEntries[i].key);
    const auto englishKinds = ArgumentKinds(kEntries[i].english);
    if (!keyKinds.empty()) ++withConversions;
    SCOPED_TRACE(std::string(kEntries[i].key) + " => " + kEntries[i].english);
    ASSERT_LE(englishKinds.size(), keyKinds.size());
    for (size_t k = 0; k < englishKinds.size(); ++k) EXPECT_EQ(englishKinds[k], keyKinds[k]) << k;
  }
  EXPECT_GT(withConversions, 150u);
}

// Texts written for this catalogue drop no conversion at all; only the two
// texts whose shorter English wording is fixed leave some out.
TEST(CataloguePlaceholders, OnlyFixedShortTextsDropConversions) {
  const std::set<std::string_view> shortened = {
      "■ファイル %s (分割 %d,%d)が見つかりません\n",
      "コモンイベントファイル \"%s\"が破損しています。\r\nコモンイベント %d 番まで復旧できました。\r\n\r\n"
      "破損ファイルは\"%s.bak\"にファイル名変更されました。\r\n\r\n手動で再起動して下さい。",
  };
  for (size_t i = 0; i < kEntryCount; ++i) {
    if (!kEntries[i].english) continue;
    const std::string key = kEntries[i].key;
    const std::string english = kEntries[i].english;
    SCOPED_TRACE(key);
    const auto count = [](const std::string& s, char c) { return std::count(s.begin(), s.end(), c); };
    if (shortened.count(key)) {
      EXPECT_LT(ArgumentKinds(english).size(), ArgumentKinds(key).size());
      continue;
    }
    EXPECT_EQ(ArgumentKinds(english), ArgumentKinds(key));
    EXPECT_EQ(count(english, '\n'), count(key, '\n'));
    EXPECT_EQ(count(english, '\r'), count(key, '\r'));
  }
}

// English texts read as English: no Japanese script is left in them.
TEST(CatalogueTable, EnglishTextsHoldNoJapanese) {
  for (size_t i = 0; i < kEntryCount; ++i) {
    if (!kEntries[i].english) continue;
    SCOPED_TRACE(kEntries[i].key);
    for (unsigned char c : std::string_view(kEntries[i].english)) ASSERT_LT(c, 0x80) << kEntries[i].english;
  }
}

// Tags and text codes stay as they are in English.
TEST(CatalogueTable, EnglishTextsKeepTagsAndTextCodes) {
  const char* tokens[] = {"<TITLE>", "<TITLE_PLUS>", "<SOFT>", "<GUAGE>", "\\v[", "\\self",
                          "\\font", "\\cself", "\\sysS", "\\pic[", "\\isize[", "\\?db"};
  for (size_t i = 0; i < kEntryCount; ++i) {
    if (!kEntries[i].english) continue;
    const std::string_view key = kEntries[i].key;
    const std::string_view english = kEntries[i].english;
    for (const char* token : tokens) {
      if (key.find(token) != std::string_view::npos) {
        EXPECT_NE(english.find(token), std::string_view::npos) << key << " / " << token;
      }
    }
  }
}

// One English term per Japanese one, and sentences that read as English:
// 隊列 is the party order, every character chip image (キャラチップ画像 in
// either width) is named so, the executable's name starts a sentence with a
// capital, and the literal renderings that read as nonsense are gone.
TEST(CatalogueTable, EnglishWordingKeepsOneTermAndReadsAsSentences) {
  struct Term {
    const char* inKey;
    const char* inEnglish;
  };
  const Term terms[] = {{"隊列", "party order"},
                        {"キャラチップ画像", "character chip image"},
                        {"ｷｬﾗﾁｯﾌﾟ画像", "character chip image"},
                        {"重ねキャラチップ", "overlay character chip"}};
  const char* banned[] = {"party line", "left of the right side", "check the processing"};
  const std::regex lowerCaseStart(R"((^|[.!?]\s+|\r\n|\n|\])runner)");
  int termsSeen = 0;
  for (size_t i = 0; i < kEntryCount; ++i) {
    if (!kEntries[i].english) continue;
    const std::string key = kEntries[i].key;
    std::string english = kEntries[i].english;
    SCOPED_TRACE(english);
    for (const Term& term : terms) {
      if (key.find(term.inKey) == std::string::npos) continue;
      ++termsSeen;
      std::string lower = english;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      EXPECT_NE(lower.find(term.inEnglish), std::string::npos);
    }
    for (const char* phrase : banned) EXPECT_EQ(english.find(phrase), std::string::npos) << phrase;
    EXPECT_FALSE(std::regex_search(english, lowerCaseStart));
  }
  EXPECT_GE(termsSeen, 11);
}

}  // namespace
