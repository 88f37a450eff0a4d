// The GL, GLU and GLUT calls of setting up, drawing and reshaping, compared whole and exactly.
#include <gtest/gtest.h>

#include <limits>

#include "scene/scene.h"
#include "tests/calls/expected_calls.h"
#include "tests/calls/gl_double.h"

namespace {

using expected::Append;
using expected::Calls;
using expected::Frame;
using expected::Projection;
using gl_double::Call;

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
  void SetUp() override { gl_double::Reset(); }
};

TEST_F(SceneCalls, InitSetsUpWindowStateFogAndCubesInOrder) {
  SeedRandom(1234);
  Scene scene;
  scene.Init();

  Calls expected = {
      Call("glutInitDisplayMode", 18u),
      Call("glutInitWindowSize", 640, 480),
      Call("glutInitWindowPosition", 100, 100),
      Call("glutCreateWindow", ""),
      Call("glEnable", GL_TEXTURE_2D),
      Call("glEnable", GL_BLEND),
      Call("glEnable", GL_DEPTH_TEST),
      Call("glDepthFunc", GL_LEQUAL),
      Call("glClearDepth", 1.0),
      Call("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
      Call("glClearColor", 0.5f, 0.5f, 0.5f, 0.0f),
  };
  Append(expected, Projection(1.3333333333333333));
  Append(expected, {
                       Call("glHint", GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST),
                       Call("glEnable", GL_FOG),
                       Call("glFogf", GL_FOG_START, -100.0f),
                       Call("glFogf", GL_FOG_END, -200.0f),
                       Call("glFogf", GL_FOG_DENSITY, 0.1f),
                       Call("glFogfv", GL_FOG_COLOR, 0.5f, 0.5f, 0.5f, 0.5f),
                   });
  EXPECT_EQ(gl_double::Calls(), expected);

  EXPECT_FALSE(scene.fullscreen);
  EXPECT_EQ(scene.cameraZ, -1.0f);
  EXPECT_EQ(scene.cameraX, 0.0f);

  // The cubes are the first 700 draws after the seed, seven to a cube, first cube first.
  SeedRandom(1234);
  for (const Cube& cube : scene.cubes) {
    const Cube drawn = RandomCube();
    EXPECT_EQ(
        Call("", cube.red, cube.green, cube.blue, cube.alpha, cube.x, cube.z, cube.angle),
        Call("", drawn.red, drawn.green, drawn.blue, drawn.alpha, drawn.x, drawn.z, drawn.angle));
  }
  const int next = RandomDraw();
  SeedRandom(1234);
  scene.Init();
  EXPECT_EQ(RandomDraw(), next) << "Init must take exactly 700 draws";
}

TEST_F(SceneCalls, RenderDrawsFloorThenEveryCubeShiftedByTheCameraThenSwaps) {
  Scene scene = DistinctScene();
  scene.Render();
  EXPECT_EQ(gl_double::Calls(), Frame(scene));

  // Tick is exactly one frame, and drawing changes nothing in the scene.
  gl_double::Reset();
  scene.Tick();
  EXPECT_EQ(gl_double::Calls(), Frame(DistinctScene()));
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
    gl_double::Reset();
    scene.Reshape(c.width, c.height);
    Calls expected = {Call("glViewport", 0, 0, c.width, c.height)};
    Append(expected, Projection(c.aspect));
    Append(expected, Frame(scene));
    EXPECT_EQ(gl_double::Calls(), expected) << c.width << " by " << c.height;
  }
}

}  // namespace
