// Two F11 presses a set time apart: whether the window ends where the program's flag says.
//
// For each window manager and gap, starts the program on a private Xvfb (one per manager),
// presses F11 twice `gap` apart, waits for the window to come to rest, and counts the run as
// agreeing when the window is back at its placement from before the presses and the next single F11
// takes it to the screen's size. Prints a Markdown table of agreeing runs.
//
// Usage: cubewalk_fullscreen_presses PROGRAM [--runs N] [--managers none,openbox,...]
//                                    [--gaps 0,5,20,...]
#include <X11/keysym.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "proving/program.h"
#include "proving/x_session.h"

namespace {

using proving::Placement;
using proving::Seconds;

constexpr Seconds kSwitchLimit{5.0};

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    parts.push_back(part);
  }
  return parts;
}

// One run: true if the window agrees with the flag after two presses `gapMs` apart.
bool Agrees(proving::VirtualDisplay& display, const std::string& program, bool managed, int gapMs) {
  proving::Process run({program}, proving::DisplayEnvironment(display));
  const Window window = proving::WaitForClientWindow(display.x(), proving::kStartLimit);
  if (window == 0) {
    std::cerr << "no window: " << run.Stderr() << "\n";
    return false;
  }
  const std::optional<Placement> before = proving::WaitForRest(display.x(), window, 640, 480);
  if (!before) {
    std::cerr << "the window did not rest at 640x480\n";
    return false;
  }
  proving::PointInto(display.x(), window);
  if (managed && !proving::TakeFocus(display.x(), window)) {
    std::cerr << "no focus\n";
    return false;
  }
  proving::TapKeyTwice(display.x(), XK_F11, Seconds{gapMs / 1000.0});
  // The flag says windowed: the run agrees once the window has come to rest where it was.
  const std::optional<Placement> after = proving::WaitForRest(display.x(), window, 640, 480);
  if (!after || !(*after == *before)) {
    return false;
  }
  proving::PointInto(display.x(), window);
  proving::TapKey(display.x(), XK_F11);
  return proving::WaitUntil(
      [&] {
        const Placement now = proving::PlacementOf(display.x(), window);
        return now.width == proving::kScreenWidth && now.height == proving::kScreenHeight;
      },
      kSwitchLimit);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " PROGRAM [--runs N] [--managers a,b] [--gaps 0,5]\n";
    return 2;
  }
  const std::string program = argv[1];
  int runs = 3;
  std::vector<std::string> managers = {"none", "openbox", "fluxbox", "icewm"};
  std::vector<std::string> gaps = {"0", "5", "20", "50", "100"};
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs") {
      runs = std::atoi(argv[i + 1]);
    } else if (option == "--managers") {
      managers = Split(argv[i + 1]);
    } else if (option == "--gaps") {
      gaps = Split(argv[i + 1]);
    }
  }

  std::cout << "| manager |";
  for (const std::string& gap : gaps) {
    std::cout << " " << gap << " ms |";
  }
  std::cout << "\n|---|";
  for (size_t i = 0; i < gaps.size(); ++i) {
    std::cout << "---|";
  }
  std::cout << "\n";
  for (const std::string& name : managers) {
    proving::VirtualDisplay display;
    std::unique_ptr<proving::WindowManager> manager;
    if (name != "none") {
      manager = std::make_unique<proving::WindowManager>(display, name);
    }
    std::cout << "| " << name << " |" << std::flush;
    for (const std::string& gap : gaps) {
      int agreeing = 0;
      for (int run = 0; run < runs; ++run) {
        agreeing += Agrees(display, program, manager != nullptr, std::atoi(gap.c_str())) ? 1 : 0;
      }
      std::cout << " " << agreeing << "/" << runs << " |" << std::flush;
    }
    std::cout << "\n";
  }
  return 0;
}
