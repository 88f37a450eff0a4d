// The X side of the tests and the bench: a private Xvfb, window managers, the program's windows
// in the window tree and their properties, focus and placement, and real input through XTEST.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "proving/process.h"

namespace proving {

// The screen of a virtual display, unless a test asks for another.
inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 1024;

// A private Xvfb with a 24-bit screen, on a display number it picks itself, and a connection
// to it.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = kScreenWidth, int height = kScreenHeight);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }  // ":N"
  Display* x() const { return display_; }
  Process& server() { return *server_; }
  // Ends the server now (the connection is closed first).
  void Stop();

 private:
  std::string name_;
  Display* display_ = nullptr;
  std::unique_ptr<Process> server_;
};

// `more` with the display's DISPLAY added.
std::vector<std::string> DisplayEnvironment(const VirtualDisplay& display,
                                            std::vector<std::string> more = {});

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
  // Throws, with what the manager printed, if it does not manage the screen within 10 s.
  WindowManager(const VirtualDisplay& display, const std::string& name = "openbox");
  Process& process() { return process_; }

 private:
  TempFolder home_;
  Process process_;
};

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

// The program's windows: viewable windows with the toolkit's client properties, anywhere in the
// tree (under a window manager they sit inside its frames).
std::vector<Window> ClientWindows(Display* display);
// Every window with the client property WM_PROTOCOLS, with its placement, map state, class hint
// and window-manager state, one to a line: what a test saw when no program window showed.
std::string DescribeClientWindows(Display* display);
// Waits for exactly one such window and returns it (0 on time-out).
Window WaitForClientWindow(Display* display, Seconds limit);

struct Placement {
  int x;
  int y;
  int width;
  int height;
  bool operator==(const Placement& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};
// As "(x, y) widthxheight" in test messages.
inline void PrintTo(const Placement& p, std::ostream* out) {
  *out << "(" << p.x << ", " << p.y << ") " << p.width << "x" << p.height;
}
// A window manager that a test runs under, by name ("" for none), and where it places a window
// in fullscreen: a manager makes it cover the screen; without one the toolkit sizes it to the
// screen itself but places it at minus its old position.
struct Manager {
  const char* name;
  Placement fullscreen;
};
inline void PrintTo(const Manager& m, std::ostream* out) {
  *out << (*m.name != '\0' ? m.name : "none");
}
// Whether the keyboard focus is on the window or on a window inside it.
bool HasFocus(Display* display, Window window);
// Position relative to the root window, and size.
Placement PlacementOf(Display* display, Window window);
// Waits until the window has the size, then until its placement stops changing (a manager may
// move it in a second step), and returns where it rests.
Placement WaitForRest(Display* display, Window window, int width, int height);
// Gives the window the keyboard focus as a user would: a manager focuses a new window in its own
// time, or, if it would rather not steal the focus, only when the user clicks it (the program
// ignores the click). False if the window has not got it even then.
bool TakeFocus(Display* display, Window window);
// The title property as text; `present` tells whether the property exists at all.
std::string WindowName(Display* display, Window window, bool* present);

// Real input through XTEST. The pointer is moved into the window first, since without a window
// manager keys go to the window under the pointer.
void MovePointer(Display* display, int x, int y);
void PointInto(Display* display, Window window);
void TapKey(Display* display, unsigned long keysym, bool shift = false);
void PressButton(Display* display, unsigned int button, bool down);
// The keys of the server's keyboard map that have a symbol, as key codes.
std::vector<KeyCode> MappedKeys(Display* display);
// Presses and releases one key by its code, with Shift held around it if asked.
void TapKeyCode(Display* display, KeyCode code, bool shift);
// Taps a key twice, `apart` between the taps; with no pause, all four events go to the server in
// one request batch, so that the program gets both presses in one pass of its event loop.
void TapKeyTwice(Display* display, unsigned long keysym, Seconds apart = Seconds{0.0});

// Asks the window manager to close `window` as its close button would: a _NET_CLOSE_WINDOW
// message to the root window, which the manager answers by sending the client WM_DELETE_WINDOW.
void CloseThroughWindowManager(Display* display, Window window);
// Asks the window manager to bring `window` back and give it the focus, as a task bar does: a
// _NET_ACTIVE_WINDOW message, which also undoes iconifying and shading.
void ActivateThroughWindowManager(Display* display, Window window);

}  // namespace proving
