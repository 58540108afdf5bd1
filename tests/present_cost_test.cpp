// The estimate of what showing the picture costs.
#include <gtest/gtest.h>

#include "host/shared/present_cost.h"

namespace bz {
namespace {

TEST(PresentCost, LearnsTheFixedPartAndThePartPerPixel) {
  PresentCost cost;
  EXPECT_DOUBLE_EQ(cost.Seconds(0), PresentCost::kFirstFixed);
  for (int i = 0; i < 20; ++i) cost.Measured(1000, 100e-6);
  EXPECT_DOUBLE_EQ(cost.fixed(), 100e-6);
  for (int i = 0; i < 20; ++i) cost.Measured(1'000'000, 100e-6 + 2e-3);
  EXPECT_NEAR(cost.per_pixel(), 2e-9, 1e-15);
  EXPECT_NEAR(cost.Seconds(500'000), 1.1e-3, 1e-12);
}

TEST(PresentCost, ASlowPresentationNowAndThenIsNotTheCost) {
  PresentCost cost;
  for (int i = 0; i < 16; ++i) cost.Measured(1000, i % 6 == 0 ? 50e-3 : 100e-6);
  EXPECT_DOUBLE_EQ(cost.fixed(), 100e-6);
  // When they are the rule, they are the cost.
  for (int i = 0; i < 16; ++i) cost.Measured(1000, i % 2 == 0 ? 50e-3 : 100e-6);
  EXPECT_DOUBLE_EQ(cost.fixed(), 50e-3);
}

TEST(PresentCost, APictureKeptWaitingForgetsTheSlowSpellBackToTheFirstGuess) {
  PresentCost cost;
  for (int i = 0; i < 16; ++i) cost.Measured(1000, 50e-3);
  for (int i = 0; i < 15; ++i) cost.PutOff();
  EXPECT_DOUBLE_EQ(cost.fixed(), 50e-3);  // one figure left
  cost.PutOff();
  EXPECT_DOUBLE_EQ(cost.fixed(), PresentCost::kFirstFixed);
  // Newer figures count from there on.
  cost.Measured(1000, 200e-6);
  EXPECT_DOUBLE_EQ(cost.fixed(), 200e-6);
}

}  // namespace
}  // namespace bz
