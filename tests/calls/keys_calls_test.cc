// The fullscreen toggle's toolkit calls, and the keys that make none.
#include <gtest/gtest.h>

#include "app/callbacks.h"
#include "tests/calls/expected_calls.h"
#include "tests/calls/gl_double.h"

namespace {

using expected::Calls;
using gl_double::Call;

void Answer(int x, int y, int width, int height) {
  auto& answers = gl_double::GlutGetAnswers();
  answers[GLUT_WINDOW_X] = x;
  answers[GLUT_WINDOW_Y] = y;
  answers[GLUT_WINDOW_WIDTH] = width;
  answers[GLUT_WINDOW_HEIGHT] = height;
}

Calls GoingFullscreen() {
  return {
      Call("glutGet", GLUT_WINDOW_X),
      Call("glutGet", GLUT_WINDOW_Y),
      Call("glutGet", GLUT_WINDOW_WIDTH),
      Call("glutGet", GLUT_WINDOW_HEIGHT),
      Call("glutFullScreen"),
  };
}

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    gl_double::Reset();
    scene = Scene{};
    scene.cameraZ = -1.0f;
    g_scene = &scene;
  }
  void TearDown() override { g_scene = nullptr; }

  // Presses F11 the way the toolkit delivers it and returns the calls it made.
  static Calls F11() {
    gl_double::Calls().clear();
    SpecialCallback(GLUT_KEY_F11, 320, 240);
    return gl_double::Calls();
  }

  Scene scene;
};

TEST_F(Keys, F11SavesThePlacementGoesFullscreenAndComesBackSizeFirst) {
  Answer(101, 120, 640, 480);
  EXPECT_EQ(F11(), GoingFullscreen());
  EXPECT_TRUE(scene.fullscreen);

  // What the toolkit reports while fullscreen does not matter: nothing is read on the way back.
  Answer(0, 0, 1920, 1080);
  EXPECT_EQ(F11(),
            (Calls{Call("glutReshapeWindow", 640, 480), Call("glutPositionWindow", 101, 120)}));
  EXPECT_FALSE(scene.fullscreen);

  // A third press reads the placement afresh.
  Answer(300, 200, 800, 600);
  EXPECT_EQ(F11(), GoingFullscreen());
  Answer(5, 6, 7, 8);
  EXPECT_EQ(F11(),
            (Calls{Call("glutReshapeWindow", 800, 600), Call("glutPositionWindow", 300, 200)}));
}

TEST_F(Keys, OtherKeysMakeNoCallAndChangeNoState) {
  const int special[] = {GLUT_KEY_F1,
                         GLUT_KEY_F10,
                         GLUT_KEY_F12,
                         GLUT_KEY_LEFT,
                         GLUT_KEY_UP,
                         GLUT_KEY_RIGHT,
                         GLUT_KEY_DOWN,
                         GLUT_KEY_PAGE_UP,
                         GLUT_KEY_HOME,
                         GLUT_KEY_INSERT,
                         0,
                         -1,
                         GLUT_KEY_F11 + 1000};
  for (int key : special) {
    SpecialCallback(key, 0, 0);
  }
  for (int code = 0; code < 256; ++code) {
    if (code != 27) {
      KeyboardCallback(static_cast<unsigned char>(code), 0, 0);
    }
  }
  EXPECT_TRUE(gl_double::Calls().empty());
  EXPECT_FALSE(scene.fullscreen);
  // Only w, s, a and d walk, once each here, in code order: a before d, s before w.
  EXPECT_EQ(scene.cameraZ, -1.0f - 0.1f + 0.1f);
  EXPECT_EQ(scene.cameraX, 0.0f + 0.1f - 0.1f);
}

TEST_F(Keys, EscEndsTheProcessWithStatusZeroInEitherState) {
  EXPECT_EXIT(KeyboardCallback(27, 0, 0), ::testing::ExitedWithCode(0), "");
  Answer(100, 100, 640, 480);
  F11();
  ASSERT_TRUE(scene.fullscreen);
  EXPECT_EXIT(KeyboardCallback(27, 0, 0), ::testing::ExitedWithCode(0), "");
}

}  // namespace
