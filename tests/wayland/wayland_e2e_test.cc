// The Wayland program (cubewalk-wayland) on a private headless sway, against the X program on a
// private Xvfb with its clock pinned to the same second: the same picture as it starts, after
// walking and in fullscreen; F11 and back, also twice with no pause; hidden on another workspace
// and shown again; Esc, and closing through the compositor, with status 0; no display, a bad
// command line and a compositor that goes away, with freeglut's words and status 1. And the
// port's toolkit under a small GLUT program of its own, for what cubewalk's calls cannot show.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "proving/pictures.h"
#include "proving/program.h"
#include "proving/wayland_session.h"
#include "proving/x_session.h"
#include "scene/scene.h"

namespace proving {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr Seconds kEndLimit{20.0};
// How long a hidden window is watched. Here the time is the behaviour: the processor time used
// over it, read in ticks of 10 ms, against a tenth of it.
constexpr Seconds kHiddenFor{5.0};
constexpr double kHiddenShareLimit = 0.1;
// The fewest times a second a program that goes on must wake while hidden: SDL waits for a frame
// callback about ten frames of the output's refresh, at most a second, then swaps and draws the
// next frame; one stuck waiting for a frame callback that never comes does not wake at all.
constexpr double kHiddenWakesPerSecond = 1.0;
// The keys of the walk, the same on both sides: three steps forward and two to the right.
constexpr char kWalk[] = "wwwdd";
const unsigned long kWalkKeys[] = {XK_w, XK_w, XK_w, XK_d, XK_d};

std::vector<std::string> WaylandCommand(const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> command = {CUBEWALK_WAYLAND_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A socket file at `path`: with `listening`, one that takes connections and never says a word,
// as a compositor that has stopped; otherwise one that nothing listens on, as a compositor that
// died leaves it, where connecting is refused. Returns its descriptor, open while it must listen.
int MakeSocket(const std::string& path, bool listening) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      (listening && listen(fd, 1) != 0)) {
    throw std::runtime_error("cannot make the socket " + path + ": " + std::strerror(errno));
  }
  return fd;
}

// The X program's pictures of the pinned second: as it starts, after the walk, after one step
// back from there, and fullscreen on a 1280 by 1024 screen, under openbox, which makes a
// fullscreen window cover the screen exactly.
struct XPictures {
  Image start;
  Image walked;
  Image stepBack;
  Image fullscreen;
};

XPictures TakeXPictures() {
  VirtualDisplay display{kScreenWidth, kScreenHeight};
  WindowManager manager(display, "openbox");
  ProgramRun program(display);
  const Window window = program.WaitForWindow();
  if (window == 0 || !TakeFocus(display.x(), window)) {
    throw std::runtime_error("the X program's window did not come or take the focus: " +
                             program.Describe());
  }
  XPictures pictures;
  pictures.start = CaptureSteady(display.x(), window);
  TapKey(display.x(), XK_F11);
  if (!WaitForRest(display.x(), window, kScreenWidth, kScreenHeight)) {
    throw std::runtime_error("the X program did not go fullscreen");
  }
  pictures.fullscreen = CaptureSteady(display.x(), window);
  TapKey(display.x(), XK_F11);
  if (!WaitForRest(display.x(), window, kWidth, kHeight)) {
    throw std::runtime_error("the X program did not come back from fullscreen");
  }
  for (const unsigned long key : kWalkKeys) {
    TapKey(display.x(), key);
  }
  pictures.walked = CaptureSteady(display.x(), window);
  TapKey(display.x(), XK_s);
  pictures.stepBack = CaptureSteady(display.x(), window);
  program.StopQuietly();
  return pictures;
}

const XPictures& X() {
  static const XPictures pictures = TakeXPictures();
  return pictures;
}

class WaylandProgram : public ::testing::Test {
 protected:
  // Starts the program with its clock pinned to the tests' second and waits for its window to
  // have the keyboard.
  //
  // Each run gets a compositor of its own: SDL 2.26 crashed (a null keyboard state in its
  // modifiers handler) on the first key of a program started on a seat where one of wtype's
  // keyboards had come and gone before it started.
  void Start(const std::vector<std::string>& arguments = {}) {
    program.reset();
    swayOwned = std::make_unique<HeadlessSway>();
    program = std::make_unique<Process>(WaylandCommand(arguments),
                                        sway().Environment(PinnedTimeEnvironment(kPinnedSecond)));
    ASSERT_TRUE(WaitUntil([&] { return Find().focused || !program->Running(); }, kStartLimit))
        << "no focused window: " << program->Stderr();
    ASSERT_TRUE(program->Running())
        << "ended with " << program->status() << ": " << program->Stderr();
  }

  SwayWindow Find() const {
    SwayWindow window;
    sway().FindWindow(program->pid(), &window);
    return window;
  }

  // Types the keys and waits for the window's fullscreen changes to be `expected`, then for it to
  // rest windowed or fullscreen at the size given.
  void TypeAndWaitFor(const FullscreenWatch& watch, const std::vector<std::string>& keys,
                      const std::vector<bool>& expected) {
    std::vector<bool> changes = watch.Changes(program->pid());
    const size_t before = changes.size();
    sway().Type(keys);
    const bool changed = WaitUntil(
        [&] {
          changes = watch.Changes(program->pid());
          return changes.size() >= before + expected.size();
        },
        kSettleLimit);
    ASSERT_TRUE(changed) << changes.size() - before << " of " << expected.size()
                         << " fullscreen changes";
    EXPECT_EQ(std::vector<bool>(changes.begin() + static_cast<long>(before), changes.end()),
              expected);
  }

  // Waits until the program has drawn the frames a hold on the window's requests lasts after its
  // reshape, which came before the window showed `picture` at rest, as seen from outside: steps
  // forward and back, each of which must change the picture and so be drawn by a frame of its own,
  // ending on a step back to `picture`.
  void WaitForHoldToEnd(const Image& picture) const {
    ASSERT_EQ(sway().WaitForPicture(program->pid(), picture), 0);
    for (int frame = 0; frame < kFramesAfterReshape; frame += 2) {
      sway().Type({"w"});
      ASSERT_TRUE(
          WaitUntil([&] { return CountDifferent(sway().Capture(Find()), picture, kLevels) > 0; },
                    kSettleLimit))
          << "a step changed nothing";
      sway().Type({"s"});
      ASSERT_EQ(sway().WaitForPicture(program->pid(), picture), 0);
    }
  }

  // Waits until the window is windowed or fullscreen at the size given.
  bool WaitForWindow(bool fullscreen, int width, int height) const {
    return WaitUntil(
        [&] {
          const SwayWindow window = Find();
          return window.fullscreen == fullscreen && window.width == width &&
                 window.height == height;
        },
        kSettleLimit);
  }

  // Ends it by its pid: it must still run and have printed nothing.
  void TearDown() override {
    if (program != nullptr) {
      EXPECT_TRUE(program->Running()) << "ended with " << program->status();
      program->Stop();
      EXPECT_EQ(program->Stderr(), "");
      EXPECT_EQ(program->Stdout(), "");
    }
  }

  HeadlessSway& sway() const { return *swayOwned; }

  std::unique_ptr<HeadlessSway> swayOwned;
  std::unique_ptr<Process> program;
};

TEST_F(WaylandProgram, ShowsTheXProgramsPictureInAWindowOfItsOwn) {
  ASSERT_NO_FATAL_FAILURE(Start({"-geometry", "800x600+10+20", "an-argument-it-ignores"}));
  // The program's own size wins over -geometry, as with freeglut on X.
  const SwayWindow window = Find();
  EXPECT_EQ(window.width, kWidth);
  EXPECT_EQ(window.height, kHeight);
  EXPECT_FALSE(window.fullscreen);
  EXPECT_EQ(window.appId, "cubewalk");
  EXPECT_EQ(window.title, "");
  EXPECT_EQ(sway().WaitForPicture(program->pid(), X().start), 0);
}

TEST_F(WaylandProgram, WalksAsTheXProgramWalks) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(sway().WaitForPicture(program->pid(), X().start), 0);
  sway().Type({kWalk});
  EXPECT_EQ(sway().WaitForPicture(program->pid(), X().walked), 0);
  // Upper case, the letters with Control and other special keys do nothing: once the step back
  // typed after them shows, they have all had their turn.
  // The letters are of one direction each, so that a wrong one shows rather than cancels out.
  sway().Type({"WWD"});
  sway().Type({"-M", "ctrl", "wwd", "-m", "ctrl"});
  sway().Type({"-k", "F1", "-k", "Left", "-k", "Up"});
  sway().Type({"s"});
  EXPECT_EQ(sway().WaitForPicture(program->pid(), X().stepBack), 0);
}

TEST_F(WaylandProgram, F11GoesFullscreenAndF11AgainComesBackTo640By480) {
  ASSERT_NO_FATAL_FAILURE(Start());
  for (int trip = 0; trip < 2; ++trip) {
    SCOPED_TRACE("trip " + std::to_string(trip + 1));
    sway().Type({"-k", "F11"});
    ASSERT_TRUE(WaitForWindow(true, kScreenWidth, kScreenHeight))
        << "now " << Find().width << "x" << Find().height << " fullscreen " << Find().fullscreen;
    // The reshape reached the program: it draws the whole screen as the X program does.
    EXPECT_EQ(sway().WaitForPicture(program->pid(), X().fullscreen), 0);
    sway().Type({"-k", "F11"});
    ASSERT_TRUE(WaitForWindow(false, kWidth, kHeight))
        << "now " << Find().width << "x" << Find().height << " fullscreen " << Find().fullscreen;
    EXPECT_EQ(sway().WaitForPicture(program->pid(), X().start), 0);
  }
}

// Two F11 presses with no pause between them reach the program in one pass of its event loop: the
// first asks for fullscreen (or out of it) at once, the second only flips the program's flag until
// the window has carried out the first. Once sway has said both changes, the window must rest
// where the flag says, showing the picture of that size, and a single press goes on switching it.
// From windowed, then from fullscreen. Each press comes after the hold on the window's last change
// has ended, so that the first of two is carried out at once.
TEST_F(WaylandProgram, TwoF11WithNoPauseEndWhereTheFlagSays) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const FullscreenWatch watch(sway());
  const struct {
    const char* from;
    bool fullscreen;
  } cases[] = {{"windowed", false}, {"fullscreen", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("from ") + c.from);
    const int width = c.fullscreen ? kScreenWidth : kWidth;
    const int height = c.fullscreen ? kScreenHeight : kHeight;
    const Image& picture = c.fullscreen ? X().fullscreen : X().start;
    ASSERT_NO_FATAL_FAILURE(WaitForHoldToEnd(picture));
    ASSERT_NO_FATAL_FAILURE(
        TypeAndWaitFor(watch, {"-k", "F11", "-k", "F11"}, {!c.fullscreen, c.fullscreen}));
    ASSERT_TRUE(WaitForWindow(c.fullscreen, width, height))
        << "now " << Find().width << "x" << Find().height << " fullscreen " << Find().fullscreen;
    ASSERT_EQ(sway().WaitForPicture(program->pid(), picture), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForHoldToEnd(picture));
    ASSERT_NO_FATAL_FAILURE(TypeAndWaitFor(watch, {"-k", "F11"}, {!c.fullscreen}));
  }
  ASSERT_TRUE(WaitForWindow(false, kWidth, kHeight));
  EXPECT_EQ(sway().WaitForPicture(program->pid(), X().start), 0);
}

// Hidden on a workspace the output does not show, the window gets no frame callbacks: the program
// goes on, waking now and then, with under a tenth of a core; when the workspace is shown again
// it draws its picture and walks.
TEST_F(WaylandProgram, HiddenItGoesOnQuietlyAndShownAgainItDrawsAndWalks) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(sway().WaitForPicture(program->pid(), X().start), 0);
  sway().ShowWorkspace("2");
  ASSERT_TRUE(WaitUntil([&] { return !Find().visible; }, kSettleLimit));

  const pid_t pid = program->pid();
  const double cpuBefore = CpuSeconds(pid);
  const long wakesBefore = StatusNumber(pid, "voluntary_ctxt_switches");
  const Clock::time_point hidden = Clock::now();
  Sleep(kHiddenFor);
  const double cpu = CpuSeconds(pid) - cpuBefore;
  const long wakes = StatusNumber(pid, "voluntary_ctxt_switches") - wakesBefore;
  const double wall = Seconds(Clock::now() - hidden).count();
  ASSERT_TRUE(program->Running()) << "ended with " << program->status();
  ASSERT_FALSE(Find().visible);
  std::cout << "hidden for " << wall << " s: " << cpu << " s of processor time, " << wakes
            << " wakes\n";
  EXPECT_LT(cpu, kHiddenShareLimit * wall) << "it spins";
  EXPECT_GE(static_cast<double>(wakes), kHiddenWakesPerSecond * wall) << "it hangs";

  sway().ShowWorkspace("1");
  ASSERT_TRUE(WaitUntil([&] { return Find().visible && Find().focused; }, kSettleLimit));
  EXPECT_EQ(sway().WaitForPicture(program->pid(), X().start), 0);
  sway().Type({kWalk});
  EXPECT_EQ(sway().WaitForPicture(program->pid(), X().walked), 0);
}

// Esc, windowed and fullscreen, and the compositor's close: the program ends with 0, silently.
TEST_F(WaylandProgram, EscAndClosingEndItWithStatusZero) {
  const struct {
    const char* what;
    bool fullscreen;
    bool close;
  } cases[] = {{"Esc", false, false}, {"Esc in fullscreen", true, false}, {"close", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Start());
    if (c.fullscreen) {
      sway().Type({"-k", "F11"});
      ASSERT_TRUE(WaitForWindow(true, kScreenWidth, kScreenHeight));
    }
    if (c.close) {
      sway().Close(program->pid());
    } else {
      sway().Type({"-k", "Escape"});
    }
    ASSERT_TRUE(program->WaitForExit(kEndLimit)) << "still running";
    EXPECT_TRUE(WIFEXITED(program->status())) << "signal " << WTERMSIG(program->status());
    EXPECT_EQ(WEXITSTATUS(program->status()), 0);
    EXPECT_EQ(program->Stderr(), "");
    program.reset();
  }
}

// Each ends at once with one line in freeglut's words and status 1: no signal, so no core.
TEST(WaylandProgramFails, WithoutADisplayOrWithABadCommandLine) {
  HeadlessSway sway;
  VirtualDisplay x;
  const TempFolder empty;
  close(MakeSocket(empty.path() + "/wayland-dead", false));
  const int silent = MakeSocket(empty.path() + "/wayland-silent", true);
  // weston's headless back end offers no seat at all, where sway's always has one; SDL 2.26 died
  // of SIGSEGV inside SDL_Init there.
  Process seatless({"weston", "--backend=headless-backend.so", "--use-pixman", "--no-config",
                    "--socket=wayland-seatless"},
                   {"XDG_RUNTIME_DIR=" + empty.path(), "WAYLAND_DISPLAY", "DISPLAY"});
  const auto listensOrEnded = [&] {
    return std::filesystem::exists(empty.path() + "/wayland-seatless") || !seatless.Running();
  };
  ASSERT_TRUE(WaitUntil(listensOrEnded, kStartLimit) && seatless.Running())
      << "weston did not start: " << seatless.Stderr();
  const std::string prefix = std::string("freeglut (") + CUBEWALK_WAYLAND_BINARY + "): ";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string message;
  } cases[] = {
      {"no WAYLAND_DISPLAY",
       {},
       {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + empty.path()},
       "failed to open display 'wayland-0'"},
      {"a display with no compositor",
       {},
       {"WAYLAND_DISPLAY=wayland-77", "XDG_RUNTIME_DIR=" + empty.path()},
       "failed to open display 'wayland-77'"},
      {"a socket nothing listens on",
       {},
       {"WAYLAND_DISPLAY=wayland-dead", "XDG_RUNTIME_DIR=" + empty.path()},
       "failed to open display 'wayland-dead'"},
      {"a socket that never answers",
       {},
       {"WAYLAND_DISPLAY=wayland-silent", "XDG_RUNTIME_DIR=" + empty.path()},
       "failed to open display 'wayland-silent'"},
      {"a compositor with no seat",
       {},
       {"WAYLAND_DISPLAY=wayland-seatless", "XDG_RUNTIME_DIR=" + empty.path()},
       "no seat (keyboard or pointer) on display 'wayland-seatless'"},
      {"-display with no compositor",
       {"-display", "wayland-78"},
       sway.Environment(),
       "failed to open display 'wayland-78'"},
      // An X server at hand is no way out: the port speaks Wayland only.
      {"SDL asked for X",
       {},
       {"WAYLAND_DISPLAY=wayland-77", "XDG_RUNTIME_DIR=" + empty.path(), "SDL_VIDEODRIVER=x11",
        "DISPLAY=" + x.name()},
       "failed to open display 'wayland-77'"},
      {"-geometry last",
       {"-geometry"},
       sway.Environment(),
       "-geometry parameter must be followed by window geometry settings"},
      {"-display last",
       {"-display"},
       sway.Environment(),
       "-display parameter must be followed by display name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Process bad(WaylandCommand(c.arguments), c.environment);
    ASSERT_TRUE(bad.WaitForExit(kEndLimit)) << "still running";
    EXPECT_TRUE(WIFEXITED(bad.status())) << "signal " << WTERMSIG(bad.status());
    EXPECT_EQ(WEXITSTATUS(bad.status()), 1);
    EXPECT_EQ(bad.Stderr(), prefix + c.message + "\n");
    EXPECT_EQ(bad.Stdout(), "");
  }
  EXPECT_TRUE(ClientWindows(x.x()).empty());
  close(silent);
}

// glutReshapeWindow and glutPositionWindow each leave fullscreen, as freeglut's do: the first at
// the size it asks for, the second at the size the window had. cubewalk calls both, one after the
// other, and SDL keeps a size asked for in fullscreen for when it ends, so cubewalk's own tests
// cannot tell whether each does it; the toolkit's probe calls each alone.
TEST(WaylandToolkit, ASizeOrAPositionAloneLeavesFullscreen) {
  const struct {
    const char* call;
    const char* key;
    int width;
    int height;
  } cases[] = {{"glutReshapeWindow", "r", 400, 300}, {"glutPositionWindow", "p", 320, 240}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // A compositor of its own for each program, as in the fixture above.
    HeadlessSway sway;
    Process probe({CUBEWALK_WAYLAND_PROBE}, sway.Environment());
    SwayWindow window;
    const auto rests = [&](bool fullscreen, int width, int height) {
      return WaitUntil(
          [&] {
            return sway.FindWindow(probe.pid(), &window) && window.focused &&
                   window.fullscreen == fullscreen && window.width == width &&
                   window.height == height;
          },
          kSettleLimit);
    };
    ASSERT_TRUE(rests(false, 320, 240)) << "no window: " << probe.Stderr();
    sway.Type({"-k", "F11"});
    ASSERT_TRUE(rests(true, kScreenWidth, kScreenHeight))
        << "now " << window.width << "x" << window.height << " fullscreen " << window.fullscreen;
    sway.Type({c.key});
    EXPECT_TRUE(rests(false, c.width, c.height))
        << "now " << window.width << "x" << window.height << " fullscreen " << window.fullscreen;
    EXPECT_TRUE(probe.Running()) << "ended with " << probe.status() << ": " << probe.Stderr();
  }
}

TEST(WaylandProgramFails, WhenTheCompositorGoesAway) {
  HeadlessSway sway;
  Process program(WaylandCommand(), sway.Environment());
  ASSERT_TRUE(WaitUntil(
      [&] {
        SwayWindow window;
        return sway.FindWindow(program.pid(), &window) || !program.Running();
      },
      kStartLimit));
  const std::string display = sway.displayName();
  sway.Stop();
  ASSERT_TRUE(program.WaitForExit(kEndLimit)) << "still running";
  EXPECT_TRUE(WIFEXITED(program.status())) << "signal " << WTERMSIG(program.status());
  EXPECT_EQ(WEXITSTATUS(program.status()), 1);
  const std::string said = std::string("freeglut (") + CUBEWALK_WAYLAND_BINARY +
                           "): lost the connection to Wayland display '" + display + "': ";
  EXPECT_EQ(program.Stderr().rfind(said, 0), 0u) << program.Stderr();
  EXPECT_EQ(FirstLine(program.Stderr()) + "\n", program.Stderr()) << "more than one line";
}

}  // namespace
}  // namespace proving
