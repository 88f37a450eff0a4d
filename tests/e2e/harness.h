// Running the real program on a private virtual X display: starting and ending the processes,
// finding the window, reading its pixels back and sending real key and pointer events (XTEST).
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

using Seconds = std::chrono::duration<double>;

// How long the program may take to show its window.
inline constexpr Seconds kStartLimit{10.0};
// The screen of a virtual display, unless a test asks for another.
inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 1024;
// Tolerance of pixel checks, in levels of 255: another rasteriser rounds a little differently.
inline constexpr int kLevels = 3;
// A start second whose arrangement leaves the lower half of the window mostly open floor.
inline constexpr char kPinnedSecond[] = "2026-01-01 00:00:03";

// A folder of its own under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A whole file's bytes ("" if it cannot be read).
std::string ReadFile(const std::string& path);

// Polls `condition` every few milliseconds until it holds or `limit` passes.
bool WaitUntil(const std::function<bool()>& condition, Seconds limit);
void Sleep(Seconds duration);

// A child process in a process group of its own, with its standard output and error kept in
// files of a temporary folder. The destructor kills the group (SIGKILL) if the process still
// runs, reaps it and removes the folder, so no test leaves a process or a file behind.
class Process {
 public:
  // `environment` entries ("NAME=value") are added to this process's environment.
  Process(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // Waits for the end; true if it ended in time. The wait status is then in status().
  bool WaitForExit(Seconds limit);
  int status() const { return status_; }
  void Signal(int signal_number) const;
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  TempFolder files_;
  std::string outPath_;
  std::string errPath_;
};

// A private Xvfb with a 24-bit screen, on a display number it picks itself, and a connection
// to it.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = kScreenWidth, int height = kScreenHeight);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }  // ":N"
  Display* x() const { return display_; }
  Process& server() { return *server_; }
  // Ends the server now (the connection is closed first).
  void Stop();

 private:
  std::string name_;
  Display* display_ = nullptr;
  std::unique_ptr<Process> server_;
};

// The program under test, started on `display` with extra arguments and environment.
std::vector<std::string> ProgramCommand(const std::vector<std::string>& arguments = {});
std::vector<std::string> DisplayEnvironment(const VirtualDisplay& display,
                                            std::vector<std::string> more = {});
// The environment that starts a program's clock at `when` ("2026-01-01 00:00:00") and lets it run.
std::string FakeTimePreload();
std::vector<std::string> FakeTimeEnvironment(const std::string& when);

// The command that starts a window manager (Debian's openbox, xfwm4, fluxbox or icewm), and a
// wait until it manages the screen.
std::vector<std::string> WindowManagerCommand(const std::string& name = "openbox");
// The environment a window manager runs with: the display, and a home folder of its own (the
// XDG folders in it), so that it reads no settings of the user's and writes none; and no
// accessibility bus, which would outlive it.
std::vector<std::string> WindowManagerEnvironment(const VirtualDisplay& display,
                                                  const TempFolder& home);
bool WaitForWindowManager(Display* display, Seconds limit);

// The program's windows: viewable windows with the toolkit's client properties, anywhere in the
// tree (under a window manager they sit inside its frames).
std::vector<Window> ClientWindows(Display* display);
// Every window with the client property WM_PROTOCOLS, with its placement, map state, class hint
// and window-manager state, one to a line: what a test saw when no program window showed.
std::string DescribeClientWindows(Display* display);
// Waits for exactly one such window and returns it (0 on time-out).
Window WaitForClientWindow(Display* display, Seconds limit);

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
// Whether the keyboard focus is on the window or on a window inside it.
bool HasFocus(Display* display, Window window);
// Position relative to the root window, and size.
Placement PlacementOf(Display* display, Window window);
// The title property as text; `present` tells whether the property exists at all.
std::string WindowName(Display* display, Window window, bool* present);

struct Pixel {
  int r;
  int g;
  int b;
};
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;
  const Pixel& At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};
// A pixel that shows a cube's colour rather than the greys of floor, sky and fog.
inline bool Coloured(const Pixel& p) {
  return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 12;
}
Image Capture(Display* display, Window window);
// Pixels that differ in some channel by more than `tolerance` levels.
int CountDifferent(const Image& a, const Image& b, int tolerance);
// Waits until two captures, each taken after a new frame of the program's, agree, and returns
// the last. Throws, saying what it saw, if that takes longer than `limit`.
Image CaptureSteady(Display* display, Window window, Seconds limit = Seconds{5.0});
// Writes a binary PPM, for looking at what a failing test saw.
void SavePpm(const Image& image, const std::string& path);

// Real input through XTEST. The pointer is moved into the window first, since without a window
// manager keys go to the window under the pointer.
void MovePointer(Display* display, int x, int y);
void PointInto(Display* display, Window window);
void TapKey(Display* display, unsigned long keysym, bool shift = false);
void PressButton(Display* display, unsigned int button, bool down);

// Asks the window manager to close `window` as its close button would: a _NET_CLOSE_WINDOW
// message to the root window, which the manager answers by sending the client WM_DELETE_WINDOW.
void CloseThroughWindowManager(Display* display, Window window);
// Asks the window manager to bring `window` back and give it the focus, as a task bar does: a
// _NET_ACTIVE_WINDOW message, which also undoes iconifying and shading.
void ActivateThroughWindowManager(Display* display, Window window);

// The keys of the server's keyboard map that have a symbol, as key codes.
std::vector<KeyCode> MappedKeys(Display* display);
// Presses and releases one key by its code, with Shift held around it if asked.
void TapKeyCode(Display* display, KeyCode code, bool shift);

}  // namespace e2e
