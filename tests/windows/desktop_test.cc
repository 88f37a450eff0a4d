// The Windows program (cubewalk.exe) as a Windows user meets it, under Wine on a private Xvfb: its
// window carries the project's icon, and freeglut's fatal errors reach the user both when the
// program is started from a console (the message on that console) and when there is none, as
// after a double-click in Explorer (a message box), ending with status 1 either way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "proving/process.h"
#include "proving/x_session.h"
#include "tests/windows/wine.h"

// After GoogleTest, whose names X11's macros (None) would replace.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace proving {
namespace {

constexpr Seconds kWineStartLimit{30.0};
constexpr Seconds kWineEndLimit{10.0};
// Levels of 255 by which an icon pixel may differ from the picture it was made from.
constexpr int kIconLevels = 3;

class Desktop : public ::testing::Test {
 protected:
  void TearDown() override {
    program.reset();
    EndWine(wineTemp);
    // Wine's server and services run outside the test's process groups: none may outlive it.
    EXPECT_EQ(WinePids(), std::vector<pid_t>{});
  }

  // The program's command line as Windows sees it, with Wine's path of the .exe.
  static std::string WindowsPath() {
    std::string path = std::string("Z:") + CUBEWALK_WINDOWS_EXE;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  VirtualDisplay display{kScreenWidth, kScreenHeight};
  TempFolder wineTemp;
  std::unique_ptr<Process> program;
};

// One picture of _NET_WM_ICON: width, height, then that many ARGB pixels, one to a long.
struct Icon {
  int size = 0;
  std::vector<unsigned long> argb;
};

std::vector<Icon> WindowIcons(Display* display, Window window) {
  const WindowProperty property(display, window, XInternAtom(display, "_NET_WM_ICON", False),
                                1L << 20, XA_CARDINAL);
  const std::vector<long> data = property.Longs();
  std::vector<Icon> icons;
  for (size_t at = 0; at + 2 <= data.size();) {
    const long width = data[at];
    const long height = data[at + 1];
    const size_t count = static_cast<size_t>(width * height);
    if (width <= 0 || width != height || at + 2 + count > data.size()) {
      break;
    }
    Icon icon;
    icon.size = static_cast<int>(width);
    for (size_t i = 0; i < count; ++i) {
      icon.argb.push_back(static_cast<unsigned long>(data[at + 2 + i]) & 0xffffffffUL);
    }
    icons.push_back(icon);
    at += 2 + count;
  }
  return icons;
}

// The project's icon at `size` pixels as ARGB, made as the build makes it: the packaged picture
// of that size, or the 256-pixel one scaled down with ImageMagick.
std::vector<unsigned long> ProjectIcon(int size) {
  const std::string folder = std::string(CUBEWALK_SOURCE_DIR) + "/packaging/icons/";
  const std::string own =
      folder + std::to_string(size) + "x" + std::to_string(size) + "/cubewalk.png";
  std::vector<std::string> command = {"convert"};
  if (!ReadFile(own).empty()) {
    command.push_back(own);
  } else {
    command.insert(command.end(), {folder + "256x256/cubewalk.png", "-resize",
                                   std::to_string(size) + "x" + std::to_string(size)});
  }
  command.push_back("rgba:-");
  Process convert(command, {});
  EXPECT_TRUE(convert.WaitForExit(Seconds{30.0}));
  const std::string bytes = convert.Stdout();
  std::vector<unsigned long> argb;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const auto byte = [&](size_t k) {
      return static_cast<unsigned long>(static_cast<unsigned char>(bytes[i + k]));
    };
    argb.push_back(byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2));
  }
  EXPECT_EQ(argb.size(), static_cast<size_t>(size * size)) << convert.Stderr();
  return argb;
}

// Pixels of two ARGB pictures that differ by more than the tolerance in alpha, or in a colour
// channel where the pixel is not almost transparent (there the colour does not show).
int CountIconDifferent(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  if (a.size() != b.size()) {
    return static_cast<int>(std::max(a.size(), b.size()));
  }
  int different = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto channel = [](unsigned long pixel, int shift) {
      return static_cast<int>((pixel >> shift) & 0xff);
    };
    bool differs = std::abs(channel(a[i], 24) - channel(b[i], 24)) > kIconLevels;
    if (channel(a[i], 24) > 16) {
      for (const int shift : {16, 8, 0}) {
        differs = differs || std::abs(channel(a[i], shift) - channel(b[i], shift)) > kIconLevels;
      }
    }
    different += differs ? 1 : 0;
  }
  return different;
}

// Every picture Wine publishes for the window is the project's icon at that size, and the usual
// sizes of a title bar and a task bar are among them.
TEST_F(Desktop, WindowCarriesTheProjectsIcon) {
  program = std::make_unique<Process>(WindowsCommand(), WineEnvironment(display, wineTemp));
  Window window = 0;
  WaitUntil(
      [&] {
        const std::vector<Window> windows = WineWindows(display.x());
        window = windows.size() == 1 ? windows.front() : 0;
        return (window != 0 && !WindowIcons(display.x(), window).empty()) || !program->Running();
      },
      kWineStartLimit);
  ASSERT_NE(window, 0u) << "no window; the program printed: " << program->Stderr();
  const std::vector<Icon> icons = WindowIcons(display.x(), window);
  std::vector<int> sizes;
  for (const Icon& icon : icons) {
    sizes.push_back(icon.size);
    EXPECT_EQ(CountIconDifferent(icon.argb, ProjectIcon(icon.size)), 0)
        << "the " << icon.size << "-pixel icon is not the project's";
  }
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 32), sizes.end())
      << ::testing::PrintToString(sizes);
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 16), sizes.end())
      << ::testing::PrintToString(sizes);
}

// A toolkit option without its value: freeglut's fatal error, wherever the program was started.
constexpr char kBadOption[] = "-geometry";
constexpr char kBadOptionMessage[] =
    "-geometry parameter must be followed by window geometry settings";

// From a prompt, with start /wait so that the prompt waits for the windowed program: the message
// shows on the prompt's console, a terminal here (script(1) gives Wine's console a pseudo-terminal,
// wide enough that the line is not wrapped), and the prompt gets status 1. No window is shown.
TEST_F(Desktop, BadCommandLineFromAConsolePrintsOnThatConsole) {
  const std::string wineRun = std::string("'") + CUBEWALK_WINE_RUN_SCRIPT + "' --start '" +
                              CUBEWALK_WINDOWS_EXE + "' " + kBadOption;
  program = std::make_unique<Process>(
      std::vector<std::string>{"script", "--quiet", "--return", "--flush", "--command",
                               "stty cols 500 && " + wineRun, "/dev/null"},
      WineEnvironment(display, wineTemp));
  ASSERT_TRUE(program->WaitForExit(kWineStartLimit)) << program->Stdout();
  EXPECT_TRUE(WIFEXITED(program->status()));
  EXPECT_EQ(WEXITSTATUS(program->status()), 1);
  const std::string line = "freeglut (" + WindowsPath() + "): " + kBadOptionMessage;
  EXPECT_NE(program->Stdout().find(line), std::string::npos) << program->Stdout();
  EXPECT_TRUE(WineWindows(display.x()).empty());
}

// As from Explorer, with no console: a message box titled with the program's name shows the
// message (Wine's trace of the boxes it makes gives their text), and the program ends with status
// 1 once the box is closed with Enter.
TEST_F(Desktop, BadCommandLineWithNoConsoleShowsTheMessageInABox) {
  std::vector<std::string> environment = WineEnvironment(display, wineTemp);
  environment.push_back("WINEDEBUG=-all,trace+msgbox");
  program =
      std::make_unique<Process>(std::vector<std::string>{CUBEWALK_WINE_RUN_SCRIPT, "--no-console",
                                                         CUBEWALK_WINDOWS_EXE, kBadOption},
                                environment);
  Window box = 0;
  WaitUntil(
      [&] {
        const std::vector<Window> windows = WineWindows(display.x());
        box = windows.size() == 1 ? windows.front() : 0;
        return box != 0 || !program->Running();
      },
      kWineStartLimit);
  ASSERT_NE(box, 0u) << "no message box; the program " << (program->Running() ? "runs" : "ended")
                     << " and printed: " << program->Stdout() << program->Stderr();
  bool present = false;
  EXPECT_EQ(WindowName(display.x(), box, &present), "cubewalk");
  const std::string shown =
      std::string("trace:msgbox:MSGBOX_OnInit L\"") + kBadOptionMessage + "\"";
  EXPECT_TRUE(WaitUntil([&] { return program->Stderr().find(shown) != std::string::npos; },
                        kWineStartLimit))
      << program->Stderr();
  EXPECT_TRUE(program->Running()) << "the program ended before its box was closed";
  PointInto(display.x(), box);
  TapKey(display.x(), XK_Return);
  ASSERT_TRUE(program->WaitForExit(kWineEndLimit));
  EXPECT_TRUE(WIFEXITED(program->status()));
  EXPECT_EQ(WEXITSTATUS(program->status()), 1);
  EXPECT_EQ(program->Stdout(), "");
}

}  // namespace
}  // namespace proving
