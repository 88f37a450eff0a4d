// The random source and the cubes drawn from it.
#include <gtest/gtest.h>

#include <cstdint>

#include "scene/scene.h"

namespace {

// Finds a seed whose draw number `position` (0 for the first) is `value`, so a test can put a
// chosen draw under a chosen cube field.
std::uint32_t SeedGivingDraw(int position, int value) {
  for (std::uint32_t seed = 0;; ++seed) {
    SeedRandom(seed);
    int draw = 0;
    for (int i = 0; i <= position; ++i) {
      draw = RandomDraw();
    }
    if (draw == value) {
      return seed;
    }
  }
}

TEST(RandomSource, FollowsTheGeneratorFromSeedZero) {
  SeedRandom(0);
  EXPECT_EQ(RandomDraw(), 38);
  EXPECT_EQ(RandomDraw(), 7719);
  EXPECT_EQ(RandomDraw(), 21238);
}

TEST(RandomSource, StateWrapsModulo2To32) {
  // 0xFFFFFFFF * 214013 + 2531011 wraps to 0x235AC6: bits 16 to 30 give 35.
  SeedRandom(0xFFFFFFFFu);
  EXPECT_EQ(RandomDraw(), 35);
  // Seeding again restarts the same sequence.
  SeedRandom(0);
  RandomDraw();
  SeedRandom(0);
  EXPECT_EQ(RandomDraw(), 38);
}

TEST(RandomSource, UnitIsTheExactProductWithTheFloatReciprocal) {
  struct Case {
    int draw;
    double unit;
  } const cases[] = {
      {0, 0.0},
      {1, 0x1p-15 + 0x1p-30},
      {32767, 1.0 - 0x1p-30},  // never 1: the float 1/32767 is a little over 2^-15
  };
  for (const Case& c : cases) {
    SeedRandom(SeedGivingDraw(0, c.draw));
    EXPECT_EQ(RandomUnit(), c.unit) << "draw " << c.draw;
  }
}

TEST(RandomCube, ExtremeDrawsGiveTheEndsOfEachRange) {
  struct Case {
    int draw;
    float colour;
    float position;
    float angle;
  } const cases[] = {
      {0, 0.0f, -15.0f, 0.0f},
      {32767, 1.0f, 15.0f, 360.0f},
  };
  for (const Case& c : cases) {
    SeedRandom(SeedGivingDraw(0, c.draw));
    EXPECT_EQ(RandomCube().red, c.colour) << c.draw;
    SeedRandom(SeedGivingDraw(3, c.draw));
    EXPECT_EQ(RandomCube().alpha, c.colour) << c.draw;
    SeedRandom(SeedGivingDraw(4, c.draw));
    EXPECT_EQ(RandomCube().x, c.position) << c.draw;
    SeedRandom(SeedGivingDraw(5, c.draw));
    EXPECT_EQ(RandomCube().z, c.position) << c.draw;
    SeedRandom(SeedGivingDraw(6, c.draw));
    EXPECT_EQ(RandomCube().angle, c.angle) << c.draw;
  }
}

TEST(RandomCube, RoundsOnceInDoubleRatherThanStepByStepInFloat) {
  // Worked out with exact rationals; the step-by-step float value is one place lower in each.
  SeedRandom(SeedGivingDraw(4, 12345));
  const float x = RandomCube().x;
  EXPECT_EQ(x, -0x1.d946b2p+1f);
  EXPECT_NE(x, -0x1.d946b0p+1f);

  SeedRandom(SeedGivingDraw(6, 12357));
  const float angle = RandomCube().angle;
  EXPECT_EQ(angle, 0x1.0f8640p+7f);
  EXPECT_NE(angle, 0x1.0f863ep+7f);
}

TEST(RandomCube, TakesSevenDrawsInFieldOrder) {
  SeedRandom(0);
  const Cube cube = RandomCube();
  // Seeded 0, the first three draws are 38, 7719 and 21238: red, green, blue in that order.
  EXPECT_EQ(cube.red, static_cast<float>(38 * (0x1p-15 + 0x1p-30)));
  EXPECT_EQ(cube.green, static_cast<float>(7719 * (0x1p-15 + 0x1p-30)));
  EXPECT_EQ(cube.blue, static_cast<float>(21238 * (0x1p-15 + 0x1p-30)));
  // The next cube starts at the eighth draw.
  SeedRandom(0);
  for (int i = 0; i < 7; ++i) {
    RandomDraw();
  }
  const int eighth = RandomDraw();
  SeedRandom(0);
  RandomCube();
  EXPECT_EQ(RandomCube().red, static_cast<float>(eighth * (0x1p-15 + 0x1p-30)));
}

}  // namespace
