// The Windows program (cubewalk.exe, cross-built) under Wine on a private Xvfb, driven with real
// key events as the Linux program is: its picture against the Linux program's of the same second,
// walking, the F11 round trip with and without a window manager, Esc, silence, and what a bad
// command line gets.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "proving/pictures.h"
#include "proving/process.h"
#include "proving/program.h"
#include "proving/x_session.h"
#include "tests/e2e/fullscreen_round_trips.h"
#include "tests/windows/wine.h"

// After GoogleTest, whose names X11's macros (None) would replace.
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace proving {
namespace {

// Wine starts the program in a second or two once its prefix exists.
constexpr Seconds kWineStartLimit{30.0};
constexpr Seconds kWineEndLimit{30.0};
constexpr Seconds kAgreeLimit{20.0};
// Where Wine places the program's client area without a window manager: freeglut asks for the
// window frame at (100, 100), and the frame Windows would draw around it is 4 by 23 pixels here.
constexpr Placement kNoManagerPlacement{104, 123, 640, 480};

// The UTC date and time of a second, as the pinned clock takes it.
std::string Utc(std::time_t second) {
  std::tm parts{};
  gmtime_r(&second, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

class Windows : public ::testing::Test {
 protected:
  // Starts the .exe, under the window manager named (none if ""), and waits for its picture.
  void Start(const std::string& windowManager = "",
             const std::vector<std::string>& arguments = {}) {
    if (!windowManager.empty()) {
      manager = std::make_unique<WindowManager>(display, windowManager);
    }
    program =
        std::make_unique<Process>(WindowsCommand(arguments), WineEnvironment(display, wineTemp));
    WaitUntil(
        [&] {
          const std::vector<Window> windows = WineWindows(display.x());
          window = windows.size() == 1 ? windows.front() : 0;
          return window != 0 || !program->Running();
        },
        kWineStartLimit);
    ASSERT_NE(window, 0u) << "the program " << (program->Running() ? "runs" : "has ended")
                          << " with " << WineWindows(display.x()).size()
                          << " windows; it printed: " << program->Stderr();
    drawn = DrawnChild(display.x(), window);
    CaptureSteady(display.x(), drawn, kWineStartLimit);
    PointInto(display.x(), window);
    ASSERT_TRUE(manager == nullptr || TakeFocus(display.x(), window))
        << "the window has not got the keyboard focus, even after a click";
  }

  Image Picture() { return CaptureSteady(display.x(), drawn); }

  Image Press(unsigned long keysym, int times = 1, bool shift = false) {
    for (int i = 0; i < times; ++i) {
      TapKey(display.x(), keysym, shift);
    }
    return Picture();
  }

  Placement WaitForSize(int width, int height) {
    return WaitForSizeOrFail(display.x(), window, width, height);
  }

  // Without a window manager keys go to the window under the pointer.
  void ReadyForKeys() { PointInto(display.x(), window); }
  void PressF11() {
    ReadyForKeys();
    TapKey(display.x(), XK_F11);
  }
  Window FramesWindow() const { return drawn; }
  static constexpr Seconds kSwitchLimit = kWineStartLimit;

  // Esc, and the program's end: status 0, and nothing printed on the way.
  void QuitWithEsc() {
    PointInto(display.x(), window);
    TapKey(display.x(), XK_Escape);
    ASSERT_TRUE(program->WaitForExit(kWineEndLimit));
    EXPECT_TRUE(WIFEXITED(program->status()));
    EXPECT_EQ(WEXITSTATUS(program->status()), 0);
    EXPECT_EQ(program->Stdout(), "");
    EXPECT_EQ(program->Stderr(), "");
  }

  void TearDown() override {
    if (program != nullptr && program->Running()) {
      EXPECT_EQ(program->Stdout(), "");
      EXPECT_EQ(program->Stderr(), "");
    }
    program.reset();
    EndWine(wineTemp);
    // Wine's server and services run outside the test's process groups: none may outlive it.
    EXPECT_EQ(WinePids(), std::vector<pid_t>{});
  }

  VirtualDisplay display{kScreenWidth, kScreenHeight};
  TempFolder wineTemp;
  std::unique_ptr<WindowManager> manager;
  std::unique_ptr<Process> program;
  Window window = 0;
  Window drawn = 0;
};

// The Linux program started with its clock pinned to a second (a preload, which does not reach the
// clock Wine gives a Windows program), on a display of its own, so that it runs beside the .exe and
// takes the same keys.
class LinuxTwin {
 public:
  explicit LinuxTwin(std::time_t second) : program_(display_, {}, Utc(second)) {
    window_ = program_.WaitForWindow();
    if (window_ == 0) {
      throw std::runtime_error("the Linux program showed no window: " + program_.Describe());
    }
    PointInto(display_.x(), window_);
  }

  Image Picture() { return CaptureSteady(display_.x(), window_); }
  Image Press(unsigned long keysym, int times, bool shift) {
    for (int i = 0; i < times; ++i) {
      TapKey(display_.x(), keysym, shift);
    }
    return Picture();
  }

 private:
  VirtualDisplay display_{kScreenWidth, kScreenHeight};
  ProgramRun program_;
  Window window_ = 0;
};

// The .exe seeds its cubes with the second it starts in, which lies between the seconds read
// before starting it and after its window showed. Returns the Linux program started at the one
// of those seconds whose picture matches `windows` within the usual few levels, or null, and
// says how far each was.
std::unique_ptr<LinuxTwin> FindTwin(const Image& windows, std::time_t before, std::time_t after) {
  for (std::time_t second = before; second <= after; ++second) {
    auto twin = std::make_unique<LinuxTwin>(second);
    const int different = CountDifferent(windows, twin->Picture(), kLevels);
    std::cout << "Linux program started at " << Utc(second) << ": " << different
              << " pixels apart\n";
    if (different == 0) {
      return twin;
    }
  }
  return nullptr;
}

// A second well before the start must give another picture, or the match would prove nothing.
TEST_F(Windows, DrawsThePictureOfTheLinuxProgramStartedInTheSameSecond) {
  const std::time_t before = std::time(nullptr);
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::time_t after = std::time(nullptr);
  const Image windows = Picture();
  ASSERT_EQ(windows.width, 640);
  ASSERT_EQ(windows.height, 480);
  EXPECT_NE(FindTwin(windows, before, after), nullptr)
      << "no second from " << Utc(before) << " to " << Utc(after) << " matches";
  EXPECT_GT(CountDifferent(windows, LinuxTwin(before - 60).Picture(), kLevels), 640 * 480 / 100);
  QuitWithEsc();
}

// Each key, pressed on the .exe and on the Linux program of the same second, moves both pictures
// alike; upper case moves neither.
TEST_F(Windows, WalksAsTheLinuxProgramDoesAndUpperCaseDoesNothing) {
  const std::time_t before = std::time(nullptr);
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::time_t after = std::time(nullptr);
  std::unique_ptr<LinuxTwin> twin = FindTwin(Picture(), before, after);
  ASSERT_NE(twin, nullptr) << "no second from " << Utc(before) << " to " << Utc(after)
                           << " matches the picture";
  struct Step {
    KeySym keysym;
    int times;
    bool shift;
  };
  const Step steps[] = {{XK_w, 6, false}, {XK_a, 4, false}, {XK_w, 3, true}, {XK_s, 9, false},
                        {XK_d, 7, false}, {XK_a, 3, true},  {XK_s, 3, true}, {XK_d, 3, true},
                        {XK_w, 3, false}, {XK_a, 3, false}};
  Image last = Picture();
  for (const Step& step : steps) {
    twin->Press(step.keysym, step.times, step.shift);
    Press(step.keysym, step.times, step.shift);
    // On a loaded machine a key can reach one program a frame or two after its picture looked
    // steady; the pictures must agree once both have taken every key.
    Image windows;
    int different = -1;
    WaitUntil(
        [&] {
          windows = Picture();
          different = CountDifferent(windows, twin->Picture(), kLevels);
          return different == 0;
        },
        kAgreeLimit);
    const char* key = XKeysymToString(step.keysym);
    EXPECT_EQ(different, 0) << step.times << " x " << (step.shift ? "upper case " : "") << key;
    if (step.shift) {
      EXPECT_EQ(CountDifferent(windows, last, kLevels), 0) << "upper case " << key << " walked";
    } else {
      EXPECT_GT(CountDifferent(windows, last, kLevels), 640 * 480 / 100) << key << " did not walk";
    }
    last = windows;
  }
  QuitWithEsc();
}

TEST_F(Windows, EscEndsTheProgramWithStatusZeroAlsoInFullscreen) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TapKey(display.x(), XK_F11);
  EXPECT_EQ(WaitForSize(kScreenWidth, kScreenHeight).width, kScreenWidth);
  QuitWithEsc();
}

class FullscreenRoundTrips : public FullscreenCases<Windows> {};

// Twice into fullscreen and back: the window comes back exactly to the placement it had.
TEST_P(FullscreenRoundTrips, F11ComesBackExactlyWhereTheWindowWas) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam().name));
  const Placement before = RoundTrips(2);
  if (*GetParam().name == '\0') {
    EXPECT_EQ(before, kNoManagerPlacement);
  }
  QuitWithEsc();
}

// Two F11 presses with no pause between them, from windowed: the window rests where the
// program's flag says, back at its placement; the next press still goes fullscreen.
TEST_P(FullscreenRoundTrips, TwoF11WithNoPauseEndWhereTheFlagSays) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam().name));
  TwoPressesWithNoPause(false);
  QuitWithEsc();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FullscreenRoundTrips,
                         ::testing::Values(ManagerCase{"", {0, 0, kScreenWidth, kScreenHeight}},
                                           ManagerCase{"openbox",
                                                       {0, 0, kScreenWidth, kScreenHeight}}),
                         ManagerCaseName);

// What freeglut on Windows makes of command lines: a toolkit option without its value ends the
// program with status 1 and freeglut's message, with a Windows line end; -display with a name that
// is no display device goes on after a warning (Windows has one display); other arguments are
// ignored.
struct CommandLine {
  std::vector<std::string> arguments;
  bool ends;            // ends by itself, with status 1
  std::string message;  // freeglut's words after "freeglut (PROGRAM): ", or "" for silence
};

void PrintTo(const CommandLine& line, std::ostream* out) {
  for (const std::string& argument : line.arguments) {
    *out << argument << " ";
  }
}

class BadCommandLines : public Windows, public ::testing::WithParamInterface<CommandLine> {};

TEST_P(BadCommandLines, GetWhatFreeglutOnWindowsGives) {
  const CommandLine& line = GetParam();
  std::string program_path = std::string("Z:") + CUBEWALK_WINDOWS_EXE;
  std::replace(program_path.begin(), program_path.end(), '/', '\\');
  const std::string prefix = "freeglut (" + program_path + "): ";
  if (line.ends) {
    program = std::make_unique<Process>(WindowsCommand(line.arguments),
                                        WineEnvironment(display, wineTemp));
    ASSERT_TRUE(program->WaitForExit(kWineStartLimit));
    EXPECT_TRUE(WIFEXITED(program->status()));
    EXPECT_EQ(WEXITSTATUS(program->status()), 1);
    EXPECT_EQ(program->Stderr(), prefix + line.message + "\r\n");
    EXPECT_TRUE(WineWindows(display.x()).empty());
  } else {
    ASSERT_NO_FATAL_FAILURE(Start("", line.arguments));
    EXPECT_EQ(PlacementOf(display.x(), window), kNoManagerPlacement);
    const std::string printed = program->Stderr();
    if (line.message.empty()) {
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_EQ(printed.rfind(prefix + line.message, 0), 0u) << printed;
    }
    TapKey(display.x(), XK_Escape);
    ASSERT_TRUE(program->WaitForExit(kWineEndLimit));
    EXPECT_EQ(WEXITSTATUS(program->status()), 0);
  }
  EXPECT_EQ(program->Stdout(), "");
  program.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLines,
    ::testing::Values(
        CommandLine{{"-display"}, true, "-display parameter must be followed by display name"},
        CommandLine{{"-geometry"},
                    true,
                    "-geometry parameter must be followed by window geometry settings"},
        CommandLine{{"-display", "nowhere"},
                    false,
                    "fgPlatformInitialize: CreateDC failed, Screen size info may be incorrect"},
        CommandLine{{"-bogus", "extra"}, false, ""}),
    [](const ::testing::TestParamInfo<CommandLine>& param) {
      std::string name;
      for (const std::string& argument : param.param.arguments) {
        for (const char c : argument) {
          if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += c;
          }
        }
        name += '_';
      }
      return name.substr(0, name.size() - 1);
    });

}  // namespace
}  // namespace proving
