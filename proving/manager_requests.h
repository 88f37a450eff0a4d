// Requests to a window manager, as a task bar or a close button sends them.
#pragma once

#include <X11/Xlib.h>

namespace proving {

// Asks the window manager to close `window` as its close button would: a _NET_CLOSE_WINDOW
// message to the root window, which the manager answers by sending the client WM_DELETE_WINDOW.
void CloseThroughWindowManager(Display* display, Window window);
// Asks the window manager to bring `window` back and give it the focus, as a task bar does: a
// _NET_ACTIVE_WINDOW message, which also undoes iconifying and shading.
void ActivateThroughWindowManager(Display* display, Window window);

}  // namespace proving
