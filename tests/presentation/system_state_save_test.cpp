// The system-state save part: every field back from a part made by the
// test-side writer, older format versions, the stored music number, lists
// overwritten by their count, a part cut short, and the input switches it carries.
#include <gtest/gtest.h>

#include "catalogue/ui_language.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/saves/save_buffer.h"
#include "input/input_manager.h"
#include "presentation/system_state.h"
#include "presentation/system_state_save.h"
#include "services/game_globals.h"
#include "tests/support/database_writer.h"
#include "tests/support/save_writer.h"

namespace {

class SystemStateSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_BasicGameData.SetDefaults(0, false);
    Database empty;
    g_SystemDatabase.MoveFrom(empty);
  }
  void TearDown() override {
    Database empty;
    g_SystemDatabase.MoveFrom(empty);
    g_SystemState = Game_SystemState();
    g_Input = InputManager();
  }
  static SaveBuffer BufferOf(const gamefiles::ByteWriter& w, int16_t version) {
    SaveBuffer in;
    in.Reset(w.bytes);
    in.version = version;
    in.textIsUtf8 = 1;
    return in;
  }
  static std::vector<uint8_t> Written(const Game_SystemState& s) {
    SaveBuffer out;
    out.StartPass(true);
    WriteSystemStateSaveData(s, out);
    out.data.assign(static_cast<size_t>(out.position), 0);
    out.StartPass(false);
    WriteSystemStateSaveData(s, out);
    return out.data;
  }
};

// A part with every member away from a new game's value.
savefiles::SystemStatePart FullPart() {
  savefiles::SystemStatePart p;
  for (size_t i = 0; i < p.values.size(); ++i) p.values[i] = static_cast<int32_t>(1000 + i);
  p.values[14] = 3;      // byte
  p.values[74] = 1;      // byte
  p.values[134] = 0;     // byte
  p.values[135] = 1;     // byte
  p.values[36] = -300;   // int16
  p.values[141] = 1;     // the interface language
  p.reservedBytes = {7, 9};
  p.reservedNumber = 55;
  p.bgmId = 4;
  p.bgsId = 6;
  p.toneCurrent = {-10, 20, -30};
  p.toneTarget = {1, 2, 3};
  p.toneStart = {4, 5, 6};
  p.toneRemaining = 12;
  p.toneTotal = 30;
  p.flashColor = {255, 0, 128};
  p.flashFrames = 5;
  p.flashTotal = 10;
  p.autoMove = 1;
  p.scrollLocked = 1;
  p.transitionType = 3;
  p.transitionFrames = 45;
  p.transitionHold = 1;
  p.partyStrings = {"一", "two"};
  p.followerSlots = {1, 2, -1, -2, 5};
  p.panoramaParallax = 8;
  p.fogParallax = 9;
  p.keyAssignments = {65, 1, 66, 2, 67, 4};
  p.messagePrefix = "<";
  p.messageSuffix = ">";
  p.bgmFile = "BGM/曲.ogg";
  p.bgmSettings = {80, 110, 2000};
  p.bgsFile = "BGS/rain.ogg";
  p.bgsSettings = {70, 100, 0};
  p.panoramaFile = "pano.png";
  p.fogFile = "fog.png";
  p.followersActive = 0;
  p.reservedTexts = {"r1", "r2", "r3"};
  p.effectActive = 0;
  p.filterModes = {1, 0};
  for (size_t i = 0; i < p.effectBlocks.size(); ++i) p.effectBlocks[i] = static_cast<int32_t>(i * 3);
  p.effectCommandValue = 2;
  p.uiLanguageOverride = 1;
  p.titleTemplate = "Title %s";
  p.fontFaces = {"Face A", "", "Face C", "", "Face E"};
  p.inputGroups[3] = 0;
  p.keyEnable[200] = 0;
  p.inputExtra = {0, 1};
  return p;
}

TEST_F(SystemStateSaveTest, EveryMemberComesBackAndIsWrittenAsItWasRead) {
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WriteSystemStatePart(w, FullPart(), 143);
  SaveBuffer in = BufferOf(w, 143);
  Game_SystemState s;
  ASSERT_TRUE(ReadSystemStateSaveData(s, in, false));
  EXPECT_EQ(in.position, static_cast<int32_t>(w.bytes.size()));
  EXPECT_EQ(s.Value(kSysPlayTimeSeconds), 1029);
  EXPECT_EQ(s.Value(36), -300);
  EXPECT_EQ(s.Value(91), 5);
  EXPECT_EQ(s.tone.current[2], -30);
  EXPECT_EQ(s.flashColor[2], 128);
  EXPECT_EQ(s.transitionFrames, 45);
  EXPECT_EQ(s.partyStrings, (std::vector<std::string>{"一", "two"}));
  EXPECT_EQ(s.variables.keyboardKeys[1], 66);
  EXPECT_EQ(s.variables.padButtons[2], 4u);
  EXPECT_EQ(s.variables.bgmFile, "BGM/曲.ogg");
  EXPECT_EQ(s.bgsSettings[0], 70);
  EXPECT_EQ(s.reservedTexts[1], "r2");
  EXPECT_EQ(s.effectStages[1].blurTotal, 23 * 3);
  EXPECT_EQ(s.variables.titleTemplate, "Title %s");
  EXPECT_EQ(s.variables.faceNames[4], "Face E");
  EXPECT_EQ(s.keyEnableTable[200], 0);
  EXPECT_EQ(s.Value(kSysInputSetting146), 1146);
  EXPECT_EQ(Written(s), w.bytes);
}

// Older saves stop short of the later items; those keep their values.
TEST_F(SystemStateSaveTest, OlderVersionsReadWhatTheyHold) {
  struct Case {
    int16_t version;
    bool transition, keys, var50, var23;
  };
  for (const Case& k : {Case{96, false, false, false, false}, Case{100, true, false, false, false},
                        Case{101, true, true, false, false}, Case{124, true, true, true, false},
                        Case{126, true, true, true, true}}) {
    SCOPED_TRACE(k.version);
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteSystemStatePart(w, FullPart(), k.version);
    SaveBuffer in = BufferOf(w, k.version);
    Game_SystemState s;
    s.Value(50) = -1;
    s.Value(kSysTextVariable23) = -1;
    ASSERT_TRUE(ReadSystemStateSaveData(s, in, false));
    EXPECT_EQ(in.position, static_cast<int32_t>(w.bytes.size()));
    EXPECT_EQ(s.scrollLocked, 1);
    EXPECT_EQ(s.transitionFrames, k.transition ? 45 : 20);
    EXPECT_EQ(s.variables.keyboardKeys[0], k.keys ? 65 : 144);
    EXPECT_EQ(s.Value(50), k.var50 ? 1050 : -1);
    EXPECT_EQ(s.Value(kSysTextVariable23), k.var23 ? 1023 : -1);
  }
}

// Mended: with fewer than ten music rows even "no music" (-1) was saved as
// music by file name; -3 is written only for the rows that hold music
// started by file name.
TEST_F(SystemStateSaveTest, MusicByFileNameIsStoredOnlyForTheFileRows) {
  struct Case {
    int32_t rows, id, stored;
  };
  for (const Case& k : {Case{20, 12, -3}, Case{20, 10, -3}, Case{20, 9, 9}, Case{20, -1, -1}, Case{5, -1, -1},
                        Case{5, 3, 3}, Case{10, 0, -3}, Case{10, -1, -1}}) {
    SCOPED_TRACE(testing::Message() << k.rows << " rows, id " << k.id);
    Database db;
    db.kind = DatabaseKind::System;
    for (const char* name : {"Maps", "BGM", "BGS"}) {
      gamefiles::SimpleType type{name, {1000}, {}, {}, {}, {}, {}, 0};
      type.numbers.assign(static_cast<size_t>(k.rows), {0});
      gamefiles::AddSimpleType(db, type);
    }
    g_SystemDatabase.MoveFrom(db);
    Game_SystemState s;
    s.bgmId = k.id;
    s.bgsId = k.id;
    const std::vector<uint8_t> bytes = Written(s);
    SaveBuffer in;
    in.Reset(bytes);
    in.position = 10;
    EXPECT_EQ(in.ReadInt32(), k.stored);
    EXPECT_EQ(in.ReadInt32(), k.stored);
  }
}

// A saved list overwrites the first entries of the running one and leaves
// the entries past its count as they were (a six-entry party read into
// eight keeps 7 and 8); a longer saved list grows the party list, while the
// five follower selectors and font faces keep what fits.
TEST_F(SystemStateSaveTest, SavedListsOverwriteTheirCountAndKeepTheRest) {
  struct Case {
    std::vector<std::string> party;
    std::vector<int32_t> followers;
    std::vector<std::string> faces;
    std::vector<std::string> partyAfter;
    std::array<int32_t, 5> followersAfter;
    std::array<std::string, 5> facesAfter;
  };
  const Case cases[] = {
      {{"1", "2", "3", "4", "5", "6"},
       {3, 4},
       {"Only"},
       {"1", "2", "3", "4", "5", "6", "g", "h"},
       {3, 4, 9, 9, 9},
       {"Only", "y", "z", "v", "w"}},
      {{}, {}, {}, {"a", "b", "c", "d", "e", "f", "g", "h"}, {9, 9, 9, 9, 9}, {"x", "y", "z", "v", "w"}},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
       {1, 2, 3, 4, 5, 6, 7},
       {"A", "B", "C", "D", "E", "F"},
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
       {1, 2, 3, 4, 5},
       {"A", "B", "C", "D", "E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.party.size());
    savefiles::SystemStatePart p = FullPart();
    p.partyStrings = c.party;
    p.followerSlots = c.followers;
    p.fontFaces = c.faces;
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteSystemStatePart(w, p, 143);
    SaveBuffer in = BufferOf(w, 143);
    Game_SystemState s;
    s.partyStrings = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (int32_t i = 87; i <= 91; ++i) s.Value(i) = 9;
    s.variables.faceNames = {"x", "y", "z", "v", "w"};
    ASSERT_TRUE(ReadSystemStateSaveData(s, in, false));
    EXPECT_EQ(in.position, static_cast<int64_t>(w.bytes.size()));
    EXPECT_EQ(s.partyStrings, c.partyAfter);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(s.Value(87 + i), c.followersAfter[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(s.variables.faceNames, c.facesAfter);
  }
}

// A live load keeps only the party texts the restore-party line reads (the
// hero's and the five followers'), reads past the rest, and a save written
// afterwards holds those. Mended: the running game's list grew to the
// saved count, counted nowhere (8 million texts within a save's budgets
// held ~256 MB). A save's snapshot keeps its whole list: the snapshots'
// budget counts it, and a file written back from it keeps what it held.
TEST_F(SystemStateSaveTest, ALiveLoadKeepsOnlyThePartyTextsTheRestoreReads) {
  constexpr size_t kSaved = 1000;
  savefiles::SystemStatePart p;
  for (size_t i = 0; i < kSaved; ++i) p.partyStrings.push_back("Party" + std::to_string(i) + ".png");
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WriteSystemStatePart(w, p, 143);
  const std::vector<std::string> read(p.partyStrings.begin(), p.partyStrings.begin() + kPartyTexts);
  ASSERT_EQ(kPartyTexts, 6u);
  struct Case {
    bool live;
    std::vector<std::string> kept;
  };
  for (const Case& c : {Case{true, read}, Case{false, p.partyStrings}}) {
    SCOPED_TRACE(c.live);
    const int32_t language = g_UiLanguage;
    g_SystemState = Game_SystemState();
    SaveBuffer in = BufferOf(w, 143);
    ASSERT_TRUE(ReadSystemStateSaveData(g_SystemState, in, c.live));
    g_UiLanguage = language;
    EXPECT_EQ(in.position, static_cast<int64_t>(w.bytes.size())) << "the texts past those kept are read past";
    EXPECT_EQ(g_SystemState.partyStrings, c.kept);
    // A save written afterwards holds what was kept.
    SaveBuffer written;
    written.Reset(Written(g_SystemState));
    written.version = 143;
    written.textIsUtf8 = 1;
    Game_SystemState back;
    ASSERT_TRUE(ReadSystemStateSaveData(back, written, false));
    EXPECT_EQ(back.partyStrings, c.kept);
  }
}

// The counts of the lists are checked against the bytes left before the
// list is sized: a damaged count fails the part and changes nothing.
TEST_F(SystemStateSaveTest, ListCountsPastTheBytesLeftFailThePart) {
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WriteSystemStatePart(w, FullPart(), 143);
  // The party list's count follows the 183-byte fixed head.
  for (int32_t count : {0x7FFFFFFF, -5, 100000}) {
    SCOPED_TRACE(count);
    gamefiles::ByteWriter bad = w;
    bad.PatchI32(183, count);
    SaveBuffer in = BufferOf(bad, 143);
    Game_SystemState s;
    s.partyStrings = {"kept"};
    EXPECT_FALSE(ReadSystemStateSaveData(s, in, false));
    EXPECT_TRUE(in.overrun());
    EXPECT_EQ(in.position, 183);
    EXPECT_EQ(s.partyStrings, (std::vector<std::string>{"kept"}));
  }
}

TEST_F(SystemStateSaveTest, APartCutShortStopsAtTheItemThatDoesNotFit) {
  savefiles::SystemStatePart p = FullPart();
  gamefiles::ByteWriter upToKeys;
  upToKeys.utf8 = true;
  savefiles::WriteSystemStatePart(upToKeys, p, 101);
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WriteSystemStatePart(w, p, 143);
  std::vector<uint8_t> cut(w.bytes.begin(), w.bytes.begin() + static_cast<std::ptrdiff_t>(upToKeys.bytes.size()) + 1);
  SaveBuffer in;
  in.Reset(cut);
  in.version = 143;
  Game_SystemState s;
  s.Value(37) = 2;
  EXPECT_FALSE(ReadSystemStateSaveData(s, in, false));
  EXPECT_TRUE(in.overrun());
  EXPECT_EQ(in.position, static_cast<int32_t>(upToKeys.bytes.size()));
  EXPECT_EQ(s.variables.keyboardKeys[2], 67);
  EXPECT_EQ(s.Value(37), 2);
}

TEST_F(SystemStateSaveTest, InputSwitchesTravelAsExactInverses) {
  g_Input = InputManager();
  uint8_t* groups[] = {&g_Input.decideInput, &g_Input.cancelInput, &g_Input.subInput,   &g_Input.upInput,
                       &g_Input.downInput,   &g_Input.leftInput,   &g_Input.rightInput, &g_Input.decidePlayer,
                       &g_Input.cancelPlayer, &g_Input.subPlayer,  &g_Input.upPlayer,   &g_Input.downPlayer,
                       &g_Input.leftPlayer,  &g_Input.rightPlayer, &g_Input.mouseInput, &g_Input.padInput};
  for (size_t g = 0; g < std::size(groups); ++g) *groups[g] = static_cast<uint8_t>(g % 3 == 0 ? 0 : 1);
  for (size_t k = 0; k < 256; ++k) g_Input.keyEnabled[k] = static_cast<uint8_t>(k % 2);
  Game_SystemState s;
  CopyInputEnablesToSystemState(s);
  // s1 is the decide player flag (g7), s12 the up read flag (g3).
  EXPECT_EQ(s.inputGroupFlags[1], g_Input.decidePlayer);
  EXPECT_EQ(s.inputGroupFlags[12], g_Input.upInput);
  EXPECT_EQ(s.inputExtraFlags[0], g_Input.mouseInput);
  const InputManager before = g_Input;
  g_Input = InputManager();
  RestoreInputEnablesFromSystemState(s);
  for (size_t g = 0; g < std::size(groups); ++g) EXPECT_EQ(*groups[g], g % 3 == 0 ? 0 : 1) << g;
  for (size_t k = 0; k < 256; ++k) EXPECT_EQ(g_Input.keyEnabled[k], before.keyEnabled[k]);
}

// A part of any format version cut anywhere before its end fails and stops
// inside the bytes it has; whole, it reads to its end.
TEST_F(SystemStateSaveTest, APartOfAnyVersionCutAnywhereFails) {
  const int16_t versions[] = {96,  97,  98,  100, 101, 102, 103, 104, 106, 108, 109, 110, 119, 121, 122, 124,
                              126, 128, 129, 130, 131, 132, 134, 136, 137, 138, 141, 142, 143};
  for (const int16_t version : versions) {
    SCOPED_TRACE(version);
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteSystemStatePart(w, FullPart(), version);
    {
      SaveBuffer in = BufferOf(w, version);
      Game_SystemState s;
      ASSERT_TRUE(ReadSystemStateSaveData(s, in, false));
      EXPECT_EQ(in.position, static_cast<int32_t>(w.bytes.size()));
    }
    for (size_t length = 0; length < w.bytes.size(); ++length) {
      gamefiles::ByteWriter cut;
      cut.bytes.assign(w.bytes.begin(), w.bytes.begin() + static_cast<std::ptrdiff_t>(length));
      SaveBuffer in = BufferOf(cut, version);
      Game_SystemState s;
      const bool read = ReadSystemStateSaveData(s, in, false);
      EXPECT_FALSE(read) << "cut at " << length;
      EXPECT_TRUE(in.overrun()) << "cut at " << length;
      EXPECT_LE(in.position, static_cast<int32_t>(length));
      if (read) break;
    }
  }
}

}  // namespace
