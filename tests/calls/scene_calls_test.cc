// The GL, GLU and GLUT calls of setting up, drawing and reshaping, compared whole and exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "scene/scene.h"
#include "tests/calls/expected_calls.h"
#include "tests/calls/recording_gl.h"

namespace {

using expected::Append;
using expected::Calls;
using expected::Frame;
using expected::Projection;
using recording_gl::Call;

// Every byte 0x01: the flag reads true, the floats as a tiny positive number, so no field that
// Init must set can pass by being zero already.
void FillWithPattern(Scene& scene) { std::memset(static_cast<void*>(&scene), 0x01, sizeof scene); }

// A scene whose every cube differs from every other in every field, so a cube drawn out of
// order or with two fields swapped shows in the comparison.
Scene DistinctScene() {
  Scene scene{};
  scene.cameraX = 2.5f;
  scene.cameraZ = -7.25f;
  for (int i = 0; i < kCubeCount; ++i) {
    const float f = static_cast<float>(i);
    scene.cubes[i] = Cube{f / 1000.0f, f / 1000.0f + 0.1f, f / 1000.0f + 0.2f, f / 1000.0f + 0.3f,
                          f - 15.0f,   14.5f - f / 10.0f,  f * 3.5f + 0.125f};
  }
  return scene;
}

class SceneCalls : public ::testing::Test {
 protected:
  void SetUp() override { recording_gl::Reset(); }
};

TEST_F(SceneCalls, InitSetsUpWindowStateFogAndCubesInOrder) {
  SeedRandom(1234);
  // On memory that is not zero, as a heap allocation may be: a field Init forgets shows.
  Scene scene;
  FillWithPattern(scene);
  scene.Init();

  EXPECT_EQ(recording_gl::Calls(), expected::Setup());
  EXPECT_FALSE(scene.fullscreen);
  EXPECT_EQ(scene.cameraZ, -1.0f);
  EXPECT_EQ(scene.cameraX, 0.0f);

  // Seeded 1234, the cubes are the first 700 draws, seven to a cube, first cube first: the first
  // cube takes draws 4068, 213, 12761, 8758, 23056, 7717 and 15274, the last draws 26337, 19996,
  // 25974, 15989, 961, 31406 and 23139, and the next draw is 25346.
  const auto fields = [](const Cube& c) {
    return Call("", c.red, c.green, c.blue, c.alpha, c.x, c.z, c.angle);
  };
  EXPECT_EQ(fields(scene.cubes[0]),
            Call("", 0x1.fc83f8p-4f, 0x1.aa0354p-8f, 0x1.8ecb1ep-2f, 0x1.11b224p-2f, 0x1.86fa8ep+2f,
                 -0x1.fbd178p+2f, 0x1.4f9ee0p+7f));
  EXPECT_EQ(fields(scene.cubes[kCubeCount - 1]),
            Call("", 0x1.9b8738p-1f, 0x1.387270p-1f, 0x1.95db2cp-1f, 0x1.f3abe8p-2f,
                 -0x1.c3d848p+3f, 0x1.b82030p+3f, 0x1.fc70d8p+7f));
  EXPECT_EQ(RandomDraw(), 25346) << "Init must take exactly 700 draws";
}

TEST_F(SceneCalls, RenderDrawsFloorThenEveryCubeShiftedByTheCameraThenSwaps) {
  Scene scene = DistinctScene();
  scene.Render();
  EXPECT_EQ(recording_gl::Calls(), Frame(scene));

  // Tick is exactly one frame, and drawing changes nothing in the scene.
  recording_gl::Reset();
  scene.Tick();
  EXPECT_EQ(recording_gl::Calls(), Frame(DistinctScene()));
}

TEST_F(SceneCalls, ReshapeSetsViewportAndAspectThenDrawsAFrame) {
  struct Case {
    int width;
    int height;
    double aspect;
  } const cases[] = {
      {640, 480, 1.3333333333333333},
      {1920, 1080, 1.7777777777777777},
      {1, 1000, 0.001},
      // An empty viewport: the ratio is infinite, and the sequence is the same.
      {300, 0, std::numeric_limits<double>::infinity()},
  };
  Scene scene = DistinctScene();
  for (const Case& c : cases) {
    recording_gl::Reset();
    scene.Reshape(c.width, c.height);
    Calls expected = {Call("glViewport", 0, 0, c.width, c.height)};
    Append(expected, Projection(c.aspect));
    Append(expected, Frame(scene));
    EXPECT_EQ(recording_gl::Calls(), expected) << c.width << " by " << c.height;
  }
}

}  // namespace
