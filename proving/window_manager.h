// Window managers on a private display: starting one of Debian's (openbox, xfwm4, fluxbox, icewm)
// in a home of its own, and waiting until it manages the screen.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "proving/process.h"
#include "proving/virtual_display.h"

namespace proving {

// The command that starts a window manager (Debian's openbox, xfwm4, fluxbox or icewm).
std::vector<std::string> WindowManagerCommand(const std::string& name = "openbox");
// The environment a window manager runs with: the display, and a home folder of its own (the
// XDG folders in it), so that it reads no settings of the user's and writes none; and no
// accessibility bus, which would outlive it.
std::vector<std::string> WindowManagerEnvironment(const VirtualDisplay& display,
                                                  const TempFolder& home);
// Waits until a window manager manages the screen and has managed a window of ours.
bool WaitForWindowManager(Display* display, Seconds limit);

// A window manager started on `display` with a home of its own, ended with its whole group.
class WindowManager {
 public:
  // Throws, with what the manager printed, if it does not manage the screen within 30 s.
  WindowManager(const VirtualDisplay& display, const std::string& name = "openbox");
  Process& process() { return process_; }

 private:
  TempFolder home_;
  Process process_;
};

}  // namespace proving
