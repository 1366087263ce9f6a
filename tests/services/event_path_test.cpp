// The resolver of paths that events name: what it joins, and the table of
// attack paths that it refuses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "services/path_utils.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder tree on the real disk, because letter case and symbolic links can
// only be checked against existing files. The "outside" folder lies beside the game folder, so a
// link to it leaves the base yet has a real target.
class EventPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template must be a writable string;
    // afterwards it holds the name of the created folder.
    std::string templ = (fs::temp_directory_path() / "runner-eventpath-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    // The temporary folder may itself be reached through a link. Resolving it first keeps the
    // expected strings equal to real paths.
    root_ = fs::canonical(templ).string();
    base_ = root_ + "/game/";
    fs::create_directories(base_ + "Save");
    fs::create_directories(root_ + "/outside");
    std::ofstream(root_ + "/outside/secret.txt") << "secret";
  }
  void TearDown() override {
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string root_, base_;
};

// The relative part keeps the spelling of the event and changes just the separators, while the
// full path takes the letter case found on disk: "save" becomes "Save". Slot1.txt need not exist.
TEST_F(EventPathTest, JoinsBackslashPathsUnderTheBaseWithRealLetterCase) {
  EventPath path;
  ASSERT_TRUE(ResolveEventPath("save\\Slot1.txt", base_, "", &path));
  EXPECT_EQ(path.base, base_);
  EXPECT_EQ(path.relative, "save/Slot1.txt");
  EXPECT_EQ(path.full, base_ + "Save/Slot1.txt");
  EXPECT_FALSE(path.myGames);
  // A trailing separator names a folder: refused for files, taken for
  // folders.
  EXPECT_FALSE(ResolveEventPath("Save/", base_, "", &path));
  ASSERT_TRUE(ResolveEventPath("Save/", base_, "", &path, true));
  EXPECT_FALSE(ResolveEventPath("", base_, "", &path));
  ASSERT_TRUE(ResolveEventPath("", base_, "", &path, true));
  EXPECT_EQ(path.full, base_);
}

TEST_F(EventPathTest, RefusesEveryPathThatLeavesTheBase) {
  fs::create_symlink(root_ + "/outside", base_ + "escape");
  fs::create_symlink(root_ + "/outside/secret.txt", base_ + "Save/link.txt");
  // The target does not exist, but opening such a link for writing would create it outside the
  // base. A test for existing files alone would not notice that.
  fs::create_symlink(root_ + "/outside/new.txt", base_ + "Save/dangling.txt");
  fs::create_symlink(base_ + "Save/none", base_ + "Save/dangling-inside");
  const std::string longName(256, 'a');
  std::string longPath;
  // Each part of 250 bytes is a valid name by itself, but the whole comes to 20 * 251 = 5020
  // bytes, above Linux's path limit of 4096.
  for (int i = 0; i < 20; ++i) longPath += std::string(250, 'b') + "/";
  const std::string attacks[] = {
      "/etc/passwd",   "\\etc\\passwd",   "//server/share", "\\\\server\\share", "C:\\x.txt", "c:/x.txt",
      "C:x.txt",       "..",              "../secret.txt",  "..\\secret.txt",   "a/../../x", "Save/../../x",
      "./x.txt",       "a/./b",           "a//b",           "Save/dangling.txt", "x\ty",      std::string("x\x01y"),
      "a\nb",          "escape/secret.txt", "Save/link.txt", "escape",          longName,    longPath,
      "Save/dangling-inside", "Save/dangling-inside/x.txt", "Save/a.txt/",
  };
  for (const std::string& attack : attacks) {
    EventPath path;
    EXPECT_FALSE(ResolveEventPath(attack, base_, "", &path)) << attack.substr(0, 40);
    // ResolveUnderFolder has to refuse the same table when called directly. The null pointer says
    // that the caller wants no resolved path back.
    EXPECT_FALSE(ResolveUnderFolder(base_, attack, nullptr)) << attack.substr(0, 40);
  }
}

// Links are judged by where they lead, not refused as such: this one ends in Save, below the base.
TEST_F(EventPathTest, ALinkThatStaysInsideIsFollowed) {
  fs::create_symlink(base_ + "Save", base_ + "alias");
  EventPath path;
  EXPECT_TRUE(ResolveEventPath("alias/x.txt", base_, "", &path));
}

TEST_F(EventPathTest, MyGamesPathsResolveUnderTheDocumentsBase) {
  EventPath path;
  // The documents folder depends on the machine, so its absence skips the test instead of failing
  // it.
  if (!ResolveEventPath("<<MYGAMES>>notes.txt", base_, "Quest", &path)) GTEST_SKIP() << "no documents folder";
  EXPECT_TRUE(path.myGames);
  EXPECT_EQ(path.relative, "notes.txt");
  EXPECT_EQ(path.full, path.base + "notes.txt");
  EXPECT_NE(path.base.find("My Games/Quest/"), std::string::npos);
  // The prefix selects another base but loosens no rule: the rest of the path may not climb out,
  // with or without a slash behind the prefix.
  EXPECT_FALSE(ResolveEventPath("<<MYGAMES>>../x.txt", base_, "Quest", &path));
  EXPECT_FALSE(ResolveEventPath("<<MYGAMES>>/../x.txt", base_, "Quest", &path));
}

}  // namespace
