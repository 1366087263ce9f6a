#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/text_catalogue.h"
#include "shell/errors/error_box.h"
#include "tests/gamedata/gamedata_fixture.h"

namespace {

using FatalPath = GameDataTest;

std::string DamagedText(const std::string& path) {
  return FormatText(
      TranslateText("ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。"),
      path.c_str());
}

// The text for a damaged file that kept its name (a member of an archive).
std::string DamagedKeptText(const std::string& path) {
  return FormatText(TranslateText("ファイル %s が改竄されたか、破損している可能性があります。\nロードを中止します。"),
                    path.c_str());
}

// The stamp of the file a read of path takes, as a loader has it when it
// reports the file.
Platform::FileStamp ReadFrom(const std::string& path) {
  DataFileBuffer buffer;
  ReadWholeDataFile(path, buffer);
  return buffer.readFrom;
}

void ReportDamaged(const std::string& path) { ReportDamagedDataFile(path, ReadFrom(path)); }

TEST_F(FatalPath, RenamesWithoutReplacingAndAppendsOneXPerTakenName) {
  Put("Data/BasicData/A.dat", {1});
  Put("Data/BasicData/A.dat.broken", {2});
  Put("Data/BasicData/A.dat.brokenx", {3});
  ReportDamaged("data\\basicdata\\a.DAT");  // the path as a game names it
  EXPECT_FALSE(Exists("Data/BasicData/A.dat"));
  EXPECT_TRUE(Exists("Data/BasicData/A.dat.brokenxx"));
  const std::string suffix = "BasicData/A.dat.brokenxx";
  ASSERT_GE(LastBrokenFileName().size(), suffix.size());
  EXPECT_EQ(LastBrokenFileName().substr(LastBrokenFileName().size() - suffix.size()), suffix);
  // The files that held the names before are untouched.
  DataFileBuffer b;
  ASSERT_EQ(ReadWholeDataFile("Data/BasicData/A.dat.broken", b), FileReadResult::Ok);
  EXPECT_EQ(b.data, std::vector<uint8_t>{2});
  ASSERT_EQ(ReadWholeDataFile("Data/BasicData/A.dat.brokenx", b), FileReadResult::Ok);
  EXPECT_EQ(b.data, std::vector<uint8_t>{3});
}

// The report names the file where the player finds it: as it is spelled on
// disk, whatever letter case and separators the game's name has, and by its
// new name; a file that cannot be renamed (a packed one) by the name given.
TEST_F(FatalPath, TheReportNamesTheFileAsItIsOnDiskAndByItsNewName) {
  struct Case {
    const char* given;
    const char* onDisk;  // "" when no file is there
    std::string named, renamedTo;
  };
  const Case cases[] = {
      {"Data/BasicData/A.dat", "Data/BasicData/A.dat", "Data/BasicData/A.dat", "Data/BasicData/A.dat.broken"},
      {"data\\basicdata\\a.DAT", "Data/BasicData/A.dat", "Data/BasicData/A.dat", "Data/BasicData/A.dat.broken"},
      {"DATA/MapData//Map001.MPS", "Data/MapData/Map001.mps", "Data/MapData/Map001.mps",
       "Data/MapData/Map001.mps.broken"},
      {"Data/BasicData/Packed.dat", "", "Data/BasicData/Packed.dat", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    if (*c.onDisk != 0) Put(c.onDisk, {1});
    ClearRecordedErrorReports();
    Platform::ClearRecordedMessageBoxes();
    ClearFatalShutdownRequest();
    ReportDamaged(c.given);
    ASSERT_EQ(RecordedErrorReports().size(), 1u);
    // A file that kept its name is not said to be renamed.
    const std::string text = c.renamedTo.empty() ? DamagedKeptText(c.named) : DamagedText(c.named);
    EXPECT_EQ(RecordedErrorReports()[0].line1, text);
    EXPECT_EQ(RecordedErrorReports()[0].line2, c.renamedTo);
    ExpectLastBox(c.renamedTo.empty() ? text : text + "\n" + c.renamedTo, TranslateText("エラー"));
    if (!c.renamedTo.empty()) std::filesystem::remove(folder_ + "/" + c.renamedTo);
  }
}

// A name that climbs out of the game folder never renames the file it
// reaches.
TEST_F(FatalPath, AFileOutsideTheGameFolderIsNeverRenamed) {
  const std::string outsideName = std::filesystem::path(folder_).filename().string() + "-outside";
  const std::filesystem::path outside = std::filesystem::path(folder_).parent_path() / outsideName;
  std::filesystem::create_directories(outside);
  const std::filesystem::path victim = outside / "thesis.dat";
  { std::ofstream(victim) << "user's file"; }
  ReportDamaged("../" + outsideName + "/thesis.dat");
  EXPECT_EQ(LastBrokenFileName(), "");
  EXPECT_TRUE(std::filesystem::exists(victim));
  EXPECT_FALSE(std::filesystem::exists(outside / "thesis.dat.broken"));
  std::filesystem::remove_all(outside);
}

TEST_F(FatalPath, ReportsThroughTheErrorBoxAndAMessageBoxWhileTheBoxIsSilent) {
  Put("Data/x.dat", {1});
  ReportDamaged("Data/x.dat");
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_TRUE(RecordedErrorReports()[0].flushSaves);
  EXPECT_EQ(RecordedErrorReports()[0].line1, DamagedText("Data/x.dat"));
  EXPECT_EQ(RecordedErrorReports()[0].line2, "Data/x.dat.broken");
  EXPECT_EQ(RecordedErrorReports()[0].line3, "");
  ASSERT_EQ(BoxCount(), 1u);
  ExpectLastBox(DamagedText("Data/x.dat") + "\nData/x.dat.broken", TranslateText("エラー"));
  EXPECT_TRUE(FatalShutdownRequested());
  EXPECT_EQ(FatalShutdownExitCode(), 1);
}

TEST_F(FatalPath, NoMessageBoxWhileTheErrorBoxShowsReports) {
  SetErrorBoxShowsReports(true);
  ReportDamaged("Data/none.dat");  // cannot be renamed: abandoned
  EXPECT_EQ(LastBrokenFileName(), "");
  EXPECT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_TRUE(FatalShutdownRequested());
  SetErrorBoxShowsReports(false);
}

TEST_F(FatalPath, TheFirstShutdownRequestWins) {
  RequestFatalShutdown(3);
  RequestFatalShutdown(1);
  EXPECT_TRUE(FatalShutdownRequested());
  EXPECT_EQ(FatalShutdownExitCode(), 3);
  ClearFatalShutdownRequest();
  EXPECT_FALSE(FatalShutdownRequested());
  EXPECT_EQ(FatalShutdownExitCode(), 0);
}

}  // namespace
