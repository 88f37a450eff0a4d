/*
 * Finds the program's windows on an X display by walking the whole tree from the root and testing
 * the properties of each window. ClientWindows combines that walk with the test for the program's
 * own windows, and WaitForClientWindow repeats it until exactly one is left. WindowProperty does
 * the property reads and owns the memory Xlib returns for them. Windows may vanish during a walk,
 * so a failed request counts as "not there"; this needs an X error handler that returns, as Xlib's
 * default one ends the process.
 */
#include "proving/window_tree.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>
#include <sstream>

namespace proving {

bool HasProperty(Display* display, Window window, Atom property) {
  // Asks for 0 longs, so the value itself is not transferred.
  return WindowProperty(display, window, property, 0).present();
}

bool Shown(Display* display, Window window) {
  XWindowAttributes attributes{};
  // IsViewable also requires every ancestor to be mapped, so a mapped window inside an unmapped
  // frame does not count as shown.
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

namespace {

// The toolkit's windows carry the client properties WM_PROTOCOLS and WM_LOCALE_NAME. So do some
// of a window manager's own (a task bar, say), but those have the manager's class hint, while the
// toolkit sets none.
bool IsProgramWindow(Display* display, Window window, Atom protocols, Atom locale) {
  if (!HasProperty(display, window, protocols) || !HasProperty(display, window, locale)) {
    return false;
  }
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) {
    return true;
  }
  // Compared before the frees below, since Xlib allocated both strings for the caller.
  const bool ours = hint.res_name != nullptr && std::strcmp(hint.res_name, "cubewalk") == 0;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return ours;
}

// Calls `visit` for the window and every window below it, parents before their children.
void VisitTree(Display* display, Window window, const std::function<void(Window)>& visit) {
  visit(window);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // Fails if the window has gone since it was listed; its subtree is then skipped and the walk
  // goes on with its siblings.
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
    return;
  }
  for (unsigned int i = 0; i < count; ++i) {
    VisitTree(display, children[i], visit);
  }
  if (children != nullptr) {
    XFree(children);
  }
}

}  // namespace

std::vector<Window> ViewableWindows(Display* display, const std::function<bool(Window)>& matches) {
  // Makes the server process the requests already sent on this connection, so that the walk sees
  // their effect.
  XSync(display, False);
  std::vector<Window> found;
  VisitTree(display, DefaultRootWindow(display), [&](Window window) {
    // Visibility is tested first, so `matches` is asked only about windows that are shown.
    if (Shown(display, window) && matches(window)) {
      found.push_back(window);
    }
  });
  return found;
}

// `longs` counts units of 32 bits, so 64 reads at most 256 bytes. A longer value is cut there, and
// the rest, counted in `after`, is not fetched.
WindowProperty::WindowProperty(Display* display, Window window, Atom property, long longs,
                               Atom type) {
  unsigned long after = 0;
  if (XGetWindowProperty(display, window, property, 0, longs, False, type, &type_, &format_,
                         &items_, &after, &data_) != Success) {
    // After a failed request the object reads like an absent property, and the null data_ leaves
    // the destructor nothing to free.
    type_ = None;
    items_ = 0;
    data_ = nullptr;
  }
}

WindowProperty::~WindowProperty() {
  if (data_ != nullptr) {
    XFree(data_);
  }
}

std::string WindowProperty::Text() const {
  return data_ != nullptr && format_ == 8 ? std::string(reinterpret_cast<char*>(data_), items_)
                                          : "";
}

std::vector<long> WindowProperty::Longs() const {
  if (data_ == nullptr || format_ != 32) {
    return {};
  }
  // Xlib returns items of format 32 as C longs whatever their size, so on a 64-bit machine three
  // atoms take 24 bytes, not 12.
  const auto* values = reinterpret_cast<const long*>(data_);
  return {values, values + items_};
}

std::vector<Window> ClientWindows(Display* display) {
  // The atoms are looked up once for the whole walk, which saves a round trip for every window.
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom locale = XInternAtom(display, "WM_LOCALE_NAME", False);
  return ViewableWindows(
      display, [&](Window window) { return IsProgramWindow(display, window, protocols, locale); });
}

namespace {

void DescribeWindow(Display* display, Window window, Atom protocols, std::ostringstream& out) {
  XWindowAttributes attributes{};
  // Asks for less than IsProgramWindow does and includes unmapped windows, so a failure message
  // also shows the windows that were passed over.
  if (HasProperty(display, window, protocols) &&
      XGetWindowAttributes(display, window, &attributes) != 0) {
    // Back to decimal after the id, or a width of 800 would be printed as 320.
    out << "0x" << std::hex << window << std::dec << " " << attributes.width << "x"
        << attributes.height
        << (attributes.map_state == IsViewable   ? " viewable"
            : attributes.map_state == IsUnmapped ? " unmapped"
                                                 : " unviewable");
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) != 0) {
      out << " class " << (hint.res_name != nullptr ? hint.res_name : "");
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    const WindowProperty state(display, window, XInternAtom(display, "_NET_WM_STATE", False), 64,
                               XA_ATOM);
    for (const long atom : state.Longs()) {
      char* name = XGetAtomName(display, static_cast<Atom>(atom));
      out << " " << (name != nullptr ? name : "?");
      XFree(name);
    }
    out << "\n";
  }
}

}  // namespace

std::string DescribeClientWindows(Display* display) {
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  std::ostringstream out;
  VisitTree(display, DefaultRootWindow(display),
            [&](Window window) { DescribeWindow(display, window, protocols, out); });
  return out.str();
}

Window WaitForClientWindow(Display* display, Seconds limit) {
  Window window = 0;
  WaitUntil(
      [&] {
        const std::vector<Window> windows = ClientWindows(display);
        // Two matching windows count as none, so the wait goes on until one of them is gone; at
        // the limit the result is 0.
        window = windows.size() == 1 ? windows.front() : 0;
        return window != 0;
      },
      limit);
  return window;
}

// Text() is "" for a missing name as well as for an empty one; *present tells them apart.
std::string WindowName(Display* display, Window window, bool* present) {
  const WindowProperty name(display, window, XA_WM_NAME);
  *present = name.present();
  return name.Text();
}

}  // namespace proving
