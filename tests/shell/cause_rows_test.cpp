// The cause line as the band shows it: paths relative to the game folder,
// the game folder by its name, a second row where the line is wider than
// the screen (between words, never inside a character), and the band on a
// 640-pixel screen drawing that second row inside itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/text.h"
#include "platform/window.h"
#include "shell/errors/cause_rows.h"
#include "shell/errors/error_box.h"
#include "tests/shell/shell_run_fixture.h"

namespace {

using Rows = std::vector<std::string>;
constexpr size_t kManyRows = 20;

// Whether every row is whole UTF-8 (no character cut at either end).
bool WholeCharacters(const Rows& rows) {
  for (const std::string& row : rows) {
    for (size_t at = 0; at < row.size();) {
      const unsigned char c = static_cast<unsigned char>(row[at]);
      const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (length == 0 || at + length > row.size()) return false;
      for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(row[at + k]) & 0xC0) != 0x80) return false;
      at += length;
    }
  }
  return true;
}

std::string WithoutSpaces(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (c != ' ') out.push_back(c);
  return out;
}

// The parts of a cause that are not paths (runs of printable ASCII holding
// a '/'), spaces dropped: the reason, each part of which the rows must hold.
std::vector<std::string> ReasonParts(std::string_view cause) {
  std::vector<std::string> parts(1);
  for (size_t at = 0; at < cause.size();) {
    size_t end = at;
    while (end < cause.size() && cause[end] > ' ' && cause[end] < 0x7F) ++end;
    const std::string_view run = cause.substr(at, end - at);
    if (end > at && run.find('/') != std::string_view::npos) {
      parts.emplace_back();
      at = end;
    } else if (end > at) {
      parts.back().append(run);
      at = end;
    } else {
      if (cause[at] != ' ') parts.back().push_back(cause[at]);
      ++at;
    }
  }
  std::erase(parts, std::string());
  return parts;
}

// Every part of the reason is in the rows, whole.
void ExpectTheWholeReason(std::string_view cause, const Rows& rows) {
  std::string shown;
  for (const std::string& row : rows) shown += WithoutSpaces(row);
  for (const std::string& part : ReasonParts(cause)) EXPECT_NE(shown.find(part), std::string::npos) << part;
}

TEST(CauseRows, PathsInTheGameFolderAreGivenRelativeToIt) {
  const std::vector<std::string> folders{"/home/pat/Games/My First Game/", "/mnt/disk/games/first/"};
  struct Case {
    const char* cause;
    const char* shown;
  };
  const Case cases[] = {
      {"/home/pat/Games/My First Game/Save/SaveData01.sav cannot be written: a file stands where the folder "
       "/home/pat/Games/My First Game/Save must be",
       "Save/SaveData01.sav cannot be written: a file stands where the folder Save must be"},
      // The game folder itself, by its name.
      {"the folder /home/pat/Games/My First Game is on a read-only file system",
       "the folder My First Game is on a read-only file system"},
      {"the folder /home/pat/Games/My First Game: no room", "the folder My First Game: no room"},
      // The game folder's real path (a link led there) is shortened as well.
      {"the disk is full: there is no room for /mnt/disk/games/first/Game.ini",
       "the disk is full: there is no room for Game.ini"},
      // A folder whose name only begins as the game folder's, and paths
      // elsewhere, stay as they are.
      {"/home/pat/Games/My First Game2/a.png and /usr/share/fonts/a.ttf",
       "/home/pat/Games/My First Game2/a.png and /usr/share/fonts/a.ttf"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortenedCausePaths(c.cause, folders), c.shown) << c.cause;
}

TEST(CauseRows, ALineOfMegabytesIsCutToWhatABandCanShowAtACharactersBoundary) {
  std::string cause = "x";
  for (int i = 0; i < 1 << 20; ++i) cause += "\xE3\x81\x82";  // あ
  const std::string shown = ShortenedCausePaths(cause, {"/g/"});
  EXPECT_LE(shown.size(), 16u * 1024);
  EXPECT_GT(shown.size(), 1000u);
  EXPECT_EQ((shown.size() - 1) % 3, 0u) << "whole characters only";
}

TEST(CauseRows, AWideLineBreaksOntoASecondRowBetweenWords) {
  // A row fits when it holds at most `room` bytes.
  auto rows = [](const std::string& cause, size_t room) {
    return CauseRows(cause, [room](std::string_view row) { return row.size() <= room; }, kManyRows);
  };
  struct Case {
    const char* name;
    std::string cause;
    size_t room;
    Rows rows;
  };
  const Case cases[] = {
      {"fits", "a file stands where", 19, {"a file stands where"}},
      {"fits whole with a path wider than half a row", "at /games/first/Save/SaveData01.sav", 40,
       {"at /games/first/Save/SaveData01.sav"}},
      {"at the last space that fits", "a file stands where the folder Save must be", 20,
       {"a file stands where", "the folder Save must", "be"}},
      {"a space just past the room", "abcd efgh", 4, {"abcd", "efgh"}},
      {"no space: at the room", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"the rest takes the rows it needs", "aaa bbbbbbbbbb c", 4, {"aaa", "bbbb", "bbbb", "bb c"}},
      {"three rows between words", "aaa bbb ccc ddd", 7, {"aaa bbb", "ccc ddd"}},
      {"never inside a character", "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82", 7,
       {"\xE3\x81\x82\xE3\x81\x82", "\xE3\x81\x82\xE3\x81\x82"}},
      {"a wide character first, then narrow ones", "\xE3\x81\x82" "ab", 4, {"\xE3\x81\x82" "a", "b"}},
      {"nothing fits: the line whole", "abc", 0, {"abc"}},
      {"empty", "", 10, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rows(c.cause, c.room), c.rows) << c.name;
}

// A cause wider than two rows: its long paths shortened in their middle
// (the file's name kept at the end), then as many rows as the reason needs,
// so that what corrects the band's advice is never what is cut.
TEST(CauseRows, TheReasonAlwaysShowsLongPathsShortenedInTheirMiddle) {
  const std::string deep = "/media/pat/backup_drive/old_games/2019/collected/the_first_journey/copy";
  const std::string spaced = "/media/pat/backup drive/old games/2019/collected/the first journey/copy";
  const std::string japanese =
      "このユーザーに許されたディスク容量を使い切り、ファイルを書き込む空きがありません。"
      "別のフォルダーにゲームを移すか、不要なファイルを消してください";
  struct Case {
    const char* name;
    std::string cause;
    size_t room;  // bytes a row holds
    std::vector<std::string> keptEnds;  // the paths' ends that must show
  };
  const Case cases[] = {
      {"a deep folder twice, 80 bytes a row",
       deep + "/Save/SaveData01.sav cannot be written: a file stands where the folder " + deep +
           "/Save must be (move the file away and start again)",
       80, {"SaveData01.sav", "/Save"}},
      {"one path longer than a row", "the font " + deep + deep + "/Fonts/journey.ttf could not be loaded", 40,
       {"journey.ttf"}},
      {"a long Japanese cause without spaces", japanese, 60, {}},
      {"a Japanese cause naming a deep path",
       deep + "/Game.iniに書き込めません：フォルダー" + deep + " に書き込む権限がありません", 60, {"Game.ini"}},
      {"narrow rows", "Game.ini cannot be written: the disk is full and there is no room for " + deep + "/Game.ini",
       24, {"Game.ini"}},
      // A path with spaces goes on word by word: every word shows.
      {"a path with spaces", spaced + "/Save/SaveData01.sav cannot be written: a file stands where the folder " +
                                 spaced + "/Save must be", 60, {"collected/the", "SaveData01.sav", "/Save"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fits = [room = c.room](std::string_view row) { return row.size() <= room; };
    const Rows rows = CauseRows(c.cause, fits, kManyRows);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_LT(rows.size(), kManyRows);
    EXPECT_TRUE(WholeCharacters(rows));
    for (const std::string& row : rows) EXPECT_TRUE(fits(row)) << row;
    ExpectTheWholeReason(c.cause, rows);
    std::string shown;
    for (const std::string& row : rows) shown += row;
    for (const std::string& end : c.keptEnds) EXPECT_NE(shown.find(end), std::string::npos) << end;
    if (c.cause.find(deep) != std::string::npos) {
      EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos) << "a path shortened with an ellipsis";
      EXPECT_EQ(shown.find(deep), std::string::npos) << "no path longer than half a row stays whole";
    }
  }
  // A path that fits in half a row stays whole; the rows end at maxRows,
  // the last one holding the rest.
  const std::string shortPath = "Save/SaveData01.sav cannot be written: a file stands where the folder Save must be";
  const Rows two = CauseRows(shortPath, [](std::string_view row) { return row.size() <= 50; }, kManyRows);
  EXPECT_EQ(two, (Rows{"Save/SaveData01.sav cannot be written: a file", "stands where the folder Save must be"}));
  const Rows capped = CauseRows("aa bb cc dd ee", [](std::string_view row) { return row.size() <= 2; }, 3);
  EXPECT_EQ(capped, (Rows{"aa", "bb", "cc dd ee"}));
}

class BandCauseTest : public ShellRunTest {
 protected:
  void SetUp() override {
    ShellRunTest::SetUp();
    g_ExeFolder = folder_;
    g_ScreenWidth = 640;
    g_ScreenHeight = 480;
    ASSERT_EQ(Platform::SetScreenMode(640, 480, 32, 60), 0);
    ASSERT_EQ(Platform::StartUp(), 0);
    g_RuntimeState = RuntimeState();
    SetErrorBoxShowsReports(true);
  }
  void TearDown() override {
    SetErrorBoxShowsReports(false);
    ShellRunTest::TearDown();
  }
  // Pixels of the presented band in rows [top, bottom): pale yellow ones
  // (the cause's colour), their rightmost column, and band-green ones.
  struct Seen {
    int yellow = 0, rightmost = -1, green = 0;
  };
  Seen Look(int top, int bottom) {
    Platform::Headless::Frame frame;
    EXPECT_TRUE(Platform::Headless::GetFrame(0, &frame));
    Seen seen;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < frame.width; ++x) {
        const uint32_t p = frame.pixels[static_cast<size_t>(y * frame.width + x)];
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r > 0x80 && g > 0x80 && b + 0x30 < r && b + 0x30 < g) {
          ++seen.yellow;
          seen.rightmost = std::max(seen.rightmost, x);
        }
        if (r < 0x10 && g > 0x20 && g < 0x50 && b < 0x10) ++seen.green;
      }
    return seen;
  }
};

// The line on a 640-pixel game: the folder that is wrong shows, in
// a second row inside the band; a cause that fits keeps one row and the
// band its old height.
TEST_F(BandCauseTest, AWideCauseTakesASecondRowInsideTheBandAt640Pixels) {
  const std::string deep = folder_ + "Games/My First Game/";
  std::filesystem::create_directories(deep);
  g_ExeFolder = deep;
  const std::string wide = deep + "Save/SaveData01.sav cannot be written: a file stands where the folder " + deep +
                           "Save must be (it was copied there from an old backup of the whole game folder)";
  const std::string narrow = deep + "Save/SaveData01.sav cannot be written: a file stands where the folder " + deep +
                             "Save must be";
  // The band's font, as the band selects it: the wide line does not fit in
  // one row even shortened, and breaks with the folder in view.
  SelectSystemFont();
  const Rows rows = CauseRows(
      ShortenedCausePaths(wide, {deep}),
      [](std::string_view row) { return !Platform::TextReachesWidthDefault(row, 640 - 14); }, kManyRows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].rfind("Save/SaveData01.sav cannot be written: a file stands where the folder Save must be", 0), 0u)
      << rows[0];
  struct Case {
    const char* name;
    const std::string* cause;
    bool second;
  };
  for (const Case& c : {Case{"wide", &wide, true}, Case{"narrow", &narrow, false}}) {
    SCOPED_TRACE(c.name);
    Platform::ClearTarget();
    ShowErrorBoxWithCause(*c.cause, false, "Error: the save data could not be saved", "Save/SaveData01.sav", "");
    const Seen first = Look(272, 284), second = Look(284, 298), below = Look(298, 310);
    EXPECT_GT(first.yellow, 100);
    EXPECT_LT(first.rightmost, 640 - 4) << "the first row ends inside the screen";
    if (c.second) {
      EXPECT_GT(second.yellow, 50) << "the rest in a second row";
      EXPECT_GT(second.green, 640 * 5) << "the band reaches under it";
    } else {
      EXPECT_EQ(second.yellow, 0);
      EXPECT_EQ(Look(288, 298).green, 0) << "the band keeps its height";
    }
    EXPECT_EQ(below.yellow + below.green, 0) << "nothing below the band";
  }
}

// A narrow 320-pixel game in the band's own font: every row inside the
// screen, every word of the reason in the rows, in English and Japanese.
TEST_F(BandCauseTest, ANarrowGameShowsTheWholeReasonInTheBandsFont) {
  const std::string deep = folder_ + "elsewhere/a folder of the backups kept for years/games/the first journey";
  const std::string causes[] = {
      deep + "/Save/SaveData01.sav cannot be written: a file stands where the folder " + deep + "/Save must be",
      "Game.iniに書き込めません：フォルダー " + deep + " は読み取り専用のファイルシステムにあります",
      "ディスクがいっぱいで、" + deep + "/Save/SaveData01.sav を書き込む空きがありません",
  };
  SelectSystemFont();
  const auto fits = [](std::string_view row) { return !Platform::TextReachesWidthDefault(row, 320 - 14); };
  for (const std::string& cause : causes) {
    SCOPED_TRACE(cause);
    const Rows rows = CauseRows(cause, fits, kManyRows);
    ASSERT_GT(rows.size(), 2u);
    for (const std::string& row : rows) EXPECT_TRUE(fits(row)) << row;
    EXPECT_TRUE(WholeCharacters(rows));
    ExpectTheWholeReason(cause, rows);
  }
}

// A cause of three rows at 640 pixels: the band reaches two rows lower and
// holds every row; nothing is drawn below it.
TEST_F(BandCauseTest, AThreeRowCauseGrowsTheBandByTwoRows) {
  const std::string deep = folder_ + "elsewhere/a folder of the backups kept for years/games/the first journey";
  const std::string cause = deep + "/Save/SaveData01.sav cannot be written: a file stands where the folder " + deep +
                            "/Save must be; move the file named Save away, or copy the game to a folder of its own";
  ShowErrorBoxWithCause(cause, false, "Error: the save data could not be saved", "Save/SaveData01.sav", "");
  EXPECT_GT(Look(272, 284).yellow, 100);
  EXPECT_GT(Look(284, 294).yellow, 50) << "the second row";
  const Seen third = Look(294, 304);
  EXPECT_GT(third.yellow, 50) << "the third row";
  EXPECT_GT(third.green, 640 * 5) << "the band reaches under it";
  const Seen below = Look(308, 320);
  EXPECT_EQ(below.yellow + below.green, 0) << "nothing below the band";
}

}  // namespace
