// Event commands that change the map world, run by the interpreter on a
// writer-made map: screen shake and scroll, tile rewrites with their autotile
// shapes, chip settings and tileset switches, party changes, and transfers
// with their pending record and transitions.
#include <gtest/gtest.h>

#include "gamedata/database/database.h"
#include "interpreter/commands/command_families.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "platform/system.h"
#include "tests/mapworld/map_fixture.h"
#include "tests/support/command_list_builder.h"
#include "tests/support/database_writer.h"
#include "tests/support/scoped_environment.h"

namespace {

using gamefiles::CommandListBuilder;
using maptest::MapWorldTest;

using maptest::kCommandEventId;
using maptest::kOtherCommandEventId;
constexpr int32_t kMapW = 40, kMapH = 30;
constexpr int32_t kQuarter = 4;

class MapCommandsTest : public maptest::MapCommandTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    InstallInterpreter();
    MapData map = maptest::BlankMap(kMapW, kMapH);
    map.events.push_back(maptest::Event(kCommandEventId, 2, 2, {maptest::Page("A.png", EventTrigger::ActionKey)}));
    map.events.push_back(maptest::Event(kOtherCommandEventId, 6, 2, {maptest::Page("B.png", EventTrigger::ActionKey)}));
    Tileset second = maptest::Tiles({7, 8, 9});
    second.images[0] = "Second.png";
    second.images[1] = "Water.png";
    tilesetsForSwitch_ = second;
    Enter(map, maptest::Tiles({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    g_Map.tilesets.push_back(second);
    // Tile indices in variables as newer data keeps them.
    g_BasicGameData.DataVersion() = 300;
    g_BasicGameData.isUtf8 = 1;
    g_TileRendererReloadRequest = 0;
  }
  void TearDown() override {
    g_TileRendererReloadRequest = 0;
    SetErrorLocationFunction(nullptr);
    MapWorldTest::TearDown();
  }
  static int32_t Var(int32_t i) { return g_Variables.GetNumber(1000000 + kCommandEventId * 10 + i); }
  static void SetVar(int32_t i, int32_t v) { g_Variables.SetNumber(1000000 + kCommandEventId * 10 + i, v); }
  static std::vector<int32_t> MarkLine() { return {121, 1100009, 1, 0, 0}; }
  static int32_t Cell(int layer, int32_t x, int32_t y) { return g_Map.mapData.Tile(layer, x, y); }

  Tileset tilesetsForSwitch_;
};

// ---- Shake and scroll ----

TEST_F(MapCommandsTest, ShakeStartsAnAxisStopsBothAndIgnoresOtherModes) {
  // power 2, speed 3, vertical, 10 frames
  RunOne({280, 2 | 3 << 4 | 0 << 8, 10});
  EXPECT_EQ(g_Map.shakeAmplitudeY, 4);
  EXPECT_EQ(g_Map.shakeSpeedY, 8);
  EXPECT_EQ(g_Map.shakeFramesY, 11);
  EXPECT_EQ(g_Map.shakeAmplitudeX, 0);
  // horizontal from a variable
  SetVar(1, 99999);
  RunOne({280, 1 | 0 << 4 | 1 << 8, 1100001});
  EXPECT_EQ(g_Map.shakeAmplitudeX, 2);
  EXPECT_EQ(g_Map.shakeSpeedX, 1);
  EXPECT_GE(g_Map.shakeFramesX, 99999);
  // stop: the counts end, the swings keep their amplitude to finish
  RunOne({280, 2 << 8, 0});
  EXPECT_EQ(g_Map.shakeFramesX, 0);
  EXPECT_EQ(g_Map.shakeFramesY, 0);
  EXPECT_EQ(g_Map.shakeAmplitudeX, 2);
  // mode 5: nothing, and the line still ends
  g_Map.shakeFramesY = 7;
  Run(CommandListBuilder().Add(0, {280, 5 << 8, 3}).Add(0, MarkLine()));
  ContextFrame();
  EXPECT_EQ(g_Map.shakeFramesY, 6);  // only the map's own count went on
  EXPECT_EQ(Var(9), 1);
}

TEST_F(MapCommandsTest, ScrollByTilesOrPixelsWithAndWithoutTheWait) {
  struct Case {
    int32_t flags, dx, dy, expectX, expectY;
  } cases[] = {
      {0, 5, 0, 5 * 32 * kQuarter, 0},        // tiles
      {0x200, 5, -3, 5 * kQuarter, 3 * kQuarter},  // pixels
      {0, 999999, 0, 999999 * 32 * kQuarter, 0},  // the largest literal: far past any map, kept
  };
  for (const Case& c : cases) {
    g_Map.scrollLeftX = g_Map.scrollLeftY = 0;
    RunOne({281, c.flags, c.dx, c.dy});
    EXPECT_EQ(g_Map.scrollLeftX, c.expectX) << c.flags;
    EXPECT_EQ(g_Map.scrollLeftY, c.expectY) << c.flags;
    EXPECT_EQ(g_Map.scrollDirX, c.dx > 0 ? 6 : 4);
  }
  // From variables: one scroll crosses millions of tiles (the widest map
  // takes 8,388,608); past the int range of quarter pixels it is cut there,
  // either way.
  SetVar(1, 8000000);
  SetVar(2, -8000000);
  RunOne({281, 0, 1100001, 1100002});
  EXPECT_EQ(g_Map.scrollLeftX, 8000000 * 32 * kQuarter);
  EXPECT_EQ(g_Map.scrollLeftY, 8000000 * 32 * kQuarter);
  EXPECT_EQ(g_Map.scrollDirY, 8);
  SetVar(1, INT32_MAX);
  SetVar(2, INT32_MIN);
  RunOne({281, 0, 1100001, 1100002});
  EXPECT_EQ(g_Map.scrollLeftX, INT32_MAX);
  EXPECT_EQ(g_Map.scrollLeftY, INT32_MAX);
  EXPECT_EQ(g_Map.scrollDirX, 6);
  EXPECT_EQ(g_Map.scrollDirY, 8);
  // Without the wait the next line runs in the same frame; with it, only
  // once the scroll has no distance left.
  SetVar(9, 0);
  Run(CommandListBuilder().Add(0, {281, 0, 2, 0}).Add(0, MarkLine()));
  ContextFrame();
  EXPECT_EQ(Var(9), 1);
  SetVar(9, 0);
  Run(CommandListBuilder().Add(0, {281, 0x100, 2, 0}).Add(0, MarkLine()));
  ContextFrame();
  EXPECT_EQ(Var(9), 0);
  EXPECT_EQ(ForegroundContext().waitScroll, 1);
  int frames = 0;
  while (Var(9) == 0 && frames < 500) {
    ContextFrame();
    ++frames;
  }
  EXPECT_EQ(Var(9), 1);
  EXPECT_GT(frames, 1);
  EXPECT_EQ(g_Map.scrollLeftX, 0);
}

TEST_F(MapCommandsTest, ScrollBackToThePlayerCentresAndClampsToTheMap) {
  // View 640 x 480 at 32-pixel tiles on a 40 x 30 map: the largest scroll
  // is (40 x 32 - 640) x 4 across and (30 x 32 - 480) x 4 down.
  struct Case {
    int32_t px, py, targetX, targetY;
  } cases[] = {
      {40, 30, ((40 + 1) * 32 - 640) * 2, ((30 + 1) * 32 - 480) * 2},
      {0, 0, 0, 0},                                            // clamped at the top left
      {79, 59, (40 * 32 - 640) * kQuarter, (30 * 32 - 480) * kQuarter},  // bottom right
  };
  for (const Case& c : cases) {
    g_Map.scrollX = 1000;
    g_Map.scrollY = 2000;
    PlacePlayer(c.px, c.py);
    g_Map.scrollX = 1000;
    g_Map.scrollY = 2000;
    Run(CommandListBuilder().Add(0, {281, 1 | 0x100}));
    ContextFrame();
    for (int i = 0; i < 2000 && ForegroundContext().waitScroll; ++i) ContextFrame();
    EXPECT_EQ(g_Map.scrollX, c.targetX) << c.px;
    EXPECT_EQ(g_Map.scrollY, c.targetY) << c.py;
  }
}

TEST_F(MapCommandsTest, ScrollLockAndUnlockLeaveTheWaitAlone) {
  ForegroundContext().waitScroll = 0;
  RunOne({281, 2 | 0x100});
  EXPECT_EQ(g_SystemState.scrollLocked, 1);
  EXPECT_EQ(ForegroundContext().waitScroll, 0);
  RunOne({281, 3});
  EXPECT_EQ(g_SystemState.scrollLocked, 0);
}

// ---- Tiles ----

TEST_F(MapCommandsTest, RewritingABlockOfAnAutotileShapesItsCorners) {
  // Chip 5 is autotile 5 (value 600000 + corners); layer 1 of base tiles.
  RunOne({242, 1, 10, 10, 3, 3, 5});
  EXPECT_EQ(Cell(0, 11, 11), 604444);
  EXPECT_EQ(Cell(0, 10, 10), 600214);
  EXPECT_EQ(Cell(0, 11, 10), 602244);
  EXPECT_EQ(Cell(0, 12, 10), 602041);
  EXPECT_EQ(Cell(0, 10, 12), 601402);
  EXPECT_EQ(Cell(0, 12, 12), 604120);
  EXPECT_EQ(Cell(0, 13, 11), 0);  // neighbours of base tiles stay
  // At the map's corner the outside counts as the same autotile.
  RunOne({242, 1, 0, 0, 1, 1, 5});
  EXPECT_EQ(Cell(0, 0, 0), 604120);
  // Autotile 0 keeps 4444; the autotile 5 beside it is shaped again.
  RunOne({242, 1, 13, 11, 1, 1, 0});
  EXPECT_EQ(Cell(0, 13, 11), 104444);
  EXPECT_EQ(Cell(0, 12, 11), 604141);
  // The same autotile above the block joins its top row: the cell below the
  // rewrite is shaped again too.
  RunOne({242, 1, 11, 9, 1, 1, 5});
  EXPECT_EQ(Cell(0, 11, 10), 603344);
}

TEST_F(MapCommandsTest, RewritesAreCutAtTheEdgeAndRefusedOutsideTheMap) {
  // Base tile by a variable (tile index 33 = base tile 1), past the bottom right.
  SetVar(2, 33);
  RunOne({242, 2, kMapW - 2, kMapH - 1, 10, 10, 1100002});
  EXPECT_EQ(Cell(1, kMapW - 2, kMapH - 1), 1);
  EXPECT_EQ(Cell(1, kMapW - 1, kMapH - 1), 1);
  EXPECT_EQ(Cell(1, kMapW - 3, kMapH - 1), MapData::kEmptyTile);
  const auto before = g_Map.mapData.layers;
  // The tile of the first rewrite, so that only the place refuses these.
  RunOne({242, 2, kMapW, 0, 2, 2, 1100002});  // x outside
  RunOne({242, 2, -1, 0, 2, 2, 1100002});     // negative x
  RunOne({242, 2, 0, -1, 2, 2, 1100002});     // negative y
  RunOne({242, 2, 0, kMapH, 2, 2, 1100002});  // y outside
  RunOne({242, 4, 0, 0, 2, 2, 1100002});      // layer 4
  RunOne({242, 2, 0, 0, 2, 2, 1000});      // tile beyond the flags
  EXPECT_EQ(g_Map.mapData.layers, before);
}

TEST_F(MapCommandsTest, ChipSettingsChangeOneFlagAndRestoreAll) {
  const auto original = g_Map.tileFlags;
  RunOne({240, 8, 0x0F});  // chip 8 is tile index 32
  EXPECT_EQ(g_Map.tileFlags[32], 0x0F);
  EXPECT_EQ(g_TileRendererReloadRequest, 1);
  g_TileRendererReloadRequest = 0;
  RunOne({240, 5000, 0x0F});  // beyond the list: nothing, still a reload
  EXPECT_EQ(g_TileRendererReloadRequest, 1);
  RunOne({240, -1000000, 0});
  EXPECT_EQ(g_Map.tileFlags, original);
}

// A chip that names no entry of the flag list (below it, one past it in
// either drawing mode, far beyond it, at the end of the number range) changes
// no flag; the tiles are still drawn again.
TEST_F(MapCommandsTest, ChipSettingsOutsideTheFlagListChangeNothing) {
  g_Map.tileFlags.shrink_to_fit();  // a write past the end leaves the block
  const auto original = g_Map.tileFlags;
  const int32_t size = static_cast<int32_t>(original.size());
  struct Case {
    const char* name;
    int32_t drawingMode;
    int32_t chip;
    bool inVariable;    // held in a variable: a tile index, not a chip number
    bool oldNumbering;  // data before the 32 autotile slots
  } cases[] = {
      {"index -1", 0, -1, true, false},
      {"index -5", 0, -5, true, false},
      {"index -2, shifted to -1", 1, -2, true, false},
      {"the list's size", 0, size, true, false},
      {"one below the size, shifted", 1, size - 1, true, false},
      {"a large literal chip", 0, 999999, false, false},
      {"the largest index, shifted", 1, INT32_MAX, true, false},
      {"the largest index in the old numbering", 0, INT32_MAX, true, true},
      {"the smallest index", 0, INT32_MIN, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_BasicGameData.DataVersion() = c.oldNumbering ? 220 : 300;
    LiveSystemRecord().values[121] = c.drawingMode;
    g_TileRendererReloadRequest = 0;
    SetVar(3, c.chip);
    RunOne({240, c.inVariable ? 1100003 : c.chip, 0x0F});
    EXPECT_EQ(g_Map.tileFlags, original);
    EXPECT_EQ(g_TileRendererReloadRequest, 1);
  }
  // The last entry itself is reached, in either mode.
  LiveSystemRecord().values[121] = 1;
  SetVar(3, size - 2);
  RunOne({240, 1100003, 0x0F});
  EXPECT_EQ(g_Map.tileFlags.back(), 0x0F);
  LiveSystemRecord().values[121] = 0;
}

TEST_F(MapCommandsTest, SwitchingTheTilesetTakesItsImagesFlagsAndTags) {
  g_CharacterGraphicsChanged = 0;
  RunOne({241, 1});
  EXPECT_EQ(g_Map.tilesetImage, "Second.png");
  EXPECT_EQ(g_Map.imageNames[0], "Water.png");
  EXPECT_EQ(g_Map.tileFlags, tilesetsForSwitch_.tileFlags);
  EXPECT_EQ(g_Map.originalTileFlags, tilesetsForSwitch_.tileFlags);
  EXPECT_EQ(g_TileRendererReloadRequest, 1);
  EXPECT_EQ(g_CharacterGraphicsChanged, 1);
  g_TileRendererReloadRequest = 0;
  RunOne({241, 2});  // the number of tilesets: nothing
  RunOne({241, -1});
  EXPECT_EQ(g_TileRendererReloadRequest, 0);
  EXPECT_EQ(g_Map.tilesetImage, "Second.png");
}

TEST_F(MapCommandsTest, AutoMoveDuringEventsIsSwitched) {
  RunOne({230});
  EXPECT_EQ(g_SystemState.autoMoveDuringEvents, 1);
  RunOne({231});
  EXPECT_EQ(g_SystemState.autoMoveDuringEvents, 0);
}

TEST(ChipNumbers, OldNumberingConvertsBothWays) {
  const int16_t version = g_BasicGameData.DataVersion();
  const uint8_t utf8 = g_BasicGameData.isUtf8;
  g_BasicGameData.DataVersion() = 220;
  EXPECT_EQ(ConvertChipNumber(20, -1), -1);
  EXPECT_EQ(ConvertChipNumber(40, -1), 24);
  EXPECT_EQ(ConvertChipNumber(5, -1), 5);
  EXPECT_EQ(ConvertChipNumber(20, 1), 36);
  EXPECT_EQ(ConvertChipNumber(20, 0), 20);
  // At the edges of the autotile slots the old numbering lacks.
  EXPECT_EQ(ConvertChipNumber(15, -1), 15);
  EXPECT_EQ(ConvertChipNumber(16, -1), -1);
  EXPECT_EQ(ConvertChipNumber(31, -1), -1);
  EXPECT_EQ(ConvertChipNumber(32, -1), 16);
  EXPECT_EQ(ConvertChipNumber(15, 1), 15);
  EXPECT_EQ(ConvertChipNumber(16, 1), 32);
  g_BasicGameData.DataVersion() = 300;
  g_BasicGameData.isUtf8 = 1;
  EXPECT_EQ(ConvertChipNumber(20, -1), 20);
  g_BasicGameData.DataVersion() = version;
  g_BasicGameData.isUtf8 = utf8;
}

// ---- Party ----

class PartyTest : public MapCommandsTest {
 protected:
  static void SetParty(const std::vector<std::string>& names) {
    for (size_t i = 0; i < 6; ++i) Member(i).SetGraphic(i < names.size() ? names[i] : "");
  }
  static Game_Character& Member(size_t i) { return i == 0 ? g_Player : g_Player.followers[i - 1]; }
  static std::vector<std::string> Party() {
    std::vector<std::string> out;
    for (size_t i = 0; i < 6; ++i) out.push_back(Member(i).graphicFile);
    return out;
  }
};

TEST_F(PartyTest, MembersAreInsertedReplacedAndRemoved) {
  struct Case {
    std::vector<std::string> before;
    std::vector<int32_t> args;
    std::string name;
    std::vector<std::string> after;
  } cases[] = {
      {{"a", "b", "c", "d", "e", "f"}, {270, 1, 1}, "n", {"n", "a", "b", "c", "d", "e"}},
      {{"a", "b"}, {270, 1, 2}, "n", {"a", "n", "b", "", "", ""}},
      {{"a", "b", "c"}, {270, 2, 3}, "n", {"a", "b", "n", "", "", ""}},
      {{"a", "b", "c"}, {270, 0, 1}, "", {"", "b", "c", "", "", ""}},
      {{"x", "b", "x"}, {270, 3, 0}, "x", {"", "b", "", "", "", ""}},
      {{"x", "b", "c", "d", "e", "x"}, {270, 3, 0}, "x", {"", "b", "c", "d", "e", ""}},  // the last follower too
      {{"", "b", "", "d"}, {270, 4 | 0 << 4}, "", {"b", "d", "", "", "", ""}},
      {{"", "b", "", "", "", "f"}, {270, 4 | 0 << 4}, "", {"b", "f", "", "", "", ""}},  // the last follower too
      {{"a", "b"}, {270, 4 | 1 << 4}, "", {"", "", "", "", "", ""}},
      {{"a", "b", "c"}, {270, 2, 7}, "n", {"a", "b", "c", "", "", ""}},  // member 7: refused
      {{"a", "b", "c"}, {270, 0, 0}, "", {"a", "b", "c", "", "", ""}},   // member 0: refused
  };
  for (const Case& c : cases) {
    SetParty(c.before);
    ClearRecordedErrorReports();
    RunOne(c.args, {c.name});
    EXPECT_EQ(Party(), c.after) << c.args[1] << " " << (c.args.size() > 2 ? c.args[2] : -1);
  }
  SetParty({"a"});
  ClearRecordedErrorReports();
  RunOne({270, 2, 7}, {"n"});
  ASSERT_EQ(ErrorCount(), 1u);
  EXPECT_EQ(RecordedErrorReports()[0].line1, "キャラ操作エラー：「7」人目以上の値が指定されました");
}

TEST_F(PartyTest, NamesFromVariablesLoseDoubledBackslashes) {
  SetParty({});
  g_Variables.SetString(3000001, nullptr, "Hero\\\\\\\\A.png");
  RunOne({270, 2 | 0x100, 1, 3000001});
  EXPECT_EQ(g_Player.graphicFile, "Hero\\A.png");
  // A number variable naming the string variable: retried through its value.
  g_Variables.SetString(3000002, nullptr, "Mage.png");
  SetVar(4, 3000002);
  RunOne({270, 2 | 0x100, 2, 1100004});
  EXPECT_EQ(g_Player.followers[0].graphicFile, "Mage.png");
}

TEST_F(PartyTest, SaveRestoreVisibilityFollowingAndGathering) {
  SetParty({"a", "b"});
  RunOne({270, 4 | 7 << 4});
  EXPECT_EQ(g_SystemState.partyStrings, (std::vector<std::string>{"a", "b", "", "", "", ""}));
  SetParty({"z", "z", "z", "z", "z", "z"});
  g_SystemState.partyStrings = {"p", "q"};
  RunOne({270, 4 | 8 << 4});
  EXPECT_EQ(Party(), (std::vector<std::string>{"p", "q", "", "", "", ""}));
  RunOne({270, 4 | 5 << 4});
  EXPECT_EQ(g_Player.opacity, 0);
  EXPECT_EQ(g_Player.followers[4].opacity, 0);
  RunOne({270, 4 | 6 << 4});
  EXPECT_EQ(g_Player.followers[2].opacity, 255);
  RunOne({270, 4 | 10 << 4});
  EXPECT_EQ(g_SystemState.followersActive, 0);
  RunOne({270, 4 | 9 << 4});
  EXPECT_EQ(g_SystemState.followersActive, 1);
  g_Player.followStep = 5;
  RunOne({270, 4 | 3 << 4});
  EXPECT_EQ(g_Player.followMode, 1);
  EXPECT_EQ(g_Player.followStep, 0);
  PlacePlayer(10, 12);
  g_Player.followers[1].SetPosition(2, 2, true);
  RunOne({270, 4 | 2 << 4});
  EXPECT_EQ(g_Player.followers[1].x, 10);
  EXPECT_EQ(g_Player.followers[1].y, 12);
}

// ---- Transfer ----

TEST_F(MapCommandsTest, APlayerTransferFillsThePendingRecordAndWaitsForIt) {
  SetVar(1, 7);
  Run(CommandListBuilder()
          .Add(0, {130, -1, 1100001, 4, 3, 0})       // whole tiles to map 3
          .Add(0, {130, -1, 1, 1, -1, 1})            // a second one: retried
          .Add(0, MarkLine()));
  ContextFrame();
  EXPECT_EQ(g_RuntimeState.transferPending, 1);
  EXPECT_EQ(g_RuntimeState.transferMap, 3);
  EXPECT_EQ(g_RuntimeState.transferX, 14);
  EXPECT_EQ(g_RuntimeState.transferY, 8);
  EXPECT_EQ(ForegroundContext().line, 1);
  for (int i = 0; i < 3; ++i) ContextFrame();
  EXPECT_EQ(ForegroundContext().line, 1);  // the other map's transfer holds every later line
  // Carried out (the map stays for the test): the second runs, in half tiles
  // on the current map.
  g_RuntimeState.transferPending = 0;
  ContextFrame();
  ContextFrame();
  EXPECT_EQ(g_RuntimeState.transferPending, 1);
  EXPECT_EQ(g_RuntimeState.transferMap, g_Map.mapId);
  EXPECT_EQ(g_RuntimeState.transferX, 1);
  EXPECT_EQ(g_RuntimeState.transferY, 1);
}

TEST_F(MapCommandsTest, TransferTargetsByValueAndTheEventForm) {
  // A value resolving to the player moves it on this map whatever args[4] says.
  SetVar(1, -2);
  RunOne({130, 1100001, 5, 6, 9});
  EXPECT_EQ(g_RuntimeState.transferMap, g_Map.mapId);
  EXPECT_EQ(g_RuntimeState.transferX, 10);
  g_RuntimeState.transferPending = 0;
  // -1000 or less: nothing.
  SetVar(1, -1000);
  Run(CommandListBuilder().Add(0, {130, 1100001, 5, 6, 9}).Add(0, MarkLine()));
  ContextFrame();
  EXPECT_EQ(g_RuntimeState.transferPending, 0);
  EXPECT_EQ(Var(9), 1);
  // This event at once, in half tiles; another event by its id, no wait.
  RunOne({130, -2, 7, 9, -1, 1});
  EXPECT_EQ(g_Map.FindEvent(kCommandEventId)->x, 7);
  EXPECT_EQ(g_Map.FindEvent(kCommandEventId)->y, 9);
  SetVar(9, 0);
  SetVar(1, kOtherCommandEventId);
  Run(CommandListBuilder().Add(0, {130, 1100001, 3, 4, -1}).Add(0, MarkLine()));
  ContextFrame();
  EXPECT_EQ(g_Map.FindEvent(kOtherCommandEventId)->x, 6);
  EXPECT_EQ(g_Map.FindEvent(kOtherCommandEventId)->y, 8);
  EXPECT_EQ(Var(9), 1);
  EXPECT_EQ(g_RuntimeState.transferPending, 0);
}

TEST_F(MapCommandsTest, StoredLocationsAreInWholeTilesWithCellsThroughVariables) {
  gamefiles::SimpleType places{"places", {1000, 1001, 1002}, {}, {}, {}, {}, {}, 0};
  places.numbers = {{1, 1, 1}, {5, 1100003, 4}};
  g_SystemDatabase.types.clear();
  g_SystemDatabase.typeDefs.clear();
  for (int t = 0; t < 7; ++t) gamefiles::AddSimpleType(g_SystemDatabase, {"S", {1000}, {{0}}, {}, {}, {}, {}, 0});
  gamefiles::AddSimpleType(g_SystemDatabase, places);
  SetVar(3, 12);
  RunOne({130, -10001, 1, 0, 0, 1});  // half-tile bit set: still doubled
  EXPECT_EQ(g_RuntimeState.transferMap, 5);
  EXPECT_EQ(g_RuntimeState.transferX, 24);
  EXPECT_EQ(g_RuntimeState.transferY, 8);
  g_SystemDatabase.types.clear();
  g_SystemDatabase.typeDefs.clear();
}

TEST_F(MapCommandsTest, TransfersStartTheTransitionUnlessAWindowShows) {
  g_RuntimeState.transitionFrames = 12;
  g_RuntimeState.fadeMode = 1;
  RunOne({130, -1, 1, 1, -1, 1 << 4});
  EXPECT_EQ(g_RuntimeState.transitionActive, 1);
  EXPECT_EQ(g_RuntimeState.transitionRemaining, 12);
  EXPECT_EQ(g_RuntimeState.currentTransitionMode, 1);
  // A transfer waits while the transition runs.
  g_RuntimeState.transferPending = 0;
  Run(CommandListBuilder().Add(0, {130, -1, 2, 2, -1, 0}));
  ContextFrame();
  EXPECT_EQ(g_RuntimeState.transferPending, 0);
  g_RuntimeState.transitionActive = 0;
  ContextFrame();
  EXPECT_EQ(g_RuntimeState.transferPending, 1);
  // With a message showing the transfer goes on without a transition; the
  // two-pass kind still asks for its second pass.
  g_RuntimeState.transferPending = 0;
  g_RuntimeState.messageShowing = 1;
  RunOne({130, -1, 1, 1, -1, 2 << 4});
  EXPECT_EQ(g_RuntimeState.transferPending, 1);
  EXPECT_EQ(g_RuntimeState.transitionActive, 0);
  EXPECT_EQ(g_RuntimeState.captureRequest, 1);
  g_RuntimeState.messageShowing = 0;
  // A pending second pass would hold the events once a transition runs.
  g_RuntimeState.captureRequest = 0;
  // An event transfer with a transition starts it without waiting a frame.
  SetVar(9, 0);
  Run(CommandListBuilder().Add(0, {130, -2, 3, 3, -1, 1 << 4}).Add(0, MarkLine()));
  ContextFrame();
  EXPECT_EQ(g_RuntimeState.transitionActive, 1);
  EXPECT_EQ(Var(9), 1);
}

// ---- Variable operation plus ----

int32_t PlusFlags(int32_t category, int32_t op = 0, int32_t item = 0, int32_t bits = 0) {
  return bits | op << 8 | category << 12 | item << 16;
}

class VariablePlusTest : public MapCommandsTest {
 protected:
  // Runs one line into self variable 0 of the event (starting at `start`).
  int32_t Read(int32_t flags, int32_t a3, int32_t a4 = 0, int32_t start = 0) {
    SetVar(0, start);
    RunOne({124, 1100000, flags, a3, a4});
    return Var(0);
  }
};

TEST_F(VariablePlusTest, CharacterValues) {
  PlacePlayer(13, 7, kDirLeft);
  struct Case {
    int32_t item, expected;
  } cases[] = {{0, 6}, {1, 3}, {2, 13}, {3, 7}, {5, kDirLeft}, {10, -2}, {12, 0}, {13, 0}, {23, g_Player.moveSpeed}};
  for (const Case& c : cases) EXPECT_EQ(Read(PlusFlags(1), -2, c.item), c.expected) << c.item;
  // Map events: the page number + 1 and its trigger; nobody answers -1.
  EXPECT_EQ(Read(PlusFlags(1), kOtherCommandEventId, 12), 1);
  EXPECT_EQ(Read(PlusFlags(1), kOtherCommandEventId, 10), kOtherCommandEventId);
  EXPECT_EQ(Read(PlusFlags(1), kOtherCommandEventId, 0), 6);
  for (int32_t item : {0, 5, 12, 25}) EXPECT_EQ(Read(PlusFlags(1), 99, item, 5), -1) << item;
  // A looping map wraps a position left of the map.
  g_Map.loopX = 1;
  g_Player.x = -2;
  EXPECT_EQ(Read(PlusFlags(1), -2, 0), kMapW - 1);
  g_Map.loopX = 0;
}

// Item 16, the animation pattern, by the graphic's layout (from its file
// name) while the character walks a step and once it stands again.
TEST_F(VariablePlusTest, AnimationPatternByLayoutMovingAndStanding) {
  g_BasicGameData.byteSettings[7] = 5;  // the game's pattern setting
  enum Answer { kZero, kPattern, kPatternPlusOne, kPatternPlusSetting };
  struct Case {
    const char* file;  // layout: "$" none (-1), plain 0, "T" 1, "TX" 2
    bool moving;
    Answer answer;
  } cases[] = {
      {"Hero$.png", true, kZero},          {"Hero$.png", false, kZero},
      {"Hero.png", true, kPattern},        {"Hero.png", false, kPattern},
      {"HeroT.png", true, kPatternPlusOne}, {"HeroT.png", false, kZero},
      {"HeroTX.png", true, kPatternPlusSetting}, {"HeroTX.png", false, kPattern},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.moving ? " moving" : " standing"));
    PlacePlayer(10, 10, kDirRight);
    g_Player.SetGraphic(c.file);
    if (c.moving) {
      g_Player.Move(kDirRight, true);
      Frame();
    } else {
      SlideFrames(g_Player);
      Frame();
    }
    ASSERT_EQ(g_Player.movingNow != 0, c.moving);
    const int32_t pattern = g_Player.pattern;
    ASSERT_NE(pattern, 0);  // tells "the pattern" from 0
    const int32_t expected[] = {0, pattern, pattern + 1, pattern + 5};
    EXPECT_EQ(Read(PlusFlags(1), -2, 16, 99), expected[c.answer]);
    SlideFrames(g_Player);
  }
}

// An event none of whose pages holds shows nothing: its pattern and its
// motion read 0, whatever its character keeps from before.
TEST_F(VariablePlusTest, AnEventWithoutAPageReadsNoPatternAndNoMotion) {
  MapData map = maptest::BlankMap(kMapW, kMapH);
  map.events.push_back(maptest::Event(kCommandEventId, 2, 2, {maptest::Page("A.png", EventTrigger::ActionKey)}));
  EventPage page = maptest::Page("B.png", EventTrigger::ActionKey);
  page.conditionOps[0] = 0x21;  // in use, equal: self variable 0 == 1, never here
  page.conditionVariables[0] = 1100000;
  page.conditionValues[0] = 1;
  map.events.push_back(maptest::Event(kOtherCommandEventId, 6, 2, {page}));
  Enter(map, maptest::Tiles({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  Game_Event* e = g_Map.FindEvent(kOtherCommandEventId);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->activePage, -1);
  ASSERT_NE(e->pattern, 0);  // tells "no pattern" from the kept one
  EXPECT_EQ(Read(PlusFlags(1), kOtherCommandEventId, 16, 99), 0);
  e->MoveByPixels(4, 0);
  EXPECT_EQ(Read(PlusFlags(1), kOtherCommandEventId, 17, 99), 0);
}

TEST_F(VariablePlusTest, AssignmentsClampAndSkip) {
  struct Case {
    int32_t op, start, expected;
  } cases[] = {
      {0, 5, kMapW},           {1, 1999999999, 2000000000}, {2, -1999999999, -2000000000},
      {3, 100000000, 2000000000}, {4, 200, 200 / kMapW},   {5, 101, 101 % kMapW},
      {6, 100, 100},           {7, 100, kMapW},            {8, 0, kMapW},
      {9, 5, 5},  // codes beyond Absolute store nothing
  };
  for (const Case& c : cases) EXPECT_EQ(Read(PlusFlags(3, c.op), 15, 0, c.start), c.expected) << c.op;
  EXPECT_EQ(Read(PlusFlags(3, 0, 0, 0x1), 15, 0, 0), kMapW);
  SetVar(0, 1234567);
  RunOne({124, 1100000, PlusFlags(3, 1, 0, 0x1), 15});
  EXPECT_EQ(Var(0), 999999);  // six digits
  EXPECT_EQ(Read(PlusFlags(7), 15, 0, 8), 8);  // no such category
  // Divide by a value of 0 divides by 1.
  EXPECT_EQ(Read(PlusFlags(3, 4), 10, 0, 9), 9);  // the wheel: 0
  // The target variable holds the id of the real target.
  SetVar(4, 0);
  SetVar(3, 1000000 + kCommandEventId * 10 + 4);
  RunOne({124, 1100003, PlusFlags(3, 0, 0, 0x10), 16});
  EXPECT_EQ(Var(4), kMapH);
}

TEST_F(VariablePlusTest, PositionsByTilesAndCells) {
  // Layer 1 of tile (4, 5) holds base tile 3 (flag index 35, tag 6); event 2
  // stands on the lower cell row of tile (3, 1).
  g_Map.mapData.layers[1][static_cast<size_t>(4 * kMapH + 5)] = 3;
  g_Map.tileTags.assign(g_Map.tileFlags.size(), 0);
  g_Map.tileTags[35] = 6;
  g_Map.FindEvent(kOtherCommandEventId)->SetPosition(6, 3, true);
  EXPECT_EQ(Read(PlusFlags(2, 0, 6), 4, 5), 35);
  EXPECT_EQ(Read(PlusFlags(2, 0, 5), 4, 5), 32);
  EXPECT_EQ(Read(PlusFlags(2, 0, 4), 4, 5), 35);
  EXPECT_EQ(Read(PlusFlags(2, 0, 9), 4, 5), 6);
  EXPECT_EQ(Read(PlusFlags(2, 0, 9, 0x20), 9, 11), 6);
  EXPECT_EQ(Read(PlusFlags(2, 0, 1), 3, 1), kOtherCommandEventId);
  EXPECT_EQ(Read(PlusFlags(2, 0, 1, 0x20), 6, 2), -1);
  EXPECT_EQ(Read(PlusFlags(2, 0, 1, 0x20), 6, 3), kOtherCommandEventId);
  g_Map.FindEvent(kOtherCommandEventId)->StartErase(30);
  EXPECT_EQ(Read(PlusFlags(2, 0, 1), 3, 1), -1);  // being erased
  // Outside the map: tile indices -1, tags 0, autotile data -1.
  EXPECT_EQ(Read(PlusFlags(2, 0, 5), -1, 0), -1);
  EXPECT_EQ(Read(PlusFlags(2, 0, 4), kMapW, 0), -1);
  EXPECT_EQ(Read(PlusFlags(2, 0, 8), 0, kMapH, 7), 0);
  EXPECT_EQ(Read(PlusFlags(2, 0, 0), 0, -3, 7), 0);
  EXPECT_EQ(Read(PlusFlags(2, 0, 17), -1, -1, 7), -1);
}

// Whether a tile blocks (items 2 and 3 in tile mode) is the movement rule of
// a character standing on it, by the game's movement unit: full-tile steps
// need both cell rows of the tile, half-tile steps the lower row only.
TEST_F(VariablePlusTest, TilePassageAsksTheMovementRuleOfTheWholeTile) {
  // Base tiles 1..3 (chips 9..11): a wall, a tile drawn above characters,
  // and a tile whose two upper quarters block.
  RunOne({240, 9, 0x0F});
  RunOne({240, 10, 0x10});
  RunOne({240, 11, 0x20 | 0x8 | 0x4});
  auto put = [](int layer, int32_t x, int32_t y, int32_t tile) {
    g_Map.mapData.layers[static_cast<size_t>(layer)][static_cast<size_t>(x * kMapH + y)] = tile;
  };
  put(0, 5, 4, 1);   // a wall above the floor tile (5, 5)
  put(0, 7, 5, 1);   // a wall under ...
  put(1, 7, 5, 2);   // ... a tile drawn above characters
  put(0, 9, 5, 3);   // upper quarters blocked
  put(0, 11, 5, 1);  // a wall
  put(0, 3, 1, 1);   // a wall below the floor tile (3, 0) on the top row
  struct Case {
    const char* name;
    int32_t x, y;
    uint8_t unit;
    int32_t blocked;
  } cases[] = {
      {"floor below a wall, full tiles", 5, 5, 1, 0},
      {"floor below a wall, half tiles", 5, 5, 0, 0},
      {"above-characters tile over a wall, full tiles", 7, 5, 1, 0},
      {"above-characters tile over a wall, half tiles", 7, 5, 0, 0},
      {"upper quarters, full tiles", 9, 5, 1, 1},
      {"upper quarters, half tiles", 9, 5, 0, 0},
      {"wall, full tiles", 11, 5, 1, 1},
      {"wall, half tiles", 11, 5, 0, 1},
      {"top row floor, full tiles", 3, 0, 1, 0},
      {"any other unit blocks", 5, 5, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_BasicGameData.byteSettings[8] = c.unit;
    EXPECT_EQ(Read(PlusFlags(2, 0, 2), c.x, c.y, 7), c.blocked);
    EXPECT_EQ(Read(PlusFlags(2, 0, 3), c.x, c.y, 7), c.blocked);
  }
  // Half mode keeps asking the cell itself: the lower cell of the wall tile
  // blocks, the upper cell of the floor below it passes.
  g_BasicGameData.byteSettings[8] = 1;
  EXPECT_EQ(Read(PlusFlags(2, 0, 2, 0x20), 10, 9, 7), 1);
  EXPECT_EQ(Read(PlusFlags(2, 0, 2, 0x20), 10, 10, 7), 0);
  // An event with a graphic on the floor tile blocks it for item 3 only.
  g_Map.FindEvent(kOtherCommandEventId)->SetPosition(10, 10, true);
  EXPECT_EQ(Read(PlusFlags(2, 0, 2), 5, 5, 7), 0);
  EXPECT_EQ(Read(PlusFlags(2, 0, 3), 5, 5, 7), 1);
  g_BasicGameData.byteSettings[8] = 0;
}

TEST_F(VariablePlusTest, AutotileQueriesAskTheRendererThatDrew) {
  RunOne({242, 1, 10, 10, 3, 3, 5});  // autotile 5 (flag index 5)
  g_CurrentTileMapRenderer = nullptr;
  EXPECT_EQ(Read(PlusFlags(2, 0, 11), 10, 10), -1);  // nothing drawn yet
  TileMapRenderer renderer;
  g_CurrentTileMapRenderer = &renderer;
  EXPECT_EQ(Read(PlusFlags(2, 0, 11), 10, 10), 214 + 1111);
  EXPECT_EQ(Read(PlusFlags(2, 0, 11, 0x20), 21, 20), 2 + 1);  // top-right quarter of 600214
  EXPECT_EQ(Read(PlusFlags(2, 0, 16), 10, 10), 5);
  EXPECT_EQ(Read(PlusFlags(2, 0, 12), 10, 10), 1);
  EXPECT_EQ(Read(PlusFlags(2, 0, 11), 0, 0), -1);  // a base tile
  g_CurrentTileMapRenderer = nullptr;
}

TEST_F(VariablePlusTest, GameValuesAndPictures) {
  EXPECT_EQ(Read(PlusFlags(3), 0), g_Map.mapId);
  // While a transfer to another map waits the foreground context holds, so
  // the line runs straight through the dispatch, as a parallel event's would.
  SetVar(0, 0);
  g_RuntimeState.transferPending = 1;
  g_RuntimeState.transferMap = 12;
  Run(CommandListBuilder().Add(0, {124, 1100000, PlusFlags(3), 0})).ExecuteCommands();
  EXPECT_EQ(Var(0), 12);
  g_RuntimeState.transferPending = 0;
  EXPECT_EQ(Read(PlusFlags(3), 14), kCommandEventId);
  EXPECT_EQ(Read(PlusFlags(3), 17, 0, 5), -1);
  EXPECT_EQ(Read(PlusFlags(3), 18, 0, 5), kCommandEventId);  // the foreground event runs this line
  EXPECT_EQ(Read(PlusFlags(3), 26), 2);
  // The process's memory and the machine's free memory, in MiB.
  const int32_t residentMiB = static_cast<int32_t>(Platform::ProcessResidentBytes() >> 20);
  EXPECT_GT(Read(PlusFlags(3), 22), 0);
  EXPECT_NEAR(Read(PlusFlags(3), 22), residentMiB, 64);
  {
    ScopedEnvironment memory("RUNNER_MEMORY_MB", "512");
    EXPECT_EQ(Read(PlusFlags(3), 23), 512);
  }
  g_BasicGameData.byteSettings[17] = 2;
  EXPECT_EQ(Read(PlusFlags(3), 24), 6);
  EXPECT_EQ(Read(PlusFlags(3), 99, 0, 5), 0);
  EXPECT_EQ(Read(PlusFlags(4), 3, 0, 5), -1);
  EXPECT_EQ(Read(PlusFlags(4), 3, 9, 5), 0);
}

}  // namespace
