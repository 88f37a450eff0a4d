// Real key presses against the running program: walking, quitting and fullscreen, with and
// without a window manager.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <iostream>
#include <memory>

#include "proving/pictures.h"
#include "proving/program.h"
#include "proving/x_session.h"
#include "tests/e2e/fullscreen_round_trips.h"

namespace proving {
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

constexpr Seconds kFocusLimit{10.0};
// Esc ends the program within this, from the press to the end of the process: here the time is
// the behaviour. Measured on a 2-core machine beside one busy loop, 40 presses each (windowed and
// fullscreen): the AddressSanitizer and UndefinedBehaviorSanitizer build, median 0.08 s, slowest
// 0.17 s; the program as built here, median 0.03 s, slowest 0.85 s (the first press after the
// build, a cold start; the next slowest 0.05 s). Beside other developers' builds and browsers as
// well (load 10 to 20), the sanitized build's slowest was 2.29 s. Above all of these, and far
// below the seconds a user would take for a program that did not hear the key.
constexpr Seconds kEscLimit{3.0};

class KeyPresses : public ::testing::Test {
 protected:
  // Starts the program, under the window manager named (none if "").
  void Start(const std::string& windowManager = "") {
    if (!windowManager.empty()) {
      manager = std::make_unique<WindowManager>(display, windowManager);
    }
    program = std::make_unique<ProgramRun>(display);
    window = program->WaitForWindow();
    ASSERT_NE(window, 0u) << program->Describe();
    // Let the window settle (a manager maps and moves it), then point into it for the keys.
    CaptureSteady(display.x(), window);
    PointInto(display.x(), window);
    ASSERT_TRUE(manager == nullptr || TakeFocus(display.x(), window))
        << "the window has not got the keyboard focus, even after a click";
  }

  // The pointer in the window; under a window manager the window must have the focus then, or
  // a key goes elsewhere and a failure would blame the program.
  void ReadyForKeys() {
    PointInto(display.x(), window);
    if (manager != nullptr) {
      ASSERT_TRUE(WaitUntil([&] { return HasFocus(display.x(), window); }, kFocusLimit))
          << "the window has lost the keyboard focus; windows:\n"
          << DescribeClientWindows(display.x());
    }
  }

  void PressF11() {
    ASSERT_NO_FATAL_FAILURE(ReadyForKeys());
    TapKey(display.x(), XK_F11);
  }

  Image Press(unsigned long keysym, int times = 1, bool shift = false) {
    for (int i = 0; i < times; ++i) {
      TapKey(display.x(), keysym, shift);
    }
    return CaptureSteady(display.x(), window);
  }

  Placement WaitForSize(int width, int height) {
    return WaitForSizeOrFail(display.x(), window, width, height);
  }

  Window FramesWindow() const { return window; }
  static constexpr Seconds kSwitchLimit{30.0};

  void TearDown() override {
    if (program != nullptr && program->Running()) {
      EXPECT_EQ(program->StopQuietly(), "");
    }
  }

  VirtualDisplay display{kScreenWidth, kScreenHeight};
  std::unique_ptr<WindowManager> manager;
  std::unique_ptr<ProgramRun> program;
  Window window = 0;
};

TEST_F(KeyPresses, WalkingMovesTheCubesAndOppositeStepsComeBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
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

TEST_F(KeyPresses, EscEndsTheProgramWithStatusZero) {
  for (bool fullscreen : {false, true}) {
    program.reset();
    ASSERT_NO_FATAL_FAILURE(Start());
    if (fullscreen) {
      TapKey(display.x(), XK_F11);
      ASSERT_EQ(WaitForSize(kScreenWidth, kScreenHeight).width, kScreenWidth);
      PointInto(display.x(), window);
    }
    const auto pressed = Clock::now();
    TapKey(display.x(), XK_Escape);
    // Longer than the bound, so that an Esc too slow is reported with its time.
    ASSERT_TRUE(program->WaitForExit(kSettleLimit)) << "fullscreen " << fullscreen;
    const Seconds took = Clock::now() - pressed;
    std::cout << "Esc" << (fullscreen ? " fullscreen" : "") << ": ended after " << took.count()
              << " s\n";
    EXPECT_LE(took.count(), kEscLimit.count()) << "fullscreen " << fullscreen;
    EXPECT_TRUE(WIFEXITED(program->status()));
    EXPECT_EQ(WEXITSTATUS(program->status()), 0);
    EXPECT_EQ(program->Stderr(), "");
  }
}

class FullscreenRoundTrips : public FullscreenCases<KeyPresses> {};

// Three times into fullscreen and back, under the managers of common desktops as well as with
// none.
TEST_P(FullscreenRoundTrips, F11ComesBackExactlyWhereTheWindowWas) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam().name));
  RoundTrips(3);
  ASSERT_TRUE(program->Running());
  EXPECT_EQ(ClientWindows(display.x()).size(), 1u);
}

// F11 a second time as soon as the program has drawn a frame after the first, while the manager
// may still be busy with the first: the window comes back to rest where it was, and the
// program's flag agrees (the next F11 goes to fullscreen, the one after comes back).
TEST_P(FullscreenRoundTrips, F11AgainAfterAFrameLeavesTheWindowWhereItWas) {
  const ManagerCase& m = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(m.name));
  const Placement before = PlacementOf(display.x(), window);
  FrameCounter frames(display.name(), window);
  const long framesBefore = frames.Frames();
  ASSERT_NO_FATAL_FAILURE(PressF11());
  ASSERT_TRUE(WaitUntil([&] { return frames.Frames() >= framesBefore + 2; }, kSettleLimit));
  TapKey(display.x(), XK_F11);
  // The window rests only once the manager, still busy with the first, has acted on both.
  EXPECT_EQ(WaitForSize(640, 480), before);
  ASSERT_NO_FATAL_FAILURE(PressF11());
  EXPECT_EQ(WaitForSize(kScreenWidth, kScreenHeight), m.fullscreen);
  ASSERT_NO_FATAL_FAILURE(PressF11());
  EXPECT_EQ(WaitForSize(640, 480), before);
}

TEST_P(FullscreenRoundTrips, TwoF11WithNoPauseEndWhereTheFlagSays) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam().name));
  TwoPressesWithNoPause(true);
  EXPECT_EQ(ClientWindows(display.x()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, FullscreenRoundTrips,
    ::testing::Values(ManagerCase{"", {-100, -100, kScreenWidth, kScreenHeight}},
                      ManagerCase{"openbox", {0, 0, kScreenWidth, kScreenHeight}},
                      ManagerCase{"xfwm4", {0, 0, kScreenWidth, kScreenHeight}},
                      ManagerCase{"fluxbox", {0, 0, kScreenWidth, kScreenHeight}},
                      ManagerCase{"icewm", {0, 0, kScreenWidth, kScreenHeight}}),
    ManagerCaseName);

}  // namespace
}  // namespace proving
