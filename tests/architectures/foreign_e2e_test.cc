// The program built for another architecture (from its Debian package), run under qemu-user with
// that architecture's libraries and Mesa on a private Xvfb, against this machine's program on a
// display of its own: with both clocks pinned to the same second they draw the same picture, and
// each key moves both pictures alike. tools/check-architectures names the foreign program in the
// environment:
//   CUBEWALK_FOREIGN_EMULATOR  qemu-user's program for it (qemu-aarch64, ...)
//   CUBEWALK_FOREIGN_ROOT      where its libraries are (/ for Debian's multiarch, or a build root)
//   CUBEWALK_FOREIGN_PROGRAM   the program
//   CUBEWALK_FOREIGN_PRELOAD   the pinned clock (proving/pinned_time.cc) built for it
//   CUBEWALK_FOREIGN_BYTE_ORDER  "big" where its pixels reach the server in the other byte order
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "proving/pictures.h"
#include "proving/process.h"
#include "proving/program.h"
#include "proving/x_session.h"

// After GoogleTest, whose names X11's macros (None) would replace.
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace proving {
namespace {

// Under emulation the program starts, draws and ends many times slower than here.
constexpr Seconds kEmulatedLimit{120.0};
constexpr Seconds kAgreeLimit{60.0};
// A second whose arrangement is another than the pinned second's.
constexpr char kOtherSecond[] = "2026-01-01 00:01:03";

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(name) + " is not set: tools/check-architectures sets it");
  }
  return value;
}

// The foreign program's clock is pinned by a preload built for it, which only the emulated loader
// may see: in the emulator's own environment it would be offered to the emulator, which is built
// for this machine.
std::vector<std::string> ForeignCommand() {
  return {Setting("CUBEWALK_FOREIGN_EMULATOR"),
          "-L",
          Setting("CUBEWALK_FOREIGN_ROOT"),
          "-E",
          "LD_PRELOAD=" + Setting("CUBEWALK_FOREIGN_PRELOAD"),
          Setting("CUBEWALK_FOREIGN_PROGRAM")};
}

// Mesa's software renderer on a big-endian machine hands this little-endian server its image in
// its own byte order (a matter between the renderer and the server: the program hands GL its
// colours as floats); the picture is read with the bytes exchanged back.
ByteOrder ForeignByteOrder() {
  const char* order = std::getenv("CUBEWALK_FOREIGN_BYTE_ORDER");
  return order != nullptr && std::string(order) == "big" ? ByteOrder::kExchanged
                                                         : ByteOrder::kServer;
}

// One program on a display of its own, its clock pinned to `second`, ready for keys.
class ProgramOnDisplay {
 public:
  ProgramOnDisplay(const std::vector<std::string>& command,
                   const std::vector<std::string>& environment, ByteOrder order)
      : program_(command, DisplayEnvironment(display_, environment)),
        order_(order),
        window_(WaitForClientWindow(display_.x(), kEmulatedLimit)) {
    if (window_ == 0) {
      throw std::runtime_error("no window: the program " +
                               std::string(program_.Running() ? "runs" : "has ended") +
                               "; it printed: " + program_.Stderr());
    }
    PointInto(display_.x(), window_);
  }

  Image Picture() { return CaptureSteady(display_.x(), window_, kEmulatedLimit, order_); }
  void Press(KeySym keysym, int times) {
    for (int i = 0; i < times; ++i) {
      TapKey(display_.x(), keysym);
    }
  }
  // Esc ends the program with status 0 and nothing printed.
  void Quit() {
    PointInto(display_.x(), window_);
    TapKey(display_.x(), XK_Escape);
    ASSERT_TRUE(program_.WaitForExit(kEmulatedLimit)) << "Esc did not end the program";
    EXPECT_TRUE(WIFEXITED(program_.status()));
    EXPECT_EQ(WEXITSTATUS(program_.status()), 0);
    EXPECT_EQ(program_.Stdout(), "");
    EXPECT_EQ(program_.Stderr(), "");
  }

 private:
  VirtualDisplay display_{kScreenWidth, kScreenHeight};
  Process program_;
  ByteOrder order_;
  Window window_;
};

std::unique_ptr<ProgramOnDisplay> Foreign(const std::string& second = kPinnedSecond) {
  return std::make_unique<ProgramOnDisplay>(
      ForeignCommand(), std::vector<std::string>{"CUBEWALK_PINNED_TIME=" + second, "TZ=UTC"},
      ForeignByteOrder());
}

std::unique_ptr<ProgramOnDisplay> Native(const std::string& second = kPinnedSecond) {
  return std::make_unique<ProgramOnDisplay>(ProgramCommand(), PinnedTimeEnvironment(second),
                                            ByteOrder::kServer);
}

// The pinned second's picture; another second's differs, or the match would prove nothing.
TEST(ForeignArchitecture, DrawsThePictureOfThisMachinesProgramInTheSameSecond) {
  std::unique_ptr<ProgramOnDisplay> foreign = Foreign();
  const Image picture = foreign->Picture();
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);
  EXPECT_EQ(CountDifferent(picture, Native()->Picture(), kLevels), 0);
  EXPECT_GT(CountDifferent(picture, Native(kOtherSecond)->Picture(), kLevels), 640 * 480 / 100);
  foreign->Quit();
}

// Each key, pressed on both programs, moves both pictures alike, and away from where they were.
TEST(ForeignArchitecture, WalksAsThisMachinesProgramDoes) {
  std::unique_ptr<ProgramOnDisplay> foreign = Foreign();
  std::unique_ptr<ProgramOnDisplay> native = Native();
  struct Step {
    KeySym keysym;
    int times;
  };
  const Step steps[] = {{XK_w, 6}, {XK_a, 4}, {XK_s, 9}, {XK_d, 7}};
  Image last = native->Picture();
  for (const Step& step : steps) {
    native->Press(step.keysym, step.times);
    foreign->Press(step.keysym, step.times);
    // Under emulation a key can reach the program a frame or two after its picture looked
    // steady; the pictures must agree once both have taken every key.
    Image here;
    int different = -1;
    WaitUntil(
        [&] {
          here = native->Picture();
          different = CountDifferent(foreign->Picture(), here, kLevels);
          return different == 0;
        },
        kAgreeLimit);
    const char* key = XKeysymToString(step.keysym);
    ASSERT_EQ(different, 0) << step.times << " x " << key;
    EXPECT_GT(CountDifferent(here, last, kLevels), 640 * 480 / 100) << key << " did not walk";
    last = here;
  }
  foreign->Quit();
}

}  // namespace
}  // namespace proving
