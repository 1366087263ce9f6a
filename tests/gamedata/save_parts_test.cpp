// The save buffer's rules and the parts of subsystems 1 and 2 written by the
// two-pass writer and read back: variable store, changeable database, move
// routes and the key-input replay part.
#include <functional>

#include "gamedata/database/changeable_database.h"
#include "gamedata/event_command.h"
#include "services/resource_budgets.h"
#include "tests/gamedata/save_fixture.h"

namespace {

// Runs a writer twice as the save writer does and returns the bytes; the
// two passes must agree.
std::vector<uint8_t> TwoPass(const std::function<void(SaveBuffer&)>& writer) {
  SaveBuffer buffer;
  buffer.StartPass(true);
  writer(buffer);
  const int32_t measured = buffer.position;
  buffer.StartPass(false);
  buffer.data.assign(static_cast<size_t>(measured) + 100, 0);
  writer(buffer);
  EXPECT_EQ(buffer.position, measured);
  EXPECT_FALSE(buffer.writeOverflowed());
  for (size_t i = static_cast<size_t>(measured); i < buffer.data.size(); ++i) EXPECT_EQ(buffer.data[i], 0) << i;
  buffer.data.resize(static_cast<size_t>(measured));
  return buffer.data;
}

SaveBuffer ReaderOf(std::vector<uint8_t> bytes, int16_t version = kSaveFormatVersion, bool utf8 = true) {
  SaveBuffer in;
  in.Reset(std::move(bytes));
  in.version = version;
  in.textIsUtf8 = utf8 ? 1 : 0;
  return in;
}

}  // namespace

TEST(SaveBufferTest, MeasuringPassStoresNothingAndWritingPassMatches) {
  std::vector<uint8_t> bytes = TwoPass([](SaveBuffer& b) {
    b.PutByte(0x19);
    b.PutInt16(-2);
    b.PutInt32(0x01020304);
    b.PutText("ab");
    EXPECT_EQ(b.lastItemWidth, 1);  // the zero byte of the text
  });
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x19, 0xFE, 0xFF, 4, 3, 2, 1, 3, 0, 0, 0, 'a', 'b', 0}));

  SaveBuffer measuring;
  measuring.StartPass(true);
  measuring.PutInt32(5);
  EXPECT_EQ(measuring.position, 4);
  EXPECT_TRUE(measuring.data.empty());
}

TEST(SaveBufferTest, WriterThatDiffersBetweenPassesIsCaught) {
  int calls = 0;
  SaveBuffer buffer;
  buffer.StartPass(true);
  buffer.PutInt32(1);
  buffer.StartPass(false);
  buffer.data.assign(4, 0);
  buffer.PutInt32(1);
  buffer.PutInt32(2);  // past the measured length
  ++calls;
  EXPECT_TRUE(buffer.writeOverflowed());
  EXPECT_EQ(calls, 1);
}

TEST(SaveBufferTest, CountsAreCheckedAgainstTheRemainingBytesBeforeUse) {
  SaveBuffer in = ReaderOf({0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(in.CountFits(2, 4));
  EXPECT_FALSE(in.overrun());
  EXPECT_FALSE(in.CountFits(3, 4));
  EXPECT_TRUE(in.overrun());
  SaveBuffer negative = ReaderOf({1, 2});
  EXPECT_FALSE(negative.CountFits(-1, 1));
  EXPECT_TRUE(negative.overrun());
}

TEST(SaveBufferTest, SavedTextsFollowTheFileFlagAndVersion) {
  // Version 125 and later store markers with their length byte and are taken
  // as they are; older versions store the old form, which is upgraded.
  const std::string current = "A" + std::string("\x01\x02\x05", 3) + "B";
  const std::string old = "A" + std::string("\x01\x05", 2) + "B";
  struct Case {
    int16_t version;
    bool shortLength;
    const std::string& stored;
  } cases[] = {{143, false, current}, {125, false, current}, {124, false, old}, {110, true, old}};
  for (const Case& c : cases) {
    gamefiles::ByteWriter w;
    if (c.shortLength) {
      w.I16(static_cast<int16_t>(c.stored.size() + 1));
    } else {
      w.I32(static_cast<int32_t>(c.stored.size() + 1));
    }
    w.Raw(c.stored);
    w.U8(0);
    SaveBuffer in = ReaderOf(w.bytes, c.version, true);
    EXPECT_EQ(in.ReadSavedText(c.shortLength), current) << c.version;
    EXPECT_FALSE(in.overrun());
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

TEST(SaveBufferTest, CodePageTextsAreConvertedAndBadLengthsOverrun) {
  gamefiles::ByteWriter w;
  w.utf8 = false;
  w.Text("日本語");
  SaveBuffer in = ReaderOf(w.bytes, 143, false);
  EXPECT_EQ(in.ReadSavedText(), "日本語");

  SaveBuffer negative = ReaderOf({0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(negative.ReadSavedText(), "");
  EXPECT_TRUE(negative.overrun());
  SaveBuffer tooLong = ReaderOf({9, 0, 0, 0, 'a', 0});
  EXPECT_EQ(tooLong.ReadSavedText(), "");
  EXPECT_TRUE(tooLong.overrun());
}

class SaveVariablesTest : public SaveTest {};

TEST_F(SaveVariablesTest, StoreRoundTripsThroughTheTwoPassWriter) {
  g_Variables.mapSelfVariables = {{}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}}, {{-1}}};
  g_Variables.variableSets[0][9] = 99;
  g_Variables.variableSets[1][2] = -7;
  g_Variables.stringVariables = {"一", "", "three"};
  g_Variables.commonSelfNumbers[2][99] = 123;
  g_Variables.commonSelfStrings[1][4] = "文字";
  GameRandom(RandomMode::Set, 424242);
  std::vector<uint8_t> bytes = TwoPass([](SaveBuffer& b) { EXPECT_TRUE(g_Variables.WriteSaveData(b)); });

  // Map count 3, map 0 with no events: E = 0.
  EXPECT_EQ(bytes[4], 3);
  EXPECT_EQ(bytes[8], 0);

  Game_Variables restored;
  SaveBuffer in = ReaderOf(bytes);
  GameRandom(RandomMode::Set, 5);
  ASSERT_TRUE(restored.ReadSaveData(in, true));
  EXPECT_FALSE(in.overrun());
  EXPECT_EQ(in.Remaining(), 0u);
  EXPECT_EQ(GameRandom(RandomMode::Get), 424242u);
  EXPECT_EQ(restored.mapSelfVariables, g_Variables.mapSelfVariables);
  EXPECT_EQ(restored.variableSets, g_Variables.variableSets);
  EXPECT_EQ(restored.stringVariables, g_Variables.stringVariables);
  EXPECT_EQ(restored.commonSelfNumbers, g_Variables.commonSelfNumbers);
  EXPECT_EQ(restored.commonSelfStrings, g_Variables.commonSelfStrings);

  // Without restoreSeed the random state is skipped.
  SaveBuffer again = ReaderOf(bytes);
  GameRandom(RandomMode::Set, 5);
  ASSERT_TRUE(restored.ReadSaveData(again, false));
  EXPECT_EQ(GameRandom(RandomMode::Get), 5u);
}

TEST_F(SaveVariablesTest, LongStringsAreCutAtThirtyTwoThousandBytes) {
  g_Variables.stringVariables = {std::string(40000, 'a'), std::string(32000, 'b')};
  g_Variables.commonSelfStrings[0][0] = std::string(32001, 'c');
  std::vector<uint8_t> bytes = TwoPass([](SaveBuffer& b) { g_Variables.WriteSaveData(b); });
  Game_Variables restored;
  SaveBuffer in = ReaderOf(bytes);
  ASSERT_TRUE(restored.ReadSaveData(in, false));
  EXPECT_EQ(restored.stringVariables[0], std::string(32000, 'a'));
  EXPECT_EQ(restored.stringVariables[1], std::string(32000, 'b'));
  EXPECT_EQ(restored.commonSelfStrings[0][0], std::string(32000, 'c'));
}

// Mended: the cut at 32,000 bytes could split a character, and the text
// loaded back was not UTF-8. A character the cut would split is left out
// whole, in string variables and common-event strings alike.
TEST_F(SaveVariablesTest, TheCutNeverSplitsACharacter) {
  const std::string kana = "\xE3\x81\x82";          // 3 bytes
  const std::string emoji = "\xF0\x9F\x98\x80";    // 4 bytes
  struct Case {
    std::string text;
    std::string saved;
  };
  const Case cases[] = {
      {std::string(31997, 'a') + kana + "b", std::string(31997, 'a') + kana},  // ends at 32,000
      {std::string(31998, 'a') + kana, std::string(31998, 'a')},
      {std::string(31999, 'a') + kana, std::string(31999, 'a')},
      {std::string(31997, 'a') + emoji, std::string(31997, 'a')},
      {std::string(31999, 'a') + emoji, std::string(31999, 'a')},
      {std::string(31996, 'a') + emoji + "c", std::string(31996, 'a') + emoji},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved.size());
    g_Variables.stringVariables = {c.text};
    g_Variables.commonSelfStrings[0][0] = c.text;
    std::vector<uint8_t> bytes = TwoPass([](SaveBuffer& b) { g_Variables.WriteSaveData(b); });
    Game_Variables restored;
    SaveBuffer in = ReaderOf(bytes);
    ASSERT_TRUE(restored.ReadSaveData(in, false));
    EXPECT_EQ(restored.stringVariables[0], c.saved);
    EXPECT_EQ(restored.commonSelfStrings[0][0], c.saved);
    EXPECT_TRUE(IsValidUtf8(restored.stringVariables[0].c_str()));
  }
}

TEST_F(SaveVariablesTest, ReadingAdaptsToTheCurrentStore) {
  savefiles::VariablesPart part;
  part.sets = {std::vector<int32_t>(5, 4)};  // one set of 5 values
  part.strings = {"s0"};
  part.commonNumbers = {std::vector<int32_t>(100, 8)};  // one common event of three loaded
  part.commonStrings = {std::vector<std::string>(5, "t")};
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WriteVariablesPart(w, part, 143);

  Game_Variables store;  // 10 sets, set 0 of 10 values from the System database
  store.variableSets[0].assign(10, 77);
  store.stringVariables = {"old0", "old1", "old2"};
  SaveBuffer in = ReaderOf(w.bytes);
  ASSERT_TRUE(store.ReadSaveData(in, false));
  // A set longer in the store keeps its length; the rest is 0.
  ASSERT_EQ(store.variableSets.size(), 1u);
  EXPECT_EQ(store.variableSets[0], (std::vector<int32_t>{4, 4, 4, 4, 4, 0, 0, 0, 0, 0}));
  EXPECT_EQ(store.stringVariables, (std::vector<std::string>{"s0", "", ""}));
  // Common events loaded now but not in the save get empty slots.
  ASSERT_EQ(store.commonSelfNumbers.size(), 3u);
  EXPECT_EQ(store.commonSelfNumbers[0], std::vector<int32_t>(100, 8));
  EXPECT_EQ(store.commonSelfNumbers[2], std::vector<int32_t>(100, 0));
  ASSERT_EQ(store.commonSelfStrings.size(), 3u);
  EXPECT_EQ(store.commonSelfStrings[2], std::vector<std::string>(5));
}

TEST_F(SaveVariablesTest, OldVersionsReadShortLengthsAndUpgradeMarkers) {
  savefiles::VariablesPart part;
  part.strings = {std::string("a\x01\x07\x78", 4)};                  // old narrow spacing
  part.commonStrings = {{std::string("b\x01\x03\x0F\x20\x01", 6)}};  // old font size
  for (int16_t version : {110, 124, 125}) {
    gamefiles::ByteWriter w;
    w.utf8 = false;
    savefiles::WriteVariablesPart(w, part, version);
    Game_Variables store;
    SaveBuffer in = ReaderOf(w.bytes, version, false);
    ASSERT_TRUE(store.ReadSaveData(in, false)) << version;
    EXPECT_EQ(in.Remaining(), 0u);
    const bool upgraded = version < 125;
    EXPECT_EQ(store.stringVariables[0], upgraded ? std::string("a\x01\x03\x07\x78", 5) : part.strings[0]);
    EXPECT_EQ(store.commonSelfStrings[0][0], upgraded ? std::string("b\x01\x05\x03\x0F\x20\x01", 7)
                                                      : part.commonStrings[0][0]);
  }
}

TEST_F(SaveVariablesTest, DamagedPartsFailWithoutReadingPastTheEnd) {
  savefiles::VariablesPart part = SampleVariables();
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WriteVariablesPart(w, part, 143);
  const std::vector<uint8_t> whole = w.bytes;
  // Every cut short file overruns.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    Game_Variables store;
    SaveBuffer in = ReaderOf(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    EXPECT_FALSE(store.ReadSaveData(in, false)) << cut;
    EXPECT_TRUE(in.overrun()) << cut;
  }
  // Counts that cannot be true: negative fails without the overrun flag; a
  // huge count that the rest cannot hold overruns before anything is sized.
  struct Bad {
    size_t offset;
    int32_t value;
    bool overrun;
  } bads[] = {{4, -1, false}, {4, 0x7FFFFFFF, true}};
  for (const Bad& bad : bads) {
    std::vector<uint8_t> bytes = whole;
    for (int k = 0; k < 4; ++k) bytes[bad.offset + static_cast<size_t>(k)] = static_cast<uint8_t>(static_cast<uint32_t>(bad.value) >> (8 * k));
    Game_Variables store;
    SaveBuffer in = ReaderOf(bytes);
    EXPECT_FALSE(store.ReadSaveData(in, false));
    EXPECT_EQ(in.overrun(), bad.overrun);
  }
}

TEST_F(SaveVariablesTest, SetAndCommonCountLimits) {
  for (int32_t sets : {-1, 10000}) {
    gamefiles::ByteWriter w;
    w.I32(1);
    w.I32(0);     // no maps
    w.I32(sets);  // set count
    Game_Variables store;
    SaveBuffer in = ReaderOf(w.bytes);
    EXPECT_FALSE(store.ReadSaveData(in, false)) << sets;
    EXPECT_FALSE(in.overrun()) << sets;
  }
  // Common events past as many as a game may load.
  gamefiles::ByteWriter w;
  w.I32(1);
  w.I32(0);
  w.I32(0);
  w.I32(0);  // no strings
  w.I32(static_cast<int32_t>(Budgets().commonEvents) + 1);
  Game_Variables store;
  SaveBuffer in = ReaderOf(w.bytes);
  EXPECT_FALSE(store.ReadSaveData(in, false));
  EXPECT_FALSE(in.overrun());
}

// A game of more common events than 10,000 writes an entry for each; its
// saves read back whole (they were set aside as damaged).
TEST_F(SaveVariablesTest, AGameOfMoreThanTenThousandCommonEventsReadsItsSavesBack) {
  g_CommonEvents.resize(12000);
  g_Variables.Reset();
  g_Variables.commonSelfNumbers[11999][7] = 77;
  g_Variables.commonSelfStrings[10500][2] = "late";
  const std::vector<uint8_t> bytes = TwoPass([](SaveBuffer& b) { EXPECT_TRUE(g_Variables.WriteSaveData(b)); });
  Game_Variables restored;
  SaveBuffer in = ReaderOf(bytes);
  ASSERT_TRUE(restored.ReadSaveData(in, false));
  EXPECT_FALSE(in.overrun());
  EXPECT_EQ(restored.commonSelfNumbers.size(), 12000u);
  EXPECT_EQ(restored.commonSelfNumbers[11999][7], 77);
  EXPECT_EQ(restored.commonSelfStrings[10500][2], "late");
  g_CommonEvents.clear();
}

// The places a save claims for map self variables are checked against what
// the running game keeps before any is made: each byte of a file claimed a
// place of 24 bytes (a 64 MB save asked for 1.5 GB). Past the places of all
// maps or the map entries the part fails as damaged, without the overrun flag.
TEST_F(SaveVariablesTest, ClaimedSelfVariablePlacesPastWhatTheGameKeepsFailBeforeTheyAreMade) {
  constexpr int64_t kPlaces = 100;
  ScopedBudgetsForTesting budgets([] {
    ResourceBudgets lowered;
    lowered.mapSelfEvents = kPlaces;
    return lowered;
  }());
  struct Case {
    const char* name;
    std::vector<int32_t> events;  // claimed by each map, each event without slots
    bool reads;
  };
  const Case cases[] = {
      {"the budget in one map", {100}, true},
      {"one past it in one map", {101}, false},
      {"the budget over maps", {50, 0, 50}, true},
      {"past it over maps", {40, 0, 40, 21}, false},
      {"map entries the running game keeps", std::vector<int32_t>(static_cast<size_t>(kMaxMapCount), 0), true},
      {"one map entry past them", std::vector<int32_t>(static_cast<size_t>(kMaxMapCount) + 1, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gamefiles::ByteWriter w;
    w.I32(1);
    w.I32(static_cast<int32_t>(c.events.size()));
    for (int32_t events : c.events) {
      w.I32(events);
      for (int32_t e = 0; e < events; ++e) w.U8(0);
    }
    for (int count = 0; count < 4; ++count) w.I32(0);  // sets, strings, the two common blocks
    Game_Variables store;
    SaveBuffer in = ReaderOf(w.bytes);
    EXPECT_EQ(store.ReadSaveData(in, false), c.reads);
    EXPECT_FALSE(in.overrun());
    int64_t places = 0;
    for (const auto& map : store.mapSelfVariables) places += static_cast<int64_t>(map.size());
    EXPECT_LE(places, kPlaces);
    EXPECT_LE(store.mapSelfVariables.size(), static_cast<size_t>(kMaxMapCount));
  }
}

TEST(SavePartsTest, MoveRouteAndReplayPartsRoundTripThroughTheSaveBuffer) {
  MoveRoute route;
  route.moveType = 4;
  route.animSpeed = 1;
  route.moveSpeed = 5;
  route.moveFrequency = 2;
  route.characterOptions = 0x40;
  route.routeOptions = kRouteRepeat;
  route.commands.resize(2);
  route.commands[0].code = 12;
  route.commands[0].args = {1, -2, 300000};
  route.commands[1].code = 40;
  route.commands[1].text = "walk";
  std::vector<uint8_t> stored;
  route.AppendStored(stored);
  std::vector<uint8_t> bytes = TwoPass([&](SaveBuffer& b) { b.PutBytes(stored); });
  SaveBuffer in;
  in.Reset(bytes);
  MoveRoute back;
  ASSERT_TRUE(back.Read(in));
  EXPECT_EQ(back.moveType, 4);
  EXPECT_EQ(back.animSpeed, 1);
  EXPECT_EQ(back.moveSpeed, 5);
  EXPECT_EQ(back.characterOptions, 0x40);
  EXPECT_EQ(back.routeOptions, kRouteRepeat);
  ASSERT_EQ(back.commands.size(), 2u);
  EXPECT_EQ(back.commands[0].args, (std::vector<int32_t>{1, -2, 300000}));
  EXPECT_EQ(back.commands[1].text, "walk");
  // Cut inside the last command: overrun.
  SaveBuffer cut;
  cut.Reset(std::vector<uint8_t>(bytes.begin(), bytes.end() - 2));
  MoveRoute partial;
  EXPECT_FALSE(partial.Read(cut));
  EXPECT_TRUE(cut.overrun());

  // The replay part: C8 07 and FA 40 E2 01 00 as in the format.
  gamefiles::ByteWriter w;
  savefiles::WriteReplayPart(w, 1, {{200, 7}, {250, 123456}});
  EXPECT_EQ(std::vector<uint8_t>(w.bytes.begin() + 5, w.bytes.end()),
            (std::vector<uint8_t>{0xC8, 0x07, 0xFA, 0x40, 0xE2, 0x01, 0x00}));
  SaveBuffer replayIn;
  replayIn.Reset(w.bytes);
  InputReplay replay;
  ASSERT_TRUE(replay.ReadSaveData(replayIn));
  EXPECT_EQ(replay.counts, (std::vector<uint8_t>{200, 250}));
  EXPECT_EQ(replay.values, (std::vector<int32_t>{7, 123456}));
  // The marker this runtime writes: 0, nothing else.
  InputReplay fresh;
  std::vector<uint8_t> none;
  fresh.WriteSaveData(none, false);
  EXPECT_EQ(none, std::vector<uint8_t>{0});
}

class SaveDatabasePartTest : public SaveTest {};

TEST_F(SaveDatabasePartTest, ChangeablePartRoundTripsAndMatchesTheTestWriter) {
  g_ChangeableDatabase.types[0].data[1].numbers = {-9, 10};
  g_ChangeableDatabase.types[0].data[2].strings = {"\"引用\", 1"};
  // A row written with fewer number cells than its type's slots is extended with 0.
  g_ChangeableDatabase.types[2].data[0].numbers.clear();
  std::vector<uint8_t> bytes = TwoPass([](SaveBuffer& b) { WriteChangeableDatabaseSaveData(g_ChangeableDatabase, b); });
  EXPECT_EQ(g_DatabaseInSaveData, 0);
  EXPECT_EQ(g_ChangeableDatabase.types[2].data[0].numbers, std::vector<int32_t>{0});
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WriteDatabasePart(w, g_ChangeableDatabase.types);
  ASSERT_EQ(bytes.size(), w.bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], w.bytes[i]) << "byte " << i;

  Database restored;
  SaveBuffer in = ReaderOf(bytes);
  ASSERT_TRUE(restored.ReadSaveData(in));
  EXPECT_EQ(g_DatabaseInSaveData, 0);
  EXPECT_EQ(in.Remaining(), 0u);
  ASSERT_EQ(restored.TypeCount(), 3);
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(restored.types[static_cast<size_t>(t)].fieldSlots, g_ChangeableDatabase.types[static_cast<size_t>(t)].fieldSlots);
    ASSERT_EQ(restored.DataCount(t), g_ChangeableDatabase.DataCount(t));
    for (int d = 0; d < restored.DataCount(t); ++d) {
      EXPECT_EQ(restored.types[static_cast<size_t>(t)].data[static_cast<size_t>(d)].numbers,
                g_ChangeableDatabase.types[static_cast<size_t>(t)].data[static_cast<size_t>(d)].numbers);
      EXPECT_EQ(restored.types[static_cast<size_t>(t)].data[static_cast<size_t>(d)].strings,
                g_ChangeableDatabase.types[static_cast<size_t>(t)].data[static_cast<size_t>(d)].strings);
    }
  }
  // The definitions came from the game's file.
  ASSERT_EQ(restored.typeDefs.size(), 3u);
  EXPECT_EQ(restored.typeDefs[0].name, "Items");
}

TEST_F(SaveDatabasePartTest, SaveOfOlderGameDataIsCompletedWithNewTypesAndFields) {
  // The save was written when type 0 had 2 fields and the game had 2 types.
  std::vector<DatabaseTypeValues> old(2);
  old[0].fieldSlots = {1000, 2000};
  old[0].data.assign(2, DatabaseData{});
  old[0].data[0].numbers = {5};
  old[0].data[0].strings = {"p"};
  old[0].data[1].numbers = {6};
  old[0].data[1].strings = {"q"};
  old[1].fieldSlots = {2000};
  old[1].data.assign(1, DatabaseData{});
  gamefiles::ByteWriter w;
  savefiles::WriteDatabasePart(w, old);
  Database restored;
  SaveBuffer in = ReaderOf(w.bytes);
  ASSERT_TRUE(restored.ReadSaveData(in));
  // Type 2 appended with one row, then given the game's field kinds
  // (number, no cell, string, string).
  ASSERT_EQ(restored.TypeCount(), 3);
  EXPECT_EQ(restored.DataCount(2), 1);
  EXPECT_EQ(restored.types[2].fieldSlots, (std::vector<int32_t>{1000, 0, 2000, 2001}));
  // Type 0 now has the game's 3 fields {number, string, number}; the new
  // number field takes its initial number 9 in every row.
  EXPECT_EQ(restored.types[0].fieldSlots, (std::vector<int32_t>{1000, 2000, 1001}));
  EXPECT_EQ(restored.types[0].data[0].numbers, (std::vector<int32_t>{5, 9}));
  EXPECT_EQ(restored.types[0].data[1].numbers, (std::vector<int32_t>{6, 9}));
  EXPECT_EQ(restored.types[0].data[1].strings, std::vector<std::string>{"q"});
}

TEST_F(SaveDatabasePartTest, OldCodePageTextsAreConvertedAndUpgraded) {
  std::vector<DatabaseTypeValues> types(1);
  types[0].fieldSlots = {2000};
  types[0].data.assign(1, DatabaseData{});
  types[0].data[0].strings = {"名\x01\x04\x0F\x20\x01"};  // old line height
  gamefiles::ByteWriter w;
  w.utf8 = false;
  savefiles::WriteDatabasePart(w, types);
  Database restored;
  SaveBuffer in = ReaderOf(w.bytes, 124, false);
  ASSERT_TRUE(restored.ReadSaveData(in));
  EXPECT_EQ(restored.types[0].data[0].strings[0], "名\x01\x05\x04\x0F\x20\x01");
}

TEST_F(SaveDatabasePartTest, ShortOrImpossiblePartsOverrun) {
  gamefiles::ByteWriter w;
  savefiles::WriteDatabasePart(w, g_ChangeableDatabase.types);
  for (size_t cut = 0; cut + 1 < w.bytes.size(); cut += 5) {
    Database restored;
    SaveBuffer in = ReaderOf(std::vector<uint8_t>(w.bytes.begin(), w.bytes.begin() + static_cast<long>(cut)));
    EXPECT_FALSE(restored.ReadSaveData(in)) << cut;
    EXPECT_TRUE(in.overrun()) << cut;
    EXPECT_EQ(g_DatabaseInSaveData, 0);
  }
  // A type count far beyond the bytes left is refused before sizing.
  Database restored;
  SaveBuffer in = ReaderOf({0x6F, 0xFF, 0xFF, 0xFF, 0x7F});
  EXPECT_FALSE(restored.ReadSaveData(in));
  EXPECT_TRUE(in.overrun());
  EXPECT_EQ(restored.TypeCount(), 0);
}
