/*
 * Checks that move routes, event command lines and command lists survive the trip between stored
 * bytes and records. Hand-written byte arrays pin the stored layout, and the same bytes are then
 * expected back from the writers, so reader and writer cannot drift together unnoticed. Other
 * tests feed damaged counts and truncated data and expect a refusal. The last test compares the
 * memory a CommandMeter counts during a list read with a separate measurement of the resulting
 * records.
 */
#include <gtest/gtest.h>

#include "gamedata/event_command.h"
#include "tests/gamedata/gamedata_fixture.h"

namespace {

using EventCommands = GameDataTest;

// The route shared by several tests. It must match the bytes in RouteFixturePinsTheStoredOrder, so
// a change here needs the same change there. Command a has a negative and a multi-byte argument
// plus a text; command b has neither arguments nor text, which covers the empty forms.
MoveRoute SampleRoute() {
  MoveRoute r;
  r.moveType = 4;
  r.animSpeed = 1;
  r.moveSpeed = 5;
  r.moveFrequency = 2;
  r.characterOptions = 0x19;
  r.routeOptions = kRouteRepeat;
  MoveCommand a;
  a.code = 12;
  a.args = {1, -2, 3000000};
  a.text = "pic.png";
  MoveCommand b;
  b.code = 58;
  r.commands = {a, b};
  return r;
}

void ExpectSameRoute(const MoveRoute& a, const MoveRoute& b) {
  EXPECT_EQ(a.moveType, b.moveType);
  EXPECT_EQ(a.animSpeed, b.animSpeed);
  EXPECT_EQ(a.moveSpeed, b.moveSpeed);
  EXPECT_EQ(a.moveFrequency, b.moveFrequency);
  EXPECT_EQ(a.characterOptions, b.characterOptions);
  EXPECT_EQ(a.routeOptions, b.routeOptions);
  // Stops here when the counts differ, since the loop indexes both lists by a's size. ASSERT_EQ
  // leaves only this helper; the calling test carries on.
  ASSERT_EQ(a.commands.size(), b.commands.size());
  for (size_t i = 0; i < a.commands.size(); ++i) {
    EXPECT_EQ(a.commands[i].code, b.commands[i].code);
    EXPECT_EQ(a.commands[i].args, b.commands[i].args);
    EXPECT_EQ(a.commands[i].text, b.commands[i].text);
  }
}

TEST_F(EventCommands, NewRecordsHoldTheirDefaults) {
  EventCommandLine line;
  // A fresh line has one zero argument, not an empty list. The meter test depends on this slot
  // being there.
  EXPECT_EQ(line.args, std::vector<int32_t>{0});
  EXPECT_EQ(line.indent, 0);
  EXPECT_TRUE(line.strings.empty() && line.moveRoutes.empty() && line.targets.empty());
  MoveRoute r;
  EXPECT_EQ(r.moveType, 0);
  EXPECT_EQ(r.animSpeed, 3);
  EXPECT_EQ(r.characterOptions, 3);
  EXPECT_EQ(r.routeOptions, 2);
}

// The stored route, byte by byte: speeds first, move type fourth.
TEST_F(EventCommands, RouteFixturePinsTheStoredOrder) {
  // Numbers are stored low byte first: 3000000 is 0x2DC6C0, hence C0 C6 2D 00, and -2 is FE FF FF
  // FF. The text length counts the closing zero, so the seven letters of "pic.png" give 8, and the
  // empty text of command 58 is length 1 followed by a zero.
  const std::vector<uint8_t> fixture = {
      1, 5, 2, 4, 0x19, 0x01,  // animSpeed, moveSpeed, moveFrequency, moveType, options
      2, 0, 0, 0,              // two commands
      12, 3, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xC0, 0xC6, 0x2D, 0x00,  // code, 3 args
      8, 'p', 'i', 'c', '.', 'p', 'n', 'g', 0,                             // text
      58, 0, 1, 0};
  DataFileBuffer b;
  b.Reset(fixture);
  MoveRoute r;
  ASSERT_TRUE(r.Read(b));
  // The read must end exactly behind the route, because in a command line or file other data may
  // follow it.
  EXPECT_EQ(static_cast<size_t>(b.position), fixture.size());
  ExpectSameRoute(r, SampleRoute());
  std::vector<uint8_t> written;
  SampleRoute().AppendStored(written);
  EXPECT_EQ(written, fixture);
  EXPECT_EQ(SampleRoute().StoredSize(), fixture.size());
}

// Pins 65536 as the largest accepted command count. A refused count must leave the route's
// existing commands alone and stop directly behind the count.
TEST_F(EventCommands, RouteCountLimit) {
  struct Case {
    int32_t count;
    bool ok;
  };
  for (const Case c : {Case{65536, true}, Case{65537, false}, Case{-1, false}}) {
    gamefiles::ByteWriter w;
    for (int i = 0; i < 6; ++i) w.U8(1);
    w.I32(c.count);
    if (c.count > 0) {
      // Each command takes three bytes: code 7, no arguments, text length 0. For 65537 only 65536
      // commands are written, but the position checked below shows that the refusal comes before
      // any command is read.
      for (int32_t i = 0; i < std::min(c.count, 65536); ++i) {
        w.U8(7);
        w.U8(0);
        w.U8(0);
      }
    }
    DataFileBuffer b;
    b.Reset(w.bytes);
    // Starts with two commands, so that a refused read can be seen to have kept them.
    MoveRoute r = SampleRoute();
    EXPECT_EQ(r.Read(b), c.ok) << c.count;
    if (c.ok) {
      EXPECT_EQ(r.commands.size(), 65536u);
      EXPECT_EQ(r.commands.back().code, 7);
      EXPECT_TRUE(r.commands.back().text.empty());
    } else {
      EXPECT_EQ(r.commands.size(), 2u);  // left as it was
      EXPECT_EQ(b.position, 10);         // behind the count
    }
  }
}

TEST_F(EventCommands, RouteCutShortFailsInsteadOfReadingPastTheEnd) {
  std::vector<uint8_t> stored;
  SampleRoute().AppendStored(stored);
  // Tries every proper prefix, from no bytes at all up to one missing just the zero that closes
  // the last, empty text.
  for (size_t cut = 0; cut < stored.size(); ++cut) {
    DataFileBuffer b;
    b.Reset(std::vector<uint8_t>(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(cut)));
    MoveRoute r;
    EXPECT_FALSE(r.Read(b)) << "cut at " << cut;
  }
}

TEST_F(EventCommands, LineFixtureWithStringsAndRoute) {
  // args [101, 5], indent 2, strings "ab" and "", route flag 1 and a route.
  std::vector<uint8_t> fixture = {2, 101, 0, 0, 0, 5, 0, 0, 0, 2, 2, 3, 0, 0, 0, 'a', 'b', 0, 1, 0, 0, 0, 0, 1};
  std::vector<uint8_t> route;
  SampleRoute().AppendStored(route);
  fixture.insert(fixture.end(), route.begin(), route.end());
  DataFileBuffer b;
  b.Reset(fixture);
  b.textIsUtf8 = 1;
  EventCommandLine line;
  // Two leftover routes show that a read replaces the line's routes: one must remain, not three.
  line.moveRoutes.resize(2);
  ASSERT_TRUE(line.Read(b));
  EXPECT_EQ(line.args, (std::vector<int32_t>{101, 5}));
  EXPECT_EQ(line.indent, 2);
  EXPECT_EQ(line.strings, (std::vector<std::string>{"ab", ""}));
  ASSERT_EQ(line.moveRoutes.size(), 1u);
  ExpectSameRoute(line.moveRoutes[0], SampleRoute());
  EXPECT_EQ(static_cast<size_t>(b.position), fixture.size());

  gamefiles::ByteWriter w;
  w.utf8 = true;
  gamefiles::WriteCommandLine(w, line);
  EXPECT_EQ(w.bytes, fixture);
}

TEST_F(EventCommands, LineEdgeCases) {
  // Argument count 0 gives empty args; route flag 0 keeps the routes.
  DataFileBuffer b;
  // The four bytes are argument count 0, indent 0xFF read as signed -1, string count 0 and route
  // flag 0.
  b.Reset({0, 0xFF, 0, 0});
  EventCommandLine line;
  ASSERT_TRUE(line.Read(b));
  EXPECT_TRUE(line.args.empty());
  EXPECT_EQ(line.indent, -1);
  EXPECT_TRUE(line.moveRoutes.empty());
  // Count bytes of 128 and more are damaged.
  for (std::vector<uint8_t> bad : {std::vector<uint8_t>{0x80, 0, 0, 0}, std::vector<uint8_t>{0, 0, 0x90, 0},
                                   std::vector<uint8_t>{3, 1, 0, 0, 0}}) {
    // The third input has a valid count but promises three arguments, twelve bytes, and holds only
    // one, so it fails by running out of data.
    b.Reset(bad);
    EventCommandLine l;
    EXPECT_FALSE(l.Read(b));
  }
  // A refused route fails the line.
  gamefiles::ByteWriter w;
  // One argument (201), indent 0, no strings, route flag 1, six route header bytes and then 70000
  // commands, which is above the 65536 limit.
  w.I8(1);
  w.I32(201);
  w.I8(0);
  w.I8(0);
  w.I8(1);
  for (int i = 0; i < 6; ++i) w.U8(0);
  w.I32(70000);
  b.Reset(w.bytes);
  EventCommandLine routed;
  EXPECT_FALSE(routed.Read(b));
}

// The last line's code 0 becomes -1 on reading, while a 0 earlier in the list stays 0. Further
// arguments survive: {0, 7} is read as {-1, 7}. The loop also expects the same text back from both
// encodings.
TEST_F(EventCommands, CommandListEndsWithTheEndOfListCode) {
  std::vector<EventCommandLine> lines(3);
  lines[0].args = {101};
  lines[0].strings = {kJapanese};
  lines[1].args = {0};
  lines[2].args = {0, 7};
  for (bool utf8 : {false, true}) {
    gamefiles::ByteWriter w;
    w.utf8 = utf8;
    for (const auto& l : lines) gamefiles::WriteCommandLine(w, l);
    DataFileBuffer b;
    b.Reset(w.bytes);
    b.textIsUtf8 = utf8;
    std::vector<EventCommandLine> read;
    ASSERT_TRUE(ReadCommandList(b, 3, read));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].Code(), 101);
    EXPECT_EQ(read[0].strings, std::vector<std::string>{kJapanese});
    EXPECT_EQ(read[1].Code(), 0);
    EXPECT_EQ(read[2].args, (std::vector<int32_t>{-1, 7}));
  }
  DataFileBuffer b;
  b.Reset({0, 0, 0, 0});
  std::vector<EventCommandLine> read;
  EXPECT_FALSE(ReadCommandList(b, 0, read));            // no line cannot end
  // Four bytes can hold one minimal line, so a count of a million must be refused.
  EXPECT_FALSE(ReadCommandList(b, 1000000, read));      // cannot fit
  EXPECT_TRUE(b.damaged());
  b.Reset({0, 0, 0, 0});
  ASSERT_TRUE(ReadCommandList(b, 1, read));
  // The stored line has no arguments at all, yet it is read with the single argument -1.
  EXPECT_EQ(read[0].args, std::vector<int32_t>{-1});  // an empty line still ends the list
}

// What a read list holds, measured on the records read: the list, each
// line's argument slots (a line without arguments keeps the one its record
// starts with), its string records and texts, and its route.
uint64_t MeasuredHeldBytes(const std::vector<EventCommandLine>& lines) {
  // Uses capacity rather than size for the vectors, because the reserved slots are what occupies
  // memory.
  uint64_t bytes = HeapBlockBytes(lines.capacity() * sizeof(EventCommandLine));
  for (const EventCommandLine& line : lines) {
    bytes += HeapBlockBytes(line.args.capacity() * sizeof(int32_t));
    bytes += HeapBlockBytes(line.strings.capacity() * sizeof(std::string));
    for (const std::string& s : line.strings) bytes += TextHeapBytes(s.size());
    bytes += HeapBlockBytes(line.moveRoutes.capacity() * sizeof(MoveRoute));
    for (const MoveRoute& route : line.moveRoutes) bytes += route.HeldBytes();
  }
  return bytes;
}

// Each case is read first with ample room, to learn what its list holds, and then with exactly
// that much room and with one byte less.
TEST_F(EventCommands, TheMeterCountsWhatTheReadLinesHoldAndAListFillingItExactlyIsRead) {
  MoveRoute longRoute = SampleRoute();
  longRoute.commands[1].args = {4, 5, 6, 7, 8};
  longRoute.commands[1].text = "a text past the inline sixteen";
  struct Case {
    const char* name;
    std::vector<EventCommandLine> lines;
  };
  std::vector<Case> cases(4);
  cases[0].name = "numbers";
  cases[0].lines.resize(3);
  cases[0].lines[0].args = {121, 1, 2, 3, 4};
  // Stored with argument count 0, this covers the line that keeps its initial slot without having
  // arguments.
  cases[0].lines[1].args.clear();
  cases[0].lines[2].args = {0};
  cases[1].name = "texts";
  cases[1].lines.resize(2);
  cases[1].lines[0].args = {101};
  cases[1].lines[0].strings = {"ab", "a message long enough to leave its record", kJapanese};
  cases[1].lines[1].args = {0};
  cases[2].name = "route";
  cases[2].lines.resize(2);
  cases[2].lines[0].args = {201, 0};
  cases[2].lines[0].moveRoutes = {longRoute};
  cases[2].lines[1].args = {0};
  cases[3].name = "all";
  for (int i : {0, 1, 2})
    cases[3].lines.insert(cases[3].lines.end(), cases[static_cast<size_t>(i)].lines.begin(),
                          cases[static_cast<size_t>(i)].lines.end() - 1);
  // The copies above leave out each case's last line, so this single end line closes the combined
  // list of five.
  cases[3].lines.push_back(cases[0].lines.back());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gamefiles::ByteWriter w;
    w.utf8 = true;
    for (const EventCommandLine& line : c.lines) gamefiles::WriteCommandLine(w, line);
    const int32_t count = static_cast<int32_t>(c.lines.size());
    uint64_t held = 0;
    {
      // The meter is not handed to the reader; it counts while it exists. The block ends its life
      // before the next meter is created.
      CommandMeter meter(int64_t{1} << 30);
      DataFileBuffer b;
      b.Reset(w.bytes);
      b.textIsUtf8 = 1;
      std::vector<EventCommandLine> read;
      ASSERT_TRUE(ReadCommandList(b, count, read));
      held = MeasuredHeldBytes(read);
      EXPECT_EQ(static_cast<uint64_t>(meter.Used()), held);
    }
    // Room for exactly what the list holds reads it; a byte less refuses it.
    for (const int64_t less : {0, 1}) {
      CommandMeter meter(static_cast<int64_t>(held) - less);
      DataFileBuffer b;
      b.Reset(w.bytes);
      b.textIsUtf8 = 1;
      std::vector<EventCommandLine> read;
      EXPECT_EQ(ReadCommandList(b, count, read), less == 0) << "room less by " << less;
      // Passed() must tell a refusal for lack of room from a successful read that used the room to
      // the last byte.
      EXPECT_EQ(meter.Passed(), less == 1);
    }
  }
}

}  // namespace
