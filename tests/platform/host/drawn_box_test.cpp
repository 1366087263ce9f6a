// The message box the runner draws with its own fonts, in a real window
// (SDL's off-screen video driver): Japanese text shows as glyphs, and keys,
// clicks and the window's close give the answers of the window system's
// dialog.
#include "platform/host/drawn_box.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/host/end_signals.h"
#include "platform/host/system_info.h"
#include "platform/input.h"
#include "tests/platform/host/sdl_window_support.h"

namespace {

namespace Host = Platform::Host;
using Platform::MessageBoxButtons;
using Platform::MessageBoxResult;

// What the scripted player does once the box shows, and the window pixels
// seen then.
struct Gesture {
  enum Kind { Key, RepeatedKey, ShiftTab, Click, Close, EndSignal } kind;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  int button = 0;  // Click: the button clicked
};
std::vector<Gesture> g_gestures;
std::vector<Host::BoxRect> g_buttons;
std::vector<uint32_t> g_shown;
int g_shownWidth = 0, g_shownHeight = 0;
int g_opened = 0;

void PushKey(uint32_t id, SDL_Scancode scancode, bool repeat, uint16_t mod) {
  for (uint32_t type : {uint32_t{SDL_KEYDOWN}, uint32_t{SDL_KEYUP}}) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = id;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
}

void OnBoxOpened(uint32_t id) {
  ++g_opened;
  SDL_Window* window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  ASSERT_NE(surface, nullptr);
  g_shownWidth = surface->w;
  g_shownHeight = surface->h;
  g_shown.assign(static_cast<size_t>(surface->w) * surface->h, 0);
  SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                    SDL_PIXELFORMAT_ARGB8888, g_shown.data(), surface->w * 4);
  for (const Gesture& g : g_gestures) {
    switch (g.kind) {
      case Gesture::Key: PushKey(id, g.scancode, false, 0); break;
      case Gesture::RepeatedKey: PushKey(id, g.scancode, true, 0); break;
      case Gesture::ShiftTab: PushKey(id, SDL_SCANCODE_TAB, false, KMOD_LSHIFT); break;
      case Gesture::Click: {
        const Host::BoxRect& r = g_buttons[static_cast<size_t>(g.button)];
        for (uint32_t type : {uint32_t{SDL_MOUSEBUTTONDOWN}, uint32_t{SDL_MOUSEBUTTONUP}}) {
          SDL_Event e{};
          e.type = type;
          e.button.windowID = id;
          e.button.button = SDL_BUTTON_LEFT;
          e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
          e.button.x = r.x + r.width / 2;
          e.button.y = r.y + r.height / 2;
          SDL_PushEvent(&e);
        }
        break;
      }
      case Gesture::EndSignal: kill(getpid(), SIGTERM); break;
      case Gesture::Close: {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
        break;
      }
    }
  }
}

class DrawnBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::UseRealWindow();
    Platform::Headless::Reset();
    ASSERT_FALSE(Host::IsHeadless()) << "the off-screen video driver did not start";
    Host::Sdl::SetDrawnBoxOpenedHook(OnBoxOpened);
    g_opened = 0;
  }
  void TearDown() override {
    Host::Sdl::SetDrawnBoxOpenedHook(nullptr);
    host_test::LeaveRealWindow();
  }

  // Shows a box as the program does, with the player's gestures.
  static MessageBoxResult Show(const std::u16string& text, const std::u16string& caption, MessageBoxButtons buttons,
                               std::vector<Gesture> gestures) {
    const Host::MessageBoxButtonLayout layout = Host::ButtonLayoutOf(buttons);
    Host::DrawnBox same(Platform::Utf16ToUtf8(text), Platform::Utf16ToUtf8(caption), layout.Labels().data(), layout.count);
    g_buttons.clear();
    for (int i = 0; i < layout.count; ++i) g_buttons.push_back(same.ButtonRect(i));
    g_gestures = std::move(gestures);
    return Platform::ShowMessageBox(text, caption, buttons);
  }

  // The dark pixels of the shown box inside a rectangle.
  static int DarkPixels(const Host::BoxRect& r) {
    int dark = 0;
    for (int y = r.y; y < r.y + r.height && y < g_shownHeight; ++y)
      for (int x = r.x; x < r.x + r.width && x < g_shownWidth; ++x) {
        const uint32_t p = g_shown[static_cast<size_t>(y) * g_shownWidth + x];
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 96) ++dark;
      }
    return dark;
  }
};

// Keys, clicks and the window's close answer as in the window system's
// dialog: the first button on Enter or Space, the last on Escape and on the
// close, the focused one after Tab or the arrows; a held key's repeat
// answers nothing.
TEST_F(DrawnBoxTest, KeysClicksAndCloseGiveTheDialogsAnswers) {
  struct Row {
    const char* gesture;
    MessageBoxButtons buttons;
    std::vector<Gesture> gestures;
    MessageBoxResult answer;
  };
  const Row rows[] = {
      {"Enter", MessageBoxButtons::YesNo, {{Gesture::Key, SDL_SCANCODE_RETURN}}, MessageBoxResult::Yes},
      {"Space", MessageBoxButtons::OkCancel, {{Gesture::Key, SDL_SCANCODE_SPACE}}, MessageBoxResult::Ok},
      {"Right, Enter", MessageBoxButtons::YesNo,
       {{Gesture::Key, SDL_SCANCODE_RIGHT}, {Gesture::Key, SDL_SCANCODE_RETURN}}, MessageBoxResult::No},
      {"Tab, Shift+Tab, Space", MessageBoxButtons::YesNo,
       {{Gesture::Key, SDL_SCANCODE_TAB}, {Gesture::ShiftTab}, {Gesture::Key, SDL_SCANCODE_SPACE}},
       MessageBoxResult::Yes},
      {"Tab, numpad Enter", MessageBoxButtons::OkCancel,
       {{Gesture::Key, SDL_SCANCODE_TAB}, {Gesture::Key, SDL_SCANCODE_KP_ENTER}}, MessageBoxResult::Cancel},
      {"Escape", MessageBoxButtons::YesNo, {{Gesture::Key, SDL_SCANCODE_ESCAPE}}, MessageBoxResult::No},
      {"Escape on OK alone", MessageBoxButtons::Ok, {{Gesture::Key, SDL_SCANCODE_ESCAPE}}, MessageBoxResult::Ok},
      {"the window closed", MessageBoxButtons::OkCancel, {{Gesture::Close}}, MessageBoxResult::Cancel},
      {"a click on No", MessageBoxButtons::YesNo, {{Gesture::Click, SDL_SCANCODE_UNKNOWN, 1}}, MessageBoxResult::No},
      {"a click on OK", MessageBoxButtons::OkCancel, {{Gesture::Click, SDL_SCANCODE_UNKNOWN, 0}},
       MessageBoxResult::Ok},
      {"a held Enter repeating, then Escape", MessageBoxButtons::YesNo,
       {{Gesture::RepeatedKey, SDL_SCANCODE_RETURN}, {Gesture::Key, SDL_SCANCODE_ESCAPE}}, MessageBoxResult::No},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.gesture);
    testing::internal::CaptureStderr();
    const MessageBoxResult answer = Show(u"続けますか？", u"確認", row.buttons, row.gestures);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_opened, 1) << "the runner's own box did not show";
    g_opened = 0;
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(err.find("could not be shown"), std::string::npos) << err;
  }
}

// A Japanese box shows glyphs: its text area holds ink, the ink of two
// different texts differs (a missing glyph would draw the same empty box
// for both), and the caption and button labels are drawn too.
// The focused button, and only it, wears the focus border; it follows the
// focus as the keys move it.
TEST_F(DrawnBoxTest, OnlyTheFocusedButtonWearsTheFocusBorder) {
  const char* const labels[] = {"OK", "Cancel", "Retry"};
  Host::DrawnBox box("Which one?", "Focus", labels, 3);
  ASSERT_TRUE(box.Ready());
  constexpr uint32_t kFocusColour = 0xFF0078D7, kPlainColour = 0xFFADADAD;
  const auto corner = [&box](int button) {
    const Host::BoxRect& r = box.ButtonRect(button);
    return box.Pixels()[static_cast<size_t>(r.y) * box.Width() + r.x];
  };
  for (int focused = 0; focused < 3; ++focused) {
    SCOPED_TRACE(focused);
    ASSERT_EQ(box.Focused(), focused);
    for (int button = 0; button < 3; ++button)
      EXPECT_EQ(corner(button), button == focused ? kFocusColour : kPlainColour) << button;
    EXPECT_EQ(box.Key(Host::BoxKey::Next), -1);
  }
}

TEST_F(DrawnBoxTest, JapaneseTextShowsAsGlyphs) {
  const std::u16string texts[] = {u"コモンイベントデータの読み込みに失敗しました",
                                  u"ゲームデータのバージョンが新しいため起動できま"};
  std::vector<std::vector<uint32_t>> shown;
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(text));
    Show(text, u"読み込みエラー", MessageBoxButtons::Ok, {{Gesture::Key, SDL_SCANCODE_RETURN}});
    ASSERT_EQ(g_opened, 1);
    g_opened = 0;
    const Host::BoxRect textArea{16, 44, g_shownWidth - 32, 20};
    const Host::BoxRect caption{16, 0, g_shownWidth - 32, 28};
    // Glyphs of 22 characters at 16 pixels: well over a few hundred pixels of ink.
    EXPECT_GT(DarkPixels(textArea), 400);
    EXPECT_GT(DarkPixels(caption), 100);
    EXPECT_GT(DarkPixels(g_buttons[0]), 20) << "the OK label";
    std::vector<uint32_t> area;
    for (int y = textArea.y; y < textArea.y + textArea.height; ++y)
      for (int x = textArea.x; x < textArea.x + 200; ++x) area.push_back(g_shown[static_cast<size_t>(y) * g_shownWidth + x]);
    shown.push_back(area);
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0], shown[1]) << "two texts drew the same pixels";
}

// The input script answers a box in a window: its key presses and box
// clicks go to the box while it is open (its frames going on by the clock),
// not to the game. The run states how long a box may wait
// (RUNNER_BOX_SECONDS), so a box the script fails to answer ends as by
// Escape and says so.
TEST_F(DrawnBoxTest, TheInputScriptsKeysAndClicksAnswerTheBox) {
  const Host::MessageBoxButtonLayout yesNo = Host::ButtonLayoutOf(MessageBoxButtons::YesNo);
  Host::DrawnBox same("続けますか？", "確認", yesNo.Labels().data(), yesNo.count);
  const Host::BoxRect no = same.ButtonRect(1);
  struct Row {
    std::string script;
    MessageBoxResult answer;
    bool gameHoldsA = false;  // the game reads A down after the box
  };
  const Row rows[] = {
      {"0 key Enter down\n", MessageBoxResult::Yes},
      {"0 key Right down\n0 key Enter down\n", MessageBoxResult::No},
      {"0 key Escape down\n", MessageBoxResult::No},
      {"0 box click " + std::to_string(no.x + 3) + " " + std::to_string(no.y + 3) + "\n", MessageBoxResult::No},
      {"0 box click 1 1\n5 tap Space\n", MessageBoxResult::Yes},  // a click beside the buttons answers nothing
      // A key that is none of the box's goes on to the game (mended: the box
      // took every scripted press, answering nothing with most of them).
      {"0 key A down\n0 key Escape down\n", MessageBoxResult::No, true},
  };
  const std::string path = host_test::TempPath("box_script.txt");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(row.script.c_str(), file);
    std::fclose(file);
    setenv("RUNNER_INPUT", path.c_str(), 1);
    setenv("RUNNER_FRAMES", "1", 1);
    setenv("RUNNER_BOX_SECONDS", "60", 1);
    Platform::Headless::Reset();
    ASSERT_FALSE(Host::IsHeadless());
    testing::internal::CaptureStderr();
    const MessageBoxResult answer = Show(u"続けますか？", u"確認", MessageBoxButtons::YesNo, {});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("RUNNER_BOX_SECONDS=60 answers it"), std::string::npos) << "the script did not answer the box";
    EXPECT_EQ(g_opened, 1);
    g_opened = 0;
    EXPECT_EQ(answer, row.answer);
    uint8_t keys[256];
    Platform::ReadKeyboard(keys);
    EXPECT_EQ(keys[0x1C] | keys[0x39] | keys[0x01], 0) << "a key the box took reached the game";
    EXPECT_EQ(keys[0x1E] != 0, row.gameHoldsA) << "A, none of the box's keys";
  }
  unsetenv("RUNNER_INPUT");
  unsetenv("RUNNER_FRAMES");
  unsetenv("RUNNER_BOX_SECONDS");
  std::remove(path.c_str());
}

// An end signal (SIGTERM, Ctrl+C) while the runner's box is open answers it
// as Escape does, says so, and stays caught: the program ends in order at its next
// look for a close request.
TEST_F(DrawnBoxTest, AnEndSignalAnswersTheBoxAsEscape) {
  testing::internal::CaptureStderr();
  const MessageBoxResult answer =
      Show(u"ゲーム側がクリップボード情報を要求しています。", u"確認", MessageBoxButtons::YesNo, {{Gesture::EndSignal}});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_opened, 1);
  EXPECT_EQ(answer, MessageBoxResult::No);
  // Standard error says the end signal answered, not the player. Mended: it
  // read "answered No" as if the player had.
  EXPECT_NE(err.find("(Yes/No, the end signal answered No): "), std::string::npos) << err;
  EXPECT_TRUE(Host::EndSignalCaught());
  Host::RestoreEndSignalHandlers();
}

// Once a box in a window is answered, the player still has it to quote:
// every kind goes to standard error with its caption, its text and the
// answer given, as a headless box does.
TEST_F(DrawnBoxTest, BoxesInAWindowGoToStandardErrorWithTheAnswerGiven) {
  struct Row {
    MessageBoxButtons buttons;
    const char* kind;
    MessageBoxResult answer;
  };
  const Row rows[] = {
      {MessageBoxButtons::Ok, "(OK, answered OK)", MessageBoxResult::Ok},
      {MessageBoxButtons::OkCancel, "(OK/Cancel, answered Cancel)", MessageBoxResult::Cancel},
      {MessageBoxButtons::YesNo, "(Yes/No, answered No)", MessageBoxResult::No},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    testing::internal::CaptureStderr();
    const MessageBoxResult answer = Show(u"ゲームデータが見つかりません。\r\nReason two", u"読み込みエラー", row.buttons,
                                         {{Gesture::Key, SDL_SCANCODE_ESCAPE}});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(err, "runner: message box [読み込みエラー] " + std::string(row.kind) +
                       ": ゲームデータが見つかりません。\nrunner: message box | Reason two\n");
  }
}

// A line wider than a box breaks at its last space, words staying whole:
// the box shows the same pixels as the text broken there by hand. A word
// wider than the box alone breaks where it passes the width. Mended: lines
// broke at the character that passed 600 pixels, inside words ("...Game.dat"
// was" / " not found."); a damaged UTF-8 lead byte swallowed the space after
// it, so the line broke inside the next word.
TEST_F(DrawnBoxTest, LinesBreakAtTheirLastSpaceThatFits) {
  const char* const labels[] = {"OK"};
  constexpr int kMaxTextWidth = 600, kPadding = 16;
  const auto lineCount = [&labels](const std::string& text) {
    Host::DrawnBox box(text, "", labels, 1);
    Host::DrawnBox empty("", "", labels, 1);
    return 1 + (box.Height() - empty.Height()) / 20;
  };
  struct Row {
    const char* label;
    std::string head;   // the first line starts so, short words fill it up,
    std::string tail;   // and it ends so
    const char* joint;  // what joins the lines in the text
    std::string second;
  };
  const Row rows[] = {
      {"a missing file's message", "The game data file \"C:/Games/Folder/Data/BasicData", "/Game.dat\" was", " ",
       "not found."},
      {"a damaged byte before the space", "Broken name in C:/Games/Folder", " and \xE3", " ", "following words"},
      {"Japanese after a space", "読み込みに失敗しました。", " ファイル", " ", "見つかりません"},
      {"spaces before the break", "Several", " spaces", "   ", "here"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The first line is filled with short words until the next word does not
    // fit beside it.
    const std::string nextWord = row.second.substr(0, row.second.find(' '));
    std::string first = row.head;
    while (lineCount(first + row.tail + row.joint + nextWord) == 1) first += " ab";
    first += row.tail;
    ASSERT_EQ(lineCount(first), 1);
    Host::DrawnBox whole(first + row.joint + row.second, "Error", labels, 1);
    Host::DrawnBox byHand(first + std::string(row.joint).substr(1) + "\n" + row.second, "Error", labels, 1);
    ASSERT_TRUE(whole.Ready());
    EXPECT_EQ(whole.Width(), byHand.Width());
    ASSERT_EQ(whole.Height(), byHand.Height());
    EXPECT_TRUE(whole.Pixels() == byHand.Pixels()) << "the line broke elsewhere";
  }
  // One word past the width breaks where it passes it: the first line as wide
  // as fits, within one character of the width.
  std::string word = "x";
  while (lineCount(word) == 1) word += "x";
  Host::DrawnBox longWord(word, "Error", labels, 1);
  EXPECT_EQ(longWord.Width() - 2 * kPadding, Host::DrawnBox(word.substr(1), "Error", labels, 1).Width() - 2 * kPadding);
  EXPECT_LE(longWord.Width() - 2 * kPadding, kMaxTextWidth);
  EXPECT_GT(longWord.Width() - 2 * kPadding, kMaxTextWidth - 20);
}

// Japanese text, which puts no spaces between its words, fills each line
// even where it holds a space: it breaks where a line is full, as the same
// text without the space does, and a word that fits a line goes whole to the
// next one as before. Mended: the line broke at its one space and left a
// nearly empty line ("エラー:" alone).
TEST_F(DrawnBoxTest, TextWithoutSpacesBetweenWordsFillsEachLine) {
  const char* const labels[] = {"OK"};
  const auto lines = [&labels](const std::string& text) {
    Host::DrawnBox box(text, "", labels, 1);
    Host::DrawnBox empty("", "", labels, 1);
    return 1 + (box.Height() - empty.Height()) / 20;
  };
  std::string sentence;
  for (int i = 0; i < 6; ++i) sentence += "ゲームデータの読み込みに失敗しました。";
  const std::string head = "エラー:";
  ASSERT_GE(lines(head + sentence), 3);
  // The space costs no line: the text breaks as the same text joined does.
  Host::DrawnBox spaced(head + " " + sentence, "Error", labels, 1);
  Host::DrawnBox joined(head + sentence, "Error", labels, 1);
  ASSERT_TRUE(spaced.Ready());
  EXPECT_EQ(lines(head + " " + sentence), lines(head + sentence));
  EXPECT_EQ(spaced.Height(), joined.Height());
  // Its lines are as full as a line gets: within a character of the widest
  // a box's text may be (600 pixels within its 16-pixel sides).
  EXPECT_GT(spaced.Width() - 2 * 16, 600 - 20);
  // A short Japanese sentence after a space still goes whole to the next
  // line when the line is full (a word that fits a line is kept whole).
  std::string first = head;
  while (lines(first + " ファイルが見つかりません。") == 1) first += "あ";
  Host::DrawnBox whole(first + " ファイルが見つかりません。", "Error", labels, 1);
  Host::DrawnBox byHand(first + "\nファイルが見つかりません。", "Error", labels, 1);
  EXPECT_EQ(whole.Height(), byHand.Height());
  EXPECT_TRUE(whole.Pixels() == byHand.Pixels()) << "the short sentence broke elsewhere";
}

}  // namespace
