// Requests to a window manager, as a task bar, a pager or a close button sends them.
#pragma once

#include <X11/Xlib.h>

#include "proving/process.h"

namespace proving {

// Asks the window manager to close `window` as its close button would: a _NET_CLOSE_WINDOW
// message to the root window, which the manager answers by sending the client WM_DELETE_WINDOW.
void CloseThroughWindowManager(Display* display, Window window);
// Whether a window manager hides the window: it is not viewable (iconified, or on a desktop other
// than the one shown), or the manager says it is shaded or hidden, which leaves it mapped in a
// frame that shows only its title bar.
bool HiddenByWindowManager(Display* display, Window window);
// Undoes what a window manager may have done to hide `window` (iconified it, shaded it, shown
// another desktop than the window's, or moved the window to another desktop), as a user does with
// a pager and a task bar: shows the window's desktop (a _NET_CURRENT_DESKTOP message), then
// activates the window (_NET_ACTIVE_WINDOW), which uniconifies and unshades it and gives it the
// focus. Waits until it is no longer hidden and says whether it is. A window its program has
// unmapped (withdrawn) is left as it is: the manager no longer manages it, and nothing here maps
// it again.
bool BringBackThroughWindowManager(Display* display, Window window, Seconds limit);

}  // namespace proving
