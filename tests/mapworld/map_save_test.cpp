// The map world's save parts: character records, the map part and the
// player part, against parts made by the test-side save writer.
#include <gtest/gtest.h>

#include <filesystem>

#include "gamedata/saves/save_buffer.h"
#include "mapworld/map/map_save.h"
#include "tests/mapworld/map_fixture.h"
#include "tests/support/save_writer.h"

using namespace maptest;

namespace {

SaveBuffer BufferOf(const gamefiles::ByteWriter& w, int16_t version) {
  SaveBuffer in;
  in.Reset(w.bytes);
  in.version = version;
  in.textIsUtf8 = 1;
  return in;
}

// A record with every field away from its start value.
savefiles::CharacterRecord FullRecord() {
  savefiles::CharacterRecord c;
  c.id = 7;
  c.x = 5;
  c.y = 9;
  c.height = 3;
  c.tileGraphic = 12;
  c.graphic = "CharaChip/主人公T.png";
  c.opacity = 128;
  c.blendMode = 2;
  c.direction = 4;
  c.pattern = 2;
  c.forcedRoute = 1;
  c.passThrough = 1;
  c.route.commands.resize(2);
  c.route.commands[0].code = 3;
  c.route.commands[0].args = {1, 2};
  c.route.commands[1].text = "wait";
  c.route.routeOptions = kRouteRepeat;
  c.savedRoute.commands.resize(1);
  c.moveType = 2;
  c.moveSpeed = 5;
  c.moveFrequency = 1;
  c.animSpeed = 4;
  c.routeIndex = 1;
  c.savedRouteIndex = 1;  // inside the saved route of one command
  c.fixedDirection = 1;
  c.drawAbove = 1;
  c.turnedForEvent = 1;
  c.reservedInts = {4, 5, 6};
  c.walkAnim = 0;
  c.stepAnim = 1;
  c.blink = {0x112233, 30, 4, 1};
  c.step = 2;
  c.tween = {10, 20, 5};
  c.overlays = {"a.png", "", "c.png"};
  c.effectValue = 77;
  c.effectFlag = 1;
  c.offsetX = 3;
  c.offsetY = -2;
  c.standAnimation = 1;
  c.basePattern = 0;
  c.lastPageDirection = 8;
  return c;
}

class MapSaveTest : public MapWorldTest {};

TEST_F(MapSaveTest, CharacterRecordReadsEveryFieldAndWritesTheSameBytes) {
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WriteCharacterRecord(w, FullRecord(), 143);
  SaveBuffer in = BufferOf(w, 143);
  Game_Character c;
  ASSERT_TRUE(ReadCharacterSaveData(c, in));
  EXPECT_EQ(in.position, static_cast<int32_t>(w.bytes.size()));
  EXPECT_EQ(c.id, 7);
  EXPECT_EQ(c.height, 3);
  EXPECT_EQ(c.tileGraphic, 12);
  EXPECT_EQ(c.graphicFile, "CharaChip/主人公T.png");
  EXPECT_EQ(c.graphicLayout, 1);
  EXPECT_EQ(c.opacity, 128);
  EXPECT_EQ(c.route.commands.size(), 2u);
  EXPECT_EQ(c.route.commands[1].text, "wait");
  EXPECT_EQ(c.routeIndex, 1);
  EXPECT_EQ(c.savedRouteIndex, 1);
  EXPECT_EQ(c.reservedInts, (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(c.walkAnim, 0);
  EXPECT_EQ(c.blinkColor, 0x112233);
  EXPECT_EQ(c.step, 2);
  EXPECT_EQ(c.tweenLeft, 5);
  EXPECT_EQ(c.overlays, (std::vector<std::string>{"a.png", "", "c.png"}));
  EXPECT_EQ(c.effectValue, 77);
  EXPECT_EQ(c.basePattern, 0);
  EXPECT_EQ(c.lastPageDirection, 8);
  // The drawn position is the cell plus the pixel offset.
  EXPECT_EQ(c.pixelX, 5 * 32 * 2 + 4 * 3);
  EXPECT_EQ(c.pixelY, 9 * 32 * 2 - 4 * 2);

  SaveBuffer out;
  out.StartPass(true);
  WriteCharacterSaveData(c, out);
  out.data.assign(static_cast<size_t>(out.position), 0);
  out.StartPass(false);
  WriteCharacterSaveData(c, out);
  EXPECT_EQ(out.data, w.bytes);
}

// Fields an older record lacks keep the values the character had.
TEST_F(MapSaveTest, OlderCharacterRecordsKeepTheFieldsTheyLack) {
  struct Case {
    int16_t version;
    bool walkRead, blinkRead, stepRead, overlaysRead;
  };
  for (const Case& k : {Case{111, false, false, false, false}, Case{112, true, false, false, false},
                        Case{115, true, true, false, false}, Case{137, true, true, true, false},
                        Case{138, true, true, true, true}}) {
    SCOPED_TRACE(k.version);
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteCharacterRecord(w, FullRecord(), k.version);
    SaveBuffer in = BufferOf(w, k.version);
    Game_Character c;
    c.walkAnim = 9;
    c.blinkPeriod = 99;
    c.step = 42;
    c.overlays = {"old.png"};
    ASSERT_TRUE(ReadCharacterSaveData(c, in));
    EXPECT_EQ(in.position, static_cast<int32_t>(w.bytes.size()));
    EXPECT_EQ(c.walkAnim, k.walkRead ? 0 : 9);
    EXPECT_EQ(c.blinkPeriod, k.blinkRead ? 30 : 99);
    EXPECT_EQ(c.step, k.stepRead ? 2 : 42);
    EXPECT_EQ(c.overlays.size(), k.overlaysRead ? 3u : 1u);
  }
}

TEST_F(MapSaveTest, OldTileFlagsGetTheirSixteenInsertedEntries) {
  struct Case {
    int16_t version;
    size_t stored, read;
  };
  for (const Case& k : {Case{137, 40, 56}, Case{138, 40, 40}, Case{99, 20, 36}, Case{137, 16, 16}}) {
    SCOPED_TRACE(k.version);
    savefiles::MapPart part;
    for (size_t i = 0; i < k.stored; ++i) part.tileFlags.push_back(static_cast<int32_t>(i + 1));
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteMapPart(w, part, k.version);
    SaveBuffer in = BufferOf(w, k.version);
    MapSaveState state;
    ASSERT_TRUE(ReadMapSaveData(state, in));
    ASSERT_EQ(state.tileFlags.size(), k.read);
    EXPECT_EQ(state.tileFlags[15], 16);
    if (k.read > k.stored) {
      EXPECT_EQ(state.tileFlags[16], 0);
      EXPECT_EQ(state.tileFlags[31], 0);
      EXPECT_EQ(state.tileFlags[32], 17);
    }
  }
}

// A map edited down to fewer events than a save holds takes the surplus
// records as events without pages, with one warning. Mended: the surplus
// records were read and dropped, losing those events' saved state.
TEST_F(MapSaveTest, LiveLoadIntoAMapWithFewerEventsExtendsItsEventList) {
  UseMapSettings({{}});
  MapData map = BlankMap(10, 8);
  map.events = {Event(0, 1, 1, {Page("a.png", EventTrigger::ActionKey)}),
                Event(1, 2, 2, {Page("b.png", EventTrigger::ActionKey)})};
  SetupMap(map, 0);
  savefiles::MapPart part;
  part.width = 10;
  part.height = 8;
  part.omitLayers = true;
  for (int32_t i = 0; i < 4; ++i) {
    savefiles::CharacterRecord e;
    e.id = i;
    e.x = 2 * i + 4;
    e.y = 6;
    e.graphic = "e" + std::to_string(i) + ".png";
    part.events.push_back(e);
  }
  part.savedInts = {31, 32};
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WriteMapPart(w, part, 143);
  SaveBuffer in = BufferOf(w, 143);
  ClearRecordedErrorReports();
  ASSERT_TRUE(ReadLiveMapSaveData(g_Map, in));
  EXPECT_EQ(in.position, static_cast<int32_t>(w.bytes.size()));
  ASSERT_EQ(g_Map.events.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_Map.events[i].id, static_cast<int32_t>(i));
    EXPECT_EQ(g_Map.events[i].x, static_cast<int32_t>(2 * i + 4));
    EXPECT_EQ(g_Map.events[i].graphicFile, "e" + std::to_string(i) + ".png");
  }
  EXPECT_TRUE(g_Map.events[3].definition.pages.empty());
  EXPECT_EQ(g_Map.savedInts, (std::vector<int32_t>{31, 32}));
  ASSERT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_NE(RecordedErrorReports()[0].line1.find("イベント数"), std::string::npos);
  // The layers come from the map file at the next frame step.
  EXPECT_EQ(g_Map.tileLayersNeedReload, 1);

  // The events without pages keep their loaded state through the next
  // frames (no page is chosen for them) and start nothing.
  g_Map.eventsDirty = 1;
  for (int32_t frame = 0; frame < 3; ++frame) g_Map.Update();
  ASSERT_EQ(g_Map.events.size(), 4u);
  EXPECT_EQ(g_Map.events[3].x, 10);
  EXPECT_EQ(g_Map.events[3].graphicFile, "e3.png");
  EXPECT_EQ(g_Map.events[3].startRequested, 0);
  EXPECT_EQ(RecordedErrorReports().size(), 1u);
}

// Saves before version 115 hold no tile flags of the map's own: a live load
// of one takes the map's tile set's; from 115 on the saved flags are kept.
TEST_F(MapSaveTest, SavesBeforeVersion115TakeTheTileSetsFlags) {
  UseMapSettings({{}});
  const Tileset tiles = Tiles({0, 5, 9});
  SetupMap(BlankMap(10, 8), 0, tiles);
  const std::vector<int32_t> saved = {1, 2, 3};
  for (const int16_t version : {int16_t(114), int16_t(115), int16_t(143)}) {
    SCOPED_TRACE(version);
    savefiles::MapPart part;
    part.width = 10;
    part.height = 8;
    part.omitLayers = true;
    part.tileFlags = saved;
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteMapPart(w, part, version);
    SaveBuffer in = BufferOf(w, version);
    ASSERT_TRUE(ReadLiveMapSaveData(g_Map, in));
    EXPECT_EQ(g_Map.tileFlags, version < 115 ? tiles.tileFlags : saved);
  }
}

// The frame step reloads the layers a save left out from the map file; a
// map file that cannot be read ends the game.
TEST_F(MapSaveTest, LayersLeftOutAreReloadedFromTheMapFileOrTheGameEnds) {
  for (const bool fileThere : {true, false}) {
    SCOPED_TRACE(fileThere ? "the map file is there" : "the map file is gone");
    UseMapSettings({{}});
    MapData map = BlankMap(10, 8);
    SetTile(map, 0, 3, 4, Tile(5));
    SetupMap(map, 0);
    savefiles::MapPart part;
    part.width = 10;
    part.height = 8;
    part.omitLayers = true;
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteMapPart(w, part, 143);
    SaveBuffer in = BufferOf(w, 143);
    ASSERT_TRUE(ReadLiveMapSaveData(g_Map, in));
    ASSERT_EQ(g_Map.tileLayersNeedReload, 1);
    EXPECT_EQ(g_Map.mapData.layers[0][static_cast<size_t>(3 * 8 + 4)], 0) << "zeroed until the reload";
    if (!fileThere) std::filesystem::remove(folder_ + "/Data/MapData/Test.mps");
    g_RuntimeState.sceneState = SceneState::Running;
    g_Map.ReloadTileLayers(g_Map.mapId);
    EXPECT_EQ(g_Map.tileLayersNeedReload, 0);
    if (fileThere) {
      EXPECT_EQ(g_Map.mapData.layers[0][static_cast<size_t>(3 * 8 + 4)], Tile(5));
      EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Running);
    } else {
      EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Quit);
      EXPECT_EQ(g_Map.Width(), 10) << "the map keeps its size and layers";
      EXPECT_EQ(g_Map.mapData.layers[0].size(), 80u);
    }
  }
}

// Saved overlay names are set slot by slot as the overlay command sets
// them. Mended: they were assigned whole, so an erased event received them
// and a record could hold more than the five slots.
TEST_F(MapSaveTest, SavedOverlayNamesAreSetAsTheOverlayCommandSetsThem) {
  struct Case {
    uint8_t erased;
    std::vector<std::string> stored, loaded;
  };
  const std::vector<Case> cases = {
      {0, {"a.png", "", "c.png"}, {"a.png", "", "c.png"}},
      {0, {"a.png", "", ""}, {"a.png"}},
      {1, {"a.png", "b.png"}, {}},
      {0, {"1.png", "2.png", "3.png", "4.png", "5.png", "6.png", "7.png"},
       {"1.png", "2.png", "3.png", "4.png", "7.png"}},
  };
  UseMapSettings({{}});
  MapData map = BlankMap(10, 8);
  for (int32_t i = 0; i < static_cast<int32_t>(cases.size()); ++i)
    map.events.push_back(Event(i, i, 1, {Page("", EventTrigger::ActionKey)}));
  SetupMap(map, 0);
  savefiles::MapPart part;
  part.width = 10;
  part.height = 8;
  part.omitLayers = true;
  for (size_t i = 0; i < cases.size(); ++i) {
    savefiles::CharacterRecord e;
    e.id = static_cast<int32_t>(i);
    e.x = 2 * static_cast<int32_t>(i);
    e.y = 2;
    e.erased = cases[i].erased;
    e.overlays = cases[i].stored;
    part.events.push_back(e);
  }
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WriteMapPart(w, part, 143);
  SaveBuffer in = BufferOf(w, 143);
  ASSERT_TRUE(ReadLiveMapSaveData(g_Map, in));
  ASSERT_EQ(g_Map.events.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_Map.events[i].erased, cases[i].erased);
    EXPECT_EQ(g_Map.events[i].overlays, cases[i].loaded);
    if (!cases[i].loaded.empty()) EXPECT_EQ(g_Map.events[i].overlaysChanged, 1);
  }
}

TEST_F(MapSaveTest, MapPartRoundTripsThroughTheSnapshotState) {
  savefiles::MapPart part;
  part.mapId = 3;
  part.scrollX = 100;
  part.scrollY = -40;
  part.width = 2;
  part.height = 3;
  part.layers = {std::vector<int32_t>{1, 2, 3, 4, 5, 6}, std::vector<int32_t>(6, 100000),
                 std::vector<int32_t>(6, 7)};
  part.tilesetImage = "MapChip/タイル.png";
  part.imageNames[30] = "Auto/last.png";
  part.tileFlags = {1, 2, 3};
  part.events = {FullRecord(), savefiles::CharacterRecord{}};
  part.view = {1, 2, 3, 4, 150, 100, 30, 10, 5, 6, 120};
  part.savedInts = {9};
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WriteMapPart(w, part, 143);
  SaveBuffer in = BufferOf(w, 143);
  MapSaveState state;
  ASSERT_TRUE(ReadMapSaveData(state, in));
  EXPECT_EQ(state.mapData.layers[0][4], 5);
  EXPECT_EQ(state.zoom, 120);
  EXPECT_EQ(state.imageNames[30], "Auto/last.png");
  SaveBuffer out;
  out.StartPass(true);
  WriteMapSaveData(state, out);
  out.data.assign(static_cast<size_t>(out.position), 0);
  out.StartPass(false);
  WriteMapSaveData(state, out);
  EXPECT_EQ(out.data, w.bytes);
}

// Every count is checked against the bytes left before anything is sized
// by it; the state keeps what it had.
TEST_F(MapSaveTest, CountsPastTheBytesLeftAreRefusedBeforeAnyAllocation) {
  savefiles::MapPart part;
  part.events = {savefiles::CharacterRecord{}};
  part.savedInts = {1};
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WriteMapPart(w, part, 143);
  // Offsets of the counts in this part: the tile-flag count after the five
  // numbers of the head and the 32 empty image texts (5 bytes each).
  const size_t tileFlagCount = 5 * 4 + 32 * 5;
  const size_t eventCount = tileFlagCount + 4;
  for (size_t at : {tileFlagCount, eventCount}) {
    for (int32_t count : {0x7FFFFFFF, -1, 1000}) {
      SCOPED_TRACE(count);
      gamefiles::ByteWriter bad = w;
      bad.PatchI32(at, count);
      SaveBuffer in = BufferOf(bad, 143);
      MapSaveState state;
      state.savedInts = {5};
      EXPECT_FALSE(ReadMapSaveData(state, in));
      EXPECT_TRUE(in.overrun());
      EXPECT_EQ(state.savedInts, (std::vector<int32_t>{5}));
    }
  }
}

// A part that leaves its layers out keeps only their size for the frame
// step's reload; a size larger than any map can have is a damaged file.
TEST_F(MapSaveTest, OmittedLayersOfAnImpossibleSizeAreRefused) {
  struct Case {
    int32_t width, height;
    bool reads;
  } cases[] = {{2, 3, true}, {2048, 2048, true}, {2048, 2049, false}, {65536, 65536, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    savefiles::MapPart part;
    part.width = c.width;
    part.height = c.height;
    part.omitLayers = true;
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteMapPart(w, part, 143);
    SaveBuffer in = BufferOf(w, 143);
    MapSaveState state;
    EXPECT_EQ(ReadMapSaveData(state, in), c.reads);
    EXPECT_EQ(in.overrun(), !c.reads);
    if (c.reads) EXPECT_EQ(state.tileLayersNeedReload, 1);
  }
}

// The followers are read into the player's five (a part holding another
// count: LiveLoadTest), the histories replaced whole.
// A stored route index outside its route is damaged data: the record is
// refused (the route runner would read outside the list). A saved route
// that was cleared keeps its last index, as the runtime leaves it.
TEST_F(MapSaveTest, RouteIndicesOutsideTheirRoutesAreRefused) {
  struct Case {
    int16_t routeIndex, savedRouteIndex;
    size_t savedCommands;
    bool reads;
  };
  // FullRecord's route holds 2 commands.
  for (const Case& k : {Case{0, 0, 1, true}, Case{2, 1, 1, true}, Case{-1, 0, 1, false}, Case{3, 0, 1, false},
                        Case{1, -1, 1, false}, Case{1, 2, 1, false}, Case{1, 7, 0, true}, Case{1, -1, 0, false}}) {
    SCOPED_TRACE(testing::Message() << k.routeIndex << " " << k.savedRouteIndex << " " << k.savedCommands);
    savefiles::CharacterRecord record = FullRecord();
    record.routeIndex = k.routeIndex;
    record.savedRouteIndex = k.savedRouteIndex;
    record.savedRoute.commands.resize(k.savedCommands);
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteCharacterRecord(w, record, 143);
    SaveBuffer in = BufferOf(w, 143);
    Game_Character c;
    EXPECT_EQ(ReadCharacterSaveData(c, in), k.reads);
    EXPECT_EQ(in.overrun(), !k.reads);
    if (k.reads) {
      EXPECT_EQ(c.routeIndex, k.routeIndex);
      EXPECT_EQ(c.savedRouteIndex, k.savedRouteIndex);
    }
  }
}

// The save keeps its 16-bit index field: a longer route's index past 32,767
// is stored as 32,767, inside the route, and reads back.
TEST_F(MapSaveTest, AnIndexPastTheSixteenBitFieldIsStoredClampedAndReadsBack) {
  Game_Character c;
  c.route.commands.assign(40000, MoveCommand{});
  c.routeIndex = 39000;
  SaveBuffer out;
  out.StartPass(true);
  WriteCharacterSaveData(c, out);
  out.data.assign(static_cast<size_t>(out.position), 0);
  out.StartPass(false);
  WriteCharacterSaveData(c, out);
  SaveBuffer in;
  in.Reset(out.data);
  in.version = 143;
  in.textIsUtf8 = 1;
  Game_Character back;
  ASSERT_TRUE(ReadCharacterSaveData(back, in));
  EXPECT_EQ(back.route.commands.size(), 40000u);
  EXPECT_EQ(back.routeIndex, 32767);
}

// A part holding fewer than five followers leaves a snapshot's others as
// new followers, each under its own follower number (what a rewritten save
// then stores for them).
TEST_F(MapSaveTest, FollowersPastAShortPartAreNewFollowersUnderTheirOwnNumbers) {
  savefiles::PlayerPart part;
  part.player = FullRecord();
  part.player.id = kPlayerCharacterId;
  part.followers.resize(2);
  for (size_t i = 0; i < 2; ++i) part.followers[i].id = kFirstFollowerId - static_cast<int32_t>(i);
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WritePlayerPart(w, part, 143);
  SaveBuffer in = BufferOf(w, 143);
  PlayerSaveState state;
  ASSERT_TRUE(ReadPlayerSaveData(state, in));
  ASSERT_EQ(state.followers.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(state.followers[i].id, kFirstFollowerId - static_cast<int32_t>(i));
    if (i >= 2) {
      EXPECT_EQ(state.followers[i].isFollower, 1);
      EXPECT_EQ(state.followers[i].passThrough, 1);
    }
  }
}

TEST_F(MapSaveTest, PlayerPartReadsTheFollowersAndReplacesTheHistoriesWhole) {
  savefiles::PlayerPart part;
  part.player = FullRecord();
  part.player.id = kPlayerCharacterId;
  ASSERT_EQ(part.followers.size(), 5u);
  part.followers[2].graphic = "f3.png";
  part.followMode = 1;
  part.stepRecorded = 1;
  part.stepHistory = {2, 4};
  part.pixelHistory = {{1, 2}};
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WritePlayerPart(w, part, 143);
  SaveBuffer in = BufferOf(w, 143);
  g_Player.stepHistory.AssignNewestFirst({8, 8, 8, 8, 8});
  ASSERT_TRUE(ReadLivePlayerSaveData(g_Player, in));
  EXPECT_EQ(in.position, static_cast<int32_t>(w.bytes.size()));
  ASSERT_EQ(g_Player.followers.size(), 5u);
  EXPECT_EQ(g_Player.followers[2].graphicFile, "f3.png");
  EXPECT_EQ(g_Player.stepHistory.NewestFirst(), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(g_Player.pixelHistory.NewestFirst(), (std::vector<PixelStep>{{1, 2}}));
  EXPECT_EQ(g_Player.followMode, 1);
  EXPECT_EQ(g_Player.blinkMode, 1);

  SaveBuffer out;
  out.StartPass(true);
  WritePlayerSaveData(CapturePlayerSaveState(g_Player), out);
  out.data.assign(static_cast<size_t>(out.position), 0);
  out.StartPass(false);
  WritePlayerSaveData(CapturePlayerSaveState(g_Player), out);
  EXPECT_EQ(out.data, w.bytes);
}

// A save holding more pixel moves than any follower can read (a long play in
// the repeat mode wrote them all): the part is read to its end and the
// newest moves are kept, up to the deepest a follower reads.
TEST_F(MapSaveTest, APlayerPartHoldingMoreMovesThanFollowersReadKeepsTheNewest) {
  savefiles::PlayerPart part;
  part.player = FullRecord();
  part.player.id = kPlayerCharacterId;
  const auto deepest = static_cast<int32_t>(maptest::kDeepestPixelMoveRead);
  for (int32_t i = 1; i <= deepest + 100; ++i) part.pixelHistory.push_back({i, -i});
  constexpr size_t kDeepestStepRead = 5 * 32767;
  for (size_t i = 0; i <= kDeepestStepRead + 100; ++i) part.stepHistory.push_back(static_cast<int32_t>(i % 8) + 1);
  gamefiles::ByteWriter w;
  w.utf8 = true;
  savefiles::WritePlayerPart(w, part, 143);
  SaveBuffer in = BufferOf(w, 143);
  ASSERT_TRUE(ReadLivePlayerSaveData(g_Player, in));
  EXPECT_EQ(in.position, static_cast<int32_t>(w.bytes.size()));
  const PixelHistory& held = g_Player.pixelHistory;
  ASSERT_EQ(held.size(), maptest::kDeepestPixelMoveRead + 1);
  // The tile steps likewise: the fifth follower at the largest spacing
  // reads 5 x 32,767 steps back, and nothing past it is held.
  ASSERT_EQ(g_Player.stepHistory.size(), kDeepestStepRead + 1);
  EXPECT_EQ(g_Player.stepHistory[0], 1);
  EXPECT_EQ(g_Player.stepHistory[kDeepestStepRead], static_cast<int32_t>(kDeepestStepRead % 8) + 1);
  EXPECT_EQ(held[0], (PixelStep{1, -1}));
  EXPECT_EQ(held[maptest::kDeepestPixelMoveRead], (PixelStep{deepest + 1, -deepest - 1}));
}

}  // namespace
