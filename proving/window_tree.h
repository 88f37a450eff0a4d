// The windows on a display: their properties, and the program's windows found in the tree.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "proving/process.h"

namespace proving {

// One property of a window as the server holds it; the data is freed with the object.
class WindowProperty {
 public:
  // Reads up to `longs` 32-bit units of the property (0 only asks whether it exists).
  WindowProperty(Display* display, Window window, Atom property, long longs = 1024,
                 Atom type = AnyPropertyType);
  ~WindowProperty();
  WindowProperty(const WindowProperty&) = delete;
  WindowProperty& operator=(const WindowProperty&) = delete;

  bool present() const { return type_ != None; }
  // The property as bytes (format 8), as text.
  std::string Text() const;
  // The property as a list of 32-bit items (atoms, numbers); empty in any other format.
  std::vector<long> Longs() const;

 private:
  Atom type_ = None;
  int format_ = 0;
  unsigned long items_ = 0;
  unsigned char* data_ = nullptr;
};

// Whether the window has the property at all.
bool HasProperty(Display* display, Window window, Atom property);
// Whether the window and all its ancestors are mapped, so that it shows on the screen.
bool Shown(Display* display, Window window);

// The viewable windows anywhere in the tree (under a window manager a program's windows sit
// inside its frames) that `matches` accepts, parents before their children.
std::vector<Window> ViewableWindows(Display* display, const std::function<bool(Window)>& matches);
// The program's windows: viewable windows with the toolkit's client properties, anywhere in the
// tree (under a window manager they sit inside its frames).
std::vector<Window> ClientWindows(Display* display);
// Every window with the client property WM_PROTOCOLS, with its placement, map state, class hint
// and window-manager state, one to a line: what a test saw when no program window showed.
std::string DescribeClientWindows(Display* display);
// Waits for exactly one such window and returns it (0 on time-out).
Window WaitForClientWindow(Display* display, Seconds limit);

// The title property as text; `present` tells whether the property exists at all.
std::string WindowName(Display* display, Window window, bool* present);

}  // namespace proving
