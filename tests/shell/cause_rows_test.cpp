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
    return CauseRows(cause, [room](std::string_view row) { return row.size() <= room; });
  };
  struct Case {
    const char* name;
    std::string cause;
    size_t room;
    Rows rows;
  };
  const Case cases[] = {
      {"fits", "a file stands where", 19, {"a file stands where"}},
      {"at the last space that fits", "a file stands where the folder Save must be", 20,
       {"a file stands where", "the folder Save must be"}},
      {"a space just past the room", "abcd efgh", 4, {"abcd", "efgh"}},
      {"no space: at the room", "abcdefghij", 4, {"abcd", "efghij"}},
      {"the rest still too wide stays one row", "aaa bbbbbbbbbbbb", 4, {"aaa", "bbbbbbbbbbbb"}},
      {"never inside a character", "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82", 7,
       {"\xE3\x81\x82\xE3\x81\x82", "\xE3\x81\x82\xE3\x81\x82"}},
      {"nothing fits: the line whole", "abc", 0, {"abc"}},
      {"empty", "", 10, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rows(c.cause, c.room), c.rows) << c.name;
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
  const Rows rows = CauseRows(ShortenedCausePaths(wide, {deep}), [](std::string_view row) {
    return !Platform::TextReachesWidthDefault(row, 640 - 14);
  });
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

}  // namespace
