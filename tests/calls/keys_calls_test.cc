// The fullscreen toggle's toolkit calls, and the keys that make none.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>

#include "app/callbacks.h"
#include "tests/calls/expected_calls.h"
#include "tests/calls/recording_gl.h"

namespace {

using expected::Calls;
using recording_gl::Call;

// What the toolkit reports of the window: its area's position and size, and the frame a window
// manager put around it (left border and title bar), none unless given.
void Answer(int x, int y, int width, int height, int border = 0, int header = 0) {
  auto& answers = recording_gl::GlutGetAnswers();
  answers[GLUT_WINDOW_X] = x;
  answers[GLUT_WINDOW_Y] = y;
  answers[GLUT_WINDOW_WIDTH] = width;
  answers[GLUT_WINDOW_HEIGHT] = height;
  answers[GLUT_WINDOW_BORDER_WIDTH] = border;
  answers[GLUT_WINDOW_HEADER_HEIGHT] = header;
}

Calls GoingFullscreen() {
  return {
      Call("glutGet", GLUT_WINDOW_X),
      Call("glutGet", GLUT_WINDOW_Y),
      Call("glutGet", GLUT_WINDOW_WIDTH),
      Call("glutGet", GLUT_WINDOW_HEIGHT),
      Call("glutGet", GLUT_WINDOW_BORDER_WIDTH),
      Call("glutGet", GLUT_WINDOW_HEADER_HEIGHT),
      Call("glutFullScreen"),
  };
}

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    recording_gl::Reset();
    scene = Scene{};
    scene.cameraZ = -1.0f;
    g_scene = &scene;
  }
  void TearDown() override { g_scene = nullptr; }

  // Presses F11 the way the toolkit delivers it and returns the calls it made. Then, as before any
  // press by hand, the window reports the change and a few frames pass.
  Calls F11() {
    recording_gl::Calls().clear();
    SpecialCallback(GLUT_KEY_F11, 320, 240);
    Calls made = recording_gl::Calls();
    ReshapeCallback(640, 480);
    for (int frame = 0; frame < kFramesAfterReshape; ++frame) {
      scene.Tick();
    }
    return made;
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

// A framed window comes back with the frame's outer corner where the window's area was reported,
// so that the area itself lands where it was.
TEST_F(Keys, F11ComesBackToTheFramesCornerUnderAWindowManager) {
  struct Case {
    const char* manager;
    int x, y, border, header;
    int backX, backY;
  } const cases[] = {
      {"none", 100, 100, 0, 0, 100, 100},
      {"openbox", 101, 120, 1, 20, 100, 100},
      {"xfwm4", 105, 129, 5, 29, 100, 100},
      {"a window near the corner", 3, 20, 3, 20, 0, 0},
  };
  for (const Case& c : cases) {
    Answer(c.x, c.y, 640, 480, c.border, c.header);
    EXPECT_EQ(F11(), GoingFullscreen()) << c.manager;
    // While fullscreen the manager may report no frame at all; the frame read on entry counts.
    Answer(0, 0, 1920, 1080);
    EXPECT_EQ(F11(), (Calls{Call("glutReshapeWindow", 640, 480),
                            Call("glutPositionWindow", c.backX, c.backY)}))
        << c.manager;
  }
}

// The calls that ask the window for something, among all those made since the last Reset.
Calls WindowCalls() {
  Calls window;
  for (const std::string& call : recording_gl::Calls()) {
    for (const char* name :
         {"glutGet(", "glutFullScreen(", "glutReshapeWindow(", "glutPositionWindow("}) {
      if (call.rfind(name, 0) == 0) {
        window.push_back(call);
      }
    }
  }
  return window;
}

// Presses that come before the window has reported the last request (its reshape, then two
// frames) only flip the flag; when the hold ends the window is asked for what the flag says, if
// that differs from what it was last asked for. With no reshape at all, the hold ends after 100
// frames. Each case ends with every field the hold keeps: the flag, what the window was last
// asked to be, the frames left in the hold, and the placement saved on the way into fullscreen,
// which a reading taken while fullscreen (the toolkit then reports the screen) would spoil.
TEST_F(Keys, F11PressesBeforeTheWindowHasReportedWaitForItAndEndWhereTheFlagSays) {
  const Calls full = GoingFullscreen();
  const Calls back = {Call("glutReshapeWindow", 640, 480), Call("glutPositionWindow", 101, 120)};
  const auto join = [](std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) {
      expected::Append(all, part);
    }
    return all;
  };
  const auto held = [](const Scene& s) {
    return std::make_tuple(s.fullscreen, s.windowFullscreen, s.holdFrames, s.savedX, s.savedY,
                           s.savedWidth, s.savedHeight);
  };
  constexpr bool kFull = true;
  constexpr bool kWindowed = false;
  // F: an F11 press, R: the window reports its new size, T: a frame.
  struct Case {
    std::string events;
    Calls window;
    bool fullscreen;        // the flag
    bool windowFullscreen;  // what the window was last asked to be
    int holdFrames;
  } const cases[] = {
      {"F", full, kFull, kFull, 100},
      {"FRTT", full, kFull, kFull, 0},
      {"FF", full, kWindowed, kFull, 100},
      {"FFRT", full, kWindowed, kFull, 1},
      {"FFRTT", join({full, back}), kWindowed, kWindowed, 100},
      {"FFF", full, kFull, kFull, 100},
      {"FFFRTT", full, kFull, kFull, 0},
      {"FFFFRTT", join({full, back}), kWindowed, kWindowed, 100},
      // After the reshape but before its frames have passed, and after.
      {"FRFTT", join({full, back}), kWindowed, kWindowed, 100},
      {"FRTTF", join({full, back}), kWindowed, kWindowed, 100},
      {"FRTTFF", join({full, back}), kFull, kWindowed, 100},
      {"FRTTFFRTT", join({full, back, full}), kFull, kFull, 100},
      // The request made when the hold ends is held in turn.
      {"FFRTTF", join({full, back}), kFull, kWindowed, 100},
      {"FFRTTFRTT", join({full, back, full}), kFull, kFull, 100},
      // A reshape outside a hold (the user resizing the window) holds nothing.
      {"RF", full, kFull, kFull, 100},
      {"RTTFRTTF", join({full, back}), kWindowed, kWindowed, 100},
      // No reshape comes.
      {"FF" + std::string(99, 'T'), full, kWindowed, kFull, 1},
      {"FF" + std::string(100, 'T'), join({full, back}), kWindowed, kWindowed, 100},
      {"F" + std::string(100, 'T') + "F", join({full, back}), kWindowed, kWindowed, 100},
  };
  for (const Case& c : cases) {
    recording_gl::Reset();
    scene = Scene{};
    Answer(101, 120, 640, 480);
    for (const char event : c.events) {
      switch (event) {
        case 'F':
          SpecialCallback(GLUT_KEY_F11, 320, 240);
          break;
        case 'R':
          // From now on the toolkit reports the window as it has become.
          if (scene.windowFullscreen) {
            Answer(0, 0, 1280, 1024);
            ReshapeCallback(1280, 1024);
          } else {
            Answer(101, 120, 640, 480);
            ReshapeCallback(640, 480);
          }
          break;
        default:
          scene.Tick();
          break;
      }
    }
    EXPECT_EQ(WindowCalls(), c.window) << c.events;
    EXPECT_EQ(held(scene),
              std::make_tuple(c.fullscreen, c.windowFullscreen, c.holdFrames, 101, 120, 640, 480))
        << c.events << ": fullscreen, window fullscreen, hold frames, saved x, y, width, height";
  }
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
  EXPECT_TRUE(recording_gl::Calls().empty());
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
