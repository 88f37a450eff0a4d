// Real key presses against the running program: walking, quitting and fullscreen, with and
// without a window manager.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// How many pixels show a cube, and their mean column.
std::pair<int, double> ColouredArea(const Image& image) {
  int count = 0;
  double columns = 0.0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (Coloured(image.At(x, y))) {
        ++count;
        columns += x;
      }
    }
  }
  return {count, count > 0 ? columns / count : 0.0};
}

class Keys : public ::testing::Test {
 protected:
  void Start(bool withWindowManager) {
    if (withWindowManager) {
      manager = std::make_unique<Process>(WindowManagerCommand(), DisplayEnvironment(display));
      ASSERT_TRUE(WaitForWindowManager(display.x(), Seconds{10.0})) << manager->Stderr();
    }
    program = std::make_unique<Process>(
        ProgramCommand(), DisplayEnvironment(display, FakeTimeEnvironment(kPinnedSecond)));
    window = WaitForClientWindow(display.x(), kStartLimit);
    ASSERT_NE(window, 0u) << program->Stderr();
    // Let the window settle (a manager maps and moves it), then point into it for the keys.
    CaptureSteady(display.x(), window);
    PointInto(display.x(), window);
  }

  Image Press(unsigned long keysym, int times = 1, bool shift = false) {
    for (int i = 0; i < times; ++i) {
      TapKey(display.x(), keysym, shift);
    }
    return CaptureSteady(display.x(), window);
  }

  Placement WaitForSize(int width, int height) {
    WaitUntil(
        [&] {
          const Placement p = PlacementOf(display.x(), window);
          return p.width == width && p.height == height;
        },
        Seconds{5.0});
    // The position may follow the size in a second step.
    Sleep(Seconds{0.3});
    return PlacementOf(display.x(), window);
  }

  // Two round trips into fullscreen and back; each must come back exactly where it started.
  void RoundTrips(const Placement& fullscreenExpected) {
    const Placement before = PlacementOf(display.x(), window);
    EXPECT_EQ(before.width, 640);
    EXPECT_EQ(before.height, 480);
    for (int trip = 1; trip <= 2; ++trip) {
      TapKey(display.x(), XK_F11);
      EXPECT_EQ(WaitForSize(kScreenWidth, kScreenHeight), fullscreenExpected) << "trip " << trip;
      PointInto(display.x(), window);
      TapKey(display.x(), XK_F11);
      EXPECT_EQ(WaitForSize(640, 480), before) << "trip " << trip;
      PointInto(display.x(), window);
    }
    ASSERT_TRUE(program->Running());
    EXPECT_EQ(ClientWindows(display.x()).size(), 1u);
  }

  void TearDown() override {
    if (program != nullptr && program->Running()) {
      program->Signal(SIGTERM);
      program->WaitForExit(Seconds{5.0});
      EXPECT_EQ(program->Stdout(), "");
      EXPECT_EQ(program->Stderr(), "");
    }
  }

  VirtualDisplay display{kScreenWidth, kScreenHeight};
  std::unique_ptr<Process> manager;
  std::unique_ptr<Process> program;
  Window window = 0;
};

TEST_F(Keys, WalkingMovesTheCubesAndOppositeStepsComeBack) {
  Start(false);
  const Image start = CaptureSteady(display.x(), window);

  // Forward: the cubes come nearer and grow.
  const Image forward = Press(XK_w, 10);
  EXPECT_GT(CountDifferent(start, forward, kLevels), 640 * 480 / 50);
  EXPECT_GT(ColouredArea(forward).first, ColouredArea(start).first * 11 / 10);
  EXPECT_EQ(CountDifferent(start, Press(XK_s, 10), kLevels), 0);

  // Left: the field moves right across the window.
  const Image left = Press(XK_a, 5);
  EXPECT_GT(ColouredArea(left).second, ColouredArea(start).second + 10.0);
  EXPECT_EQ(CountDifferent(start, Press(XK_d, 5), kLevels), 0);

  // Upper case does nothing.
  for (const KeySym keysym : {KeySym{XK_w}, KeySym{XK_a}, KeySym{XK_s}, KeySym{XK_d}}) {
    EXPECT_EQ(CountDifferent(start, Press(keysym, 3, true), kLevels), 0) << keysym;
  }
}

TEST_F(Keys, EscEndsTheProgramWithStatusZeroWithinASecond) {
  for (bool fullscreen : {false, true}) {
    program.reset();
    Start(false);
    if (fullscreen) {
      TapKey(display.x(), XK_F11);
      WaitForSize(kScreenWidth, kScreenHeight);
      PointInto(display.x(), window);
    }
    TapKey(display.x(), XK_Escape);
    ASSERT_TRUE(program->WaitForExit(Seconds{1.0})) << "fullscreen " << fullscreen;
    EXPECT_TRUE(WIFEXITED(program->status()));
    EXPECT_EQ(WEXITSTATUS(program->status()), 0);
    EXPECT_EQ(program->Stderr(), "");
  }
}

// Without a manager the toolkit sizes the window to the screen itself and places it at minus
// its old position.
TEST_F(Keys, F11GoesFullscreenAndBackTwiceWithoutAWindowManager) {
  Start(false);
  ASSERT_EQ(PlacementOf(display.x(), window), (Placement{100, 100, 640, 480}));
  RoundTrips({-100, -100, kScreenWidth, kScreenHeight});
}

TEST_F(Keys, F11GoesFullscreenAndBackTwiceUnderOpenbox) {
  Start(true);
  RoundTrips({0, 0, kScreenWidth, kScreenHeight});
}

}  // namespace
}  // namespace e2e
