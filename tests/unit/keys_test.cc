// What each character key does to the camera offset.
#include <gtest/gtest.h>

#include "scene/scene.h"

namespace {

Scene StartScene() {
  Scene scene{};
  scene.cameraZ = -1.0f;
  scene.cameraX = 0.0f;
  return scene;
}

TEST(Walking, EachKeyMovesTheCameraOneFloatStepOrNotAtAll) {
  struct Case {
    unsigned char key;
    float cameraZ;
    float cameraX;
  } const cases[] = {
      {'w', -1.0f + 0.1f, 0.0f}, {'s', -1.0f - 0.1f, 0.0f}, {'a', -1.0f, 0.1f},
      {'d', -1.0f, -0.1f},       {'W', -1.0f, 0.0f},        {'S', -1.0f, 0.0f},
      {'A', -1.0f, 0.0f},        {'D', -1.0f, 0.0f},        {' ', -1.0f, 0.0f},
      {'q', -1.0f, 0.0f},        {'\r', -1.0f, 0.0f},       {0, -1.0f, 0.0f},
      {255, -1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Scene scene = StartScene();
    scene.OnKeyboard(c.key, 320, 240);
    EXPECT_EQ(scene.cameraZ, c.cameraZ) << "key " << int{c.key};
    EXPECT_EQ(scene.cameraX, c.cameraX) << "key " << int{c.key};
  }
}

TEST(Walking, TenStepsMakeOneUnitAndOppositeKeysUndoEachOther) {
  Scene scene = StartScene();
  for (int i = 0; i < 10; ++i) {
    scene.OnKeyboard('w', 0, 0);
  }
  // Ten single-precision steps of 0.1f from -1.0f end a little past zero, at 2^-24 * 1.25;
  // steps taken in double and stored as float would end at 2^-24 * 1.225.
  EXPECT_EQ(scene.cameraZ, 0x1.4p-24f);
  for (int i = 0; i < 10; ++i) {
    scene.OnKeyboard('s', 0, 0);
  }
  EXPECT_EQ(scene.cameraZ, -1.0f);

  // No bound: a long walk to the side keeps going.
  for (int i = 0; i < 1000; ++i) {
    scene.OnKeyboard('a', 0, 0);
  }
  EXPECT_EQ(scene.cameraX, 0x1.8fff06p+6f);  // 99.999046: a thousand float roundings
  for (int i = 0; i < 1000; ++i) {
    scene.OnKeyboard('d', 0, 0);
  }
  EXPECT_NEAR(scene.cameraX, 0.0f, 1e-3f);
  EXPECT_EQ(scene.cameraZ, -1.0f);
}

}  // namespace
