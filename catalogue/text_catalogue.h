// The interface text catalogue: every built-in text is written in the code in
// Japanese and looked up here in the current interface language.
//
// Language: g_UiLanguage 0 gives the Japanese text (the key itself); any other
// value gives the English text (a game's data may carry any byte there). No
// language finds nothing: Game.ini is written from a catalogue text, and
// "<ERROR STRING>" in its place would lose the player's settings, as every
// error report would lose its words.
// Thread safety: both lookups may be called from any thread at the same time
// (the download worker looks texts up while the main thread does).
#pragma once

#include <cstddef>
#include <string>

// UTF-8 text for a Japanese key in the current language; "<ERROR STRING>"
// for a key not in the catalogue (also for an empty or null key). The result
// stays valid for the next 29 calls on the same thread: every thread has a
// ring of 30 results of its own, and a failed lookup uses no slot.
const char* TranslateText(const char* japaneseKey);
// The same as UTF-16. The result stays valid for the whole run.
const char16_t* TranslateTextW(const char* japaneseKey);

// True when the key is an entry of the catalogue (in every language).
bool IsCatalogueKey(const char* japaneseKey);
// Number of entries in the catalogue.
size_t CatalogueEntryCount();

// The keys that name the executable or an example host: pass these constants
// rather than retyping the wording, so the key and its use stay in step.
//   no placeholder
inline constexpr const char* kTextExecutableAlreadyRunning =
    "runner がすでに起動している可能性があります。\r\nタスクバーにゲームのウィンドウが表示されていない場合は、Ctrl+Alt+Delでタスクマネージャーを開き、runner のプロセスを終了してください。";
//   %s: the path of the basic data file
inline constexpr const char* kTextBasicDataNotFound =
    "基本情報データ「%s」が見つかりません。\r\n\r\n以下の原因が考えられます。\r\n・ファイルが存在しない\r\n・暗号化データと実行ファイル(runner)のバージョンが異なる";
//   %s: the game data's version text, %s: the running version's text
inline constexpr const char* kTextNewerGameData =
    "このゲームデータは、実行中の runner より新しいバージョンで編集されています。\r\nゲームデータのバージョン：%s\r\nrunner のバージョン：%s\r\n\r\nこのまま起動すると強制終了する可能性があります。新しいバージョンの runner を使用してください。";
//   %s: the path of the archive
inline constexpr const char* kTextArchiveVersionUnsupported =
    "以下の暗号化データは、この runner では扱えないバージョンのため読み込めませんでした。\r\n起動を中断します。\r\n\r\n %s";
//   label, no placeholder
inline constexpr const char* kTextProxyAddressLabel = "Proxy アドレス[例:proxy.example.com]";
//   label, no placeholder
inline constexpr const char* kTextExecutableVersionLabel = "[読]runnerのバージョン(x100)";
