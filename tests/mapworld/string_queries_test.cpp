// The string operation command's queries answered by the live map world:
// map event ids and names, character graphics with their overlays, and the
// image names of the current map's tile set.
#include <gtest/gtest.h>

#include "interpreter/command_dispatch.h"
#include "tests/mapworld/map_fixture.h"
#include "tests/support/command_list_builder.h"

namespace {

using maptest::MapWorldTest;

// Ask passes this number as the command's destination and reads the same string variable back, so
// both uses must agree.
constexpr int32_t kStr0 = 3000000;
constexpr int32_t kReadFile = 5 << 8;  // a literal source, the ReadFile operation
// The tile event's graphic query answers "<TILE>39" for tile value 7, which is 32 more than the
// value set here.
constexpr int32_t kPictureEventId = 1, kTileEventId = 4, kTileValue = 7;

// Each test asks through Ask, which runs a one-line command list in the foreground context against
// the map that SetUp enters, so the queries take the same path as an event's command.
class StringQueriesTest : public MapWorldTest {
 protected:
  void SetUp() override {
    MapWorldTest::SetUp();
    InstallInterpreter();
    MapData map = maptest::BlankMap(20, 15);
    map.events.push_back(
        maptest::Event(kPictureEventId, 2, 2, {maptest::Page("A.png", EventTrigger::ActionKey)}));
    EventPage tilePage = maptest::Page("", EventTrigger::ActionKey);
    tilePage.tileGraphic = kTileValue;
    map.events.push_back(maptest::Event(kTileEventId, 6, 2, {tilePage}));
    // back() is the tile event just pushed, so the rename has to come before any further push;
    // event 1 keeps the name its builder gave it, "Ev1".
    map.events.back().name = "Door";
    // Only images 0 and 3 get names, so number 31 answers an empty string while 32 and -1 lie
    // outside the set and answer "<<NotFound>>".
    Tileset tiles = maptest::Tiles({0});
    tiles.images[0] = "Base.png";
    tiles.images[3] = "Water.png";
    Enter(map, tiles);
  }
  // The answer the command stores for a query.
  static std::string Ask(const std::string& query) {
    gamefiles::CommandListBuilder list;
    list.Add(0, {EventCommandCode::StringOperation, kStr0, kReadFile, 0}, {query});
    EventContext& context = ForegroundContext();
    context.Reset(true);
    context.StartOwnCopy(list.Build(), -1, -1);
    // One frame must be enough to finish the command, because the answer is read straight after
    // it.
    context.RunFrame();
    return g_Variables.GetString(kStr0);
  }
};

TEST_F(StringQueriesTest, MapEventsByNameAndId) {
  const std::pair<const char*, const char*> cases[] = {
      {"<<GET_MAPEVENT_ID_FROM_NAME>>Door", "4"},
      {"<<GET_MAPEVENT_ID_FROM_NAME>>Ev1", "1"},
      {"<<GET_MAPEVENT_ID_FROM_NAME>>Nobody", "-1"},
      {"<<GET_MAPEVENT_NAME_FROM_ID>>4", "Door"},
      {"<<GET_MAPEVENT_NAME_FROM_ID>>1", "Ev1"},
      {"<<GET_MAPEVENT_NAME_FROM_ID>>9", "<<NotFound>>"},
      {"<<GET_TILE_FILENAME>>0", "Base.png"},
      {"<<GET_TILE_FILENAME>>3", "Water.png"},
      {"<<GET_TILE_FILENAME>>31", ""},
      {"<<GET_TILE_FILENAME>>32", "<<NotFound>>"},
      {"<<GET_TILE_FILENAME>>-1", "<<NotFound>>"},
  };
  for (const auto& [query, answer] : cases) EXPECT_EQ(Ask(query), answer) << query;
}

TEST_F(StringQueriesTest, CharacterGraphicsWithOverlays) {
  Game_Event* event = g_Map.FindEvent(kPictureEventId);
  ASSERT_NE(event, nullptr);
  // Slots 1 and 3 are filled and 2 is left out, so the expected answer holds an empty line between
  // "Hat.png" and "Cape.png".
  event->SetOverlayGraphic("Hat.png", 1);
  event->SetOverlayGraphic("Cape.png", 3);
  g_Player.SetGraphic("Hero.png");
  g_Player.tileGraphic = kTileValue;  // the party always answers its file
  ASSERT_FALSE(g_Player.followers.empty());
  g_Player.followers[0].SetGraphic("Ally.png");
  // Positive numbers name map events, -2 is the player and -3 the first follower, so -8 would be
  // follower index 5.
  const std::pair<const char*, const char*> cases[] = {
      {"<<GET_MAPEV_FILENAME>>1", "A.png\nHat.png\n\nCape.png"},
      {"<<GET_MAPEV_FILENAME>>4", "<TILE>39"},
      {"<<GET_MAPEV_FILENAME>>-2", "Hero.png"},
      {"<<GET_MAPEV_FILENAME>>-3", "Ally.png"},
      {"<<GET_MAPEV_FILENAME>>-8", "<<NotFound>>"},  // past the five followers
      {"<<GET_MAPEV_FILENAME>>-1", "<<NotFound>>"},
      {"<<GET_MAPEV_FILENAME>>9", "<<NotFound>>"},
  };
  for (const auto& [query, answer] : cases) EXPECT_EQ(Ask(query), answer) << query;
}

TEST_F(StringQueriesTest, WithoutAMapOnlyThePartyAnswers) {
  g_Player.SetGraphic("Hero.png");
  // Only the id changes and the entered map's events and tiles stay in place, so the refusals
  // below depend on the id and not on missing data.
  g_Map.mapId = -1;
  EXPECT_EQ(Ask("<<GET_MAPEVENT_ID_FROM_NAME>>Door"), "-1");
  EXPECT_EQ(Ask("<<GET_MAPEVENT_NAME_FROM_ID>>4"), "<<NotFound>>");
  EXPECT_EQ(Ask("<<GET_MAPEV_FILENAME>>1"), "<<NotFound>>");
  EXPECT_EQ(Ask("<<GET_TILE_FILENAME>>0"), "<<NotFound>>");
  EXPECT_EQ(Ask("<<GET_MAPEV_FILENAME>>-2"), "Hero.png");
}

}  // namespace
