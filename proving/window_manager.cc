#include "proving/window_manager.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "proving/window_tree.h"

namespace proving {

namespace {

constexpr Seconds kManagerStartLimit{30.0};

// Settings a manager reads from its fresh home folder. fluxbox's style would have it set a
// wallpaper, and with no program for that installed it pops up a message box some time after it
// starts, which takes the keyboard focus from the window under test: its overlay says to leave
// the background alone.
std::vector<std::string> PreparedEnvironment(const VirtualDisplay& display, const TempFolder& home,
                                             const std::string& name) {
  if (name == "fluxbox") {
    std::filesystem::create_directories(home.path() + "/.fluxbox");
    std::ofstream(home.path() + "/.fluxbox/overlay") << "background: none\n";
  }
  return WindowManagerEnvironment(display, home);
}

}  // namespace

std::vector<std::string> WindowManagerCommand(const std::string& name) {
  if (name == "openbox") {
    return {"openbox", "--sm-disable"};
  }
  if (name == "xfwm4") {
    // It needs a session bus, which dbus-run-session starts and ends with it.
    return {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"};
  }
  return {name};
}

std::vector<std::string> WindowManagerEnvironment(const VirtualDisplay& display,
                                                  const TempFolder& home) {
  const std::string& path = home.path();
  return DisplayEnvironment(display, {"HOME=" + path, "XDG_CONFIG_HOME=" + path + "/.config",
                                      "XDG_CACHE_HOME=" + path + "/.cache",
                                      "XDG_DATA_HOME=" + path + "/.local/share", "NO_AT_BRIDGE=1"});
}

bool WaitForWindowManager(Display* display, Seconds limit) {
  const Clock::time_point deadline = DeadlineIn(limit);
  const Window root = DefaultRootWindow(display);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  if (!WaitUntil([&] { return HasProperty(display, root, check); }, limit)) {
    return false;
  }
  // A manager that has just announced itself may still be starting up, and openbox can lose a
  // request to map a window that comes in then: the window stays unmapped for good. So wait until
  // it has managed (given the ICCCM state to) a window of the test's own, asking again if need be.
  const Atom state = XInternAtom(display, "WM_STATE", False);
  const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  bool managed = false;
  while (!managed && Clock::now() < deadline) {
    XMapWindow(display, probe);
    XSync(display, False);
    managed = WaitUntil([&] { return HasProperty(display, probe, state); }, Seconds{1.0});
    if (!managed) {
      XUnmapWindow(display, probe);
      XSync(display, False);
    }
  }
  XDestroyWindow(display, probe);
  XSync(display, False);
  return managed;
}

WindowManager::WindowManager(const VirtualDisplay& display, const std::string& name)
    : process_(WindowManagerCommand(name), PreparedEnvironment(display, home_, name)) {
  if (!WaitForWindowManager(display.x(), kManagerStartLimit)) {
    throw std::runtime_error(name + " did not manage the screen: " + process_.Stderr());
  }
}

}  // namespace proving
