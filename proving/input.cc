/*
 * Feeds pointer, button and key events to the X server through XTEST. Xlib buffers the requests,
 * so each function that sends them ends with XSync, which returns once the server has processed
 * them; the program under test may not have read them yet.
 */
#include "proving/input.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "proving/placement.h"

namespace proving {

void MovePointer(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
}

void PointInto(Display* display, Window window) {
  const Placement placement = PlacementOf(display, window);
  // The middle of the window: one at 100, 50 of size 640x480 gives 420, 290.
  MovePointer(display, placement.x + placement.width / 2, placement.y + placement.height / 2);
}

void TapKey(Display* display, unsigned long keysym, bool shift) {
  // The keysym only picks the key; Shift is pressed only if the caller asks, even for a shifted
  // symbol.
  TapKeyCode(display, XKeysymToKeycode(display, keysym), shift);
}

void PressButton(Display* display, unsigned int button, bool down) {
  XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
  XSync(display, False);
}

std::vector<KeyCode> MappedKeys(Display* display) {
  int first = 0;
  int last = 0;
  XDisplayKeycodes(display, &first, &last);
  std::vector<KeyCode> keys;
  // The range includes last, which can be 255; an int counter passes it where a KeyCode would wrap
  // to 0.
  for (int code = first; code <= last; ++code) {
    if (XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0) != NoSymbol) {
      keys.push_back(static_cast<KeyCode>(code));
    }
  }
  return keys;
}

void TapKeyCode(Display* display, KeyCode code, bool shift) {
  const KeyCode shift_code = XKeysymToKeycode(display, XK_Shift_L);
  if (shift) {
    XTestFakeKeyEvent(display, shift_code, True, CurrentTime);
  }
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift) {
    XTestFakeKeyEvent(display, shift_code, False, CurrentTime);
  }
  XSync(display, False);
}

void TapKeyTwice(Display* display, unsigned long keysym, Seconds apart) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (apart > Seconds{0.0}) {
    // Sends the first tap before the pause; left in the buffer, it would reach the server together
    // with the second.
    XSync(display, False);
    // The gap between the presses is what the caller asks for, not a wait for anything.
    Sleep(apart);
  }
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
}

}  // namespace proving
