// The accounting both logs share: lines while they fit, to the byte, then
// one closing line, then nothing until the log is started again.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bounded_log.h"

namespace {

using Platform::BoundedLog;
using Turn = BoundedLog::Turn;

// Offers texts of the given sizes to a log of `bound` bytes, writing what
// it admits (the closing line counted as `closing` bytes).
std::vector<Turn> Offer(BoundedLog& log, const std::vector<int64_t>& sizes, int64_t closing) {
  std::vector<Turn> turns;
  for (int64_t size : sizes) {
    const Turn turn = log.Admit(size);
    if (turn == Turn::Write) log.Wrote(size);
    if (turn == Turn::WriteClosingLine) log.Wrote(closing);
    turns.push_back(turn);
  }
  return turns;
}

TEST(BoundedLog, LinesFillItToTheByteThenOneClosingLineThenNothing) {
  struct Case {
    const char* label;
    int64_t bound;
    std::vector<int64_t> sizes;
    std::vector<Turn> turns;
  };
  const Case cases[] = {
      {"exactly full", 20, {10, 10, 1}, {Turn::Write, Turn::Write, Turn::WriteClosingLine}},
      {"one byte over", 20, {10, 11, 1, 1}, {Turn::Write, Turn::WriteClosingLine, Turn::Skip, Turn::Skip}},
      {"a first line past it", 5, {6, 1}, {Turn::WriteClosingLine, Turn::Skip}},
      {"an empty bound", 0, {0, 1, 0}, {Turn::Write, Turn::WriteClosingLine, Turn::Skip}},
      {"no bound", INT64_MAX, {INT64_MAX / 2, INT64_MAX / 2}, {Turn::Write, Turn::Write}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BoundedLog log;
    log.Start(c.bound);
    EXPECT_EQ(Offer(log, c.sizes, 40), c.turns);
  }
}

// A log started again (its file cleared) takes lines again from nothing;
// one that was not is counted from where it stood (a log of the last run at
// its bound took no line of this run and said so at each start).
TEST(BoundedLog, StartingAgainForgetsTheBytesAndTheStop) {
  BoundedLog log;
  log.Start(20);
  log.Wrote(20);
  EXPECT_EQ(log.Admit(1), Turn::WriteClosingLine);
  EXPECT_TRUE(log.Stopped());
  log.Start(20);
  EXPECT_FALSE(log.Stopped());
  EXPECT_EQ(log.Bytes(), 0);
  EXPECT_EQ(log.Admit(20), Turn::Write);
}

}  // namespace
