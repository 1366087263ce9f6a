#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/host/host_state.h"
#include "platform/host/system_info.h"
#include "platform/encoding.h"
#include "platform/system.h"
#include "platform/timing.h"
#include "tests/platform/host/host_test_support.h"
#include "tests/platform/host/sdl_window_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/whole_file.h"

namespace {

using host_test::HostTest;
namespace Headless = Platform::Headless;
namespace Host = Platform::Host;
using Platform::MessageBoxButtons;
using Platform::MessageBoxResult;

using SystemTest = HostTest;

TEST_F(SystemTest, MessageBoxesAreRecordedAndAnsweredAtOnce) {
  EXPECT_EQ(Platform::ShowMessageBox(u"起動に失敗しました。", u"エラー"), MessageBoxResult::Ok);
  EXPECT_EQ(Platform::ShowMessageBox(u"Save?", u"確認", MessageBoxButtons::YesNo),
            MessageBoxResult::Yes);
  EXPECT_EQ(Platform::ShowMessageBox(u"Go on?", u"Q", MessageBoxButtons::OkCancel),
            MessageBoxResult::Ok);
  Platform::QueueMessageBoxAnswer(MessageBoxResult::No);
  Platform::QueueMessageBoxAnswer(MessageBoxResult::Cancel);
  EXPECT_EQ(Platform::ShowMessageBox(u"a", u"b", MessageBoxButtons::YesNo), MessageBoxResult::No);
  EXPECT_EQ(Platform::ShowMessageBox(u"c", u"d", MessageBoxButtons::OkCancel),
            MessageBoxResult::Cancel);
  EXPECT_EQ(Platform::ShowMessageBox(u"e", u"f", MessageBoxButtons::YesNo), MessageBoxResult::Yes);

  const auto& boxes = Platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(boxes[0].text, u"起動に失敗しました。");
  EXPECT_EQ(boxes[0].caption, u"エラー");
  EXPECT_EQ(boxes[0].buttons, MessageBoxButtons::Ok);
  EXPECT_EQ(boxes[1].buttons, MessageBoxButtons::YesNo);
  EXPECT_EQ(boxes[4].text, u"c");
  Platform::ClearRecordedMessageBoxes();
  EXPECT_TRUE(Platform::RecordedMessageBoxes().empty());
  // A box takes no virtual time.
  EXPECT_EQ(Platform::ReadMicroseconds(), 0);
}

// A box on standard error: each line of the program's text under a prefix
// of its own, so a game's text in it neither starts a line that reads like
// one of the program's nor steers the terminal.
TEST_F(SystemTest, BoxesOnStandardErrorPrintEachLineUnderItsPrefix) {
  struct Case {
    const char* label;
    std::u16string text, caption;
    std::string printed;
  };
  std::u16string hundredLines;
  for (int i = 0; i < 100; ++i) hundredLines += u"x\n";
  std::string sixtyFour;
  for (int i = 1; i < 64; ++i) sixtyFour += "runner: message box | x\n";
  const Case cases[] = {
      {"one line", u"one line", u"Error!", "runner: message box [Error!] (OK, answered OK): one line\n"},
      {"the program's line breaks", u"first\r\nsecond\n", u"E",
       "runner: message box [E] (OK, answered OK): first\nrunner: message box | second\n"},
      {"a lone carriage return ends a line too", u"Failed:\r C:/x\r\n\r\nend", u"E",
       "runner: message box [E] (OK, answered OK): Failed:\nrunner: message box |  C:/x\n"
       "runner: message box | \nrunner: message box | end\n"},
      {"a name with terminal controls and a line of its own",
       u"file \"a\x1b]0;title\x07\nrunner: forged\u009b" u"2J\" is missing", u"Cap\x1b[2J",
       "runner: message box [Cap\\x1b[2J] (OK, answered OK): file \"a\\x1b]0;title\\x07\n"
       "runner: message box | runner: forged\\u009b2J\" is missing\n"},
      {"a hundred lines", hundredLines, u"E",
       "runner: message box [E] (OK, answered OK): x\n" + sixtyFour +
           "runner: message box | ...(72 more bytes left out)\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    Platform::ShowMessageBox(c.text, c.caption);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.label;
    EXPECT_EQ(Platform::RecordedMessageBoxes().back().text, c.text) << c.label;
  }
}

// The boxes of a run are recorded for what reads them, not kept without end:
// the newest kMaxRecordedMessageBoxes stay, and a text of megabytes is cut
// to what a box shows and prints (its start and a line counting the rest)
// before it is converted, printed or recorded. Mended: every box was kept
// whole for the run (46 boxes of a 32 MiB text took 3.9 GB).
TEST_F(SystemTest, TheRecordedBoxesAndTheirTextsStayWithinTheirBounds) {
  const size_t shown = Platform::kMaxRecordedMessageBoxes + 6;
  testing::internal::CaptureStderr();
  const auto& boxes = Platform::RecordedMessageBoxes();
  // Never more than the bound, after any box (not only after some counts).
  size_t most = 0;
  for (size_t i = 0; i < shown; ++i) {
    Platform::ShowMessageBox(u"box " + Platform::Utf8ToUtf16(std::to_string(i)), u"E");
    most = std::max(most, boxes.size());
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(most, Platform::kMaxRecordedMessageBoxes);
  ASSERT_EQ(boxes.size(), Platform::kMaxRecordedMessageBoxes);
  EXPECT_EQ(boxes.front().text, u"box 6") << "the oldest boxes leave first";
  EXPECT_EQ(boxes.back().text, u"box " + Platform::Utf8ToUtf16(std::to_string(shown - 1)));

  struct Row {
    const char* label;
    size_t units;  // of the text, all "a" but a surrogate pair across the cut
    bool pairAcrossTheCut;
    size_t kept;  // units kept of the text
  };
  const size_t cut = Platform::kMaxBoxTextUnits;
  const Row rows[] = {
      {"at the bound", cut, false, cut},
      {"one unit past", cut + 1, false, cut},
      {"32 MiB", size_t{16} << 20, false, cut},
      {"a pair across the cut is left out whole", cut + 5, true, cut - 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Platform::ClearRecordedMessageBoxes();
    std::u16string text(row.units, u'a');
    if (row.pairAcrossTheCut) {
      text[cut - 1] = 0xD83D;
      text[cut] = 0xDE00;
    }
    testing::internal::CaptureStderr();
    Platform::ShowMessageBox(text, u"E");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(Platform::RecordedMessageBoxes().size(), 1u);
    const std::u16string& recorded = Platform::RecordedMessageBoxes().back().text;
    if (row.kept == row.units) {
      EXPECT_EQ(recorded, text);
      continue;
    }
    const std::string note = "...(" + std::to_string(row.units - row.kept) + " more characters left out)";
    EXPECT_EQ(recorded, text.substr(0, row.kept) + u"\n" + Platform::Utf8ToUtf16(note));
    EXPECT_NE(err.find("runner: message box | " + note + "\n"), std::string::npos) << err.substr(0, 300);
    EXPECT_LT(err.size(), size_t{8} << 10);
  }
}

// The buttons a shown box offers, and what each answers: a question is
// asked with Yes and No, a confirmation with OK and Cancel, a notice with OK
// alone.
TEST(SystemInfo, MessageBoxesOfferTheButtonsOfTheirKind) {
  struct Case {
    MessageBoxButtons buttons;
    std::vector<std::string> labels;
    std::vector<MessageBoxResult> answers;
  };
  const Case cases[] = {
      {MessageBoxButtons::Ok, {"OK"}, {MessageBoxResult::Ok}},
      {MessageBoxButtons::OkCancel, {"OK", "Cancel"}, {MessageBoxResult::Ok, MessageBoxResult::Cancel}},
      {MessageBoxButtons::YesNo, {"Yes", "No"}, {MessageBoxResult::Yes, MessageBoxResult::No}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels.back());
    const Host::MessageBoxButtonLayout layout = Host::ButtonLayoutOf(c.buttons);
    ASSERT_EQ(layout.count, static_cast<int>(c.labels.size()));
    for (int i = 0; i < layout.count; ++i) {
      EXPECT_EQ(layout.labels[i], c.labels[static_cast<size_t>(i)]);
      EXPECT_EQ(layout.answers[i], c.answers[static_cast<size_t>(i)]);
    }
  }
  // A box closed without a button answers as its last (escape) button;
  // each button pressed answers as itself.
  const int pressed[][3] = {{-1, 1, 0}, {-1, 2, 1}, {0, 1, 0}, {0, 2, 0}, {1, 2, 1}};
  for (const auto& [result, count, button] : pressed)
    EXPECT_EQ(Host::PressedButton(result, count), button) << result << " of " << count;
}

TEST_F(SystemTest, ClipboardKeepsWideTextInHeadlessRuns) {
  EXPECT_EQ(Platform::GetClipboardTextW(), u"");
  EXPECT_TRUE(Platform::SetClipboardTextW(u"テキスト😀"));
  EXPECT_EQ(Platform::GetClipboardTextW(), u"テキスト😀");
}

TEST_F(SystemTest, EnvironmentValues) {
  setenv("RUNNER_TEST_VALUE", "abc", 1);
  EXPECT_EQ(Platform::GetEnvironmentValue("RUNNER_TEST_VALUE"), std::optional<std::string>("abc"));
  unsetenv("RUNNER_TEST_VALUE");
  EXPECT_FALSE(Platform::GetEnvironmentValue("RUNNER_TEST_VALUE").has_value());
  EXPECT_FALSE(Platform::GetEnvironmentValue(nullptr).has_value());
}

TEST(SystemInfo, LanguageNamesFromLocaleNames) {
  struct Case {
    const char* locale;
    const char* name;
  } cases[] = {
      {"ja_JP.UTF-8", "Japanese"}, {"ja", "Japanese"},     {"ja_JP.eucJP@x", "Japanese"},
      {"en_US.UTF-8", "English"},  {"de_DE", "German"},    {"fr_CA.UTF-8", "French"},
      {"zh_TW.UTF-8", "Chinese"},  {"ko_KR", "Korean"},    {"C", "English"},
      {"POSIX", "English"},        {"", "English"},        {"JA_jp", "Japanese"},
  };
  for (const Case& c : cases) EXPECT_EQ(Host::LanguageNameFromLocale(c.locale), c.name) << c.locale;
}

TEST(SystemInfo, MessagesLocaleTakesLcAllThenLcMessagesThenLang) {
  EXPECT_EQ(Host::EffectiveMessagesLocale("ja_JP", "de_DE", "fr_FR"), "ja_JP");
  EXPECT_EQ(Host::EffectiveMessagesLocale("", "de_DE", "fr_FR"), "de_DE");
  EXPECT_EQ(Host::EffectiveMessagesLocale(nullptr, nullptr, "fr_FR"), "fr_FR");
  EXPECT_EQ(Host::EffectiveMessagesLocale(nullptr, "", ""), "");
}

TEST_F(SystemTest, SystemLanguageNameReadsTheEnvironment) {
  const char* saved[3];
  std::string keep[3];
  const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (int i = 0; i < 3; ++i) {
    saved[i] = std::getenv(names[i]);
    if (saved[i]) keep[i] = saved[i];
  }
  unsetenv("LC_ALL");
  setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(Platform::SystemLanguageName(), "Japanese");
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(Platform::SystemLanguageName(), "German");
  for (int i = 0; i < 3; ++i) {
    if (saved[i])
      setenv(names[i], keep[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

TEST(SystemInfo, MemAvailableFromMeminfo) {
  EXPECT_EQ(Host::ParseMemAvailable("MemTotal:       16314460 kB\n"
                                    "MemFree:         1290000 kB\n"
                                    "MemAvailable:    8000000 kB\n"),
            8000000ull * 1024);
  EXPECT_EQ(Host::ParseMemAvailable("MemTotal: 5 kB\n"), 0u);
  EXPECT_EQ(Host::ParseMemAvailable(""), 0u);
  EXPECT_GT(Platform::AvailablePhysicalMemory(), 0u);
}

TEST(SystemInfo, StatedMemorySizeOverridesTheMachine) {
  setenv("RUNNER_MEMORY_MB", "512", 1);
  EXPECT_EQ(Platform::AvailablePhysicalMemory(), 512ull << 20);
  setenv("RUNNER_MEMORY_MB", "12x", 1);  // not a number: the machine's own figure
  EXPECT_NE(Platform::AvailablePhysicalMemory(), 12ull << 20);
  EXPECT_GT(Platform::AvailablePhysicalMemory(), 0u);
  unsetenv("RUNNER_MEMORY_MB");
}

TEST(SystemInfo, DocumentsFolderFromUserDirs) {
  const std::string file =
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/ドキュメント\"\n";
  EXPECT_EQ(Host::DocumentsFolderFromUserDirs(file, "/home/u"), "/home/u/ドキュメント");
  EXPECT_EQ(Host::DocumentsFolderFromUserDirs("XDG_DOCUMENTS_DIR=\"/data/docs/\"\n", "/home/u"),
            "/data/docs");
  // Relative paths are not valid in the file; the default follows.
  EXPECT_EQ(Host::DocumentsFolderFromUserDirs("XDG_DOCUMENTS_DIR=\"docs\"\n", "/home/u"),
            "/home/u/Documents");
  EXPECT_EQ(Host::DocumentsFolderFromUserDirs("# XDG_DOCUMENTS_DIR=\"/x\"\n", "/home/u"),
            "/home/u/Documents");
  EXPECT_EQ(Host::DocumentsFolderFromUserDirs("", "/home/u"), "/home/u/Documents");
  EXPECT_EQ(Host::DocumentsFolderFromUserDirs("", ""), "");
  EXPECT_EQ(Host::DocumentsFolderFromUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/D\"\r\n", ""), "");
}

TEST_F(SystemTest, DocumentsFolderReadsTheUserDirsFile) {
  const std::string config = host_test::TempPath("config");
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  std::string keepConfig = savedConfig ? savedConfig : "";
  const std::string dir = std::filesystem::absolute(config).string();
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir + "/user-dirs.dirs");
    out << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  }
  setenv("HOME", "/home/tester", 1);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  EXPECT_EQ(Platform::DocumentsFolder(), "/home/tester/Papers");
  setenv("XDG_CONFIG_HOME", (dir + "/missing").c_str(), 1);
  EXPECT_EQ(Platform::DocumentsFolder(), "/home/tester/Documents");
  setenv("HOME", savedHome.c_str(), 1);
  if (savedConfig)
    setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  std::remove((dir + "/user-dirs.dirs").c_str());
  std::remove(dir.c_str());
}

TEST(SystemInfo, LocalTimeSettingsAndArithmetic) {
  Platform::LocalTime t{};
  ASSERT_TRUE(Host::ParseLocalTimeSetting("2024-03-05 07:08:09", &t));
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 5);
  EXPECT_EQ(t.hour, 7);
  EXPECT_EQ(t.minute, 8);
  EXPECT_EQ(t.second, 9);
  EXPECT_EQ(t.weekday, 2);  // a Tuesday
  ASSERT_TRUE(Host::ParseLocalTimeSetting("2024-02-29T23:59:59.250", &t));
  EXPECT_EQ(t.milliseconds, 250);
  for (const char* bad : {"2023-02-29 00:00:00", "2024-13-01 00:00:00", "2024-01-01",
                          "2024-01-01 24:00:00", "2024-01-01x00:00:00", "yesterday",
                          "2024-01-01 00:00:00.5", ""})
    EXPECT_FALSE(Host::ParseLocalTimeSetting(bad, &t)) << bad;

  Platform::LocalTime base{2024, 2, 28, 23, 59, 59, 900, 3};
  Platform::LocalTime later = Host::AddMicroseconds(base, 100000 + 86400000000LL);
  EXPECT_EQ(later.year, 2024);
  EXPECT_EQ(later.month, 3);
  EXPECT_EQ(later.day, 1);
  EXPECT_EQ(later.hour, 0);
  EXPECT_EQ(later.second, 0);
  EXPECT_EQ(later.milliseconds, 0);
  EXPECT_EQ(later.weekday, 5);  // Friday
  Platform::LocalTime newYear = Host::AddMicroseconds({1999, 12, 31, 23, 59, 59, 0, 0}, 1000000);
  EXPECT_EQ(newYear.year, 2000);
  EXPECT_EQ(newYear.month, 1);
  EXPECT_EQ(newYear.day, 1);
  EXPECT_EQ(newYear.weekday, 6);  // Saturday
}

TEST_F(SystemTest, HeadlessLocalTimeIsFixedAndFollowsTheVirtualClock) {
  Platform::LocalTime a = Platform::ReadLocalTime();
  Platform::LocalTime b = Platform::ReadLocalTime();
  EXPECT_EQ(a.year, b.year);
  EXPECT_EQ(a.second, b.second);
  EXPECT_EQ(a.milliseconds, b.milliseconds);
  setenv("RUNNER_LOCAL_TIME", "2024-03-05 07:08:09", 1);
  Platform::LocalTime c = Platform::ReadLocalTime();
  EXPECT_EQ(c.year, 2024);
  EXPECT_EQ(c.minute, 8);
  EXPECT_EQ(c.second, 9);
  Platform::WaitMilliseconds(61000);
  Platform::LocalTime d = Platform::ReadLocalTime();
  EXPECT_EQ(d.minute, 9);
  EXPECT_EQ(d.second, 10);
}

TEST_F(SystemTest, DesktopOpensAreRecordedNotRun) {
  EXPECT_TRUE(Platform::OpenWithDesktop("https://example.com/a b"));
  EXPECT_TRUE(Platform::OpenWithDesktop("DebugLog.txt"));
  ASSERT_EQ(Headless::RecordedDesktopOpens().size(), 2u);
  EXPECT_EQ(Headless::RecordedDesktopOpens()[0], "https://example.com/a b");
  EXPECT_EQ(Headless::RecordedDesktopOpens()[1], "DebugLog.txt");
}

TEST_F(SystemTest, LogIsWrittenOnlyWhenEnabledWithCrLfLines) {
  const std::string path = host_test::TempPath("log.txt");
  std::remove(path.c_str());
  setenv("RUNNER_LOG_FILE", path.c_str(), 1);
  Platform::AppendLog("not written\n");
  EXPECT_EQ(ReadWholeFile(path), "");
  Platform::EnableLog(true);
  Platform::AppendLog("Main 初期化開始\n");
  Platform::AppendLogWide(u"同時に開けるファイルの数が限界を超えました\n");
  Platform::AppendLog("already\r\n");
  Platform::EnableLog(false);
  Platform::AppendLog("off again\n");
  EXPECT_EQ(ReadWholeFile(path),
            "Main 初期化開始\r\n同時に開けるファイルの数が限界を超えました\r\nalready\r\n");
  std::remove(path.c_str());
}

// A line logged every frame filled the disk: past its limit the log holds
// the lines that fit and one closing line, and nothing more for the run.
TEST_F(SystemTest, LogStopsAtItsLimitWithOneClosingLine) {
  const std::string path = host_test::TempPath("limited-log.txt");
  std::remove(path.c_str());
  setenv("RUNNER_LOG_FILE", path.c_str(), 1);
  Platform::EnableLog(true, 100);
  // 9 bytes each with CR LF: eleven fit in 100.
  for (int i = 10; i < 40; ++i) Platform::AppendLog("line " + std::to_string(i) + "\n");
  std::string expected;
  for (int i = 10; i < 21; ++i) expected += "line " + std::to_string(i) + "\r\n";
  expected += "The log reached its limit of 100 bytes: later lines are not written\r\n";
  EXPECT_EQ(ReadWholeFile(path), expected);
  Platform::EnableLog(false);
  std::remove(path.c_str());
}

TEST(LogText, LineFeedsBecomeCrLf) {
  EXPECT_EQ(Host::ToCrLf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
}

}  // namespace

namespace {

TEST(LocalTimeShift, CrossesDaysMonthsYearsBothWays) {
  struct Case {
    Platform::LocalTime from;
    int64_t seconds;
    int year, month, day, hour, minute, second, weekday;
  };
  const Case cases[] = {
      // 2024-12-31 23:59:30 (a Tuesday) + 45 s -> 2025-01-01 00:00:15, Wednesday.
      {{2024, 12, 31, 23, 59, 30, 0, 2}, 45, 2025, 1, 1, 0, 0, 15, 3},
      // 2024-03-01 00:00:00 - 1 s -> leap day 2024-02-29 23:59:59, Thursday.
      {{2024, 3, 1, 0, 0, 0, 0, 5}, -1, 2024, 2, 29, 23, 59, 59, 4},
      // 2023-03-01 00:00:00 - 1 day -> 2023-02-28, Tuesday.
      {{2023, 3, 1, 0, 0, 0, 0, 3}, -86400, 2023, 2, 28, 0, 0, 0, 2},
      {{2020, 1, 1, 9, 0, 0, 0, 3}, 0, 2020, 1, 1, 9, 0, 0, 3},
      // 2024-03-02 23:59:59 (a Saturday) + 1 s -> 2024-03-03, Sunday: weekday 0.
      {{2024, 3, 2, 23, 59, 59, 0, 6}, 1, 2024, 3, 3, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Platform::LocalTime t = Platform::ShiftLocalTime(c.from, c.seconds);
    EXPECT_EQ(t.year, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day, c.day);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_EQ(t.second, c.second);
    EXPECT_EQ(t.weekday, c.weekday);
  }
}

}  // namespace

namespace {

TEST(UtcTime, DiffersFromLocalTimeByTheZoneOffset) {
  const char* oldTz = std::getenv("TZ");
  const std::string savedTz = oldTz ? oldTz : "";
  setenv("TZ", "JST-9", 1);
  tzset();
  setenv("RUNNER_LOCAL_TIME", "real", 1);
  Platform::LocalTime local{}, utc{};
  for (int attempt = 0; attempt < 3; ++attempt) {  // both read within one second
    local = Platform::ReadLocalTime();
    utc = Platform::ReadUtcTime();
    if (local.second == utc.second) break;
  }
  const int minutes = ((local.hour - utc.hour + 24) % 24) * 60 + (local.minute - utc.minute);
  EXPECT_EQ(minutes, 9 * 60);
  unsetenv("RUNNER_LOCAL_TIME");
  // Headless without a real clock: one repeatable clock for both.
  EXPECT_EQ(Platform::ReadUtcTime().hour, Platform::ReadLocalTime().hour);
  if (oldTz) {
    setenv("TZ", savedTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace

namespace {

// With a display the desktop's opener (xdg-open on the search path) is
// started on its own: the call comes back at once while the opener still
// runs, the opener gets the name as it was given, and a missing opener or
// an empty name is a failure.
using DesktopOpenerTest = host_test::SdlWindowFixture;

TEST_F(DesktopOpenerTest, TheOpenerRunsOnItsOwnWithTheNameAndAMissingOneFails) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::absolute(host_test::TempPath("opener"));
  const fs::path empty = fs::absolute(host_test::TempPath("no_opener"));
  fs::remove_all(folder);
  fs::remove_all(empty);
  fs::create_directories(folder);
  fs::create_directories(empty);
  // Waits until the test lets it go, then says what it was asked to open.
  // Its own bound (ten minutes, far past the test program's CTest time
  // limit) only keeps an opener left over by a hung test from waiting for
  // ever; on any machine the test lets it go first.
  std::ofstream(folder / "xdg-open") << "#!/bin/sh\n"
                                        "dir=\"${0%/*}\"\n"
                                        "n=0\n"
                                        "while [ ! -e \"$dir/go\" ] && [ $n -lt 12000 ]; do /bin/sleep 0.05; n=$((n+1)); done\n"
                                        "if [ -e \"$dir/go\" ]; then printf '%s' \"$1\" > \"$dir/said\"; "
                                        "else printf 'never let go' > \"$dir/said\"; fi\n"
                                        "/bin/mv \"$dir/said\" \"$dir/opened\"\n";
  fs::permissions(folder / "xdg-open", fs::perms::owner_all);
  {
    ScopedEnvironment path("PATH", folder.string());
    EXPECT_FALSE(Platform::OpenWithDesktop(""));
    EXPECT_TRUE(Platform::OpenWithDesktop("https://example.com/a b"));
    std::ofstream(folder / "go") << "go";
    // However long the opener takes to start on a busy machine.
    while (!fs::exists(folder / "opened")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadWholeFile((folder / "opened").string()), "https://example.com/a b");
  }
  {
    ScopedEnvironment path("PATH", empty.string());
    EXPECT_FALSE(Platform::OpenWithDesktop("https://example.com/"));
  }
  EXPECT_TRUE(Platform::Headless::RecordedDesktopOpens().empty());
  fs::remove_all(folder);
  fs::remove_all(empty);
}

}  // namespace
