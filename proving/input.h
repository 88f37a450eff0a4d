// Real input through XTEST, as a user's keyboard and pointer give it.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "proving/process.h"

namespace proving {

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

}  // namespace proving
