// Where a window is, whether it has the keyboard focus, and waits for both.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <ostream>

#include "proving/process.h"

namespace proving {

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
struct ManagerCase {
  const char* name;
  Placement fullscreen;
};
inline void PrintTo(const ManagerCase& m, std::ostream* out) {
  *out << (*m.name != '\0' ? m.name : "none");
}
// Whether the keyboard focus is on the window or on a window inside it.
bool HasFocus(Display* display, Window window);
// Position relative to the root window, and size.
Placement PlacementOf(Display* display, Window window);
// Waits until the window has the size and both its placement (a manager may move it in a second
// step) and its picture (the program draws the change in the frames after it) have stopped
// changing, and returns where it rests; nothing, saying why on the error output, if it does not
// come to rest at that size within `limit`.
std::optional<Placement> WaitForRest(Display* display, Window window, int width, int height,
                                     Seconds limit = kSettleLimit);
// Gives the window the keyboard focus as a user would: a manager focuses a new window in its own
// time, or, if it would rather not steal the focus, only when the user clicks it (the program
// ignores the click). False if the window has not got it even then.
bool TakeFocus(Display* display, Window window);

}  // namespace proving
