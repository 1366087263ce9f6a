/*
 * Builds common event files in memory, writes them into the test's game folder, loads or imports
 * them, and compares the global g_CommonEvents list, the message boxes and the fatal shutdown
 * request with what is expected. Full makes an event whose contents depend on n, and ExpectFull
 * checks those contents after the trip through a file. LoadCommonEvents returns 1 or 0,
 * ImportCommonEvents the number of events taken or -1. Cases within one test share the list, so a
 * later case can see what an earlier one left.
 */
#include <gtest/gtest.h>

#include "catalogue/ui_language.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/common_event.h"
#include "tests/gamedata/gamedata_fixture.h"

namespace {

class CommonEvents : public GameDataTest {
 protected:
  const std::string kPath = "Data/BasicData/CommonEvent.dat";
  void SetUp() override {
    GameDataTest::SetUp();
    g_CommonEvents.clear();
  }
  void TearDown() override {
    g_CommonEvents.clear();
    GameDataTest::TearDown();
  }
  // Writes the file first, so the result is the loader's own: 1 when the file loads, 0 when it is
  // refused.
  int LoadBytes(const std::vector<uint8_t>& bytes) {
    Put(kPath, bytes);
    return LoadCommonEvents("Data/", "BasicData/CommonEvent.dat");
  }
  std::string VersionWarning() {
    return TranslateText("コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、最新ツールでロードしてください。");
  }
};

// Uses values a fresh event would not have, such as extraValue 99 instead of 0 and returnSlot 15
// instead of -1, so a member the reader skips shows up. The parts that vary with n tell events
// apart and reveal a wrong order.
gamefiles::StoredCommonEvent Full(int32_t n) {
  gamefiles::StoredCommonEvent s;
  CommonEvent& e = s.event;
  e.id = 1000 + n;  // replaced by the index
  e.name = kJapanese + std::to_string(n);
  // Two fields share this byte: the high half, 5, is the comparison, and the low half, 1, is the
  // kind that reads back as AutoRun.
  e.trigger = 0x51;
  e.conditionVariable = 2000010 + n;
  e.conditionValue = -n;
  e.extraByte1 = 4;
  e.extraByte2 = 5;
  e.commands.resize(2);
  e.commands[0].args = {121, n, 3};
  e.commands[0].strings = {"文字列"};
  // Stored as 0, but ExpectFull wants -1: the reader replaces the argument of the last line.
  e.commands[1].args = {0};
  e.noteBytes = {1, 2};
  e.noteText = "メモ";
  // A read first resets an event to 11 texts and 10 extra bytes; 12 and 11 are stored here, so
  // both lists must grow.
  e.textSettings.resize(12, "setting");
  e.extraBytes.assign(11, 9);
  e.textLists = {{"a", "b"}, {}, {"c"}};
  e.valueLists = {{1, 2, 3}, {4}};
  e.values = {7, 8, 9, 10, 11, 12};
  e.extraValue = 99;
  for (size_t i = 0; i < 100; ++i) e.slotNames[i] = "slot" + std::to_string(i);
  e.extraText = "extra";
  e.returnLabel = "戻り値";
  e.returnSlot = 15;
  return s;
}

// n says which Full(n) was stored, index where the event now stands. A failed ASSERT leaves only
// this helper; the calling test goes on.
void ExpectFull(const CommonEvent& e, int32_t n, int32_t index) {
  EXPECT_EQ(e.id, index);
  EXPECT_EQ(e.name, kJapanese + std::to_string(n));
  EXPECT_EQ(e.TriggerKind(), CommonEventTrigger::AutoRun);
  EXPECT_EQ(e.TriggerCompareOp(), 5);
  EXPECT_EQ(e.conditionVariable, 2000010 + n);
  EXPECT_EQ(e.conditionValue, -n);
  EXPECT_EQ(e.extraByte1, 4);
  EXPECT_EQ(e.extraByte2, 5);
  ASSERT_EQ(e.commands.size(), 2u);
  EXPECT_EQ(e.commands[0].args, (std::vector<int32_t>{121, n, 3}));
  EXPECT_EQ(e.commands[0].strings, std::vector<std::string>{"文字列"});
  EXPECT_EQ(e.commands[1].args, std::vector<int32_t>{-1});
  EXPECT_EQ(e.noteBytes, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(e.noteText, "メモ");
  EXPECT_EQ(e.textSettings.size(), 12u);
  EXPECT_EQ(e.textSettings[11], "setting");
  EXPECT_EQ(e.extraBytes, std::vector<uint8_t>(11, 9));
  ASSERT_EQ(e.textLists.size(), 10u);
  EXPECT_EQ(e.textLists[0], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(e.textLists[2], std::vector<std::string>{"c"});
  ASSERT_EQ(e.valueLists.size(), 10u);
  EXPECT_EQ(e.valueLists[0], (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(e.values, (std::vector<int32_t>{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(e.extraValue, 99);
  EXPECT_EQ(e.slotNames[99], "slot99");
  EXPECT_EQ(e.extraText, "extra");
  EXPECT_EQ(e.returnLabel, "戻り値");
  EXPECT_EQ(e.returnSlot, 15);
}

TEST_F(CommonEvents, ReadsEveryHeaderFormPlainAndScrambledCodePageAndUtf8) {
  for (const FileForm& form : AllFileForms()) {
    SCOPED_TRACE(form.label);
    // Three events in a row make a wrong length in one visible in the next. The Japanese texts
    // also test the conversion in the code page forms.
    ASSERT_EQ(LoadBytes(gamefiles::MakeCommonEventFile({Full(0), Full(1), Full(2)}, HeaderFor(form))), 1);
    ASSERT_EQ(g_CommonEvents.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) ExpectFull(g_CommonEvents[static_cast<size_t>(i)], i, i);
    EXPECT_EQ(BoxCount(), 0u);
    EXPECT_FALSE(FatalShutdownRequested());
  }
}

// A hand-written plain file: one event with M1 = 0x8E and no note.
TEST_F(CommonEvents, HandWrittenFixture) {
  // Ten header bytes with the plain form's letters and the kind letter C at index 8, then the
  // format byte at offset 10 and the event count 1 as a little-endian int32.
  std::vector<uint8_t> f = {0, 'Z', 0, 0, 'A', 'R', 'U', 'N', 'C', 0, 0x8F, 1, 0, 0, 0};
  // The id 7 must give way to the index 0. The bytes 80 84 1E 00 are 0x001E8480, which is 2000000,
  // and the condition value 3 follows.
  f.insert(f.end(), {1, 7, 0, 0, 0, 0x02, 0x80, 0x84, 0x1E, 0, 3, 0, 0, 0, 1, 2});  // marker, id, trigger, cond
  f.insert(f.end(), {3, 0, 0, 0, 'C', 'E', 0});                                    // name
  // The argument 0x96 is 150; this line is also the last, so it must come back as -1.
  f.insert(f.end(), {1, 0, 0, 0, 1, 0x96, 0, 0, 0, 0, 0, 0});                      // one line: [150]
  f.insert(f.end(), {0, 0, 0, 0, 0x8E, 0x90});                                     // no note, M1, end byte
  // Presets an event already in the list, to tell members that a read resets from those it leaves
  // alone.
  g_CommonEvents.resize(1);
  g_CommonEvents[0].returnSlot = 3;
  g_CommonEvents[0].textSettings.resize(20);
  ASSERT_EQ(LoadBytes(f), 1);
  ASSERT_EQ(g_CommonEvents.size(), 1u);
  const CommonEvent& e = g_CommonEvents[0];
  EXPECT_EQ(e.id, 0);
  EXPECT_EQ(e.name, "CE");
  EXPECT_EQ(e.TriggerKind(), CommonEventTrigger::ParallelWhileTrue);
  EXPECT_EQ(e.conditionVariable, 2000000);
  EXPECT_EQ(e.conditionValue, 3);
  EXPECT_EQ(e.extraByte1, 1);
  EXPECT_EQ(e.extraByte2, 2);
  ASSERT_EQ(e.commands.size(), 1u);
  EXPECT_EQ(e.commands[0].args, std::vector<int32_t>{-1});
  EXPECT_EQ(e.textSettings.size(), 11u);  // reset by every read
  EXPECT_EQ(e.extraBytes, std::vector<uint8_t>(10, 0));
  EXPECT_EQ(e.returnSlot, 3);  // block D not reached: kept
}

TEST_F(CommonEvents, EveryBlockDepthAndUnreachedMembersKeepTheirValues) {
  // Depth 0 has none of the optional blocks, and each further depth adds the next one. The list is
  // emptied per round, so a member of an unreached block shows a fresh event's value: 0, an empty
  // text or -1.
  for (int blocks = 0; blocks <= 4; ++blocks) {
    SCOPED_TRACE(blocks);
    g_CommonEvents.clear();
    auto stored = Full(0);
    stored.blocks = blocks;
    stored.event.noteBytes.clear();
    ASSERT_EQ(LoadBytes(gamefiles::MakeCommonEventFile({stored}, {})), 1);
    const CommonEvent& e = g_CommonEvents[0];
    EXPECT_EQ(e.noteBytes, std::vector<uint8_t>{0});  // never shrinks
    EXPECT_EQ(e.noteText, "");
    EXPECT_EQ(e.values.size(), blocks >= 1 ? 6u : 5u);
    EXPECT_EQ(e.extraValue, blocks >= 2 ? 99 : 0);
    EXPECT_EQ(e.slotNames[5], blocks >= 2 ? "slot5" : "");
    EXPECT_EQ(e.extraText, blocks >= 3 ? "extra" : "");
    EXPECT_EQ(e.returnSlot, blocks >= 4 ? 15 : -1);
    EXPECT_EQ(BoxCount(), 0u);
  }
}

// An unknown nonzero marker gives the version warning and the load still succeeds. Zero is damage
// at positions 0 to 3, but only a warning at position 4, after the last block.
TEST_F(CommonEvents, UnknownMarkersWarnAndZeroMarkersAreDamaged) {
  struct Case {
    int blocks, markerIndex, marker;
    bool warns, loads;
  };
  const Case cases[] = {
      {4, 0, 0x77, true, true},  {4, 4, 0x00, true, true},  {1, 1, 0x55, true, true},
      {4, 0, 0x00, false, false}, {4, 1, 0x00, false, false}, {4, 2, 0x00, false, false},
      {4, 3, 0x00, false, false}, {2, 2, 0x99, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markerIndex * 1000 + c.marker);
    // Otherwise the box of the previous case could satisfy ExpectLastBox.
    Platform::ClearRecordedMessageBoxes();
    auto stored = Full(0);
    stored.blocks = c.blocks;
    stored.markers[static_cast<size_t>(c.markerIndex)] = c.marker;
    // The sound event comes first, so the failure falls in the second and shows what becomes of
    // events already read.
    int result = LoadBytes(gamefiles::MakeCommonEventFile({Full(1), stored}, {}));
    EXPECT_EQ(result, c.loads ? 1 : 0);
    if (c.warns) ExpectLastBox(VersionWarning(), TranslateText("読み込み失敗"));
    if (!c.loads) {
      ExpectLastBox(FormatText(TranslateText("コモンイベントファイル \"%s\"が破損しています。"), kPath.c_str()), "Error");
      EXPECT_EQ(g_CommonEvents[1].id, 1);
      ExpectFull(g_CommonEvents[0], 1, 0);  // read before stays
      EXPECT_FALSE(FatalShutdownRequested());
    }
  }
  // A zero start marker is damaged too.
  auto stored = Full(0);
  stored.startMarker = 0;
  EXPECT_EQ(LoadBytes(gamefiles::MakeCommonEventFile({stored}, {})), 0);
}

// An unknown format or end byte is told apart from damage. The two sets differ: 0xC9 is accepted
// as a format but refused as an end byte.
TEST_F(CommonEvents, FormatAndEndBytes) {
  // cause: the line under the box, empty when the file loads.
  struct Case {
    uint8_t format, end;
    int result;
    std::string cause;
  };
  gamefiles::HeaderOptions checked;
  checked.seeds = {7, 0, 0};
  // Same event and header options as in the cases below, which change only the values of two
  // bytes, so the offset of the end byte holds for them too.
  const std::vector<uint8_t> sound = gamefiles::MakeCommonEventFile({Full(0)}, checked);
  // The end byte's offset: the file's last (no trailer).
  const int32_t endAt = static_cast<int32_t>(sound.size()) - 1;
  const Case cases[] = {
      {0x8F, 0x8F, 1, ""},
      {0x90, 0x90, 1, ""},
      {0xC9, 0x8F, 1, ""},
      {0xC9, 0xC9, 0,
       kPath + ": the end byte at offset " + std::to_string(endAt) +
           ", 0xC9, is not one this runner knows (a newer editor may have written the file)"},
      {0x8E, 0x90, 0,
       kPath + ": the format byte at offset 10, 0x8E, is of a format this runner does not know (a newer editor may "
               "have written the file)"},
      {0x90, 0x00, 0,
       kPath + ": the end byte at offset " + std::to_string(endAt) +
           ", 0x00, is not one this runner knows (a newer editor may have written the file)"},
  };
  g_UiLanguage = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.end));
    ClearFatalShutdownRequest();
    // Boxes pile up over the cases, so each case is judged by how many it adds: none or exactly
    // one.
    const size_t boxes = BoxCount();
    const std::vector<uint8_t> bytes = gamefiles::MakeCommonEventFile({Full(0)}, checked, c.format, c.end);
    EXPECT_EQ(LoadBytes(bytes), c.result);
    // A byte the runner does not know is what a newer editor writes: the
    // box says which file and which byte, and the file keeps its name and
    // bytes (it was renamed as damaged; before that the start ended in
    // silence). The start's end is the title start's.
    EXPECT_FALSE(FatalShutdownRequested());
    EXPECT_FALSE(Exists(kPath + ".broken"));
    EXPECT_EQ(ReadFile(kPath), bytes);
    if (c.result == 1) {
      EXPECT_EQ(BoxCount(), boxes);
    } else {
      EXPECT_EQ(BoxCount(), boxes + 1);
      ExpectLastBox(std::string(TranslateText("コモンイベントデータの読み込みに失敗しました")) + "\n\n" + c.cause,
                    TranslateText("エラー"));
    }
  }
}

TEST_F(CommonEvents, ReloadsAreRepeatableAndShrinkTheList) {
  ASSERT_EQ(LoadBytes(gamefiles::MakeCommonEventFile({Full(0), Full(1), Full(2)}, {})), 1);
  ASSERT_EQ(LoadBytes(gamefiles::MakeCommonEventFile({Full(0), Full(1), Full(2)}, {})), 1);
  ASSERT_EQ(g_CommonEvents.size(), 3u);
  ExpectFull(g_CommonEvents[2], 2, 2);
  ASSERT_EQ(LoadBytes(gamefiles::MakeCommonEventFile({Full(5)}, {})), 1);
  ASSERT_EQ(g_CommonEvents.size(), 1u);
  ExpectFull(g_CommonEvents[0], 5, 0);
}

TEST_F(CommonEvents, MissingFileShowsItsBox) {
  EXPECT_EQ(LoadCommonEvents("Data/", "BasicData/CommonEvent.dat"), 0);
  // The box's text, and under it the file and why it was not read.
  // The cause in the box's language.
  ExpectLastBox(std::string(TranslateText("コモンイベントデータの読み込みに失敗しました")) + "\n\n" +
                    (UiIsJapanese() ? "Data/BasicData/CommonEvent.datを読み込めません：ファイルがありません"
                                    : "Data/BasicData/CommonEvent.dat cannot be read: there is no such file"),
                TranslateText("読み込みエラー"));
  EXPECT_FALSE(FatalShutdownRequested());
}

TEST_F(CommonEvents, CheckByteMismatchAndTruncationTakeTheFatalPath) {
  gamefiles::HeaderOptions h;
  h.form = HeaderForm::Extended;
  h.seeds = {1, 1, 1};
  std::vector<uint8_t> bytes = gamefiles::MakeCommonEventFile({Full(0)}, h);
  // One flipped header bit is enough to fail the load. The file is then set aside as .broken,
  // which does not happen to a file with an unknown format or end byte.
  bytes[2] ^= 0x10;
  EXPECT_EQ(LoadBytes(bytes), 0);
  EXPECT_TRUE(FatalShutdownRequested());
  EXPECT_EQ(FatalShutdownExitCode(), 1);
  EXPECT_TRUE(Exists(kPath + ".broken"));

  std::vector<uint8_t> whole = gamefiles::MakeCommonEventFile({Full(0)}, {});
  for (size_t cut = 0; cut < whole.size(); cut += 11) {
    // A request left from the previous cut would make the check below pass by itself.
    ClearFatalShutdownRequest();
    std::filesystem::remove(folder_ + "/" + kPath + ".broken");
    EXPECT_EQ(LoadBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))), 0);
    EXPECT_TRUE(FatalShutdownRequested()) << cut;
  }
}

// A line count of 0 is damage, since even the shortest event in these files has its closing line.
// Unlike a zero marker, it also asks for shutdown.
TEST_F(CommonEvents, EventWithoutCommandLinesIsDamaged) {
  auto stored = Full(0);
  stored.event.commands = std::vector<EventCommandLine>{};
  EXPECT_EQ(LoadBytes(gamefiles::MakeCommonEventFile({stored}, {})), 0);
  EXPECT_TRUE(FatalShutdownRequested());
}

// ---- Imports ----

TEST_F(CommonEvents, ImportAppendsWithIdsAfterTheList) {
  ResizeCommonEventList(100);
  Put("Data/three.common", gamefiles::MakeCommonImport({Full(0), Full(1), Full(2)}, false));
  // The second argument is the index the first imported event takes. Passing the list's size
  // appends, so 100 existing events give the ids 100 to 102.
  EXPECT_EQ(ImportCommonEvents("Data/three.common", static_cast<int32_t>(g_CommonEvents.size())), 3);
  ASSERT_EQ(g_CommonEvents.size(), 103u);
  ExpectFull(g_CommonEvents[100], 0, 100);
  ExpectFull(g_CommonEvents[102], 2, 102);
  EXPECT_EQ(g_CommonEvents[99].id, 99);
}

TEST_F(CommonEvents, ImportTextsFollowTheMagicNotTheDataFile) {
  // CommonEvent.dat in UTF-8, the import in the code page, and the reverse.
  ASSERT_EQ(LoadBytes(gamefiles::MakeCommonEventFile({Full(0)}, HeaderFor(AllFileForms()[1]))), 1);
  Put("Data/cp.common", gamefiles::MakeCommonImport({Full(7)}, false));
  EXPECT_EQ(ImportCommonEvents("Data/cp.common", 1), 1);
  ExpectFull(g_CommonEvents[1], 7, 1);
  ASSERT_EQ(LoadBytes(gamefiles::MakeCommonEventFile({Full(0)}, {})), 1);
  Put("Data/utf8.common", gamefiles::MakeCommonImport({Full(8)}, true));
  EXPECT_EQ(ImportCommonEvents("Data/utf8.common", 1), 1);
  ExpectFull(g_CommonEvents[1], 8, 1);
}

TEST_F(CommonEvents, ImportRefusesMissingForeignAndDamagedFilesWithoutChangingTheList) {
  ResizeCommonEventList(2);
  g_CommonEvents[1].name = "keep";
  EXPECT_EQ(ImportCommonEvents("Data/none.common", 2), -1);
  Put("Data/foreign.common", {0x6C, 0x38, 0x0C, 0x04, 1, 0, 0, 0});
  EXPECT_EQ(ImportCommonEvents("Data/foreign.common", 2), -1);

  std::vector<uint8_t> whole = gamefiles::MakeCommonImport({Full(0), Full(1)}, true);
  std::vector<std::vector<uint8_t>> damaged;
  for (size_t cut = 0; cut < whole.size(); cut += 13)
    damaged.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
  // Bytes 4 to 7 are the event count, little-endian: FF FF FF 7F claims 2147483647 events in a
  // file that holds two.
  std::vector<uint8_t> hugeCount = whole;
  hugeCount[4] = 0xFF;
  hugeCount[5] = 0xFF;
  hugeCount[6] = 0xFF;
  hugeCount[7] = 0x7F;
  damaged.push_back(hugeCount);
  // With 0x80 as top byte the count 2 becomes 0x80000002, which is -2147483646 as an int32.
  std::vector<uint8_t> negative = whole;
  negative[7] = 0x80;
  damaged.push_back(negative);
  // The first event is sound and only the second damaged, which would expose an import that stores
  // events while still reading.
  auto zeroMarker = Full(1);
  zeroMarker.markers[1] = 0;
  damaged.push_back(gamefiles::MakeCommonImport({Full(0), zeroMarker}, true));
  for (const auto& bytes : damaged) {
    Put("Data/bad.common", bytes);
    // Index 1 would overwrite the event named "keep", so the checks below show that a refused file
    // changes nothing.
    EXPECT_EQ(ImportCommonEvents("Data/bad.common", 1), -1) << bytes.size();
    ASSERT_EQ(g_CommonEvents.size(), 2u);
    EXPECT_EQ(g_CommonEvents[1].name, "keep");
  }
  Put("Data/good.common", whole);
  EXPECT_EQ(ImportCommonEvents("Data/good.common", -1), -1);
  // Two events at index 1 of a two-event list replace event 1 and add one: 1 + 2 = 3.
  EXPECT_EQ(ImportCommonEvents("Data/good.common", 1), 2);
  ASSERT_EQ(g_CommonEvents.size(), 3u);
  ExpectFull(g_CommonEvents[1], 0, 1);
  EXPECT_FALSE(FatalShutdownRequested());
}

}  // namespace
