// The narrow and wide lookups: languages, missing keys, result lifetimes and
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue_data.h"
#include "catalogue/text_catalogue.h"
#include "catalogue/ui_language.h"
#include "tests/catalogue/catalogue_test_support.h"

namespace {

// Checks that a catalogue key yields its own text when the language is 0 and its English text for
// any other value tried, as UTF-8 from TranslateText and as UTF-16 from TranslateTextW. The
// language is shared state: a LanguageGuard sets it for a test, and some tests then write
// g_UiLanguage directly, which the next lookup picks up. Later tests pin how long returned
// pointers hold: narrow results live in thirty reused slots for each thread, while wide results
// outlast a hundred further lookups. The last two run lookups on several threads at once.
struct Pair {
  const char* key;
  // Never null in this table, unlike the english field of kEntries, which may be.
  const char* english;
};

// Main-path texts whose English wording is fixed.
const Pair kFixedEnglish[] = {
    {"エラー", "Error"},
    {"確認", "Confirmation"},
    {"New", "New"},
    {"Move", "Move"},
    {"Delete", "Delete"},
    {"D", "D"},
    {"Effect", "Effect"},
    {"Delay Reset", "Reset Delay"},
    {"←", "←"},
    {"↑", "↑"},
    {"→", "→"},
    {"↓", "↓"},
    {"ｺﾓﾝ%d/", "Common%d/"},
    {"%d行]", "%dline]"},
    {"；", ";"},
    {";", ";"},
    {"：", ":"},
    {":", ":"},
    {"，", ","},
    {",", ","},
    {"＼", "\\"},
    {"Meiryo", "MS Gothic"},
    {"ＭＳ ゴシック", "MS UI Gothic"},
    {"□ ", "|"},
    {"■ ", "/"},
    {"★", "*"},
    {"■", "@"},
    {"<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更",
     "<TITLE><TITLE_PLUS>   <SOFT>   F4:Change Display / F8:Change Info"},
    {"起動中です、初期化処理を行っています <GUAGE>  <SOFT>",
     "Starting up, initializing system <GUAGE>  <SOFT>"},
    {"Start_Window_Scale[x0.1%]=%d\n", "Start_Window_Scale[x0.1]=%d\n"},
    {"# ValWatch=>  %d = %s", "# ValWatch=> %d=%s"},
    {"# PictureWatch=> %d <%s>", "# PictureWatch=> %d <%s>"},
    {"【合成音声】＜エラー＞ ZARN RPGエディターVer2.00より、合成音声機能は使用できなくなりました。",
     "[Synth speech] <ERROR> From ZarnRPG Editor Ver. 2.00 this feature is unavailable."},
    {"■ファイル %s (分割 %d,%d)が見つかりません\n", "File Read Error"},
    {"[DEFAULT]\r\nStart=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # "
     "0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\n"
     "ScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\n"
     "MainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n",
     "[DEFAULT]\r\nStart=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:No Sound "
     "1:Only SE 2:Only BGM 3:SE+BGM ON\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\n"
     "F12_Reset=%d\nDisplay_Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\n"
     "MainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n"},
};

TEST(CatalogueLookup, FixedEnglishAndJapaneseTexts) {
  for (const Pair& p : kFixedEnglish) {
    SCOPED_TRACE(p.key);
    {
      // Each language gets its own block, so the first guard is gone before the second one is
      // made.
      LanguageGuard english(1);
      EXPECT_STREQ(TranslateText(p.key), p.english);
    }
    {
      LanguageGuard japanese(0);
      // With language 0 the key doubles as the Japanese text, so even a key such as "Delay Reset"
      // comes back unchanged.
      EXPECT_STREQ(TranslateText(p.key), p.key);
    }
  }
}

TEST(CatalogueLookup, EveryEntryGivesItsKeyInJapaneseAndItsTextInEnglish) {
  using catalogue_data::kEntries;
  for (size_t i = 0; i < catalogue_data::kEntryCount; ++i) {
    const auto& e = kEntries[i];
    {
      LanguageGuard japanese(0);
      // ASSERT leaves the test at the first bad entry, and the streamed index tells which one it
      // was.
      ASSERT_STREQ(TranslateText(e.key), e.key) << i;
    }
    {
      LanguageGuard english(1);
      // An entry without English text falls back to its key, so a lookup of a known key never
      // gives the error string.
      ASSERT_STREQ(TranslateText(e.key), e.english ? e.english : e.key) << i;
    }
  }
}

TEST(CatalogueLookup, LanguagesOtherThanJapaneseReadAsEnglish) {
  // A game's data may store any value in the language byte.
  for (int32_t language : {1, 2, -1, 255, 0x7fffffff}) {
    LanguageGuard guard(language);
    SCOPED_TRACE(language);
    EXPECT_STREQ(TranslateText("エラー"), "Error");
    EXPECT_EQ(std::u16string(TranslateTextW("エラー")), u"Error");
    EXPECT_STREQ(TranslateText("Meiryo"), "MS Gothic");
  }
}

TEST(CatalogueLookup, MissingKeysGiveErrorString) {
  const char* missing[] = {
      "",
      "存在しないキー",
      "□",                // the entry is "□ " with a trailing space
      "エラー ",           // trailing space
      "ｴﾗｰ",              // half-width form of an entry
      "Error",            // an English text is not a key
      "new",              // no case folding
      "<ERROR STRING>",
  };
  for (int32_t language : {0, 1}) {
    LanguageGuard guard(language);
    for (const char* key : missing) {
      SCOPED_TRACE(key);
      EXPECT_STREQ(TranslateText(key), "<ERROR STRING>");
      EXPECT_EQ(std::u16string(TranslateTextW(key)), u"<ERROR STRING>");
      // IsCatalogueKey has to agree with the lookups, since "<ERROR STRING>" alone does not tell a
      // caller why it came back.
      EXPECT_FALSE(IsCatalogueKey(key));
    }
    // Null stands apart from the array because only the two lookups are tested with it; nothing
    // here sets a rule for IsCatalogueKey on null.
    EXPECT_STREQ(TranslateText(nullptr), "<ERROR STRING>");
    EXPECT_EQ(std::u16string(TranslateTextW(nullptr)), u"<ERROR STRING>");
  }
}

TEST(CatalogueLookup, ResultSurvivesTwentyNineFurtherLookups) {
  LanguageGuard english(1);
  // Takes one of the thirty slots; the 29 successful lookups below fill the rest, wherever in the
  // cycle this one landed.
  const char* first = TranslateText("エラー");
  std::vector<const char*> later;
  for (int i = 0; i < 29; ++i) {
    later.push_back(TranslateText(i % 2 ? "確認" : "左Shift"));
    // Failed lookups in between use no slot.
    EXPECT_STREQ(TranslateText("no such key"), "<ERROR STRING>");
  }
  EXPECT_STREQ(first, "Error");
  for (int i = 0; i < 29; ++i) {
    EXPECT_STREQ(later[i], i % 2 ? "Confirmation" : "Left Shift") << i;
    // Compares addresses, not texts: none of the 29 may share the first result's slot.
    EXPECT_NE(later[i], first);
  }
  // The 30th further lookup reuses the first result's slot.
  const char* thirtieth = TranslateText("New");
  // Also an address check. The held pointer is not invalid after reuse, it silently reads as the
  // newer text, so callers must copy what they need for longer.
  EXPECT_EQ(thirtieth, first);
  EXPECT_STREQ(first, "New");
  for (int i = 0; i < 29; ++i) EXPECT_STREQ(later[i], i % 2 ? "Confirmation" : "Left Shift");
}

TEST(CatalogueLookup, LanguageSwitchTakesEffectOnNextLookup) {
  LanguageGuard guard(1);
  const char* before = TranslateText("エラー");
  const char16_t* wideBefore = TranslateTextW("確認");
  EXPECT_STREQ(before, "Error");
  // Written directly while the guard is still in scope, so the switch falls between two lookups of
  // one test.
  g_UiLanguage = 0;
  // Results taken before the change keep their text.
  EXPECT_STREQ(before, "Error");
  EXPECT_EQ(std::u16string(wideBefore), u"Confirmation");
  EXPECT_STREQ(TranslateText("エラー"), "エラー");
  EXPECT_EQ(std::u16string(TranslateTextW("確認")), u"確認");
  // Going 1, 0, 2, 0 shows that a lookup reads the current value each time and does not keep the
  // language of an earlier lookup of the same key.
  g_UiLanguage = 2;
  EXPECT_STREQ(TranslateText("エラー"), "Error");
  g_UiLanguage = 0;
  EXPECT_STREQ(TranslateText("エラー"), "エラー");
}

TEST(CatalogueLookup, WideResultsStayValidAndMatchNarrowTexts) {
  LanguageGuard guard(1);
  const char* clipboard =
      "ゲーム側がクリップボード情報を要求しています。\r\n\r\nクリップボード情報を送信しても問題ありませ"
      "んか？\r\n「いいえ」にするとこのプレイ中はクリップボード情報を渡しません。";
  const char16_t* message = TranslateTextW(clipboard);
  const char16_t* caption = TranslateTextW("確認");
  // Many lookups later, both are still whole.
  for (int i = 0; i < 100; ++i) {
    // A hundred rounds go well past the thirty narrow slots, so wide results cannot be sharing
    // that short cycle.
    TranslateTextW("エラー");
    TranslateText("エラー");
  }
  EXPECT_EQ(std::u16string(caption), u"Confirmation");
  EXPECT_EQ(std::u16string(message),
            u"The game is asking for the clipboard's contents.\r\n\r\nIs it all right to send the "
            u"clipboard's contents?\r\nIf you answer \"No\", no clipboard contents are passed "
            u"during this play.");
  g_UiLanguage = 0;
  EXPECT_EQ(std::u16string(TranslateTextW(clipboard)),
            u"ゲーム側がクリップボード情報を要求しています。\r\n\r\nクリップボード情報を送信しても問題あり"
            u"ませんか？\r\n「いいえ」にするとこのプレイ中はクリップボード情報を渡しません。");
  EXPECT_EQ(std::u16string(TranslateTextW("ｺﾓﾝ%d/")), u"ｺﾓﾝ%d/");
  EXPECT_EQ(std::u16string(TranslateTextW("<TITLE><TITLE_PLUS>　 <SOFT>　 F4:画面変更 / F8:情報変更")),
            u"<TITLE><TITLE_PLUS>\u3000 <SOFT>\u3000 F4:画面変更 / F8:情報変更");
  // Every entry lies in the basic plane, so its wide text has one unit per
  // character of the narrow text.
  for (int32_t language : {0, 1}) {
    g_UiLanguage = language;
    for (size_t i = 0; i < catalogue_data::kEntryCount; ++i) {
      const char* key = catalogue_data::kEntries[i].key;
      // Copied into a string at once, so the checks do not depend on how long the slot lasts.
      const std::string narrow = TranslateText(key);
      const std::u16string wide = TranslateTextW(key);
      size_t characters = 0;
      // Counts the bytes that start a character by skipping UTF-8 continuation bytes, which have
      // the form 10xxxxxx. For "ｺﾓﾝ%d/" that is 12 bytes but 6 characters, so 6 wide units are
      // expected.
      for (unsigned char c : narrow) characters += (c & 0xC0) != 0x80;
      ASSERT_EQ(wide.size(), characters) << key;
      // The ASCII characters sit at the same places in both.
      for (size_t k = 0, j = 0; k < narrow.size(); ++k) {
        const auto c = static_cast<unsigned char>(narrow[k]);
        if ((c & 0xC0) == 0x80) continue;
        // ASCII must match exactly; other characters are only required to be outside ASCII.
        if (c < 0x80) ASSERT_EQ(wide[j], c) << key;
        else ASSERT_GE(wide[j], 0x80) << key;
        ++j;
      }
    }
  }
}

TEST(CatalogueLookup, WorkerThreadLookupsLeaveMainThreadResultsAlone) {
  LanguageGuard guard(1);
  const char* held = TranslateText("エラー");
  std::thread worker([] {
    // Two hundred lookups would overwrite the held result several times over if the threads shared
    // one set of slots.
    for (int i = 0; i < 200; ++i) {
      const char* text = TranslateText("ファイル %s のダウンロードに失敗しました");
      ASSERT_STREQ(text, "Failed to download the file %s");
    }
  });
  // Joining first makes sure all of the worker's lookups are done before the held text is read.
  worker.join();
  EXPECT_STREQ(held, "Error");
}

TEST(CatalogueLookup, ConcurrentLookupsReturnWholeTexts) {
  // Set before the threads start and left alone while they run, so every lookup expects English.
  LanguageGuard guard(1);
  // Atomic because three threads add to it; the lambda holds it by reference, so both threads must
  // be joined before this function returns.
  std::atomic<int> failures{0};
  auto run = [&failures](const char* key, const char* expected, const char16_t* wide) {
    for (int i = 0; i < 3000; ++i) {
      const char* a = TranslateText(key);
      const char16_t* w = TranslateTextW(key);
      const char* b = TranslateText("確認");
      // The first text is compared only after two more lookups, so a later call that disturbed an
      // earlier result would be counted as well. A round adds at most one failure.
      if (std::string(a) != expected || std::string(b) != "Confirmation" ||
          std::u16string(w) != wide) {
        ++failures;
      }
    }
  };
  std::thread t1(run, "ファイル %s のダウンロードに失敗しました", "Failed to download the file %s",
                 u"Failed to download the file %s");
  std::thread t2(run, "エラー", "Error", u"Error");
  // The main thread runs the same loop as the third party, with a different key, so texts mixed up
  // between threads would show as a mismatch.
  run("ネット接続エラー：一時ファイルが作成できませんでした",
      "Network error: Could not create a temporary file",
      u"Network error: Could not create a temporary file");
  t1.join();
  t2.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
