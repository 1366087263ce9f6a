/*
 * Puts small counted objects into the one handle table of the process and follows them from
 * registration through lookup to release. Each object counts itself in an int of its test, so a
 * test sees whether a release destroyed the object as well as forgot the number. The table
 * outlives a test: what a test registers it must release before its counter goes out of scope, and
 * no test assumes that a kind starts at zero.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/handle_table.h"

namespace {

using namespace Platform;
using namespace Platform::Internal;

// Points at the test's counter and does not own it. An object left in the table past the end of
// its test would later write to a dead local.
struct Counted : HandleObject {
  explicit Counted(int* alive) : alive(alive) { ++*alive; }
  ~Counted() override { --*alive; }
  int* alive;
};

TEST(HandleTable, HandlesArePositiveUniqueAndNeverReused) {
  int alive = 0;
  Handle a = RegisterHandle(HandleKind::Mask, std::make_shared<Counted>(&alive));
  Handle b = RegisterHandle(HandleKind::Mask, std::make_shared<Counted>(&alive));
  EXPECT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_TRUE(ReleaseHandle(a));
  // Made after a is released: if the table filled the free place with the same number, a stale
  // copy of a would name this new object.
  Handle c = RegisterHandle(HandleKind::Mask, std::make_shared<Counted>(&alive));
  EXPECT_NE(c, a);
  EXPECT_TRUE(ReleaseHandle(b));
  EXPECT_TRUE(ReleaseHandle(c));
  EXPECT_EQ(alive, 0);
}

TEST(HandleTable, ReleaseRefusesNoneZeroBackBufferAndStaleHandles) {
  int alive = 0;
  Handle a = RegisterHandle(HandleKind::Mask, std::make_shared<Counted>(&alive));
  EXPECT_FALSE(ReleaseHandle(0));
  EXPECT_FALSE(ReleaseHandle(kNoHandle));
  EXPECT_FALSE(ReleaseHandle(kBackBuffer));
  EXPECT_TRUE(ReleaseHandle(a));
  EXPECT_FALSE(ReleaseHandle(a));
  EXPECT_EQ(alive, 0);
}

TEST(HandleTable, LookupChecksKindAndReleaseAllOfKindKeepsOthers) {
  int alive = 0;
  Handle m = RegisterHandle(HandleKind::Mask, std::make_shared<Counted>(&alive));
  Handle f = RegisterHandle(HandleKind::Movie, std::make_shared<Counted>(&alive));
  EXPECT_NE(LookupHandle<Counted>(m, HandleKind::Mask), nullptr);
  // Both handles hold the same C++ type, so it is the kind given at registration that refuses this
  // lookup.
  EXPECT_EQ(LookupHandle<Counted>(m, HandleKind::Movie), nullptr);
  int masksBefore = CountHandlesOfKind(HandleKind::Mask);
  ReleaseAllOfKind(HandleKind::Mask);
  // A lower bound only, as masks registered elsewhere in the process count too. Releasing the kind
  // takes those as well, hence the exact 0 below.
  EXPECT_GE(masksBefore, 1);
  EXPECT_EQ(CountHandlesOfKind(HandleKind::Mask), 0);
  EXPECT_EQ(LookupHandle<Counted>(m, HandleKind::Mask), nullptr);
  EXPECT_NE(LookupHandle<Counted>(f, HandleKind::Movie), nullptr);
  EXPECT_TRUE(ReleaseHandle(f));
  EXPECT_EQ(alive, 0);
}

// The count of each kind follows every way a handle comes and goes, and
// agrees with the objects the table holds of that kind.
TEST(HandleTable, CountsFollowRegistrationReleaseAndReleaseAllOfKind) {
  int alive = 0;
  // Baselines for the sums below: with 2 masks already there the count goes 2, 7, 6 and then 0,
  // not back to 2.
  const int masks = CountHandlesOfKind(HandleKind::Mask), movies = CountHandlesOfKind(HandleKind::Movie);
  std::vector<Handle> made;
  for (int i = 0; i < 5; ++i) made.push_back(RegisterHandle(HandleKind::Mask, std::make_shared<Counted>(&alive)));
  const Handle movie = RegisterHandle(HandleKind::Movie, std::make_shared<Counted>(&alive));
  EXPECT_EQ(RegisterHandle(HandleKind::Mask, nullptr), kNoHandle);  // refused: counts nothing
  EXPECT_EQ(CountHandlesOfKind(HandleKind::Mask), masks + 5);
  EXPECT_EQ(CountHandlesOfKind(HandleKind::Movie), movies + 1);
  EXPECT_TRUE(ReleaseHandle(made[1]));
  EXPECT_FALSE(ReleaseHandle(made[1]));  // a second release changes nothing
  EXPECT_EQ(CountHandlesOfKind(HandleKind::Mask), masks + 4);
  EXPECT_EQ(CountHandlesOfKind(HandleKind::Mask), static_cast<int>(ObjectsOfKind(HandleKind::Mask).size()));
  ReleaseAllOfKind(HandleKind::Mask);
  EXPECT_EQ(CountHandlesOfKind(HandleKind::Mask), 0);
  EXPECT_EQ(CountHandlesOfKind(HandleKind::Movie), movies + 1);
  EXPECT_TRUE(ReleaseHandle(movie));
  EXPECT_EQ(CountHandlesOfKind(HandleKind::Movie), movies);
  EXPECT_EQ(alive, 0);
}

// Numbers run out after 2^31 - 2 handles (days of a game making a handle for
// each cut picture every frame). They start again at 1, passing over every
// live one; until then a released number is not handed out again.
TEST(HandleTable, PastTheLargestNumberHandlesStartAgainPassingOverLiveOnes) {
  int alive = 0;
  auto make = [&] { return RegisterHandle(HandleKind::Mask, std::make_shared<Counted>(&alive)); };
  const Handle low = make();
  ASSERT_GT(low, 0);
  // Holds a reference of its own, to compare the object's identity later and to keep it alive past
  // the release at the end.
  const auto lowObject = LookupHandle<Counted>(low, HandleKind::Mask);
  ASSERT_NE(lowObject, nullptr);
  // A live number is passed over.
  SetNextHandleForTesting(low);
  // The next number to try is low itself, which is still held, so the table has to step on.
  const Handle afterLow = make();
  EXPECT_GT(afterLow, low);
  EXPECT_EQ(LookupHandle<Counted>(low, HandleKind::Mask), lowObject);
  // The largest numbers, then 1 and on again.
  SetNextHandleForTesting(INT32_MAX - 2);
  const Handle second = make();
  const Handle largest = make();
  EXPECT_EQ(second, INT32_MAX - 2);
  EXPECT_EQ(largest, INT32_MAX - 1);
  // Frees a high number just before the wrap; the handles made next must still come from the low
  // end.
  EXPECT_TRUE(ReleaseHandle(second));
  std::vector<Handle> wrapped;
  // With no other handles live, low 1 and afterLow 2 make these 3, 4 and 5, while low 20 makes
  // them 1, 2 and 3.
  for (int i = 0; i < 3; ++i) wrapped.push_back(make());
  for (size_t i = 0; i < wrapped.size(); ++i) {
    EXPECT_GT(wrapped[i], 0);
    EXPECT_LT(wrapped[i], second);
    EXPECT_NE(wrapped[i], low);
    EXPECT_NE(wrapped[i], afterLow);
    if (i > 0) EXPECT_GT(wrapped[i], wrapped[i - 1]);
  }
  EXPECT_EQ(LookupHandle<Counted>(low, HandleKind::Mask), lowObject);
  EXPECT_NE(LookupHandle<Counted>(largest, HandleKind::Mask), nullptr);
  for (Handle h : wrapped) EXPECT_TRUE(ReleaseHandle(h));
  for (Handle h : {low, afterLow, largest}) EXPECT_TRUE(ReleaseHandle(h));
  EXPECT_EQ(alive, 1);  // the one still looked up
  // The object still exists through lowObject, yet its number no longer finds it.
  EXPECT_EQ(LookupHandle<Counted>(low, HandleKind::Mask), nullptr);
}

}  // namespace
