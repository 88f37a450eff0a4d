#include "tests/e2e/harness.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/e2e/frames.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

constexpr Seconds kPollInterval{0.005};
constexpr Seconds kServerStartLimit{10.0};
constexpr int kServerAttempts = 3;
constexpr Seconds kCaptureSpacing{0.05};
constexpr Seconds kGroupEndLimit{2.0};

// An X error (a window that went away between listing and asking, say) is not a test failure.
int IgnoreXError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

bool HasProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int result = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType,
                                        &type, &format, &items, &after, &data);
  if (data != nullptr) {
    XFree(data);
  }
  return result == Success && type != None;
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

}  // namespace

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/cubewalk-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder like " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitUntil(const std::function<bool()>& condition, Seconds limit) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
  while (!condition()) {
    if (Clock::now() > deadline) {
      return false;
    }
    Sleep(kPollInterval);
  }
  return true;
}

void Sleep(Seconds duration) {
  std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(duration));
}

Process::Process(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment)
    : outPath_(files_.path() + "/out"), errPath_(files_.path() + "/err") {
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    // Its own process group, so that nothing it starts outlives the test either.
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& entry : environment) {
      putenv(strdup(entry.c_str()));
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "exec %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  // Set from this side too, so that the group exists before the destructor may signal it.
  setpgid(pid_, pid_);
}

Process::~Process() {
  if (reaped_) {
    return;
  }
  // The whole group goes, with a window manager's helpers (a message box, a session bus). It is
  // asked first, so that they can clean up after themselves (a session bus removes its socket
  // from /tmp); what is left after a moment is killed: fluxbox, for one, outlives SIGTERM.
  kill(-pid_, SIGTERM);
  kill(pid_, SIGTERM);
  if (!WaitUntil([this] { return !Running() && kill(-pid_, 0) != 0; }, kGroupEndLimit)) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    if (!reaped_) {
      waitpid(pid_, &status_, 0);
    }
  }
}

bool Process::Running() {
  if (reaped_) {
    return false;
  }
  if (waitpid(pid_, &status_, WNOHANG) == pid_) {
    reaped_ = true;
  }
  return !reaped_;
}

bool Process::WaitForExit(Seconds limit) {
  return WaitUntil([this] { return !Running(); }, limit);
}

void Process::Signal(int signal_number) const {
  if (!reaped_) {
    kill(pid_, signal_number);
  }
}

std::string Process::Stdout() const { return ReadFile(outPath_); }
std::string Process::Stderr() const { return ReadFile(errPath_); }

namespace {

// Starts Xvfb and returns the display number it chose, or "" if it named none in time. Xvfb
// writes the number to a descriptor once it accepts connections: the write end of a pipe, which
// the child keeps through exec.
std::string StartServer(std::unique_ptr<Process>& server, const std::string& screen) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
  server = std::make_unique<Process>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                               screen, "-nolisten", "tcp", "-noreset"},
      std::vector<std::string>{});
  close(pipeFds[1]);
  std::string number;
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(kServerStartLimit);
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  char c = 0;
  while (Clock::now() < deadline) {
    const ssize_t got = read(pipeFds[0], &c, 1);
    if (got == 1 && c != '\n') {
      number += c;
    } else if (got == 1 || got == 0) {
      break;
    } else {
      Sleep(kPollInterval);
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
  server_->Signal(SIGTERM);
  if (!server_->WaitForExit(Seconds{5.0})) {
    server_->Signal(SIGKILL);
    server_->WaitForExit(Seconds{5.0});
  }
}

std::vector<std::string> ProgramCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {CUBEWALK_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::vector<std::string> DisplayEnvironment(const VirtualDisplay& display,
                                            std::vector<std::string> more) {
  more.push_back("DISPLAY=" + display.name());
  return more;
}

std::string FakeTimePreload() {
  for (const char* path :
       {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
        "/usr/lib/faketime/libfaketime.so.1", "/usr/lib64/faketime/libfaketime.so.1"}) {
    if (access(path, R_OK) == 0) {
      return path;
    }
  }
  throw std::runtime_error("libfaketime not found (Debian package faketime)");
}

std::vector<std::string> FakeTimeEnvironment(const std::string& when) {
  return {"LD_PRELOAD=" + FakeTimePreload(), "FAKETIME=@" + when};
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
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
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
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False,
                       XA_ATOM, &type, &format, &items, &after, &data);
    for (unsigned long i = 0; i < items && format == 32; ++i) {
      char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
      out << " " << (name != nullptr ? name : "?");
      XFree(name);
    }
    if (data != nullptr) {
      XFree(data);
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

std::string WindowName(Display* display, Window window, bool* present) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format,
                     &items, &after, &data);
  *present = type != None;
  std::string name = data != nullptr ? std::string(reinterpret_cast<char*>(data), items) : "";
  if (data != nullptr) {
    XFree(data);
  }
  return name;
}

Image Capture(Display* display, Window window) {
  XSync(display, False);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  Image image;
  XImage* shot = XGetImage(display, window, 0, 0, static_cast<unsigned int>(attributes.width),
                           static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
  if (shot == nullptr) {
    return image;
  }
  image.width = attributes.width;
  image.height = attributes.height;
  image.pixels.reserve(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const unsigned long value = XGetPixel(shot, x, y);
      image.pixels.push_back({static_cast<int>((value >> 16) & 0xFF),
                              static_cast<int>((value >> 8) & 0xFF),
                              static_cast<int>(value & 0xFF)});
    }
  }
  XDestroyImage(shot);
  return image;
}

int CountDifferent(const Image& a, const Image& b, int tolerance) {
  if (a.width != b.width || a.height != b.height) {
    return a.width * a.height + b.width * b.height;
  }
  int count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const Pixel& p = a.pixels[i];
    const Pixel& q = b.pixels[i];
    if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance ||
        std::abs(p.b - q.b) > tolerance) {
      ++count;
    }
  }
  return count;
}

Image CaptureSteady(Display* display, Window window, Seconds limit) {
  // Only what the program has drawn counts: each capture waits for a frame presented after the
  // one before it, so a window that has not shown a frame yet (its unset contents look the same
  // every time) is never taken for a steady picture. Captures are also some frames apart, so
  // that input just sent has reached the program and shows.
  FrameCounter frames(DisplayString(display), window);
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
  long framesAtLast = 0;
  Image last;
  int lastDifference = -1;
  while (Clock::now() < deadline) {
    Sleep(kCaptureSpacing);
    const long shown = frames.Frames();
    if (shown == framesAtLast) {
      continue;
    }
    Image next = Capture(display, window);
    lastDifference = last.width > 0 ? CountDifferent(last, next, 0) : -1;
    framesAtLast = shown;
    last = std::move(next);
    if (last.width > 0 && lastDifference == 0) {
      return last;
    }
  }
  std::ostringstream saw;
  saw << "no steady picture within " << limit.count() << " s: " << framesAtLast << " frames shown";
  if (lastDifference >= 0) {
    saw << "; the last two captures (" << last.width << "x" << last.height << ") differ in "
        << lastDifference << " pixels";
  }
  throw std::runtime_error(saw.str());
}

void SavePpm(const Image& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (const Pixel& p : image.pixels) {
    out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
  }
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

}  // namespace e2e
