/*
 * Checks the system variables and system strings of the variable store, reached as 9000000 + index
 * for numbers and 9900000 + index for strings. A test writes through g_Variables or a second store
 * and then looks in three places: the value read back, the system record, and the calls logged by
 * the fakes. Some values live in a store's own record, while others belong to the running program
 * and are the same through whichever store they are reached. The second store, called a snapshot,
 * has a record of its own to tell these cases apart. Most tests are tables whose rows run in order
 * on the same fakes, so state left by one row reaches the next.
 */
#include <gtest/gtest.h>

#include <functional>

#include "catalogue/text_catalogue.h"
#include "catalogue/ui_language.h"
#include "tests/gamedata/variables_fixture.h"

namespace {

using SystemValues = VariablesTest;

TEST_F(SystemValues, StorageClampsAndDefaults) {
  struct Case {
    int32_t index;
    int32_t defaultValue;
    int32_t write;
    int32_t read;
  };
  // Rows show how a write is narrowed. Index 5 keeps a signed 16-bit value, so 0x18001 loses its
  // top bit and reads -32767; index 14 keeps a signed byte, so 0x1FF reads -1; index 37 wraps at
  // 65536, so 70000 reads 4464. Others clamp, such as 42 to 0..3 and 125 to 1..10. Where the value
  // read equals the default despite a write of 5, as for 24, 34 and 147, the write has no effect.
  const Case cases[] = {
      {0, 0, 123456, 123456},     {5, 0, 0x18001, -32767},   {9, 120, 60, 60},        {11, 1000000, 5, 5},
      {14, 1, 0x1FF, -1},         {15, 16, 0, 1},            {16, 5, -3, 1},          {17, -1, 4, 4},
      {25, -1, 9, 9},             {37, 2, 70000, 4464},      {42, 1, 9, 3},           {42, 1, -2, 0},
      {65, 255, 1, 1},            {74, 1, 0, 0},             {74, 1, 7, 1},           {102, 100, -5, 0},
      {122, 0, 5, 1},             {125, 1, 20, 10},          {125, 1, -1, 1},         {129, 100, 20000, 10000},
      {131, 0, -200000, -99999},  {132, 0, 99999, 99999},    {134, 1, 2, 1},          {135, 1, -1, 0},
      {139, 1, 0, 0},             {24, 0, 5, 0},             {39, 0, 5, 0},           {34, -1, 5, -1},
      {113, 0, 5, 0},             {147, -1, 5, -1},          {100, 100, -3, 0},       {26, 0, 11, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    SystemVariableRecord fresh;
    // A new record for each row, so that the first read sees the default and not what an earlier
    // row wrote, as with the repeated indices 42, 74 and 125.
    record_ = fresh;
    EXPECT_EQ(g_Variables.GetNumber(9000000 + c.index), c.defaultValue);
    g_Variables.SetNumber(9000000 + c.index, c.write);
    EXPECT_EQ(g_Variables.GetNumber(9000000 + c.index), c.read);
  }
  // Indices past either end read -1 and do not touch the record.
  EXPECT_EQ(g_Variables.GetSystemVariable(149), -1);
  EXPECT_EQ(g_Variables.GetSystemVariable(-1), -1);
  g_Variables.SetSystemVariable(149, 5);  // ignored
  // Values written to a store without a record read 0 and change nothing.
  Game_Variables detached;
  detached.systemState = nullptr;
  detached.SetSystemVariable(0, 99);
  EXPECT_EQ(detached.GetSystemVariable(0), 0);
  // Index 34 reads -1 with a record, as the table shows, but 0 without one: the missing record is
  // tested before the index's own rule.
  EXPECT_EQ(detached.GetSystemVariable(34), 0);
  // The 99 written to the detached store must not have fallen through to the live record.
  EXPECT_EQ(record_.values[0], 0);
}

// Indices 1 to 4 take -1 as a request for a computed position, and index 26 works only from data
// version 230 on.
TEST_F(SystemValues, DefaultPositionsAndVersionGate) {
  // Neither value is the fake's default, so the expected positions prove that tile size and screen
  // scale both enter the calculation.
  runtime_.tileSize = 32;
  runtime_.scale = 2;
  const int32_t expected[] = {16, 304, 320, 85};
  for (int i = 1; i <= 4; ++i) {
    g_Variables.SetNumber(9000000 + i, -1);
    EXPECT_EQ(g_Variables.GetNumber(9000000 + i), expected[i - 1]) << i;
  }
  // 229 and 230 are the two sides of the gate. The value is written again after the change, so the
  // test holds whether the old version blocks the write or the read.
  g_BasicGameData.DataVersion() = 229;
  g_Variables.SetNumber(9000026, 40);
  EXPECT_EQ(g_Variables.GetNumber(9000026), 0);
  g_BasicGameData.DataVersion() = 230;
  g_Variables.SetNumber(9000026, 40);
  EXPECT_EQ(g_Variables.GetNumber(9000026), 40);
}

// Writes a run of variables first and compares the logs afterwards. Each fake has its own list, so
// the order is checked within a subsystem but not between two of them.
TEST_F(SystemValues, LiveValuesAndSideEffectsReachTheirSubsystems) {
  g_Variables.SetNumber(9000033, 5);
  g_Variables.SetNumber(9000048, 0);
  g_Variables.SetNumber(9000048, -1);
  g_Variables.SetNumber(9000061, 3);
  g_Variables.SetNumber(9000066, 4);
  g_Variables.SetNumber(9000069, 1);
  g_Variables.SetNumber(9000070, 1);
  g_Variables.SetNumber(9000071, 50);
  g_Variables.SetNumber(9000072, 60);
  g_Variables.SetNumber(9000074, 0);
  g_Variables.SetNumber(9000095, 80);
  g_Variables.SetNumber(9000096, 150);
  // This master write is logged as "master 0 50 80": it carries the 80 stored by the write to 95
  // above, so the two writes cannot be swapped.
  g_Variables.SetNumber(9000100, 50);
  // 20 is cut to 10, and the next write of 10 changes nothing. One "fonts cleared" entry for the
  // two writes shows that the cache is dropped only when the stored value changes.
  g_Variables.SetNumber(9000125, 20);
  g_Variables.SetNumber(9000125, 10);
  g_Variables.SetNumber(9000136, 1500);
  g_Variables.SetNumber(9000138, 2);
  // Writing 71 warps to 50 and keeps the old Y of 6. Writing 72 then keeps the new X of 50.
  EXPECT_EQ(runtime_.calls, (std::vector<std::string>{"frame skip 5", "abort download", "warp 50 6", "warp 50 60",
                                                      "cursor off", "window scale 1500/1000", "window mode 2"}));
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"fog reload", "panorama reload"}));
  EXPECT_EQ(presentation_.calls,
            (std::vector<std::string>{"confine -1", "title", "confine 1", "title", "volume 0 80 100", "speed 0 150",
                                      "master 0 50 80", "fonts cleared"}));
  EXPECT_EQ(record_.values[125], 10);
  EXPECT_EQ(g_Variables.GetNumber(9000069), 1);
  EXPECT_EQ(g_Variables.GetNumber(9000070), 1);
  EXPECT_EQ(g_Variables.GetNumber(9000071), 50);
  EXPECT_EQ(g_Variables.GetNumber(9000095), 80);
  EXPECT_EQ(g_Variables.GetNumber(9000096), 150);
  EXPECT_EQ(g_Variables.GetNumber(9000043), 100);
  // Index 48 was last written with -1 but reads 105, the fake's download status 5: the read does
  // not return what was written.
  EXPECT_EQ(g_Variables.GetNumber(9000048), 105);
  EXPECT_EQ(g_Variables.GetNumber(9000108), 77);
  EXPECT_EQ(g_Variables.GetNumber(9000035), 1);
  EXPECT_EQ(g_Variables.GetNumber(9000084), 1);
  EXPECT_EQ(g_Variables.GetNumber(9000116), 640);
  // Master volumes through a snapshot's store change only its record.
  Game_Variables snapshot;
  SystemVariableRecord snapshotRecord;
  snapshot.systemState = &snapshotRecord;
  // Emptied so that the check below sees only what the snapshot's write causes.
  presentation_.calls.clear();
  snapshot.SetSystemVariable(101, 30);
  EXPECT_TRUE(presentation_.calls.empty());
  EXPECT_EQ(snapshotRecord.values[101], 30);
  // The live record keeps its default of 100, so the snapshot's 30 went to the snapshot's record
  // alone.
  EXPECT_EQ(record_.values[101], 100);
  // The random state and the language.
  g_Variables.SetNumber(9000110, 12345);
  EXPECT_EQ(g_Variables.GetNumber(9000110), 12345);
  // 5 is brought down to 1 before it is stored, and the language switches at once.
  g_Variables.SetNumber(9000141, 5);
  EXPECT_EQ(g_UiLanguage, 1);
  EXPECT_EQ(record_.values[141], 1);
  // -1 stays -1 in the record, while the language in use falls back to the game's own setting in
  // byteSettings[20].
  g_Variables.SetNumber(9000141, -1);
  EXPECT_EQ(record_.values[141], -1);
  EXPECT_EQ(g_UiLanguage, static_cast<int8_t>(g_BasicGameData.byteSettings[20]));
  // The language is a global that the fixture's TearDown does not reset, so it is put back here
  // for later tests.
  g_UiLanguage = 0;
}

// Covers the key assignment variables 52 to 57, then the clock variables, which read the real time
// and can only be checked by range or difference.
TEST_F(SystemValues, KeyAssignmentsAndClock) {
  // A keyboard assignment is 100 plus the scan code: 144 is 100 + 44, the Z key.
  EXPECT_EQ(g_Variables.GetNumber(9000052), 144);
  EXPECT_EQ(g_Variables.GetNumber(9000055), 301);
  EXPECT_EQ(g_Variables.GetNumber(9000057), 303);
  g_Variables.SetNumber(9000053, 355);
  g_Variables.SetNumber(9000054, 99);  // out of range: nothing
  g_Variables.SetNumber(9000056, 320);
  EXPECT_EQ(g_Variables.GetNumber(9000053), 355);
  // The rejected 99 leaves the default 146 in place. It is not clamped to the nearest valid code.
  EXPECT_EQ(g_Variables.GetNumber(9000054), 146);
  EXPECT_EQ(g_Variables.GetNumber(9000056), 320);
  const int32_t month = g_Variables.GetNumber(9000078);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
  const int32_t hour = g_Variables.GetNumber(9000080);
  // The offset counts seconds, so 3600 moves the clock on by one hour. The modulo below covers the
  // step from 23 to 0.
  g_Variables.SetNumber(9000083, 3600);
  EXPECT_EQ(g_Variables.GetNumber(9000083), 3600);
  EXPECT_EQ(g_Variables.GetNumber(9000080), (hour + 1) % 24);
}

// The scroll is stored at four times the view position, and the limits depend on the map size and
// on whether the map loops.
TEST_F(SystemValues, ViewPositionFollowsTheMapAndItsLoops) {
  struct Case {
    bool loop;
    int32_t width, write, scroll, read;
  };
  // Without a loop, 40 tiles of 16 pixels allow 0 to 320, and a map of 10 tiles stays at 0. With a
  // loop the range is -159 to 480, which is 640 positions, one for each pixel of the 40 * 16 wide
  // map.
  const Case cases[] = {
      {false, 40, 100000, 4 * 320, 320}, {false, 40, -5, 0, 0},       {false, 10, 50, 0, 0},
      {true, 40, 100000, 4 * 480, 480},  {true, 40, -1000, 4 * -159, -159},
  };
  for (const Case& c : cases) {
    world_.loopX = c.loop;
    world_.width = c.width;
    g_Variables.SetNumber(9000104, c.write);
    EXPECT_EQ(world_.scrollX, c.scroll) << c.width << " " << c.write;
    EXPECT_EQ(g_Variables.GetNumber(9000104), c.read) << c.width << " " << c.write;
  }
  world_.loopY = false;
  world_.height = 30;
  g_Variables.SetNumber(9000105, 100000);
  // The vertical limit is one more than a whole number of tiles: 15 * 16 + 1 = 241. The horizontal
  // limit above, 320, has no such extra pixel.
  EXPECT_EQ(world_.scrollY, 4 * (15 * 16 + 1));
  // A map of width 0 reads the scroll unchanged.
  world_.width = 0;
  world_.scrollX = 4 * 77;
  EXPECT_EQ(g_Variables.GetNumber(9000104), 77);
  // A snapshot's store does not move the view.
  Game_Variables snapshot;
  SystemVariableRecord other;
  snapshot.systemState = &other;
  snapshot.SetSystemVariable(104, 16);
  EXPECT_EQ(world_.scrollX, 4 * 77);
}

// Covers how file names are normalised, where each string is stored, and the strings that are read
// only or built on reading.
TEST_F(SystemValues, SystemStrings) {
  world_.characters[-2] = FakeCharacter{};
  world_.characters[-3] = FakeCharacter{};
  // The explicit length of 14 counts 3 letters, 3 control bytes and the 8 characters of hero.png.
  // The three bytes end up as a single slash.
  g_Variables.SetString(9900010, nullptr, std::string("img\x01\x02\x01hero.png", 14));
  EXPECT_EQ(world_.characters[-2].graphic, "img/hero.png");
  // Runs of slashes shrink to one: "img//a///b.png" is stored as "img/a/b.png".
  g_Variables.SetString(9900011, nullptr, "img//a///b.png");
  EXPECT_EQ(g_Variables.GetString(9900011), "img/a/b.png");
  g_Variables.SetString(9900026, nullptr, "s26");
  g_Variables.SetString(9900030, nullptr, "pano.png");
  g_Variables.SetString(9900031, nullptr, "fog.png");
  g_Variables.SetString(9900051, nullptr, "free");
  g_Variables.SetString(9900062, nullptr, "Face");
  EXPECT_EQ(g_Variables.GetString(9900026), "s26");
  EXPECT_EQ(record_.panoramaFile, "pano.png");
  EXPECT_EQ(g_Variables.GetString(9900031), "fog.png");
  EXPECT_EQ(g_Variables.GetString(9900051), "free");
  // Asking for a face does not make it found. The read depends on faceFound, which the
  // presentation fake never sets, so the test does it next.
  EXPECT_EQ(g_Variables.GetString(9900062), "<<NotFound>>");
  record_.faceFound[0] = 1;
  record_.faceNames[0] = "Found Face";
  EXPECT_EQ(g_Variables.GetString(9900062), "Found Face");
  // Index 44 is answered by the presentation fake's row 5, not from stored text.
  EXPECT_EQ(g_Variables.GetString(9900044), "row5");
  EXPECT_EQ(g_Variables.GetString(9900099), "");
  g_Variables.SetString(9900025, nullptr, "ignored");
  EXPECT_EQ(g_Variables.GetString(9900025), "");
  EXPECT_EQ(world_.calls, (std::vector<std::string>{"graphic -2 img/hero.png", "graphic -3 img/a/b.png",
                                                    "panorama file pano.png", "fog file fog.png"}));
  EXPECT_EQ(presentation_.calls, (std::vector<std::string>{"face 0 Face"}));

  g_BasicGameData.strings[0] = "My Game";
  g_Variables.SetString(9900060, nullptr, "<TITLE> - <SOFT>");
  // <TITLE> is replaced by the game's title, and <SOFT> by nothing while software mode is off,
  // which leaves the separator at the end.
  EXPECT_EQ(g_Variables.GetString(9900060), "My Game - ");
  runtime_.softwareMode = 1;
  g_Variables.SetString(9900060, nullptr, "<SOFT><TITLE>");
  EXPECT_EQ(g_Variables.GetString(9900060), std::string(TranslateText("【ソフトウェアモード】")) + "My Game");
  EXPECT_EQ(presentation_.calls.back(), "title");

  // No pad is connected, so the name is empty although the fake's type 0 would read "UNKNOWN".
  EXPECT_EQ(g_Variables.GetString(9900071), "");
  runtime_.pads = 1;
  // 10 lies beyond the known types and gives question marks, not an empty string.
  const std::pair<int32_t, const char*> types[] = {{0, "UNKNOWN"}, {5, "PS_DUAL_SENSE"}, {9, "SWITCH_HORI_PAD"}, {10, "?????"}};
  for (const auto& [type, name] : types) {
    runtime_.padType = type;
    EXPECT_EQ(g_Variables.GetString(9900071), name);
  }
  EXPECT_EQ(g_Variables.GetString(9900070), "Pad One");
}

// Index 57 has three modes: private text without permission, the real clipboard after one
// question, and the real clipboard without a question in test play.
TEST_F(SystemValues, ClipboardFollowsPermissionAndTheOneQuestion) {
  g_Variables.SetString(9900057, nullptr, "game text");
  EXPECT_EQ(g_Variables.GetString(9900057), "game text");
  // Without permission the text stays inside the program: neither the write nor the read reaches
  // the shell's clipboard.
  EXPECT_TRUE(runtime_.calls.empty());
  ResetSystemStringState();
  EXPECT_EQ(g_Variables.GetString(9900057), "");

  runtime_.clipboardPermission = 1;
  runtime_.clipboard = "at start";
  runtime_.startupClipboard = "at start";
  // The clipboard still equals the text found at startup, so a marker is returned in its place and
  // the player's earlier clipboard text stays hidden from the game.
  EXPECT_EQ(g_Variables.GetString(9900057), "<<StartClipBoard>>");
  EXPECT_EQ(runtime_.asked, 1);
  runtime_.clipboard = "changed";
  EXPECT_EQ(g_Variables.GetString(9900057), "changed");
  runtime_.clipboard = "at start";
  // The same text is returned in full this time, because the clipboard has changed in between and
  // the startup text no longer applies.
  EXPECT_EQ(g_Variables.GetString(9900057), "at start");
  EXPECT_EQ(runtime_.asked, 1);
  g_Variables.SetString(9900057, nullptr, "out");
  EXPECT_EQ(runtime_.calls.back(), "clipboard out");

  // Forgets the earlier yes, so the next read has to ask again.
  ResetSystemStringState();
  runtime_.answerYes = false;
  EXPECT_EQ(g_Variables.GetString(9900057), "<<AccessDenied>>");
  EXPECT_EQ(g_Variables.GetString(9900057), "<<AccessDenied>>");
  // Two reads but one new question, from 1 to 2: a refusal is remembered just as a yes is.
  EXPECT_EQ(runtime_.asked, 2);
  // Test play never asks.
  ResetSystemStringState();
  runtime_.testPlay = 1;
  // "out" is what the write further up left in the fake clipboard. The earlier refusal was cleared
  // by the reset.
  EXPECT_EQ(g_Variables.GetString(9900057), "out");
  EXPECT_EQ(runtime_.asked, 2);
}

TEST_F(SystemValues, LiveReadsReportTheRunningProgram) {
  // Index 118 reads this byte as signed, so 0xF0 gives -16.
  g_BasicGameData.byteSettings[0] = 0xF0;
  struct Case {
    int32_t index;
    // Changes the fakes just before the row's read. Nothing is undone afterwards, so a row must
    // set each field its result depends on, unless an earlier row has left it right.
    std::function<void()> setUp;
    int32_t read;
  };
  // Index 84 needs both sizes to match, so 800x480 gives -1. Sizes 116 and 117 are divided by the
  // scale, 1280 / 2 = 640, but a scale of 0 leaves them undivided. Index 137 rounds: a scale just
  // under 2.0 gives 200, where cutting off would give 199. The unequal speeds 70 and 130 show that
  // 96 and 98 are not swapped.
  const Case cases[] = {
      {75, [&] { presentation_.clockMode = 1; }, 1},
      {84, [&] { runtime_.width = 800, runtime_.height = 600; }, 2},
      {84, [&] { runtime_.width = 640, runtime_.height = 480; }, 1},
      {84, [&] { runtime_.width = 320, runtime_.height = 240; }, 0},
      {84, [&] { runtime_.width = 800, runtime_.height = 480; }, -1},
      {84, [&] { runtime_.width = 640, runtime_.height = 600; }, -1},
      {85, [&] { runtime_.hardware = 1; }, 0},
      {85, [&] { runtime_.hardware = 0; }, 1},
      {85, [&] { runtime_.hardware = 2; }, 1},
      {98, [&] { presentation_.speeds[0] = 70, presentation_.speeds[1] = 130; }, 130},
      {96, [&] { presentation_.speeds[0] = 70, presentation_.speeds[1] = 130; }, 70},
      {111, [&] { runtime_.windowActive = 1; }, 1},
      {111, [&] { runtime_.windowActive = 0; }, 0},
      {112, [&] { runtime_.testPlay = 1; }, 1},
      {115, [&] { runtime_.exeVersion = 356; }, 356},
      {116, [&] { runtime_.width = 1280, runtime_.height = 960, runtime_.scale = 2; }, 640},
      {117, [&] { runtime_.width = 1280, runtime_.height = 960, runtime_.scale = 2; }, 480},
      {117, [&] { runtime_.width = 640, runtime_.height = 480, runtime_.scale = 0; }, 480},
      {118, [] {}, -16},
      {119, [&] { runtime_.scale = 3; }, 3},
      {120, [&] { runtime_.lastReset = 2; }, 2},
      {136, [&] { runtime_.windowScale = 1.5; }, 1500},
      {137, [&] { runtime_.windowScale = 1.5; }, 150},
      {137, [&] { runtime_.windowScale = 2.0 - 1e-6; }, 200},
      {141, [] { g_UiLanguage = 1; }, 1},
      {148, [&] { runtime_.iniScale = 25; }, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    c.setUp();
    EXPECT_EQ(g_Variables.GetNumber(9000000 + c.index), c.read);
  }
  g_UiLanguage = 0;
  g_BasicGameData.byteSettings.clear();
  // With no byte settings the read gives 0 and does not index into the empty list.
  EXPECT_EQ(g_Variables.GetNumber(9000118), 0);
}

// These variables belong to the running program, so a write through a store with another record
// still lands in the live one.
TEST_F(SystemValues, LiveWritesChangeTheRunningProgramFromAnyStore) {
  Game_Variables snapshot;
  SystemVariableRecord snapshotRecord;
  snapshot.systemState = &snapshotRecord;
  struct Case {
    int32_t index, write, read;
  };
  // Each value is written through the snapshot's store and read back
  // through the live one: both see the running program's value.
  const Case cases[] = {
      {21, 7, 7},   {21, -4, -4}, {22, 2, 2},     {22, 9, 3},       {22, -1, 0},      {23, 12, 12},
      {23, -5, 0},  {75, 1, 1},   {75, 0, 0},     {146, 5, 1},      {146, -2, 0},     {146, 1, 1},
      {148, 40, 40}, {148, 9000, 5000}, {148, -9, -1}, {120, 7, 2}, {120, -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.write));
    snapshot.SetSystemVariable(c.index, c.write);
    EXPECT_EQ(g_Variables.GetNumber(9000000 + c.index), c.read);
    EXPECT_EQ(snapshot.GetSystemVariable(c.index), c.read);
  }
  // They live in the live record, not in the snapshot's.
  EXPECT_EQ(record_.values[21], -4);
  EXPECT_EQ(record_.values[146], 1);
  // Still 0 although 7 and -4 were written through this very store.
  EXPECT_EQ(snapshotRecord.values[21], 0);
  EXPECT_EQ(snapshotRecord.values[146], 1);
  // The play-time milliseconds are stored and read back (capped at 1999).
  g_Variables.SetNumber(9000030, 640);
  EXPECT_EQ(record_.values[30], 640);
  EXPECT_EQ(g_Variables.GetNumber(9000030), 640);
  g_Variables.SetNumber(9000030, 5000);
  EXPECT_EQ(g_Variables.GetNumber(9000030), 1999);
}

// The stored flag and the cursor shown are separate: the flag reads 0 while the cursor stays on
// because the window is inactive.
TEST_F(SystemValues, CursorShowsWhateverTheFlagWhileTheWindowIsInactive) {
  runtime_.windowActive = 0;
  g_Variables.SetNumber(9000074, 0);
  EXPECT_EQ(runtime_.calls, (std::vector<std::string>{"cursor on"}));
  EXPECT_EQ(g_Variables.GetNumber(9000074), 0);
  runtime_.windowActive = 1;
  // The flag is already 0, yet the write still acts. The cursor state is applied on each of these
  // writes, not only when the value changes.
  g_Variables.SetNumber(9000074, 0);
  EXPECT_EQ(runtime_.calls.back(), "cursor off");
}

// Covers the vertical counterpart of the looping case, with the rows around both limits and the
// folding done on reading.
TEST_F(SystemValues, ViewPositionOnAVerticallyLoopingMap) {
  world_.loopY = true;
  world_.height = 30;
  struct Case {
    int32_t write, scroll, read;
  };
  // t = 16, h = 30: writes clamp to -121 .. 361, reads fold into -119.5 .. 360.
  const Case cases[] = {
      {100000, 4 * 361, -119}, {360, 4 * 360, 360},   {361, 4 * 361, -119}, {-1000, 4 * -121, -121},
      {-121, 4 * -121, -121},  {-120, 4 * -120, -120}, {50, 4 * 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    g_Variables.SetNumber(9000105, c.write);
    EXPECT_EQ(world_.scrollY, c.scroll);
    EXPECT_EQ(g_Variables.GetNumber(9000105), c.read);
  }
  world_.scrollY = 4 * 400;
  EXPECT_EQ(g_Variables.GetNumber(9000105), 400 - 480);
  // Folding repeats until the value fits: 1400 - 3 * 480 = -40.
  world_.scrollY = 4 * 1400;
  EXPECT_EQ(g_Variables.GetNumber(9000105), -40);
}

// Strings written through the snapshot are read back through both stores, which shows that they
// come from the shell and the live record.
TEST_F(SystemValues, LiveSystemStringsReadAndWriteTheirSources) {
  runtime_.dataFolder = "Data/";
  runtime_.lastError = "the error";
  runtime_.callTrace = "[1] common 3";
  record_.bgmFile = "theme.mid";
  record_.bgsFile = "rain.ogg";
  record_.panoramaFile = "far.png";
  Game_Variables snapshot;
  SystemVariableRecord snapshotRecord;
  snapshot.systemState = &snapshotRecord;
  struct Case {
    int32_t index;
    const char* write;  // nullptr: read only
    std::string read;
  };
  const Case cases[] = {
      {20, "proxy.example", "proxy.example"}, {21, "8080", "8080"}, {27, "second", "second"},
      {26, "first", "first"},                 {30, nullptr, "far.png"}, {33, nullptr, "theme.mid"},
      {34, nullptr, "rain.ogg"},              {33, "x.mid", "theme.mid"}, {52, nullptr, "Data/"},
      {52, "other", "Data/"},                 {54, nullptr, "the error"}, {55, nullptr, "[1] common 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Rows without a text skip the write, since building a string from a null pointer is
    // undefined. The rows for 33 and 52 that do write show the text being ignored.
    if (c.write) snapshot.SetString(9900000 + c.index, nullptr, c.write);
    EXPECT_EQ(snapshot.GetString(9900000 + c.index), c.read);
    EXPECT_EQ(g_Variables.GetString(9900000 + c.index), c.read);
  }
  EXPECT_EQ(runtime_.proxyHost, "proxy.example");
  EXPECT_EQ(runtime_.proxyPort, "8080");
  EXPECT_EQ(record_.messageTextSettings[0], "first");
  EXPECT_EQ(record_.messageTextSettings[1], "second");
  // Index 27 was written through the snapshot, yet its own record stays empty.
  EXPECT_EQ(snapshotRecord.messageTextSettings[1], "");
}

// Five string indices map to five slots with a gap: 62 to 65 are slots 0 to 3, and 67 is slot 4.
TEST_F(SystemValues, FontFaceStringsUseTheirSlots) {
  const std::pair<int32_t, size_t> slots[] = {{62, 0}, {63, 1}, {64, 2}, {65, 3}, {67, 4}};
  for (const auto& [index, slot] : slots) {
    SCOPED_TRACE(index);
    // -1 counts as not found, as does the record's initial value in the SystemStrings test. Only
    // then is the slot marked found and given a name.
    record_.faceFound[slot] = -1;
    EXPECT_EQ(g_Variables.GetString(9900000 + index), "<<NotFound>>");
    record_.faceFound[slot] = 1;
    record_.faceNames[slot] = "Face " + std::to_string(slot);
    EXPECT_EQ(g_Variables.GetString(9900000 + index), "Face " + std::to_string(slot));
    g_Variables.SetString(9900000 + index, nullptr, "New" + std::to_string(index));
    EXPECT_EQ(presentation_.calls.back(), "face " + std::to_string(slot) + " New" + std::to_string(index));
  }
  EXPECT_EQ(presentation_.calls.size(), 5u);
  EXPECT_EQ(g_Variables.GetString(9900066), "");
  g_Variables.SetString(9900066, nullptr, "ignored");
  // The count stays at one request for each of the five slots, so writing 66 asked for no face.
  EXPECT_EQ(presentation_.calls.size(), 5u);
}

}  // namespace
