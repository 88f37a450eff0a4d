// The fullscreen cases that every build of the program must pass on a desktop, the Linux program
// and the Windows program under Wine alike, under each window manager a test file names: F11 into
// fullscreen and back to exactly where the window was, and two presses with no pause between them.
// A test file gives the fixture its own program: how to start it under a manager, press F11 into
// it, and where its frames show.
#pragma once

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>

#include "proving/pictures.h"
#include "proving/x_session.h"
#include "scene/scene.h"

namespace proving {

// Where the window rests at that size; a failure (and where it is instead) if it does not.
inline Placement WaitForSizeOrFail(Display* display, Window window, int width, int height) {
  const std::optional<Placement> rest = WaitForRest(display, window, width, height);
  EXPECT_TRUE(rest.has_value()) << "the window did not come to rest at " << width << "x" << height
                                << "; it is at "
                                << ::testing::PrintToString(PlacementOf(display, window));
  return rest.value_or(PlacementOf(display, window));
}

// `Program` is a test file's fixture: it has `display` and `window`, `Start(manager name)`,
// `ReadyForKeys()` (so that keys sent now reach the window), `PressF11()`, `FramesWindow()` (the
// window whose frames the server counts) and `kSwitchLimit` (how long its program may take to
// carry out what a key asked for).
template <typename Program>
class FullscreenCases : public Program, public ::testing::WithParamInterface<ManagerCase> {
 protected:
  // `trips` times into fullscreen and back: the window must come back exactly to the placement it
  // had before the first F11, with its size. Managers that frame the window place the frame's
  // corner where a move asks. Returns that placement.
  Placement RoundTrips(int trips) {
    const ManagerCase& m = GetParam();
    const Placement before = PlacementOf(this->display.x(), this->window);
    EXPECT_EQ(before.width, 640);
    EXPECT_EQ(before.height, 480);
    std::cout << "F11 under " << ::testing::PrintToString(m) << ": before "
              << ::testing::PrintToString(before);
    for (int trip = 1; trip <= trips; ++trip) {
      this->PressF11();
      EXPECT_EQ(WaitForSize(kScreenWidth, kScreenHeight), m.fullscreen) << "trip " << trip;
      this->PressF11();
      const Placement after = WaitForSize(640, 480);
      std::cout << ", after " << trip << " " << ::testing::PrintToString(after);
      EXPECT_EQ(after, before) << "trip " << trip;
    }
    std::cout << "\n";
    return before;
  }

  // Two F11 presses with no pause between them reach the program in one pass of the toolkit's
  // event loop. Once the program has drawn more frames than its holds on the window's requests
  // can last, the window must rest where the program's flag says, at the placement saved before
  // the presses; and a single press goes on switching it. From windowed, and then, if asked, from
  // fullscreen.
  void TwoPressesWithNoPause(bool fromFullscreenToo) {
    const ManagerCase& m = GetParam();
    const Placement before = PlacementOf(this->display.x(), this->window);
    FrameCounter frames(this->display.name(), this->FramesWindow());

    this->ReadyForKeys();
    TapKeyTwice(this->display.x(), XK_F11);
    WaitForHolds(frames);
    EXPECT_EQ(WaitForSize(640, 480), before) << "two presses from windowed";
    this->PressF11();
    EXPECT_EQ(WaitForSize(kScreenWidth, kScreenHeight), m.fullscreen) << "one press after them";
    if (!fromFullscreenToo) {
      return;
    }
    this->ReadyForKeys();
    TapKeyTwice(this->display.x(), XK_F11);
    WaitForHolds(frames);
    EXPECT_EQ(WaitForSize(kScreenWidth, kScreenHeight), m.fullscreen)
        << "two presses from fullscreen";
    this->PressF11();
    EXPECT_EQ(WaitForSize(640, 480), before) << "one press after them";
  }

  Placement WaitForSize(int width, int height) {
    return WaitForSizeOrFail(this->display.x(), this->window, width, height);
  }

 private:
  // Waits for more frames than the program's holds on the window's requests can last.
  void WaitForHolds(FrameCounter& frames) {
    const long framesBefore = frames.Frames();
    EXPECT_TRUE(WaitUntil(
        [&] { return frames.Frames() >= framesBefore + 2 * (kHoldFrames + kFramesAfterReshape); },
        Program::kSwitchLimit))
        << frames.Frames() - framesBefore << " frames";
  }
};

// The managers' names as the cases' names ("none" for none).
inline std::string ManagerCaseName(const ::testing::TestParamInfo<ManagerCase>& param) {
  return *param.param.name != '\0' ? param.param.name : "none";
}

}  // namespace proving
