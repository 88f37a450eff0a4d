// The Windows program (cubewalk.exe) as a Windows user meets it, under Wine on a private Xvfb: its
// window carries the project's icon, and freeglut's fatal errors reach the user both when the
// program is started from a console (the message on that console) and when there is none, as
// after a double-click in Explorer (a message box), ending with status 1 either way.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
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

// ARGB, one to a long as _NET_WM_ICON has them, from RGBA bytes.
std::vector<unsigned long> FromRgba(const std::string& bytes) {
  std::vector<unsigned long> argb;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const auto byte = [&](size_t k) {
      return static_cast<unsigned long>(static_cast<unsigned char>(bytes[i + k]));
    };
    argb.push_back(byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2));
  }
  return argb;
}

// One picture of the icon that the .exe carries, and the project's picture of that size.
struct IconPicture {
  int size = 0;
  std::vector<unsigned long> carried;
  std::vector<unsigned long> project;
};

// The .exe's icon read back without the tools the build made it with (icon_pictures.py says how).
std::vector<IconPicture> CarriedIcon() {
  // The distribution's Python, which has its Pillow; another earlier on the PATH may not.
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  Process reader({python, std::string(CUBEWALK_SOURCE_DIR) + "/tests/windows/icon_pictures.py",
                  CUBEWALK_WINDOWS_EXE, std::string(CUBEWALK_SOURCE_DIR) + "/packaging/icons"},
                 {});
  EXPECT_TRUE(reader.WaitForExit(Seconds{30.0}));
  EXPECT_TRUE(WIFEXITED(reader.status()) && WEXITSTATUS(reader.status()) == 0) << reader.Stderr();
  const std::string out = reader.Stdout();
  std::vector<IconPicture> pictures;
  for (size_t at = 0; at < out.size();) {
    const size_t line = out.find('\n', at);
    if (line == std::string::npos) {
      ADD_FAILURE() << "icon_pictures.py wrote a broken size line";
      break;
    }
    IconPicture picture;
    picture.size = std::stoi(out.substr(at, line - at));
    const size_t bytes = static_cast<size_t>(picture.size) * static_cast<size_t>(picture.size) * 4;
    if (line + 1 + 2 * bytes > out.size()) {
      ADD_FAILURE() << "icon_pictures.py wrote too few pixels for size " << picture.size;
      break;
    }
    picture.carried = FromRgba(out.substr(line + 1, bytes));
    picture.project = FromRgba(out.substr(line + 1 + bytes, bytes));
    pictures.push_back(picture);
    at = line + 1 + 2 * bytes;
  }
  return pictures;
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

// Each picture of the icon the .exe carries is the project's picture of that size, and every
// picture Wine publishes for the window is the carried one of that size; the usual sizes of a
// title bar and a task bar are among them.
TEST_F(Desktop, WindowCarriesTheProjectsIcon) {
  const std::vector<IconPicture> carried = CarriedIcon();
  ASSERT_FALSE(carried.empty()) << "no icon read from the .exe";
  for (const IconPicture& picture : carried) {
    EXPECT_EQ(CountIconDifferent(picture.carried, picture.project), 0)
        << "the .exe's " << picture.size << "-pixel icon is not the project's picture";
  }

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
    const auto same = std::find_if(carried.begin(), carried.end(),
                                   [&](const IconPicture& p) { return p.size == icon.size; });
    if (same == carried.end()) {
      ADD_FAILURE() << "Wine publishes a " << icon.size << "-pixel icon, which the .exe lacks";
      continue;
    }
    EXPECT_EQ(CountIconDifferent(icon.argb, same->carried), 0)
        << "the window's " << icon.size << "-pixel icon is not the one the .exe carries";
  }
  std::cout << "Wine publishes the icon at " << ::testing::PrintToString(sizes) << " pixels\n";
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
