#include <gtest/gtest.h>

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

}  // namespace
