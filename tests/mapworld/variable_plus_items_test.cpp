// Variable operation plus on a writer-made map: the character items that
// come from an event's page and look, where a character stands on the
// screen, tile tags and passage bits of a position, the event under the
// mouse, the cells of a character's sprite and the game items of the
// running event and the map.
#include <gtest/gtest.h>

#include "platform/host/headless.h"
#include "platform/input.h"
#include "platform/window.h"
#include "mapworld/drawing/character_sprite.h"
#include "tests/mapworld/drawing_fixture.h"
#include "tests/mapworld/map_fixture.h"
#include "tests/support/command_list_builder.h"

namespace {

using gamefiles::CommandListBuilder;
using maptest::kCommandEventId;

constexpr int32_t kItemsMapW = 40, kItemsMapH = 30;
// Events beside the command event: a page with extra bytes and route
// settings, a tall one with a short byte list, one whose page never holds,
// two on one tile listed with the larger id first, and event 0, a map event
// like any other.
constexpr int32_t kFirstEvent = 0, kPagedEvent = 2, kTallEvent = 3, kPagelessEvent = 4, kLowerIdEvent = 5, kHigherIdEvent = 6;
// Base tiles of the tile set: 1 and 2 carry tags 6 and 9, 3 to 5 passage flags.
constexpr int32_t kTagSix = 1, kTagNine = 2, kFlagsLayer0 = 3, kFlagsLayer1 = 4, kFlagsLayer2 = 5;

int32_t ItemFlags(int32_t category, int32_t item = 0, int32_t bits = 0) { return bits | category << 12 | item << 16; }

class VariablePlusItemsTest : public maptest::MapCommandTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    InstallInterpreter();
    Platform::Headless::Reset();
    MapData map = maptest::BlankMap(kItemsMapW, kItemsMapH);
    map.events.push_back(maptest::Event(kCommandEventId, 2, 2, {maptest::Page("A.png", EventTrigger::ActionKey)}));
    EventPage paged = maptest::Page("B.png", EventTrigger::PlayerTouch);
    paged.options = {5, 1, 2};
    paged.route.moveFrequency = 4;
    paged.route.animSpeed = 5;
    map.events.push_back(maptest::Event(kPagedEvent, 6, 2, {paged}));
    map.events.push_back(maptest::Event(kFirstEvent, 14, 2, {paged}));
    EventPage tall = maptest::Page("C.png", EventTrigger::EventTouch, kPageTallCollision);
    tall.options = {7};
    map.events.push_back(maptest::Event(kTallEvent, 8, 2, {tall}));
    EventPage never = maptest::Page("D.png", EventTrigger::ActionKey);
    never.conditionOps[0] = 0x21;  // in use, equal: self variable 0 == 1, never here
    never.conditionVariables[0] = 1100000;
    never.conditionValues[0] = 1;
    map.events.push_back(maptest::Event(kPagelessEvent, 10, 2, {never}));
    map.events.push_back(maptest::Event(kHigherIdEvent, 12, 4, {maptest::Page("E.png", EventTrigger::ActionKey)}));
    map.events.push_back(maptest::Event(kLowerIdEvent, 12, 4, {maptest::Page("F.png", EventTrigger::ActionKey)}));
    maptest::SetTile(map, 0, 4, 5, kTagSix);
    maptest::SetTile(map, 0, 4, 6, kTagNine);
    maptest::SetTile(map, 0, 3, 3, kFlagsLayer0);
    maptest::SetTile(map, 1, 3, 3, kFlagsLayer1);
    maptest::SetTile(map, 2, 3, 3, kFlagsLayer2);
    Enter(map, maptest::Tiles({0, 0, 0, 0x10, 0x100 | 0x40, 0x200 | 0x80}, {0, 6, 9}));
    g_BasicGameData.DataVersion() = 300;
  }
  void TearDown() override {
    g_Input = InputManager();
    Platform::Headless::Reset();
    MapWorldTest::TearDown();
  }
  static int32_t Var(int32_t i) { return g_Variables.GetNumber(1000000 + kCommandEventId * 10 + i); }
  static void SetVar(int32_t i, int32_t v) { g_Variables.SetNumber(1000000 + kCommandEventId * 10 + i, v); }
  // Runs one line into self variable 0 of the command event (starting at
  // `start`) in the foreground context, after the map's frame.
  int32_t Read(int32_t flags, int32_t a3, int32_t a4 = 0, int32_t start = -77) {
    SetVar(0, start);
    Run(CommandListBuilder().Add(0, {124, 1100000, flags, a3, a4}));
    g_StepCounter = 0;
    ForegroundContext().RunFrame();
    return Var(0);
  }
  int32_t Character(int32_t who, int32_t item) { return Read(ItemFlags(1), who, item); }
};

TEST_F(VariablePlusItemsTest, PageAndRouteItemsOfMapEvents) {
  struct Case {
    int32_t who, item, expected;
  } cases[] = {
      {kPagedEvent, 8, 5},   // the first extra byte
      {kPagedEvent, 13, static_cast<int32_t>(EventTrigger::PlayerTouch)},
      {kPagedEvent, 14, 1},  {kPagedEvent, 15, 2},
      {kPagedEvent, 24, 4},  // move frequency
      {kPagedEvent, 25, 5},  // animation speed
      {kFirstEvent, 12, 1},  // page 1
      {kFirstEvent, 13, static_cast<int32_t>(EventTrigger::PlayerTouch)},
      {kFirstEvent, 14, 1},  {kFirstEvent, 15, 2},
      {kTallEvent, 8, 7},    {kTallEvent, 13, static_cast<int32_t>(EventTrigger::EventTouch)},
      {kTallEvent, 14, 0},   {kTallEvent, 15, 0},  // fewer than three bytes
      {kPagelessEvent, 13, -1}, {kPagelessEvent, 14, 0}, {kPagelessEvent, 15, 0},
      {maptest::kCommandEventId, 13, static_cast<int32_t>(EventTrigger::ActionKey)},
      {kPlayerCharacterId, 13, 0}, {kPlayerCharacterId, 14, 0},  // map events only
      {kPlayerCharacterId, 24, g_Player.moveFrequency}, {kPlayerCharacterId, 25, g_Player.animSpeed},
      {kPlayerCharacterId, 26, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Character(c.who, c.item), c.expected) << c.who << " item " << c.item;
  // Data from version 230 reads no trigger of a pageless event as -1, older
  // data as 0.
  for (const auto& [version, trigger] : {std::pair{230, -1}, std::pair{229, 0}}) {
    g_BasicGameData.DataVersion() = version;
    EXPECT_EQ(Character(kPagelessEvent, 13), trigger) << "data version " << version;
  }
}

// From data version 321 an erased event answers -1 for its page, trigger,
// pattern and cell; in older data the erased event, left without a page,
// reads no page (0), no trigger (-1), pattern 0 and, without a sprite, cell 0.
TEST_F(VariablePlusItemsTest, AnErasedEventAnswersNoneInNewerData) {
  Game_Event* e = g_Map.FindEvent(kPagedEvent);
  ASSERT_NE(e, nullptr);
  e->StartErase(0);
  Frame();
  ASSERT_EQ(e->erased, 1);
  g_BasicGameData.DataVersion() = 321;
  for (int32_t item : {12, 13, 16, 20}) EXPECT_EQ(Character(kPagedEvent, item), -1) << item;
  EXPECT_EQ(Character(kPagedEvent, 10), kPagedEvent);
  EXPECT_EQ(Character(kPagedEvent, 0), 6);
  g_BasicGameData.DataVersion() = 320;
  struct Case {
    int32_t item, expected;
  } older[] = {{12, 0}, {13, -1}, {14, 0}, {15, 0}, {16, 0}, {20, 0}};
  for (const Case& c : older) EXPECT_EQ(Character(kPagedEvent, c.item), c.expected) << c.item;
}

// The player's height, screen position, tile tag and motion.
TEST_F(VariablePlusItemsTest, WhereThePlayerStandsAndMoves) {
  PlacePlayer(8, 10);
  g_Player.SetHeight(12);
  EXPECT_EQ(Character(kPlayerCharacterId, 4), 12);
  EXPECT_EQ(Character(kPlayerCharacterId, 6), 8 * 16 + 16);
  EXPECT_EQ(Character(kPlayerCharacterId, 7), 10 * 16 + 32 - 12);
  // The tag of the tile under the feet: the lower cell row of tile (4, 5),
  // then the upper row of tile (4, 6).
  EXPECT_EQ(Character(kPlayerCharacterId, 9), 6);
  PlacePlayer(8, 11);
  EXPECT_EQ(Character(kPlayerCharacterId, 9), 9);
  // On a looping map the screen position wraps into the map's span: 400
  // pixels left of the view is 1280 - 400 = 880 (within the half span
  // beyond the view), 136 pixels above it 960 - 136 = 824.
  PlacePlayer(2, 2);
  g_Player.SetHeight(0);
  g_Map.scrollX = (2 * 16 + 16 + 400) * 4;
  g_Map.scrollY = (2 * 16 + 32 + 136) * 4;
  EXPECT_EQ(Character(kPlayerCharacterId, 6), -400);
  EXPECT_EQ(Character(kPlayerCharacterId, 7), -136);
  g_Map.loopX = g_Map.loopY = 1;
  EXPECT_EQ(Character(kPlayerCharacterId, 6), 880);
  EXPECT_EQ(Character(kPlayerCharacterId, 7), 824);
  g_Map.loopX = g_Map.loopY = 0;
  g_Map.scrollX = g_Map.scrollY = 0;
  // Moving: a step in progress, or pixel movement.
  PlacePlayer(10, 10, kDirRight);
  EXPECT_EQ(Character(kPlayerCharacterId, 17), 0);
  g_Player.Move(kDirRight, true);
  ASSERT_TRUE(g_Player.IsMoving());
  EXPECT_EQ(Character(kPlayerCharacterId, 17), 1);
  SlideFrames(g_Player);
  EXPECT_EQ(Character(kPlayerCharacterId, 17), 0);
  // An event moved by pixels in this frame (before the map's next frame
  // settles it).
  Game_Event* e = g_Map.FindEvent(kPagedEvent);
  EXPECT_EQ(Character(kPagedEvent, 17), 0);
  e->MoveByPixels(4, 0);
  EXPECT_EQ(Character(kPagedEvent, 17), 1);
  // Without a sprite: no cells and no offsets.
  for (int32_t item : {18, 19, 20, 21, 22}) EXPECT_EQ(Character(kPagedEvent, item), 0) << item;
}

// Item 11: on screen while -T < sx < view width + T and -T < sy < view
// height + 2T, the screen position taken modulo the map's size in pixels.
TEST_F(VariablePlusItemsTest, OnScreenByTheDrawnPosition) {
  // Screen x of half-tile column c is 16c + 16; screen y of row r is 16r + 32.
  struct Case {
    int32_t x, y, scrollPixelsX, expected;
  } cases[] = {
      {10, 10, 0, 1},
      {40, 10, 0, 1},   // sx 656 < 640 + 32
      {41, 10, 0, 0},   // sx 672
      {10, 31, 0, 1},   // sy 528 < 480 + 64
      {10, 32, 0, 0},   // sy 544
      {2, 10, 64, 1},   // sx -16
      {2, 10, 80, 0},   // sx -32
      {78, 10, 0, 1},   // sx 1264 - 1280 = -16 on a looping map
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " scroll " + std::to_string(c.scrollPixelsX));
    PlacePlayer(c.x, c.y);
    g_Map.loopX = c.x == 78 ? 1 : 0;
    g_Map.scrollX = c.scrollPixelsX * 4;
    SetVar(0, -77);
    Run(CommandListBuilder().Add(0, {124, 1100000, ItemFlags(1), kPlayerCharacterId, 11}));
    g_StepCounter = 0;
    ForegroundContext().RunFrame();
    EXPECT_EQ(Var(0), c.expected);
  }
  g_Map.loopX = 0;
}

TEST_F(VariablePlusItemsTest, PositionTagsByDataVersionAndPassageBits) {
  // Half mode cell (8, 11): the lower cell row of tile (4, 5) (tag 6); the
  // character rule of that cell reads the tile below (tag 9).
  struct Case {
    int16_t version;
    int32_t tag;
  } versions[] = {{318, 6}, {400, 6}, {202, 6}, {203, 9}, {317, 9}};
  for (const Case& c : versions) {
    g_BasicGameData.DataVersion() = c.version;
    EXPECT_EQ(Read(ItemFlags(2, 0, 0x20), 8, 11), c.tag) << c.version;
  }
  // Passage bits of tile (3, 3) on each layer: flag bits 4, 8, 9, 6, 7 give
  // bits 0 to 4.
  EXPECT_EQ(Read(ItemFlags(2, 17), 3, 3), 1);
  EXPECT_EQ(Read(ItemFlags(2, 18), 3, 3), 2 | 8);
  EXPECT_EQ(Read(ItemFlags(2, 19), 3, 3), 4 | 16);
  EXPECT_EQ(Read(ItemFlags(2, 19, 0x20), 7, 7), 4 | 16);
  EXPECT_EQ(Read(ItemFlags(2, 17), 4, 5), 0);
  EXPECT_EQ(Read(ItemFlags(2, 20), 3, 3), 0);  // no such item
}

// Item 13: the smallest id among the events under the mouse, the mouse
// position moved by the scroll and wrapped into the map.
TEST_F(VariablePlusItemsTest, TheEventUnderTheMouse) {
  // Event 2 stands at pixel (192, 64): its lower half tile is hit; the tall
  // event 3 at (256, 64) is hit on its whole tile; events 5 and 6 share
  // (384, 128).
  struct Case {
    int32_t mouseX, mouseY, scrollPixelsX, expected;
  } cases[] = {
      {200, 85, 0, kPagedEvent},  {192, 80, 0, kPagedEvent}, {223, 95, 0, kPagedEvent},
      {200, 79, 0, -1},           {191, 85, 0, -1},          {224, 85, 0, -1},
      {223, 96, 0, -1},           {260, 64, 0, kTallEvent},  {260, 63, 0, -1},
      {390, 150, 0, kLowerIdEvent}, {480, 85, 1000, kPagedEvent},  // (480 + 1000) mod 1280 = 200
      {100, 85, 92, kPagedEvent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mouseX) + "," + std::to_string(c.mouseY));
    Platform::Headless::InjectMouse(c.mouseX, c.mouseY, 0);
    Platform::PumpMessages();
    g_Input.Poll();
    g_Map.scrollX = c.scrollPixelsX * 4;
    SetVar(0, -77);
    Run(CommandListBuilder().Add(0, {124, 1100000, ItemFlags(3), 13}));
    g_StepCounter = 0;
    ForegroundContext().RunFrame();
    EXPECT_EQ(Var(0), c.expected);
  }
}

TEST_F(VariablePlusItemsTest, TheRunningLineAndTheTileset) {
  // Item 19: the line the foreground event runs.
  SetVar(0, -77);
  Run(CommandListBuilder().Add(0, {121, 1100005, 1, 0, 0}).Add(0, {121, 1100005, 1, 0, 0})
          .Add(0, {124, 1100000, ItemFlags(3), 19}));
  ContextFrame();
  EXPECT_EQ(Var(0), 2);
  // A foreground context that names no event, and an idle one: -1.
  EventContext& context = ForegroundContext();
  context.Reset(true);
  // (It writes the command event's self variable 0 by its map-wide id.)
  const int32_t selfVariable0 = 1000000 + kCommandEventId * 10;
  context.StartOwnCopy(CommandListBuilder().Add(0, {124, selfVariable0, ItemFlags(3), 19}).Build(), -1, -1);
  SetVar(0, -77);
  g_StepCounter = 0;
  context.RunFrame();
  EXPECT_EQ(Var(0), -1);
  ForegroundContext() = EventContext();
  ForegroundContext().Reset(false);
  EventContext parallel;
  parallel.StartOwnCopy(CommandListBuilder().Add(0, {124, 1100000, ItemFlags(3), 19}).Build(), kCommandEventId, -1);
  SetVar(0, -77);
  g_StepCounter = 0;
  parallel.RunFrame();
  EXPECT_EQ(Var(0), -1);
  // Item 25: the tile set the map file names.
  EXPECT_EQ(Read(ItemFlags(3), 25), 0);
  MapData map = maptest::BlankMap(5, 5);
  map.header.tilesetId = 1;
  gamefiles::MapFileOptions options;
  options.utf8 = true;
  Put("Data/MapData/Test.mps", gamefiles::MakeMapFile(map, options));
  gamefiles::HeaderOptions header;
  header.utf8 = true;
  Put("Data/BasicData/TileSetData.dat", gamefiles::MakeTilesetFile({maptest::Tiles({0}), maptest::Tiles({0})}, 4, header));
  ASSERT_EQ(LoadTilesets(g_Map.tilesets, folder_ + "/Data/"), 1);
  MapData loaded;
  ASSERT_TRUE(loaded.Load(folder_ + "/Data/", "MapData/Test.mps"));
  g_Map.mapData = loaded;
  g_Map.EnterLoadedMap(0);
  EXPECT_EQ(Read(ItemFlags(3), 25), 1);
}

// Items 18 to 22 read the character's sprite, loaded first: the cells
// across by the graphic's layout and the game's pattern setting (1 for a
// tile graphic), 4 rows (1 for a tile), the cell shown, and the pixel
// offsets.
class VariablePlusSpriteTest : public drawtest::MapDrawTest {
 protected:
  void SetUp() override {
    MapDrawTest::SetUp();
    InstallInterpreter();
    MapData map = maptest::BlankMap(4, 3);
    map.events.push_back(maptest::Event(kCommandEventId, 3, 2, {maptest::Page("", EventTrigger::ActionKey)}));
    Enter(map, Sheet({0}));
    for (const char* name : {"HeroT.png", "HeroTX.png", "Hero$.png"}) PutSheet(name, 0xFF002000u);
    g_Player.graphicFile = "Hero.png";
    PlacePlayer(2, 2);
  }
  static int32_t Read(int32_t item) {
    const int32_t selfVariable0 = 1000000 + kCommandEventId * 10;
    g_Variables.SetNumber(selfVariable0, -77);
    EventContext& context = ForegroundContext();
    context.Reset(true);
    context.StartOwnCopy(CommandListBuilder().Add(0, {124, 1100000, ItemFlags(1), kPlayerCharacterId, item}).Build(),
                         kCommandEventId, -1);
    g_StepCounter = 0;
    context.RunFrame();
    return g_Variables.GetNumber(selfVariable0);
  }
};

TEST_F(VariablePlusSpriteTest, CellsOfTheSpriteByLayoutAndTileGraphics) {
  for (int32_t item : {18, 19, 20, 21, 22}) EXPECT_EQ(Read(item), 0) << "no sprite, item " << item;
  CharacterSprite sprite(&g_Player);
  struct Case {
    const char* file;
    uint8_t patterns;
    int32_t columns;
  } cases[] = {{"Hero.png", 3, 3}, {"Hero.png", 5, 5}, {"HeroT.png", 3, 4}, {"HeroTX.png", 3, 6}, {"Hero$.png", 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    g_BasicGameData.byteSettings[7] = c.patterns;
    g_Player.SetGraphic(c.file);  // loaded by the read itself
    EXPECT_EQ(Read(18), c.columns);
    EXPECT_EQ(Read(19), 4);
  }
  // The cell the sprite showed when last drawn: the plain sheet of three
  // patterns facing left (row 1) on pattern 2 is cell 1 x 3 + 2 + 1.
  g_BasicGameData.byteSettings[7] = 3;
  g_Player.SetGraphic("Hero.png");
  g_Player.direction = kDirLeft;
  g_Player.pattern = 2;
  sprite.Draw();
  EXPECT_EQ(Read(20), 6);
  // A tile graphic: one cell across and down.
  g_Player.SetGraphic("");
  g_Player.tileGraphic = 5;
  EXPECT_EQ(Read(18), 1);
  EXPECT_EQ(Read(19), 1);
  EXPECT_EQ(Read(20), 6);
  // Pixel movement leaves offsets from the half-tile position.
  g_Player.MoveByPixels(5, 3);
  EXPECT_EQ(Read(21), 5);
  EXPECT_EQ(Read(22), 3);
}

}  // namespace
