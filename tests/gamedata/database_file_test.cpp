/*
 * Checks how a database is loaded from its pair of files, the .dat with types and rows and the
 * .project with names and other definitions, and how LinkDatabases builds name indexes from the
 * result. Tests build the files in memory, often with one part spoiled, put them in the data
 * folder and call Load on a single Database or LoadDatabases for the three global ones. Depending
 * on the damage, the load goes on with a line on stderr, shows a message box, or requests a fatal
 * shutdown. That request and the recorded boxes are global state, so tests that load repeatedly
 * clear the request between loads.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include "catalogue/ui_language.h"
#include "catalogue/text_catalogue.h"
#include "platform/host/headless.h"
#include "platform/window.h"
#include "services/end_look.h"
#include "tests/gamedata/database_fixture.h"

namespace {

using gamefiles::StoredDatabaseType;
using gamefiles::StoredTypeForm;

// Compares the values but only part of the definitions: type, field and data names and the initial
// numbers. Markers and the other per-field lists are left to the calling test. A failed ASSERT
// returns from this helper only, and the caller goes on.
void ExpectSameValues(const Database& a, const Database& b) {
  // The loops index both databases by the counts of the first, so unequal counts have to end the
  // comparison before any element is touched.
  ASSERT_EQ(a.TypeCount(), b.TypeCount());
  for (int32_t t = 0; t < a.TypeCount(); ++t) {
    const auto& x = a.types[static_cast<size_t>(t)];
    const auto& y = b.types[static_cast<size_t>(t)];
    EXPECT_EQ(x.fieldSlots, y.fieldSlots) << t;
    EXPECT_EQ(x.nameSource, y.nameSource) << t;
    ASSERT_EQ(x.data.size(), y.data.size()) << t;
    for (size_t d = 0; d < x.data.size(); ++d) {
      EXPECT_EQ(x.data[d].numbers, y.data[d].numbers) << t << "/" << d;
      EXPECT_EQ(x.data[d].strings, y.data[d].strings) << t << "/" << d;
    }
  }
  ASSERT_EQ(a.typeDefs.size(), b.typeDefs.size());
  for (size_t t = 0; t < a.typeDefs.size(); ++t) {
    EXPECT_EQ(a.typeDefs[t].name, b.typeDefs[t].name);
    EXPECT_EQ(a.typeDefs[t].fieldNames, b.typeDefs[t].fieldNames);
    EXPECT_EQ(a.typeDefs[t].dataNames, b.typeDefs[t].dataNames);
    EXPECT_EQ(a.typeDefs[t].fieldInitialNumbers, b.typeDefs[t].fieldInitialNumbers);
  }
}

using DatabaseFiles = DatabaseTest;

TEST_F(DatabaseFiles, EveryHeaderFormAndTextKindRoundTrips) {
  for (const FileForm& form : AllFileForms()) {
    SCOPED_TRACE(form.label);
    Database source;
    FillSampleDatabase(source);
    // Type 0 has three fields, so each list below gets three entries. The empty ones in the middle
    // show that a blank entry keeps its place and does not shift its neighbours.
    source.typeDefs[0].typeText = kJapanese;
    source.typeDefs[0].fieldBytes[2] = 0x5A;
    source.typeDefs[0].fieldTexts = {"説明", "", "z"};
    source.typeDefs[0].fieldTextLists = {{"one", "二"}, {}, {"x"}};
    source.typeDefs[0].fieldNumberLists = {{1, -2}, {}, {3}};
    gamefiles::HeaderOptions header = HeaderFor(form);
    header.extraPayload = {0x80, 1, 2};  // a seed that widens to a negative number
    PutDatabase(kUserDatabaseStem, source, header);
    Database loaded;
    loaded.kind = DatabaseKind::User;
    ASSERT_TRUE(loaded.Load(DataFolder(), kUserDatabaseStem));
    EXPECT_FALSE(FatalShutdownRequested());
    ExpectSameValues(source, loaded);
    const DatabaseTypeDef& def = loaded.typeDefs[0];
    EXPECT_EQ(def.typeText, kJapanese);
    EXPECT_EQ(def.fieldBytes[2], 0x5A);
    EXPECT_EQ(def.fieldTexts, source.typeDefs[0].fieldTexts);
    EXPECT_EQ(def.fieldTextLists, source.typeDefs[0].fieldTextLists);
    EXPECT_EQ(def.fieldNumberLists, source.typeDefs[0].fieldNumberLists);
    // Only the extended form carries the payload. Its first byte becomes the seed and is kept
    // unsigned, so 0x80 reads as 128 and not -128; the other forms leave 0.
    EXPECT_EQ(loaded.protectedSeed, form.form == HeaderForm::Extended ? 0x80 : 0);
    EXPECT_EQ(g_DatabaseFormat, 0xC1);
  }
}

TEST_F(DatabaseFiles, ExtendedHeaderWithEmptyBlockStillDeciphersWithSeedZero) {
  Database source;
  FillSampleDatabase(source);
  gamefiles::HeaderOptions header;
  header.form = HeaderForm::Extended;
  header.seeds = {1, 2, 3};
  header.extraPayload = {};
  PutDatabase(kUserDatabaseStem, source, header);
  // The project of an extended database is enciphered even with seed 0.
  auto plainProject = gamefiles::MakeDatabaseProject(source.typeDefs, 0xC1, false, -1);
  auto protectedProject = gamefiles::MakeDatabaseProject(source.typeDefs, 0xC1, false, 0);
  // The last argument is -1 for a plain project and 0 for one enciphered with seed 0. Were the two
  // byte lists equal, the load below could not show that seed 0 is different from no protection.
  ASSERT_NE(plainProject, protectedProject);
  Database loaded;
  ASSERT_TRUE(loaded.Load(DataFolder(), kUserDatabaseStem));
  EXPECT_EQ(loaded.protectedSeed, 0);
  ExpectSameValues(source, loaded);
}

TEST_F(DatabaseFiles, StoredTypeFormsAndMixedFormatAndEndBytes) {
  struct Case {
    StoredTypeForm form;
    int32_t marker, nameSource;
    int32_t expectMarker, expectSource;
  };
  // The two older forms have no place for a name source, so the 10005 set in the values is lost
  // and reads back as 0. The marker survives in all the forms.
  const Case cases[] = {
      {StoredTypeForm::Oldest, -2, 10005, -2, 0},
      {StoredTypeForm::NoNameSource, -1, 10005, -1, 0},
      {StoredTypeForm::WithNameSource, -2, 10005, -2, 10005},
      {StoredTypeForm::WithNameSource, -7, 20001, -7, 20001},
  };
  std::vector<StoredDatabaseType> stored;
  for (const Case& c : cases) {
    StoredDatabaseType t;
    t.values.fieldSlots = {1000, 2000, 2001};
    // Row 0 keeps no cells at all and only row 1 is filled, to match one number slot and two text
    // slots.
    t.values.data.assign(2, DatabaseData{});
    t.values.data[1].numbers = {42};
    t.values.data[1].strings = {"p", "q"};
    t.values.marker = c.marker;
    t.values.nameSource = c.nameSource;
    t.form = c.form;
    stored.push_back(t);
  }
  // The format byte 0xC1 and the end byte 0xC2 differ here, and the file still loads: the two need
  // not be equal.
  Put("Data/BasicData/DataBase.dat", gamefiles::MakeDatabaseDat(stored, {}, 0xC1, 0xC2));
  Put("Data/BasicData/DataBase.project", gamefiles::MakeDatabaseProject(std::vector<DatabaseTypeDef>(4), 0xC1, false));
  Database loaded;
  ASSERT_TRUE(loaded.Load(DataFolder(), kUserDatabaseStem));
  ASSERT_EQ(loaded.TypeCount(), 4);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(loaded.types[i].marker, cases[i].expectMarker) << i;
    EXPECT_EQ(loaded.types[i].nameSource, cases[i].expectSource) << i;
    EXPECT_EQ(loaded.types[i].data[1].numbers, std::vector<int32_t>{42});
    EXPECT_EQ(loaded.types[i].data[1].strings, (std::vector<std::string>{"p", "q"}));
    // Row 0 was given no numbers, yet it loads with one zero, because the cell count follows the
    // field slots.
    EXPECT_EQ(loaded.types[i].data[0].numbers, std::vector<int32_t>{0});
  }
  EXPECT_EQ(loaded.typeDefs.size(), 4u);
}

TEST_F(DatabaseFiles, OldestFormatReadsOnlyTheNamesOfDefinitions) {
  Database source;
  FillSampleDatabase(source);
  PutDatabase(kUserDatabaseStem, source, {}, 0xC0);
  Database loaded;
  ASSERT_TRUE(loaded.Load(DataFolder(), kUserDatabaseStem));
  // The Database constructor sets this global to 0xC1, so the check holds only while no other
  // Database is built after the load.
  EXPECT_EQ(g_DatabaseFormat, 0xC0);
  const DatabaseTypeDef& def = loaded.typeDefs[0];
  EXPECT_EQ(def.fieldNames, source.typeDefs[0].fieldNames);
  EXPECT_EQ(def.dataNames, source.typeDefs[0].dataNames);
  // This format stores no initial numbers or per-field lists. They are still sized to the three
  // fields, with zeros and empty entries, so code that indexes them by field finds an element.
  EXPECT_EQ(def.fieldInitialNumbers, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(def.fieldTexts.size(), 3u);
  EXPECT_EQ(def.fieldTextLists.size(), 3u);
  EXPECT_EQ(def.fieldNumberLists.size(), 3u);
  // The missing row of a changeable type reads the initial number: 0 here.
  loaded.kind = DatabaseKind::Changeable;
  EXPECT_EQ(loaded.GetNumber(0, 50, 0), 0);
}

TEST_F(DatabaseFiles, WrongFormatByteIsToldAndWrongEndByteShowsItsBox) {
  Database source;
  FillSampleDatabase(source);
  std::vector<StoredDatabaseType> stored;
  for (const auto& t : source.types) stored.push_back({t, StoredTypeForm::WithNameSource});
  Put("Data/BasicData/DataBase.project", gamefiles::MakeDatabaseProject(source.typeDefs, 0xC1, false));

  gamefiles::HeaderOptions checked;
  checked.seeds = {9, 0, 0};
  const std::vector<uint8_t> newer = gamefiles::MakeDatabaseDat(stored, checked, 0xC3, 0xC1);
  Put("Data/BasicData/DataBase.dat", newer);
  Database badFormat;
  // The stderr text is compared in its English wording, so the language is switched for this load
  // alone and set back to 0 before the box text further down is built.
  g_UiLanguage = 1;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(badFormat.Load(DataFolder(), kUserDatabaseStem));
  const std::string said = ::testing::internal::GetCapturedStderr();
  g_UiLanguage = 0;
  EXPECT_EQ(badFormat.TypeCount(), 0);
  // A format not known (a newer editor's): the game goes on without the
  // database, the file keeps its name and bytes, and the line says which
  // file and which byte (it was set aside as damaged).
  EXPECT_NE(said.find("runner: Data/BasicData/DataBase.dat: the format byte at offset 10, 0xC3, is of a format this "
                      "runner does not know (a newer editor may have written the file); the game goes on without "
                      "this file\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_FALSE(FatalShutdownRequested());
  EXPECT_FALSE(Exists("Data/BasicData/DataBase.dat.broken"));
  EXPECT_EQ(ReadFile("Data/BasicData/DataBase.dat"), newer);

  // The format byte is good this time and only the end byte is wrong. That byte comes after the
  // last type, so all three types are already in the database when Load gives up and returns
  // false.
  Put("Data/BasicData/DataBase.dat", gamefiles::MakeDatabaseDat(stored, {}, 0xC1, 0xBF));
  Database badEnd;
  EXPECT_FALSE(badEnd.Load(DataFolder(), kUserDatabaseStem));
  EXPECT_EQ(badEnd.TypeCount(), 3);  // the types read so far stay
  EXPECT_TRUE(badEnd.typeDefs.empty());  // the project is not read
  ExpectLastBox(FormatText(TranslateText("データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"),
                           kUserDatabaseStem),
                "MsgBox");
  EXPECT_FALSE(FatalShutdownRequested());
}

// A definitions file that holds none beside stored types proves nothing
// damaged (it has no check byte): the database loads without names, the
// file keeps its name and bytes, and the line says which file holds none
// for how many types of which values file (it was set aside as damaged).
TEST_F(DatabaseFiles, ADefinitionsFileWithNoneBesideStoredTypesIsToldAndTheDatabaseLoads) {
  Database source;
  FillSampleDatabase(source);
  std::vector<StoredDatabaseType> stored;
  for (const auto& t : source.types) stored.push_back({t, StoredTypeForm::WithNameSource});
  Put("Data/BasicData/DataBase.dat", gamefiles::MakeDatabaseDat(stored, {}, 0xC1, 0xC1));
  // This file is complete and states a count of zero. That differs from a .project cut off before
  // its end, which the truncation test expects to be fatal.
  const std::vector<uint8_t> none = gamefiles::MakeDatabaseProject({}, 0xC1, false);
  Put("Data/BasicData/DataBase.project", none);
  Database loaded;
  g_UiLanguage = 1;
  ::testing::internal::CaptureStderr();
  // Load succeeds although there are no definitions, so callers must not assume that typeDefs has
  // an entry for each type.
  EXPECT_TRUE(loaded.Load(DataFolder(), kUserDatabaseStem));
  const std::string said = ::testing::internal::GetCapturedStderr();
  g_UiLanguage = 0;
  EXPECT_EQ(loaded.TypeCount(), 3);
  EXPECT_TRUE(loaded.typeDefs.empty());
  EXPECT_NE(said.find("runner: Data/BasicData/DataBase.project: the count of definitions at offset 0 is 0: there are "
                      "none for the 3 types of Data/BasicData/DataBase.dat; the game goes on without type, data and "
                      "field names\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_FALSE(FatalShutdownRequested());
  EXPECT_FALSE(Exists("Data/BasicData/DataBase.project.broken"));
  EXPECT_EQ(ReadFile("Data/BasicData/DataBase.project"), none);
}

TEST_F(DatabaseFiles, MissingFilesAreFatalAndNameThePath) {
  struct Case {
    bool writeDat, writeProject;
    const char* named;
  };
  const Case cases[] = {{false, true, "Data/BasicData/DataBase.dat"}, {true, false, "Data/BasicData/DataBase.project"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    // Both files are removed at the start of each case, since the previous case left one of them
    // behind.
    std::filesystem::remove(folder_ + "/Data/BasicData/DataBase.dat");
    std::filesystem::remove(folder_ + "/Data/BasicData/DataBase.project");
    Database source;
    FillSampleDatabase(source);
    auto files = gamefiles::MakeDatabaseFiles(source, {});
    if (c.writeDat) Put("Data/BasicData/DataBase.dat", files.dat);
    if (c.writeProject) Put("Data/BasicData/DataBase.project", files.project);
    // The shutdown request and the recorded boxes outlast a load. Without clearing them, the
    // second case could pass on what the first one left.
    ClearFatalShutdownRequest();
    Platform::ClearRecordedMessageBoxes();
    Database loaded;
    EXPECT_FALSE(loaded.Load(DataFolder(), kUserDatabaseStem));
    EXPECT_TRUE(FatalShutdownRequested());
    EXPECT_EQ(FatalShutdownExitCode(), 1);
    // The box's text, and under it why the file was not read (the box had
    // no cause line).
    ExpectLastBox(FormatText(TranslateText("データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください"),
                             c.named) +
                      "\n\n" + c.named +
                      (UiIsJapanese() ? "を読み込めません：ファイルがありません" : " cannot be read: there is no such file"),
                  TranslateText("読み込みエラー"));
  }
}

TEST_F(DatabaseFiles, CheckMismatchAndTruncationTakeTheDamagedPath) {
  Database source;
  FillSampleDatabase(source);
  gamefiles::HeaderOptions header;
  header.form = HeaderForm::Scrambled;
  header.seeds = {9, 8, 7};
  auto files = gamefiles::MakeDatabaseFiles(source, header);
  // Flipping one bit is enough for a mismatch. This is damage that sets the file aside under the
  // .broken name, unlike the unknown format byte, which leaves the file as it was.
  files.dat[2] ^= 0x01;  // wrong check byte
  ASSERT_TRUE(gamefiles::WriteDatabaseFiles(folder_ + "/Data/", kUserDatabaseStem, files));
  Database loaded;
  EXPECT_FALSE(loaded.Load(DataFolder(), kUserDatabaseStem));
  EXPECT_TRUE(FatalShutdownRequested());
  EXPECT_TRUE(Exists("Data/BasicData/DataBase.dat.broken"));

  // Every cut of an unchecked file is damaged or reads short; never past the end.
  auto plain = gamefiles::MakeDatabaseFiles(source, {});
  // Files set aside by one cut are removed before the next, so they do not pile up over the loops.
  auto forgetBroken = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/Data/BasicData"))
      if (entry.path().string().find(".broken") != std::string::npos) std::filesystem::remove(entry.path());
  };
  // The first cut falls at offset 10, where the format byte stands, so the shortest file is a bare
  // header. Steps of 7 sample the remaining lengths instead of trying each one.
  for (size_t cut = 10; cut < plain.dat.size(); cut += 7) {
    ClearFatalShutdownRequest();
    forgetBroken();
    std::vector<uint8_t> shortDat(plain.dat.begin(), plain.dat.begin() + static_cast<long>(cut));
    Put("Data/BasicData/DataBase.dat", shortDat);
    // Both files are written anew on each pass, because a damaged one may have been renamed by the
    // load before.
    Put("Data/BasicData/DataBase.project", plain.project);
    Database cutDb;
    EXPECT_FALSE(cutDb.Load(DataFolder(), kUserDatabaseStem)) << cut;
    EXPECT_TRUE(FatalShutdownRequested()) << cut;
  }
  // These cuts start at 0: unlike the .dat, the .project has no header to keep, and a file of no
  // bytes counts as damaged too.
  for (size_t cut = 0; cut < plain.project.size(); cut += 11) {
    ClearFatalShutdownRequest();
    forgetBroken();
    Put("Data/BasicData/DataBase.dat", plain.dat);
    Put("Data/BasicData/DataBase.project",
        std::vector<uint8_t>(plain.project.begin(), plain.project.begin() + static_cast<long>(cut)));
    Database cutDb;
    EXPECT_FALSE(cutDb.Load(DataFolder(), kUserDatabaseStem)) << cut;
    EXPECT_TRUE(FatalShutdownRequested()) << cut;
  }
}

TEST_F(DatabaseFiles, OverlongPerFieldListsAreCutToTheFieldCount) {
  Database source;
  FillSampleDatabase(source);
  auto files = gamefiles::MakeDatabaseFiles(source, {});
  // The definitions are written by hand in their stored order: type count, type name, field names,
  // data names, type text, field bytes, then the texts, text lists, number lists and initial
  // numbers per field. Each list is preceded by its count.
  gamefiles::ByteWriter w;
  w.I32(1);
  w.Text("T");
  w.I32(2);
  w.Text("a");
  w.Text("b");
  w.I32(0);
  w.Text("");
  w.I32(150);  // more field bytes than the table holds
  for (int i = 0; i < 150; ++i) w.U8(static_cast<uint8_t>(i + 1));
  w.I32(4);  // more texts than fields
  for (const char* t : {"t0", "t1", "t2", "t3"}) w.Text(t);
  w.I32(3);
  for (int i = 0; i < 3; ++i) {
    w.I32(1);
    w.Text("L" + std::to_string(i));
  }
  w.I32(3);
  for (int i = 0; i < 3; ++i) {
    w.I32(1);
    w.I32(i * 10);
  }
  w.I32(5);
  for (int i = 0; i < 5; ++i) w.I32(100 + i);
  // The values file still holds the three sample types while the definitions describe only one,
  // which does not stop the load.
  Put("Data/BasicData/DataBase.dat", files.dat);
  Put("Data/BasicData/DataBase.project", w.bytes);
  Database loaded;
  ASSERT_TRUE(loaded.Load(DataFolder(), kUserDatabaseStem));
  const DatabaseTypeDef& def = loaded.typeDefs[0];
  EXPECT_EQ(def.fieldBytes[0], 1);
  // Byte i was written as i + 1, so index 99 holds 100. The fifty bytes after it are dropped but
  // still have to be read past, or the counts that follow would be taken from the wrong place.
  EXPECT_EQ(def.fieldBytes[99], 100);
  EXPECT_EQ(def.fieldTexts, (std::vector<std::string>{"t0", "t1"}));
  EXPECT_EQ(def.fieldTextLists.size(), 2u);
  // Three lists, {0}, {10} and {20}, were stored for two fields, so the last one is dropped. The
  // initial numbers likewise keep 100 and 101 out of five.
  EXPECT_EQ(def.fieldNumberLists, (std::vector<std::vector<int32_t>>{{0}, {10}}));
  EXPECT_EQ(def.fieldInitialNumbers, (std::vector<int32_t>{100, 101}));
}

TEST_F(DatabaseFiles, HugeCountsAreDamagedWithoutHugeAllocations) {
  gamefiles::ByteWriter body;
  body.U8(0xC1);
  // The count claims 2147483647 types while a single byte follows it.
  body.I32(0x7FFFFFFF);
  body.U8(0xC1);
  Put("Data/BasicData/DataBase.dat", gamefiles::AssembleDataFile({}, 'M', body.bytes));
  Database loaded;
  EXPECT_FALSE(loaded.Load(DataFolder(), kUserDatabaseStem));
  EXPECT_TRUE(FatalShutdownRequested());

  // Nor fewer types than none.
  ClearFatalShutdownRequest();
  gamefiles::ByteWriter negative;
  negative.U8(0xC1);
  // A negative count turned into an unsigned size would become enormous, so it needs refusing just
  // like a huge one.
  negative.I32(-1);
  negative.U8(0xC1);
  Put("Data/BasicData/DataBase.dat", gamefiles::AssembleDataFile({}, 'M', negative.bytes));
  Database loadedNegative;
  EXPECT_FALSE(loadedNegative.Load(DataFolder(), kUserDatabaseStem));
  EXPECT_TRUE(FatalShutdownRequested());
  EXPECT_EQ(loadedNegative.TypeCount(), 0);

  // A type without cells cannot claim millions of rows.
  ClearFatalShutdownRequest();
  // The values after the format byte are one type, its marker -2, name source 0, no fields and
  // 500000000 rows. Rows without cells take no space in the file, so the size of their cells
  // cannot limit the count.
  gamefiles::ByteWriter rows;
  rows.U8(0xC1);
  rows.I32(1);
  rows.I32(-2);
  rows.I32(0);
  rows.I32(0);  // no fields
  rows.I32(500000000);
  rows.U8(0xC1);
  Put("Data/BasicData/DataBase.dat", gamefiles::AssembleDataFile({}, 'M', rows.bytes));
  Database loaded2;
  EXPECT_FALSE(loaded2.Load(DataFolder(), kUserDatabaseStem));
  EXPECT_TRUE(FatalShutdownRequested());
}

TEST_F(DatabaseFiles, LoadDatabasesAddsSpareSystemRowsAndRecordsTheChangeableTables) {
  Database system, user, changeable;
  // Four system types of five rows each: type 0 shows that it gets no spare rows, and types 1 to 3
  // show that they do.
  for (int t = 0; t < 4; ++t)
    gamefiles::AddSimpleType(system, {"S" + std::to_string(t), {1000}, std::vector<std::vector<int32_t>>(5), {}, {}, {}, {3}, 0});
  FillSampleDatabase(user);
  FillSampleDatabase(changeable);
  gamefiles::HeaderOptions protectedHeader;
  protectedHeader.form = HeaderForm::Extended;
  protectedHeader.extraPayload = {0x33};
  PutDatabase(kSystemDatabaseStem, system);
  PutDatabase(kUserDatabaseStem, user, protectedHeader);
  PutDatabase(kChangeableDatabaseStem, changeable);
  // The second argument says whether to skip the changeable database; false loads all three.
  LoadDatabases(DataFolder(), false);
  ASSERT_FALSE(FatalShutdownRequested());
  EXPECT_EQ(g_SystemDatabase.kind, DatabaseKind::System);
  EXPECT_EQ(g_UserDatabase.kind, DatabaseKind::User);
  EXPECT_EQ(g_ChangeableDatabase.kind, DatabaseKind::Changeable);
  EXPECT_EQ(g_SystemDatabase.DataCount(0), 5);
  // Ten spare rows are added to the five stored ones in types 1 to 3.
  for (int t = 1; t <= 3; ++t) EXPECT_EQ(g_SystemDatabase.DataCount(t), 15) << t;
  EXPECT_EQ(g_SystemDatabase.GetNumber(2, 14, 0), 3);  // new rows take the initial number
  EXPECT_EQ(g_SystemDatabase.typeDefs[2].dataNames.size(), 15u);
  EXPECT_EQ(g_DatabaseProtectedSeed, 0x33);
  EXPECT_EQ(g_ChangeableDbLoadedDataCounts, (std::vector<int32_t>{3, 0, 2}));
  // The kinds are 1 for a number field, 2 for a text field and 3 for a field with no cell, so the
  // four fields of type 2 give 1, 3, 2, 2.
  EXPECT_EQ(g_ChangeableDbLoadedFieldKinds[0], (std::vector<int32_t>{1, 2, 1}));
  EXPECT_EQ(g_ChangeableDbLoadedFieldKinds[2], (std::vector<int32_t>{1, 3, 2, 2}));
  EXPECT_EQ(g_ChangeableDbLoadedFieldInitials[0], (std::vector<int32_t>{7, 0, 9}));
  EXPECT_EQ(ReportCount(), 0u);

  // Skipping the changeable database keeps its live values.
  g_ChangeableDatabase.SetNumber(0, 0, 0, 555);
  LoadDatabases(DataFolder(), true);
  ASSERT_FALSE(FatalShutdownRequested());
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(0, 0, 0), 555);
  LoadDatabases(DataFolder(), false);
  ASSERT_FALSE(FatalShutdownRequested());
  EXPECT_EQ(g_ChangeableDatabase.GetNumber(0, 0, 0), 1);
}

// Definitions files that hold fewer types than their values files (an
// editor that crashed between writing the two, a hand-edited game): the
// types past the definitions load with their values and read as unnamed
// everywhere the definitions are consulted, with nothing read past them.
TEST_F(DatabaseFiles, ADefinitionsFileWithFewerTypesThanItsValuesFile) {
  Database system, user, changeable;
  for (int t = 0; t < 4; ++t)
    gamefiles::AddSimpleType(system, {"S" + std::to_string(t), {1000, 2000}, {{t}, {t + 10}}, {{"a"}, {"b"}}, {}, {}, {5, 0}, 0});
  FillSampleDatabase(user);
  FillSampleDatabase(changeable);
  // Only the definitions are cut. The types keep their values, so the files written below disagree
  // on the number of types.
  system.typeDefs.resize(1);
  user.typeDefs.resize(2);
  changeable.typeDefs.resize(1);
  PutDatabase(kSystemDatabaseStem, system);
  PutDatabase(kUserDatabaseStem, user);
  PutDatabase(kChangeableDatabaseStem, changeable);
  LoadDatabases(DataFolder(), false);
  ASSERT_FALSE(FatalShutdownRequested());
  // Linking goes through the names of the types, so the types past the definitions have to get
  // through this step as well.
  LinkDatabases();
  ASSERT_EQ(g_SystemDatabase.TypeCount(), 4);
  ASSERT_EQ(g_SystemDatabase.typeDefs.size(), 1u);
  // The sound types 1..3 got their spare rows although they have no definition.
  for (int t = 1; t <= 3; ++t) EXPECT_EQ(g_SystemDatabase.DataCount(t), 12) << t;
  // Row 1 of type 3 was written as 3 + 10, which shows that the values of an undefined type arrive
  // unchanged.
  EXPECT_EQ(g_SystemDatabase.GetNumber(3, 1, 0), 13);
  const std::string noData = TranslateText("×NoData");
  EXPECT_EQ(g_SystemDatabase.TypeName(0), "S0");
  EXPECT_EQ(g_SystemDatabase.TypeName(3), noData);
  EXPECT_EQ(g_SystemDatabase.FieldName(3, 0), noData);
  EXPECT_EQ(g_SystemDatabase.DataName(3, 1, 0), noData);
  EXPECT_EQ(g_UserDatabase.TypeName(2), noData);
  EXPECT_EQ(g_UserDatabase.GetNumber(2, 1, 0), 2147483647);
  // The changeable tables take the definitions' initial numbers where there are any.
  EXPECT_EQ(g_ChangeableDbLoadedFieldInitials[0], (std::vector<int32_t>{7, 0, 9}));
  // Type 2 has no definition here, but its four fields still get an entry each, all 0.
  EXPECT_EQ(g_ChangeableDbLoadedFieldInitials[2], (std::vector<int32_t>{0, 0, 0, 0}));
  // Rows added to and removed from an undefined type.
  g_UserDatabase.ResizeType(2, 5);
  EXPECT_EQ(g_UserDatabase.DataCount(2), 5);
  g_UserDatabase.ResizeType(2, 1);
  EXPECT_EQ(g_UserDatabase.DataCount(2), 1);
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(DatabaseFiles, TypesDefinedWithoutValuesNameTheirRowsFromTheDefinitions) {
  Database user;
  FillSampleDatabase(user);
  // Two more types in the definitions file only; their stored name sources
  // (the first string) go unwritten with their values.
  gamefiles::AddSimpleType(user, {"Late", {2000}, {}, {{"v0"}, {"v1"}}, {}, {"l0", "l1"}, {}, 1});
  gamefiles::AddSimpleType(user, {"Later", {2000}, {}, {{"w0"}}, {}, {"m0"}, {}, 1});
  // Cutting the types after the definitions were added leaves five definitions beside three value
  // types in the written files.
  user.types.resize(3);
  PutDatabase(kUserDatabaseStem, user);
  ASSERT_TRUE(g_UserDatabase.Load(DataFolder(), kUserDatabaseStem));
  ASSERT_EQ(g_UserDatabase.TypeCount(), 3);
  ASSERT_EQ(g_UserDatabase.typeDefs.size(), 5u);
  const std::string noData = TranslateText("×NoData");
  struct Case {
    int32_t type, data;
    std::string name;
  };
  // Types 3 and 4 lie past TypeCount, yet their rows are named from the definitions and bounded by
  // the name lists: type 3 has names for rows 0 and 1 and none for row 2. The strings v0, v1 and
  // w0 were never written and cannot appear.
  const Case cases[] = {
      {3, 0, "l0"}, {3, 1, "l1"}, {3, 2, noData}, {4, 0, "m0"}, {4, 1, noData}, {2, 0, "d0"}, {0, 1, "盾"},
  };
  for (const Case& c : cases) EXPECT_EQ(g_UserDatabase.DataName(c.type, c.data), c.name) << c.type << "/" << c.data;
  EXPECT_EQ(g_UserDatabase.TypeName(3), "Late");
  EXPECT_EQ(ReportCount(), 0u);
}

// A request to end the program (here SIGTERM) stops a long build of the
// name indexes at its next look: 2.4 million names took 4 s without one, at
// the start, at every save loaded and at every reload.
TEST_F(DatabaseFiles, ARequestToEndStopsALongBuildOfTheNameIndexes) {
  constexpr int32_t kRows = 200000;
  FillSampleDatabase(g_UserDatabase);
  ASSERT_TRUE(g_UserDatabase.ResizeType(0, kRows));
  auto& names = g_UserDatabase.typeDefs[0].dataNames;
  names.resize(kRows);
  // Each name is about 25 bytes, so the 200000 of them come to nearly five million bytes, several
  // times the mebibyte or so between two looks.
  for (int32_t d = 0; d < kRows; ++d) names[static_cast<size_t>(d)] = "a data name of row " + std::to_string(d);
  LinkDatabases();
  ASSERT_EQ(g_DatabaseDataNameIndex[2][0].size(), static_cast<size_t>(kRows));  // no request: whole

  // Headless mode has to be chosen before StartUp, which reads like a normal program start and
  // would otherwise depend on a display.
  setenv("RUNNER_HEADLESS", "1", 1);
  Platform::Headless::Reset();
  ASSERT_EQ(Platform::StartUp(), 0);
  EndLook::g_workSinceLook = 0;  // as just after a look
  // This must come after StartUp, since SIGTERM ends a process that has not arranged to catch it.
  // The signal is only noted here; the build below meets it at its next look.
  raise(SIGTERM);
  LinkDatabases();
  EXPECT_TRUE(Platform::IsClosing());
  // The look that saw it came about a mebibyte of names in: the type whose
  // names were being gathered is left without an index.
  EXPECT_LT(g_DatabaseDataNameIndex[2][0].size(), static_cast<size_t>(kRows) / 4);
  Platform::ShutDown();
  // A start takes the caught signal back: the next tests run as before it.
  Platform::StartUp();
  Platform::ShutDown();
  Platform::Headless::Reset();
  // The counter is global, so it is put back to 0 for whatever runs next.
  EndLook::g_workSinceLook = 0;
}

TEST_F(DatabaseFiles, SystemDatabaseWithoutSoundTypesReportsEachMissingType) {
  Database system, other;
  // Loading adds spare rows to system types 1 to 3. This database has only type 0, so each of the
  // three resizes meets a missing type and reports it.
  gamefiles::AddSimpleType(system, {"only", {1000}, {{1}}, {}, {}, {}, {}, 0});
  FillSampleDatabase(other);
  PutDatabase(kSystemDatabaseStem, system);
  PutDatabase(kUserDatabaseStem, other);
  PutDatabase(kChangeableDatabaseStem, other);
  LoadDatabases(DataFolder(), false);
  ASSERT_EQ(ReportCount(), 3u);
  for (int t = 1; t <= 3; ++t) {
    // The reports come in type order, so the one for type t is at index t - 1.
    const ErrorReport& r = RecordedErrorReports()[static_cast<size_t>(t - 1)];
    EXPECT_EQ(r.line1, FormatText(TranslateText("このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"), t));
    EXPECT_EQ(r.line2, "LOCATION");
  }
}

// Each index maps a name to a row, field or type number. When names repeat, the lowest number
// wins: "dup" stands at rows 3 and 7 and gives 3.
TEST_F(DatabaseFiles, NameIndexesMapToTheLowestIndexAndShiftWithRows) {
  FillSampleDatabase(g_UserDatabase);
  FillSampleDatabase(g_ChangeableDatabase);
  g_UserDatabase.typeDefs[2].fieldNames.resize(2);
  gamefiles::AddSimpleType(g_SystemDatabase, {"Items", {1000}, std::vector<std::vector<int32_t>>(9), {}, {}, {}, {}, 0});
  auto& names = g_SystemDatabase.typeDefs[0].dataNames;
  names[3] = "dup";
  names[7] = "dup";
  LinkDatabases();
  // The links and the index arrays count the databases in opposite directions: links hold System
  // at 0 and Changeable at 2, while the index arrays hold Changeable at 0, System at 1 and User at
  // 2.
  EXPECT_EQ(g_UserDatabase.links[0], &g_SystemDatabase);
  EXPECT_EQ(g_SystemDatabase.links[2], &g_ChangeableDatabase);
  EXPECT_EQ(g_DatabaseTypeNameIndex[2].at("Mixed"), 2);
  EXPECT_EQ(g_DatabaseDataNameIndex[2][0].at("剣"), 0);  // rows 0 and 2 share the name
  EXPECT_EQ(g_DatabaseFieldNameIndex[0][0].at("重さ"), 2);
  EXPECT_EQ(g_DatabaseFieldNameIndex[0][2].at("f3"), 3);
  // Fields without a name enter the index under the missing-entry name.
  EXPECT_EQ(g_DatabaseFieldNameIndex[2][2].at(TranslateText("×NoData")), 2);
  const DatabaseNameIndex* sys = &g_DatabaseDataNameIndex[1][0];
  EXPECT_EQ(sys->at("dup"), 3);
  EXPECT_EQ(sys->at("d8"), 8);
  EXPECT_EQ(sys->Find("d9"), nullptr);
  // A lookup matches the whole name only; neither a shorter nor a longer text finds "Mixed", and
  // Find answers null.
  EXPECT_EQ(g_DatabaseTypeNameIndex[2].Find("Mixe"), nullptr);
  EXPECT_EQ(g_DatabaseTypeNameIndex[2].Find("Mixed2"), nullptr);

  // Models two rows inserted at row 4: numbers from 4 up rise by 2, so 4 becomes 6 and 8 becomes
  // 10, while 3 stays.
  ShiftDatabaseNameIndex(1, 0, 4, 2);
  EXPECT_EQ(sys->at("dup"), 3);
  EXPECT_EQ(sys->at("d4"), 6);
  EXPECT_EQ(sys->at("d8"), 10);
  // The shift changed the index but not the names, so a fresh build brings back the original
  // numbers. The pointer is fetched again afterwards because the build may replace the index it
  // pointed to.
  LinkDatabases();
  sys = &g_DatabaseDataNameIndex[1][0];
  // Models rows 4 and 5 being removed. Their names stay in the index with -1, so a found entry can
  // still mean no row; later rows move down, 6 to 4 and 8 to 6.
  ShiftDatabaseNameIndex(1, 0, 4, -2);
  EXPECT_EQ(sys->at("d4"), -1);
  EXPECT_EQ(sys->at("d5"), -1);
  EXPECT_EQ(sys->at("d6"), 4);
  EXPECT_EQ(sys->at("d8"), 6);
  EXPECT_EQ(sys->at("dup"), 3);
  ShiftDatabaseNameIndex(1, 0, 0, 0);
  ShiftDatabaseNameIndex(1, 99, 0, 5);  // a missing type is ignored
  // A database number outside the three is ignored, just like a missing type.
  ShiftDatabaseNameIndex(5, 0, 0, 5);
  EXPECT_EQ(sys->at("d8"), 6);
}

// The indexes hold the names as they were when they were built: a row
// named by its first text and renamed later is found by its old name until
// the next build, and a definition's name changed later is still found.
TEST_F(DatabaseFiles, NameIndexesKeepTheNamesTheyWereBuiltWith) {
  gamefiles::AddSimpleType(g_UserDatabase, {"ByText", {2000}, {}, {{"first"}, {"second"}, {"first"}}, {"t"}, {"n0", "n1", "n2"}, {}, 1});
  gamefiles::AddSimpleType(g_UserDatabase, {"ByDefinition", {1000}, {{1}, {2}}, {}, {"v"}, {"alpha", "beta"}, {}, 0});
  LinkDatabases();
  // The index is looked up on each call, so no reference is held across the second LinkDatabases.
  const auto dataIndex = [](int32_t type) -> const DatabaseNameIndex& { return g_DatabaseDataNameIndex[2][static_cast<size_t>(type)]; };
  EXPECT_EQ(dataIndex(0).at("first"), 0);
  EXPECT_EQ(dataIndex(0).at("second"), 1);
  // Three rows give two entries, because rows 0 and 2 share the text "first".
  EXPECT_EQ(dataIndex(0).size(), 2u);
  ASSERT_TRUE(g_UserDatabase.SetString(0, 1, 0, "renamed"));
  g_UserDatabase.typeDefs[1].dataNames[0] = "changed";
  EXPECT_EQ(dataIndex(0).at("second"), 1);
  EXPECT_EQ(dataIndex(0).Find("renamed"), nullptr);
  EXPECT_EQ(dataIndex(1).at("alpha"), 0);
  EXPECT_EQ(dataIndex(1).Find("changed"), nullptr);
  LinkDatabases();
  EXPECT_EQ(dataIndex(0).at("renamed"), 1);
  EXPECT_EQ(dataIndex(0).Find("second"), nullptr);
  EXPECT_EQ(dataIndex(1).at("changed"), 0);
}

}  // namespace
