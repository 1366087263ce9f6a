// A shop-like menu a game builds from event commands: it waits for the
// player's keys to pick a row of the user database, reads the row's price
// and name, writes the stock back, hires a follower, exports the stock list
// and transfers the player to the shop's back room on another map.
#include <gtest/gtest.h>

#include "gamedata/event_page.h"
#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"

namespace {

using scenario::Line;
using scenario::kAutoRunWhenEqual;
using scenario::kSetConstant;
using scenario::kStr;
using scenario::kStringSet;
using scenario::kStringWriteFile;
using scenario::kVar;
namespace Code = EventCommandCode;

// Variable branch on one condition, "equals" against a constant.
constexpr int32_t kEquals = 0x10 | 2;
// Key input: the basic keys, the four directions and decide, waiting.
constexpr int32_t kDirectionsAndDecideWaiting = 1 | 0x10 | 0x80;
constexpr int32_t kDown = 2, kUp = 8, kDecide = 10;
// Database commands on the user database: cell reads and writes, CSV export.
constexpr int32_t kUserDb = 2 << 8, kRead = 1 << 12, kWrite = 0 << 12, kAddTo = 1 << 4;
constexpr int32_t kItems = 0, kPrice = 0, kName = 1, kStock = 2;
// Party change: set member n's graphic (member 1 is the hero, 2 the first
// follower).
constexpr int32_t kSetMember = 2, kFirstFollower = 2;
// A common event that starts by itself while its variable equals the value.
constexpr int32_t kBackRoomMap = 1, kBackRoomX = 4, kBackRoomY = 3;

EventCommandLine Set(int8_t indent, int32_t id, int32_t value) {
  return Line(indent, {Code::VariableOperation, kVar + id, value, 0, kSetConstant});
}
EventCommandLine IfEquals(int8_t indent, int32_t id, int32_t value) {
  return Line(indent, {Code::VariableBranch, 1, kVar + id, value, kEquals});
}

shellgame::GameSpec ShopGame() {
  shellgame::GameSpec game = scenario::BasicGame();
  // Items: price (number), name (text), stock (number).
  gamefiles::SimpleType items;
  items.name = "Items";
  items.slots = {1000, 2000, 1001};
  items.fieldNames = {"Price", "Name", "Stock"};
  items.numbers = {{30, 5}, {90, 2}};
  items.strings = {{"Potion"}, {"Ether"}};
  game.userTypes = {items};
  // The back room: a stone floor walled in, so the transfer shows.
  shellgame::MapSpec room;
  room.fileName = "MapData/BackRoom.mps";
  room.data = game.maps[0].data;
  std::fill(room.data.layers[0].begin(), room.data.layers[0].end(), scenario::kStone);
  // Cells are stored column by column.
  for (int32_t x = 0; x < scenario::kMapWidth; ++x)
    room.data.layers[0][static_cast<size_t>(x * scenario::kMapHeight)] = scenario::kWall;
  game.maps.push_back(room);

  auto& shop = game.commonEvents.front().event;
  shop.trigger = kAutoRunWhenEqual;
  shop.conditionVariable = kVar;
  shop.conditionValue = 0;
  shop.commands = {
      Set(0, 0, 1),
      Set(0, 2, 0),  // the chosen row
      Line(0, {Code::Loop}),
      Line(1, {Code::KeyInput, kVar + 1, kDirectionsAndDecideWaiting}),
      IfEquals(1, 1, kDown),
      Line(1, {Code::BranchCase, 1}),
      Set(2, 2, 1),
      Line(1, {Code::BranchEnd}),
      IfEquals(1, 1, kUp),
      Line(1, {Code::BranchCase, 1}),
      Set(2, 2, 0),
      Line(1, {Code::BranchEnd}),
      IfEquals(1, 1, kDecide),
      Line(1, {Code::BranchCase, 1}),
      Line(2, {Code::LoopBreak}),
      Line(1, {Code::BranchEnd}),
      Line(0, {Code::LoopEnd}),
      // Price and name of the chosen row; one sold from its stock.
      Line(0, {Code::DbOperation, kItems, kVar + 2, kPrice, kUserDb | kRead, kVar + 3}),
      Line(0, {Code::DbOperation, kItems, kVar + 2, kName, kUserDb | kRead, kStr + 1}),
      Set(0, 4, -1),
      Line(0, {Code::DbOperation, kItems, kVar + 2, kStock, kUserDb | kWrite | kAddTo, kVar + 4}),
      Line(0, {Code::DbOperation, kItems, kVar + 2, kStock, kUserDb | kRead, kVar + 5}),
      // The shopkeeper's helper joins the party.
      Line(0, {Code::PartyChange, kSetMember, kFirstFollower}, {scenario::kMarkerSheet}),
      Line(0, {Code::StringOperation, kStr, kStringSet, 0}, {"bought=\\s[1] price=\\v[3] left=\\v[5]"}),
      Line(0, {Code::StringOperation, kStr, kStringWriteFile, 0}, {"receipt.txt"}),
      // Both rows of the stock list, then into the back room.
      Line(0, {Code::DbCsv, kItems, 0, 0, kUserDb | 1 << 12, 2}, {"shop/stock.csv"}),
      Line(0, {Code::Transfer, -1, kBackRoomX, kBackRoomY, kBackRoomMap, 0}),
      Line(0, {Code::EndOfList}),
  };
  return game;
}

class ShopScenario : public scenario::ScenarioTest {};

TEST_F(ShopScenario, KeysPickARowThePurchaseIsWrittenAndThePartyMovesToTheBackRoom) {
  ASSERT_TRUE(WriteGame(ShopGame()));
  // Down picks the second row, Up and Down again leave it there, Z buys;
  // in the back room walking right shows the follower behind the hero.
  WriteInput("50 tap Down\n60 tap Up\n70 tap Down\n80 tap Z\n130 key Right down\n+12 key Right up\n");
  const scenario::RunResult run = Run(170);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("receipt.txt"), "bought=Ether price=90 left=1");
  // The export holds the stock after the sale: a byte-order mark, the field
  // names, one row per line.
  EXPECT_EQ(ReadFile("shop/stock.csv"),
            "\xEF\xBB\xBF\"Price\",\"Name\",\"Stock\",\r\n30,\"Potion\",5,\r\n90,\"Ether\",1,\r\n");
  // The back room's stone floor and wall, the hero right of where
  // he arrived and the follower where he arrived: tiles and characters only,
  // exact.
  EXPECT_TRUE(ScreenshotMatchesGolden("shop_back_room"));
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

TEST_F(ShopScenario, DecidingAtOnceBuysTheFirstRow) {
  ASSERT_TRUE(WriteGame(ShopGame()));
  WriteInput("50 tap Z\n");
  const scenario::RunResult run = Run(120);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("receipt.txt"), "bought=Potion price=30 left=4");
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
}

}  // namespace
