#include "proving/manager_requests.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

#include "proving/window_tree.h"

namespace proving {

namespace {

// A request to the window manager about `window` (the root window for one about the screen),
// sent to the root window as the window-manager conventions ask.
void SendToWindowManager(Display* display, Window window, const char* message, long first,
                         long second) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, message, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = second;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display, False);
}

// The source indication of a pager, a task bar or another direct action of the user.
constexpr long kFromUser = 2;
// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr long kAllDesktops = 0xFFFFFFFF;

// The server's time now, as a pager stamps its requests: the time of a property change of a window
// of its own. A window the test's connection makes for this, so that the event is surely ours.
Time ServerTime(Display* display) {
  const Window clock =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, clock, PropertyChangeMask);
  const Atom stamp = XInternAtom(display, "CUBEWALK_TEST_TIME", False);
  XChangeProperty(display, clock, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event{};
  XWindowEvent(display, clock, PropertyChangeMask, &event);
  XDestroyWindow(display, clock);
  XSync(display, False);
  return event.xproperty.time;
}

// The first number of a numeric property, or `absent`.
long FirstNumber(Display* display, Window window, const char* property, long absent) {
  const std::vector<long> numbers =
      WindowProperty(display, window, XInternAtom(display, property, False)).Longs();
  return numbers.empty() ? absent : numbers.front();
}

}  // namespace

bool HiddenByWindowManager(Display* display, Window window) {
  if (!Shown(display, window)) {
    return true;
  }
  const Atom shaded = XInternAtom(display, "_NET_WM_STATE_SHADED", False);
  const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  const WindowProperty state(display, window, XInternAtom(display, "_NET_WM_STATE", False), 64,
                             XA_ATOM);
  const std::vector<long> atoms = state.Longs();
  return std::any_of(atoms.begin(), atoms.end(), [&](long atom) {
    return static_cast<Atom>(atom) == shaded || static_cast<Atom>(atom) == hidden;
  });
}

void CloseThroughWindowManager(Display* display, Window window) {
  SendToWindowManager(display, window, "_NET_CLOSE_WINDOW", CurrentTime, kFromUser);
}

// openbox activates a window only on the desktop it shows: asked to activate one on another
// desktop, it refuses as it refuses to let a program steal the focus, and marks the window as
// demanding attention instead. It treats every activation as the user's whatever the source
// indication says, and focuses with the time of its own, not the request's; the requests carry
// the server's time all the same, as the conventions ask of a pager.
bool BringBackThroughWindowManager(Display* display, Window window, Seconds limit) {
  const Window root = DefaultRootWindow(display);
  const long desktop = FirstNumber(display, window, "_NET_WM_DESKTOP", kAllDesktops);
  if (desktop != kAllDesktops &&
      desktop != FirstNumber(display, root, "_NET_CURRENT_DESKTOP", desktop)) {
    SendToWindowManager(display, root, "_NET_CURRENT_DESKTOP", desktop,
                        static_cast<long>(ServerTime(display)));
    WaitUntil([&] { return FirstNumber(display, root, "_NET_CURRENT_DESKTOP", -1) == desktop; },
              limit);
  }
  SendToWindowManager(display, window, "_NET_ACTIVE_WINDOW", kFromUser,
                      static_cast<long>(ServerTime(display)));
  return WaitUntil([&] { return !HiddenByWindowManager(display, window); }, limit);
}

}  // namespace proving
