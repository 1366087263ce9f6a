#include <gtest/gtest.h>

#include "services/crt_random.h"

TEST(CrtRandom, FollowsTheRuntimeFormula) {
  // Seed 1: the first values of that runtime's rand() sequence.
  CrtRandom r(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int e : expected) EXPECT_EQ(r.Next(), e);
  r.Seed(1);
  EXPECT_EQ(r.Next(), 41);
}
