// The commands that write a character's height, position, pixel offset and
// opacity glide, given the extremes a game can give (INT32_MIN, -1, 0,
// INT32_MAX from a variable), for the player, a follower and an event, on a
// map that loops and one that does not: the frames after them move and draw
// the characters. In the sanitizer build an overflow on the way stops the
// test; in every build the characters stay within the bounds the commands
// keep.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "gamedata/saves/save_buffer.h"
#include "mapworld/map/map_save.h"
#include "mapworld/map_scene.h"
#include "mapworld/routes/move_command_codes.h"
#include "tests/mapworld/drawing_fixture.h"
#include "tests/support/save_writer.h"

namespace {

using drawtest::kTile;
using maptest::kCommandEventId;
using maptest::kOtherCommandEventId;

// Self variable 9 of the command's event: it holds any 32-bit number.
constexpr int32_t kValueVariable = 1000000 + kCommandEventId * 10 + 9;
constexpr int32_t kEffect = 290, kVariableOperation = 121, kMoveRoute = 201;
// The effect command's character target and its sub-operations.
constexpr int32_t kCharacterTarget = 1, kOpacityGlide = 4, kHeight = 6, kMovePixels = 7;
// Attribute digits of the character attribute variables.
constexpr int32_t kHalfTileXDigit = 2, kHeightDigit = 4, kOffsetXDigit = 7, kOffsetYDigit = 8;
constexpr int kFramesAfter = 3;

struct Target {
  const char* name;
  int32_t characterId;    // as the effect and move-route commands name it
  int32_t attributeBase;  // its attribute variables, digit 0
};
const Target kTargets[] = {
    {"player", -2, 9180000},
    {"follower 1", -3, 9180010},
    {"event 2", kOtherCommandEventId, 9100000 + kOtherCommandEventId * 10},
};

enum class Writer {
  Height, MoveX, MoveY, MoveBoth, GlideTarget, GlideFrames, AttributeHeight, AttributeOffsetX, AttributeOffsetY,
  RouteHeight, FarCellThenMove
};
const Writer kWriters[] = {Writer::Height,          Writer::MoveX,           Writer::MoveY,
                           Writer::MoveBoth,        Writer::GlideTarget,     Writer::GlideFrames,
                           Writer::AttributeHeight, Writer::AttributeOffsetX, Writer::AttributeOffsetY,
                           Writer::RouteHeight,     Writer::FarCellThenMove};

int32_t Effect(int32_t op) { return kCharacterTarget | op << 4; }

// The lines that write the value of the variable through `writer` to
// `target`, twice in one frame: what one adds up, the next adds to.
std::vector<EventCommandLine> WriterLines(Writer writer, const Target& target) {
  const int32_t v = kValueVariable, id = target.characterId;
  auto attribute = [&](int32_t digit) {
    return std::vector<int32_t>{kVariableOperation, target.attributeBase + digit, v, 0, 0};
  };
  std::vector<std::vector<int32_t>> lines;
  switch (writer) {
    case Writer::Height: lines = {{kEffect, Effect(kHeight), 0, id, 0, v}}; break;
    case Writer::MoveX: lines = {{kEffect, Effect(kMovePixels), 0, id, 0, v, 0}}; break;
    case Writer::MoveY: lines = {{kEffect, Effect(kMovePixels), 0, id, 0, 0, v}}; break;
    case Writer::MoveBoth: lines = {{kEffect, Effect(kMovePixels), 0, id, 0, v, v}}; break;
    case Writer::GlideTarget: lines = {{kEffect, Effect(kOpacityGlide), 0, id, 0, v}}; break;
    case Writer::GlideFrames: lines = {{kEffect, Effect(kOpacityGlide), v, id, 0, v}}; break;
    case Writer::AttributeHeight: lines = {attribute(kHeightDigit)}; break;
    case Writer::AttributeOffsetX: lines = {attribute(kOffsetXDigit)}; break;
    case Writer::AttributeOffsetY: lines = {attribute(kOffsetYDigit)}; break;
    case Writer::RouteHeight: lines = {{kMoveRoute, id}}; break;
    // The farthest cell a position may take, then on by the same number.
    case Writer::FarCellThenMove:
      lines = {attribute(kHalfTileXDigit), {kEffect, Effect(kMovePixels), 0, id, 0, v, 0}};
      break;
  }
  gamefiles::CommandListBuilder list;
  for (int time = 0; time < 2; ++time)
    for (const std::vector<int32_t>& args : lines) list.Add(0, args);
  std::vector<EventCommandLine> built = list.Build();
  if (writer == Writer::RouteHeight) {
    MoveRoute route = Game_Character::DefaultRoute();
    route.commands = {MoveCommand{static_cast<uint8_t>(MoveCommandCode::SetHeight), {v}, ""}};
    for (size_t i = 0; i + 1 < built.size(); ++i) built[i].moveRoutes = {route};
  }
  return built;
}

class CharacterExtremesTest : public drawtest::MapDrawTest {
 protected:
  void SetUp() override {
    MapDrawTest::SetUp();
    InstallInterpreter();
  }
  // The 4 x 3 map, looping both ways or not, with the command's event and
  // a second one; the party drawn, the first follower beside the player.
  void EnterMap(bool loops) {
    maptest::MapSettings settings;
    settings.loop = loops ? 3 : 0;
    maptest::UseMapSettings({settings});
    MapData map = maptest::BlankMap(4, 3);
    map.events = {maptest::Event(kCommandEventId, 0, 0, {maptest::Page("Hero.png", EventTrigger::ActionKey)}),
                  maptest::Event(kOtherCommandEventId, 2, 1, {maptest::Page("Hero.png", EventTrigger::ActionKey)})};
    g_Player = Game_Player();
    Enter(map, Sheet({0}));
    ASSERT_EQ(g_Map.loopX, loops ? 1 : 0);
    g_Player.SetGraphic("Hero.png");
    g_Player.followers[0].SetGraphic("Hero.png");
    PlacePlayer(2, 2);
    g_Player.followers[0].SetPosition(0, 2, true);
  }
  // Runs the lines as the command event's, then the frames after them.
  void RunWithFrames(const std::vector<EventCommandLine>& lines) {
    EventContext& context = ForegroundContext();
    context.Reset(true);
    context.StartOwnCopy(lines, kCommandEventId, -1);
    MapScene scene;
    for (int frame = 0; frame < kFramesAfter; ++frame) {
      g_StepCounter = 0;
      context.RunFrame();
      Frame();
      scene.Draw();
    }
  }
  // Within the bounds of the positions: cells, height and pixel offsets.
  static void ExpectWithinBounds(const Game_Character& c) {
    EXPECT_LE(std::abs(c.height), kHalfTileLimit);
    EXPECT_LE(std::abs(c.x), kHalfTileLimit);
    EXPECT_LE(std::abs(c.y), kHalfTileLimit);
    EXPECT_LE(std::abs(c.offsetX), kHalfTileLimit);
    EXPECT_LE(std::abs(c.offsetY), kHalfTileLimit);
  }
};

TEST_F(CharacterExtremesTest, HeightsPixelMovesAndGlidesAtTheExtremesKeepTheFramesInRange) {
  for (const bool loops : {false, true}) {
    for (const Writer writer : kWriters) {
      for (const Target& target : kTargets) {
        for (const int32_t value : {INT32_MIN, -1, 0, INT32_MAX}) {
          SCOPED_TRACE(testing::Message() << (loops ? "looping map, " : "map, ") << "writer "
                                          << static_cast<int>(writer) << ", " << target.name << ", value " << value);
          EnterMap(loops);
          if (HasFatalFailure()) return;
          g_Variables.SetNumber(kValueVariable, value);
          RunWithFrames(WriterLines(writer, target));
          const Game_Character* c = FindCharacter(target.characterId);
          ASSERT_NE(c, nullptr);
          ExpectWithinBounds(*c);
          ExpectWithinBounds(g_Player);
          // The commands' pixel moves keep the offsets within the cell.
          EXPECT_GE(c->offsetX, 0);
          EXPECT_LT(c->offsetX, kTile / 2);
          EXPECT_GE(c->offsetY, 0);
          EXPECT_LT(c->offsetY, kTile / 2);
        }
      }
    }
  }
}

// On a looping map a move of any length ends where the map repeats the
// place it would have reached: the largest moves right and left end 63 and
// 0 pixels on from the start, less whole laps of the 4-tile map (64
// pixels).
TEST_F(CharacterExtremesTest, APixelMoveOfAnyLengthOnALoopingMapEndsWhereTheMapRepeats) {
  struct Case {
    int32_t value;
    int32_t cellInLap, offset;
  } cases[] = {{INT32_MAX, (4 + 63 / 8) % 8, 63 % 8}, {INT32_MIN, 4, 0}, {100, (4 + 100 / 8) % 8, 100 % 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EnterMap(true);
    if (HasFatalFailure()) return;
    // The party on a row of its own, out of the event's way.
    PlacePlayer(0, 4);
    g_Player.followers[0].SetPosition(0, 4, true);
    const Game_Character& event = *FindCharacter(kOtherCommandEventId);
    ASSERT_EQ(event.x, 4);
    g_Variables.SetNumber(kValueVariable, c.value);
    EventContext& context = ForegroundContext();
    context.Reset(true);
    const std::vector<int32_t> move = {kEffect, Effect(kMovePixels), 0, kOtherCommandEventId, 0, kValueVariable, 0};
    context.StartOwnCopy(gamefiles::CommandListBuilder().Add(0, move).Build(), kCommandEventId, -1);
    g_StepCounter = 0;
    context.RunFrame();
    EXPECT_EQ(((event.x % 8) + 8) % 8, c.cellInLap);
    EXPECT_EQ(event.offsetX, c.offset);
  }
  // A move shorter than a lap goes just that far.
  EnterMap(true);
  if (HasFatalFailure()) return;
  PlacePlayer(0, 4);
  g_Player.followers[0].SetPosition(0, 4, true);
  const Game_Character& event = *FindCharacter(kOtherCommandEventId);
  const int32_t pixelX = event.pixelX;
  g_Variables.SetNumber(kValueVariable, 20);
  EventContext& context = ForegroundContext();
  context.Reset(true);
  const std::vector<int32_t> move = {kEffect, Effect(kMovePixels), 0, kOtherCommandEventId, 0, kValueVariable, 0};
  context.StartOwnCopy(gamefiles::CommandListBuilder().Add(0, move).Build(), kCommandEventId, -1);
  context.RunFrame();
  EXPECT_EQ(event.x, 4 + 20 / 8);
  EXPECT_EQ(event.offsetX, 20 % 8);
  EXPECT_EQ(event.pixelX - pixelX, 20 * 4);
}

// A save may hold pixel offsets anywhere within the bound of the positions
// (they load as stored): the commands' pixel moves of any size go on from
// them.
TEST_F(CharacterExtremesTest, PixelMovesOfAnySizeGoOnFromASavedOffsetAtItsBound) {
  for (const bool loops : {false, true}) {
    for (const int32_t saved : {INT32_MIN, INT32_MAX}) {
      for (const int32_t value : {INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(testing::Message() << (loops ? "looping map, " : "map, ") << "saved offsets " << saved
                                        << ", moves by " << value);
        EnterMap(loops);
        if (HasFatalFailure()) return;
        Game_Character& event = *FindCharacter(kOtherCommandEventId);
        savefiles::CharacterRecord record;
        record.id = kOtherCommandEventId;
        record.x = 4;
        record.y = 2;
        record.graphic = "Hero.png";
        record.offsetX = record.offsetY = saved;
        gamefiles::ByteWriter w;
        savefiles::WriteCharacterRecord(w, record, 143);
        SaveBuffer in;
        in.Reset(w.bytes);
        in.version = 143;
        ASSERT_TRUE(ReadCharacterSaveData(event, in));
        ASSERT_EQ(std::abs(event.offsetX), kHalfTileLimit);
        g_Variables.SetNumber(kValueVariable, value);
        RunWithFrames(WriterLines(Writer::MoveBoth, kTargets[2]));
        ExpectWithinBounds(event);
      }
    }
  }
}

}  // namespace
