// The random source and the cubes drawn from it.
#include <gtest/gtest.h>

#include <cstdint>

#include "scene/scene.h"

namespace {

// Every draw value comes up within the first few hundred thousand seeds; a generator that never
// yields the value asked for (a wrong mask, say) fails the test instead of searching forever.
constexpr std::uint32_t kSeedSearchLimit = 1u << 22;

// Finds a seed whose draw number `position` (0 for the first) is `value`, so a test can put a
// chosen draw under a chosen cube field.
std::uint32_t SeedGivingDraw(int position, int value) {
  for (std::uint32_t seed = 0; seed < kSeedSearchLimit; ++seed) {
    SeedRandom(seed);
    int draw = 0;
    for (int i = 0; i <= position; ++i) {
      draw = RandomDraw();
    }
    if (draw == value) {
      return seed;
    }
  }
  ADD_FAILURE() << "no seed below " << kSeedSearchLimit << " gives " << value << " as draw "
                << position;
  return 0;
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
  // Worked out with exact rationals; rounding the draw to float first and going on step by step
  // in float gives one place lower in each (-0x1.d946b0p+1 and 0x1.0f863ep+7).
  struct Case {
    const char* field;
    int position;
    int draw;
    float Cube::*member;
    float value;
  } const cases[] = {
      {"x", 4, 12345, &Cube::x, -0x1.d946b2p+1f},
      {"z", 5, 12345, &Cube::z, -0x1.d946b2p+1f},
      {"angle", 6, 12357, &Cube::angle, 0x1.0f8640p+7f},
  };
  for (const Case& c : cases) {
    SeedRandom(SeedGivingDraw(c.position, c.draw));
    EXPECT_EQ(RandomCube().*c.member, c.value) << c.field;
  }
}

TEST(RandomCube, TakesSevenDrawsInFieldOrder) {
  // Seeded 0, the generator's first eight draws are 38, 7719, 21238, 2437, 8855, 11797, 8365 and
  // 32285: red, green and blue come first, in that order, and the next cube starts at the eighth.
  constexpr double kScale = 0x1p-15 + 0x1p-30;
  SeedRandom(0);
  const Cube first = RandomCube();
  EXPECT_EQ(first.red, static_cast<float>(38 * kScale));
  EXPECT_EQ(first.green, static_cast<float>(7719 * kScale));
  EXPECT_EQ(first.blue, static_cast<float>(21238 * kScale));
  EXPECT_EQ(first.alpha, static_cast<float>(2437 * kScale));
  EXPECT_EQ(first.x, static_cast<float>(8855 * kScale * 30.0 - 15.0));
  EXPECT_EQ(first.z, static_cast<float>(11797 * kScale * 30.0 - 15.0));
  EXPECT_EQ(first.angle, static_cast<float>(8365 * kScale * 360.0));
  EXPECT_EQ(RandomCube().red, static_cast<float>(32285 * kScale));
}

}  // namespace
