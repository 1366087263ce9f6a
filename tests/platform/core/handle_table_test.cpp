#include <gtest/gtest.h>

#include <vector>

#include "platform/core/handle_table.h"

namespace {

using namespace Platform;
using namespace Platform::Internal;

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
  EXPECT_EQ(LookupHandle<Counted>(m, HandleKind::Movie), nullptr);
  int masksBefore = CountHandlesOfKind(HandleKind::Mask);
  ReleaseAllOfKind(HandleKind::Mask);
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

}  // namespace
