#include "proving/manager_requests.h"

namespace proving {

namespace {

// A request to the window manager about `window`, sent to the root window as the window-manager
// conventions ask.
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

}  // namespace

void CloseThroughWindowManager(Display* display, Window window) {
  SendToWindowManager(display, window, "_NET_CLOSE_WINDOW", CurrentTime, kFromUser);
}

void ActivateThroughWindowManager(Display* display, Window window) {
  SendToWindowManager(display, window, "_NET_ACTIVE_WINDOW", kFromUser, CurrentTime);
}

}  // namespace proving
