#include "proving/x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace proving {

namespace {

constexpr Seconds kServerStartLimit{10.0};
constexpr int kServerAttempts = 3;
constexpr Seconds kManagerStartLimit{10.0};

// An X error (a window that went away between listing and asking, say) is not a test failure.
int IgnoreXError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

bool HasProperty(Display* display, Window window, Atom property) {
  return WindowProperty(display, window, property, 0).present();
}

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

// Starts Xvfb and returns the display number it chose, or "" if it named none in time. Xvfb
// writes the number to a descriptor once it accepts connections: the write end of a pipe, the
// one descriptor the child is given on purpose.
std::string StartServer(std::unique_ptr<Process>& server, const std::string& screen) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error("pipe failed");
  }
  server = std::make_unique<Process>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(Process::kPassedFd), "-screen",
                               "0", screen, "-nolisten", "tcp", "-noreset"},
      std::vector<std::string>{}, pipeFds[1]);
  close(pipeFds[1]);
  std::string number;
  const Clock::time_point deadline = DeadlineIn(kServerStartLimit);
  char c = 0;
  while (Clock::now() < deadline) {
    const ssize_t got = read(pipeFds[0], &c, 1);
    if (got == 1 && c != '\n') {
      number += c;
    } else if (got == 1 || got == 0) {
      break;
    } else {
      Sleep(Seconds{0.005});
    }
  }
  close(pipeFds[0]);
  return number;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height) {
  XSetErrorHandler(IgnoreXError);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // Xvfb picks a free display number itself, but a server that is just ending elsewhere on the
  // machine can still remove the socket of a new one that took its number: then start another.
  for (int attempt = 0; attempt < kServerAttempts && display_ == nullptr; ++attempt) {
    if (server_ != nullptr) {
      Stop();
    }
    const std::string number = StartServer(server_, screen);
    if (!number.empty()) {
      name_ = ":" + number;
      display_ = XOpenDisplay(name_.c_str());
    }
  }
  if (display_ == nullptr) {
    const std::string errors = server_->Stderr();
    Stop();
    throw std::runtime_error("no Xvfb could be started and reached: " + errors);
  }
}

VirtualDisplay::~VirtualDisplay() { Stop(); }

void VirtualDisplay::Stop() {
  if (display_ != nullptr) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
  server_->Stop();
}

std::vector<std::string> DisplayEnvironment(const VirtualDisplay& display,
                                            std::vector<std::string> more) {
  more.push_back("DISPLAY=" + display.name());
  return more;
}

std::vector<std::string> WindowManagerCommand(const std::string& name) {
  if (name == "openbox") {
    return {"openbox", "--sm-disable"};
  }
  if (name == "xfwm4") {
    // It needs a session bus, which dbus-run-session starts and ends with it.
    return {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"};
  }
  return {name};
}

std::vector<std::string> WindowManagerEnvironment(const VirtualDisplay& display,
                                                  const TempFolder& home) {
  const std::string& path = home.path();
  return DisplayEnvironment(display, {"HOME=" + path, "XDG_CONFIG_HOME=" + path + "/.config",
                                      "XDG_CACHE_HOME=" + path + "/.cache",
                                      "XDG_DATA_HOME=" + path + "/.local/share", "NO_AT_BRIDGE=1"});
}

bool WaitForWindowManager(Display* display, Seconds limit) {
  const Clock::time_point deadline = DeadlineIn(limit);
  const Window root = DefaultRootWindow(display);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  if (!WaitUntil([&] { return HasProperty(display, root, check); }, limit)) {
    return false;
  }
  // A manager that has just announced itself may still be starting up, and openbox can lose a
  // request to map a window that comes in then: the window stays unmapped for good. So wait until
  // it has managed (given the ICCCM state to) a window of the test's own, asking again if need be.
  const Atom state = XInternAtom(display, "WM_STATE", False);
  const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  bool managed = false;
  while (!managed && Clock::now() < deadline) {
    XMapWindow(display, probe);
    XSync(display, False);
    managed = WaitUntil([&] { return HasProperty(display, probe, state); }, Seconds{1.0});
    if (!managed) {
      XUnmapWindow(display, probe);
      XSync(display, False);
    }
  }
  XDestroyWindow(display, probe);
  XSync(display, False);
  return managed;
}

// Settings a manager reads from its fresh home folder. fluxbox's style would have it set a
// wallpaper, and with no program for that installed it pops up a message box some time after it
// starts, which takes the keyboard focus from the window under test: its overlay says to leave
// the background alone.
std::vector<std::string> PreparedEnvironment(const VirtualDisplay& display, const TempFolder& home,
                                             const std::string& name) {
  if (name == "fluxbox") {
    std::filesystem::create_directories(home.path() + "/.fluxbox");
    std::ofstream(home.path() + "/.fluxbox/overlay") << "background: none\n";
  }
  return WindowManagerEnvironment(display, home);
}

WindowManager::WindowManager(const VirtualDisplay& display, const std::string& name)
    : process_(WindowManagerCommand(name), PreparedEnvironment(display, home_, name)) {
  if (!WaitForWindowManager(display.x(), kManagerStartLimit)) {
    throw std::runtime_error(name + " did not manage the screen: " + process_.Stderr());
  }
}

WindowProperty::WindowProperty(Display* display, Window window, Atom property, long longs,
                               Atom type) {
  unsigned long after = 0;
  if (XGetWindowProperty(display, window, property, 0, longs, False, type, &type_, &format_,
                         &items_, &after, &data_) != Success) {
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
  const auto* values = reinterpret_cast<const long*>(data_);
  return {values, values + items_};
}

std::vector<Window> ClientWindows(Display* display) {
  XSync(display, False);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom locale = XInternAtom(display, "WM_LOCALE_NAME", False);
  std::vector<Window> found;
  VisitTree(display, DefaultRootWindow(display), [&](Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) != 0 &&
        attributes.map_state == IsViewable && IsProgramWindow(display, window, protocols, locale)) {
      found.push_back(window);
    }
  });
  return found;
}

namespace {

void DescribeWindow(Display* display, Window window, Atom protocols, std::ostringstream& out) {
  XWindowAttributes attributes{};
  if (HasProperty(display, window, protocols) &&
      XGetWindowAttributes(display, window, &attributes) != 0) {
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
        window = windows.size() == 1 ? windows.front() : 0;
        return window != 0;
      },
      limit);
  return window;
}

bool HasFocus(Display* display, Window window) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const Window root = DefaultRootWindow(display);
  while (focus != None && focus != PointerRoot && focus != root) {
    if (focus == window) {
      return true;
    }
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    Window ignored = None;
    if (XQueryTree(display, focus, &ignored, &parent, &children, &count) == 0) {
      return false;
    }
    if (children != nullptr) {
      XFree(children);
    }
    focus = parent;
  }
  return false;
}

Placement PlacementOf(Display* display, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

Placement WaitForRest(Display* display, Window window, int width, int height) {
  WaitUntil(
      [&] {
        const Placement p = PlacementOf(display, window);
        return p.width == width && p.height == height;
      },
      Seconds{5.0});
  Placement last = PlacementOf(display, window);
  WaitUntil(
      [&] {
        Sleep(Seconds{0.2});
        const Placement now = PlacementOf(display, window);
        const bool resting = now == last;
        last = now;
        return resting;
      },
      Seconds{5.0});
  return last;
}

bool TakeFocus(Display* display, Window window) {
  constexpr Seconds kFocusLimit{3.0};
  if (WaitUntil([&] { return HasFocus(display, window); }, kFocusLimit)) {
    return true;
  }
  PressButton(display, 1, true);
  PressButton(display, 1, false);
  return WaitUntil([&] { return HasFocus(display, window); }, kFocusLimit);
}

std::string WindowName(Display* display, Window window, bool* present) {
  const WindowProperty name(display, window, XA_WM_NAME);
  *present = name.present();
  return name.Text();
}

void MovePointer(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
}

void PointInto(Display* display, Window window) {
  const Placement placement = PlacementOf(display, window);
  MovePointer(display, placement.x + placement.width / 2, placement.y + placement.height / 2);
}

void TapKey(Display* display, unsigned long keysym, bool shift) {
  TapKeyCode(display, XKeysymToKeycode(display, keysym), shift);
}

void PressButton(Display* display, unsigned int button, bool down) {
  XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
  XSync(display, False);
}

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

std::vector<KeyCode> MappedKeys(Display* display) {
  int first = 0;
  int last = 0;
  XDisplayKeycodes(display, &first, &last);
  std::vector<KeyCode> keys;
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
    XSync(display, False);
    Sleep(apart);
  }
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
}

}  // namespace proving
