// The real program started wrongly, bombarded with input and cut off from outside: it ends soundly
// with the toolkit's own word, or it keeps running and drawing, one window, printing nothing.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "proving/pictures.h"
#include "proving/process.h"
#include "proving/program.h"
#include "proving/x_session.h"

namespace proving {
namespace {

constexpr Seconds kEndLimit{5.0};

// Nothing listens there: display numbers from -displayfd start at 0 and count up.
const char kNoServer[] = ":9999";

// An argument near the kernel's limit for one argument (128 KiB).
std::string LongArgument() { return std::string(100000, 'x'); }
const char kNotUtf8[] = "\xff\xfe\x80 \xc3\x28 \xed\xa0\x80";

Seconds Since(Clock::time_point start) { return Clock::now() - start; }

// The start of a program's output, enough to read in a failure without pages of a long argument.
std::string Head(const std::string& output) { return output.substr(0, 300); }

// An entry without '=' removes the variable from the child's environment (glibc's putenv).
const char kNoDisplay[] = "DISPLAY";

class Robustness : public ::testing::Test {
 public:
  Window StartProgram(const std::vector<std::string>& arguments = {}) {
    program = std::make_unique<ProgramRun>(display, arguments);
    const Window window = program->WaitForWindow();
    EXPECT_NE(window, 0u) << program->Describe();
    return window;
  }

  // Ends the program by its pid; it must still run then and have printed nothing.
  void StopProgram() const { ASSERT_EQ(program->StopQuietly(), ""); }

  VirtualDisplay display{kScreenWidth, kScreenHeight};
  std::unique_ptr<WindowManager> manager;
  std::unique_ptr<ProgramRun> program;
};

// Each of these ends at once with freeglut's own message and status 1: no signal, so no core.
TEST_F(Robustness, BadCommandLinesEndQuicklyWithTheToolkitsMessage) {
  const std::string ours = "DISPLAY=" + display.name();
  const std::string prefix = "freeglut (" + ProgramCommand().front() + "): ";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string environment;
    std::string message;  // what stderr starts with, after the prefix
  };
  const Case cases[] = {
      {"no DISPLAY", {}, kNoDisplay, "failed to open display ''"},
      {"DISPLAY with no server",
       {},
       std::string("DISPLAY=") + kNoServer,
       std::string("failed to open display '") + kNoServer + "'"},
      {"-display with no server",
       {"-display", kNoServer},
       kNoDisplay,
       std::string("failed to open display '") + kNoServer + "'"},
      {"-display last", {"-display"}, ours, "-display parameter must be followed by display name"},
      {"-geometry last",
       {"-geometry"},
       ours,
       "-geometry parameter must be followed by window geometry settings"},
      {"-display with a long name",
       {"-display", LongArgument()},
       kNoDisplay,
       "failed to open display '" + LongArgument() + "'"},
      {"-display not UTF-8",
       {"-display", kNotUtf8},
       kNoDisplay,
       std::string("failed to open display '") + kNotUtf8 + "'"},
      {"unknown, long and not UTF-8 with no display",
       {"--no-such-option", "-x", LongArgument(), kNotUtf8},
       kNoDisplay,
       "failed to open display ''"},
      // This server offers no indirect GLX: the context cannot be made after the window is.
      {"-indirect", {"-indirect"}, ours, "Unable to create OpenGL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = Clock::now();
    Process bad(ProgramCommand(c.arguments), {c.environment});
    ASSERT_TRUE(bad.WaitForExit(kEndLimit)) << "still running";
    std::cout << c.what << ": ended after " << Since(start).count() << " s\n";
    EXPECT_TRUE(WIFEXITED(bad.status())) << "signal " << WTERMSIG(bad.status());
    EXPECT_EQ(WEXITSTATUS(bad.status()), 1);
    EXPECT_EQ(bad.Stderr().rfind(prefix + c.message, 0), 0u) << Head(bad.Stderr());
    EXPECT_EQ(Head(bad.Stdout()), "");
  }
  EXPECT_TRUE(ClientWindows(display.x()).empty());
}

// The toolkit takes its own options and leaves the rest; the program reads none of it, and its
// own size and position win over a -geometry.
TEST_F(Robustness, OrdinaryAndOddExtraArgumentsAreIgnored) {
  const std::vector<std::vector<std::string>> cases = {
      {"hello", "world"}, {"--no-such-option", "-x", "--", "-"}, {LongArgument()},
      {kNotUtf8},         {"-geometry", "not-a-geometry"},       {"-geometry", "1x1+5000+5000"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.front().substr(0, 20));
    const Window window = StartProgram(arguments);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(ClientWindows(display.x()).size(), 1u);
    EXPECT_EQ(PlacementOf(display.x(), window), (Placement{100, 100, 640, 480}));
    StopProgram();
    program.reset();
  }
}

// Every key the keyboard map has, but Esc, which ends the program, the lock keys, since a Caps Lock
// left on would turn the closing w into a W, which does nothing, and the left Shift, which the
// storm holds around other keys and so leaves out of its count of keys that reached the window.
// Under openbox, Print is the manager's own key: it starts a screenshot program, whose failure
// notice takes the focus.
std::vector<KeyCode> StormKeys(Display* x, bool withWindowManager) {
  std::vector<KeyCode> keys;
  for (const KeyCode code : MappedKeys(x)) {
    int levels = 0;
    KeySym* symbols = XGetKeyboardMapping(x, code, 1, &levels);
    bool excluded = false;
    for (int level = 0; level < levels; ++level) {
      const KeySym s = symbols[level];
      excluded = excluded || s == XK_Escape || s == XK_Caps_Lock || s == XK_Shift_Lock ||
                 s == XK_Num_Lock || s == XK_Scroll_Lock || s == XK_Shift_L ||
                 (withWindowManager && s == XK_Print);
    }
    XFree(symbols);
    if (!excluded) {
      keys.push_back(code);
    }
  }
  return keys;
}

struct StormCounts {
  int keys = 0;
  int f11 = 0;
  int resizes = 0;
  int clicks = 0;
  int drags = 0;
  int broughtBack = 0;
  bool lost = false;
  int keysReceived = 0;
};

// Lets a resize or fullscreen switch settle, points into the window and tells whether a press now
// lands in it. A press beside it would go to the window manager instead (openbox opens its menu on
// the desktop and takes the focus); once pressed in the window, a drag stays with it wherever the
// pointer goes. Settled means the program has drawn two frames since: it has taken the configure
// events of the change and made any request a held F11 had left.
// A window the manager has hidden (a click on its frame can iconify or shade it) may draw no frames
// and takes no press.
bool PointerSettledOver(Display* x, Window window, FrameCounter& frames) {
  const long seen = frames.Frames();
  if (!WaitUntil([&] { return frames.Frames() >= seen + 2 || HiddenByWindowManager(x, window); },
                 kSettleLimit) ||
      HiddenByWindowManager(x, window)) {
    return false;
  }
  PointInto(x, window);
  Window root = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int windowX = -1;
  int windowY = -1;
  unsigned int buttons = 0;
  XQueryPointer(x, window, &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons);
  const Placement at = PlacementOf(x, window);
  return windowX >= 0 && windowY >= 0 && windowX < at.width && windowY < at.height;
}

// Random keys (a twentieth of them F11, half of all with Shift), a move and resize after every
// twenty keys (half of them to a size of a pixel or a few), a click after every forty and a drag
// after every hundred, when the pointer is over the window. The pointer goes back into the window
// after each resize and F11, since without a window manager keys go to the window under it.
// A window manager can hide the window on the way: a click that lands on its frame or beside the
// window, because the window moved between the look and the press, can shade or iconify it or, a
// wheel turn over the desktop, show another desktop. Every twenty keys a hidden window is brought
// back as a user would, so that the rest of the storm reaches it.
StormCounts Storm(Display* x, Window window, bool withWindowManager, std::mt19937& random) {
  constexpr int kKeys = 2000;
  // Spread over a few seconds, so that frames, reshapes and key handling interleave.
  constexpr Seconds kBetweenKeys{0.002};
  const KeyCode f11 = XKeysymToKeycode(x, XK_F11);
  const std::vector<KeyCode> keys = StormKeys(x, withWindowManager);
  const Placement tiny[] = {
      {0, 0, 1, 1}, {0, 0, 2, 2}, {0, 0, 1, 300}, {0, 0, 300, 1}, {0, 0, 7, 3}};
  const auto uniform = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  FrameCounter frames(DisplayString(x), window);
  StormCounts counts;
  for (int i = 0; i < kKeys; ++i) {
    const KeyCode code =
        i % 20 == 0 ? f11
                    : keys[static_cast<size_t>(uniform(0, static_cast<int>(keys.size()) - 1))];
    TapKeyCode(x, code, uniform(0, 1) == 1);
    Sleep(kBetweenKeys);
    ++counts.keys;
    if (code == f11) {
      ++counts.f11;
      PointInto(x, window);
    }

    if (i % 20 == 10) {
      // A window that does not come back is the program's loss, which the checks after the storm
      // report; the storm goes on without asking again.
      if (withWindowManager && !counts.lost && HiddenByWindowManager(x, window)) {
        ++counts.broughtBack;
        counts.lost = !BringBackThroughWindowManager(x, window, kSettleLimit);
      }
      Placement size = tiny[uniform(0, 4)];
      if (uniform(0, 1) == 1) {
        size.width = uniform(1, kScreenWidth);
        size.height = uniform(1, kScreenHeight);
      }
      XMoveResizeWindow(
          x, window, uniform(0, kScreenWidth - size.width), uniform(0, kScreenHeight - size.height),
          static_cast<unsigned int>(size.width), static_cast<unsigned int>(size.height));
      PointInto(x, window);
      ++counts.resizes;
    }
    if (i % 40 == 25 && PointerSettledOver(x, window, frames)) {
      const auto button = static_cast<unsigned int>(uniform(1, 7));
      PressButton(x, button, true);
      PressButton(x, button, false);
      ++counts.clicks;
    }
    if (i % 100 == 75 && PointerSettledOver(x, window, frames)) {
      const Placement at = PlacementOf(x, window);
      const auto button = static_cast<unsigned int>(uniform(1, 3));
      PressButton(x, button, true);
      for (int step = 0; step < 10; ++step) {
        MovePointer(x, at.x + uniform(0, at.width - 1), at.y + uniform(0, at.height - 1));
      }
      PressButton(x, button, false);
      PointInto(x, window);
      ++counts.drags;
    }
  }
  return counts;
}

// A numeric window property as its numbers, for a failure's message.
std::string Numbers(Display* x, Window window, const char* property) {
  std::string text;
  for (const long number : WindowProperty(x, window, XInternAtom(x, property, False)).Longs()) {
    text += std::to_string(number) + " ";
  }
  return text.empty() ? "none" : text;
}

// After the storm the program still runs, has one window and has printed nothing, and it still
// draws: frames keep coming, and a walk, which draws nothing itself, shows in the next frame.
void StormThenCheck(Robustness& test, bool withWindowManager) {
  VirtualDisplay& display = test.display;
  if (withWindowManager) {
    test.manager = std::make_unique<WindowManager>(display);
  }
  const Window window = test.StartProgram();
  ASSERT_NE(window, 0u);
  CaptureSteady(display.x(), window);
  PointInto(display.x(), window);
  // The test's connection hears the key presses that reach the window, to count them.
  XSelectInput(display.x(), window, KeyPressMask);

  std::mt19937 random(20260101);
  const auto start = Clock::now();
  StormCounts counts = Storm(display.x(), window, withWindowManager, random);
  const Seconds took = Since(start);
  // The presses reach the window in the server's own time: read them until most have come, or
  // until a loaded machine has had more than long enough.
  const KeyCode shift = XKeysymToKeycode(display.x(), XK_Shift_L);
  const auto readArrivedKeys = [&] {
    while (XPending(display.x()) > 0) {
      XEvent event;
      XNextEvent(display.x(), &event);
      counts.keysReceived += event.type == KeyPress && event.xkey.keycode != shift ? 1 : 0;
    }
    return counts.keysReceived > counts.keys / 2;
  };
  WaitUntil(readArrivedKeys, kSettleLimit);
  XSync(display.x(), False);
  readArrivedKeys();
  std::cout << "storm" << (withWindowManager ? " under openbox" : "") << ": " << counts.keys
            << " keys (" << counts.f11 << " F11, " << counts.keysReceived
            << " reached the window), " << counts.resizes << " resizes, " << counts.clicks
            << " clicks, " << counts.drags << " drags in " << took.count() << " s; brought back "
            << counts.broughtBack << " times" << (counts.lost ? ", lost it" : "") << "\n";
  EXPECT_GT(counts.keysReceived, counts.keys / 2) << "the storm mostly missed the window";

  ProgramRun& program = *test.program;
  ASSERT_TRUE(program.Running());
  // What the manager hid in the storm's last keys, a user brings back from the pager and the task
  // bar. The program must still have its one window.
  if (withWindowManager && !counts.lost && HiddenByWindowManager(display.x(), window)) {
    std::cout << "the manager had hidden the window; bringing it back\n";
    BringBackThroughWindowManager(display.x(), window, kSettleLimit);
  }
  EXPECT_EQ(ClientWindows(display.x()).size(), 1u)
      << "desktop " << Numbers(display.x(), window, "_NET_WM_DESKTOP") << " of "
      << Numbers(display.x(), DefaultRootWindow(display.x()), "_NET_CURRENT_DESKTOP")
      << "; windows:\n"
      << DescribeClientWindows(display.x());
  EXPECT_EQ(Head(program.Stdout()), "");
  EXPECT_EQ(Head(program.Stderr()), "");

  // A window manager keeps a fullscreen window at the screen's size; either size will do.
  XMoveResizeWindow(display.x(), window, 100, 100, 640, 480);
  ASSERT_TRUE(WaitUntil(
      [&] {
        const int width = PlacementOf(display.x(), window).width;
        return width == 640 || width == kScreenWidth;
      },
      kSettleLimit));
  FrameCounter frames(display.name(), window);
  const Image before = CaptureSteady(display.x(), window);
  const long framesBefore = frames.Frames();
  // Drawing means that frames keep coming, at whatever rate this machine manages.
  EXPECT_TRUE(WaitUntil([&] { return frames.Frames() >= framesBefore + 2; }, kSettleLimit))
      << "no new frames after the storm";
  PointInto(display.x(), window);
  for (int step = 0; step < 5; ++step) {
    TapKey(display.x(), XK_w);
  }
  EXPECT_TRUE(WaitUntil(
      [&] {
        return CountDifferent(before, Capture(display.x(), window), kLevels) >
               before.width * before.height / 50;
      },
      kSettleLimit));
  test.StopProgram();
}

TEST_F(Robustness, AStormOfKeysResizesAndClicksLeavesItRunningAndDrawing) {
  StormThenCheck(*this, false);
}

TEST_F(Robustness, AStormUnderAWindowManagerLeavesItRunningAndDrawing) {
  StormThenCheck(*this, true);
}

// The top-left corner of the frame a window manager keeps the window in: of its ancestor that is a
// child of the root window.
Placement FrameOf(Display* x, Window window) {
  Window at = window;
  for (;;) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, at, &root, &parent, &children, &count) == 0) {
      break;
    }
    if (children != nullptr) {
      XFree(children);
    }
    if (parent == root || parent == 0) {
      break;
    }
    at = parent;
  }
  return PlacementOf(x, at);
}

// Where to press openbox's button that iconifies the window. Its title bar (the frame's band above
// the window) shows, as openbox lays it out, the window's icon and its title at the left and the
// buttons iconify, maximize and close at the right, each a small square: the first square right
// of the middle is iconify.
std::optional<std::pair<int, int>> IconifyButton(Display* x, Window window) {
  const Placement frame = FrameOf(x, window);
  const Placement inside = PlacementOf(x, window);
  std::vector<Placement> squares;
  ViewableWindows(x, [&](Window w) {
    const Placement p = PlacementOf(x, w);
    if (p.width == p.height && p.width >= 8 && p.width <= 32 && p.y >= frame.y &&
        p.y + p.height <= inside.y && p.x >= inside.x + inside.width / 2 &&
        p.x + p.width <= frame.x + frame.width) {
      squares.push_back(p);
    }
    return false;
  });
  if (squares.empty()) {
    return std::nullopt;
  }
  const Placement first =
      *std::min_element(squares.begin(), squares.end(),
                        [](const Placement& a, const Placement& b) { return a.x < b.x; });
  return std::make_pair(first.x + first.width / 2, first.y + first.height / 2);
}

// What a click can make openbox do to the window, as its default bindings have it: a wheel turned
// up over the title bar shades the window (leaving the title bar alone on the screen), a click on
// the iconify button iconifies it, and a wheel turned up over the desktop shows the desktop before
// the window's. The manager's doing, which a user undoes from the pager and the task bar: the
// storm's recovery brings the window back each time, and it draws and takes keys again.
TEST_F(Robustness, WhatTheManagerHidesComesBackAsAUserBringsIt) {
  constexpr unsigned int kWheelUp = 4;
  manager = std::make_unique<WindowManager>(display);
  const Window window = StartProgram();
  ASSERT_NE(window, 0u);
  Display* x = display.x();
  CaptureSteady(x, window);
  const auto click = [x](int at_x, int at_y, unsigned int button) {
    MovePointer(x, at_x, at_y);
    PressButton(x, button, true);
    PressButton(x, button, false);
  };
  struct Case {
    const char* what;
    std::function<void()> hide;
  };
  const Case cases[] = {
      {"shaded by the wheel over its title bar",
       [&] {
         const Placement frame = FrameOf(x, window);
         const Placement inside = PlacementOf(x, window);
         click(inside.x + inside.width / 4, (frame.y + inside.y) / 2, kWheelUp);
       }},
      {"iconified by its button",
       [&] {
         const auto button = IconifyButton(x, window);
         ASSERT_TRUE(button.has_value()) << "no iconify button in the title bar";
         click(button->first, button->second, 1);
       }},
      {"another desktop shown by the wheel over the desktop",
       [&] { click(kScreenWidth - 10, kScreenHeight - 10, kWheelUp); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.hide();
    ASSERT_TRUE(WaitUntil([&] { return HiddenByWindowManager(x, window); }, kSettleLimit))
        << "the manager left the window shown:\n"
        << DescribeClientWindows(x);
    ASSERT_TRUE(BringBackThroughWindowManager(x, window, kSettleLimit)) << "still hidden:\n"
                                                                        << DescribeClientWindows(x);
    const Image before = CaptureSteady(x, window);
    PointInto(x, window);
    TapKey(x, XK_w);
    EXPECT_TRUE(WaitUntil([&] { return CountDifferent(before, Capture(x, window), kLevels) > 0; },
                          kSettleLimit))
        << "w did not reach the window brought back";
  }
  StopProgram();
}

TEST_F(Robustness, ClosingTheWindowThroughTheWindowManagerEndsWithStatusZero) {
  manager = std::make_unique<WindowManager>(display);
  const Window window = StartProgram();
  ASSERT_NE(window, 0u);
  CaptureSteady(display.x(), window);

  const auto start = Clock::now();
  CloseThroughWindowManager(display.x(), window);
  ASSERT_TRUE(program->WaitForExit(kEndLimit));
  std::cout << "closed through the window manager: ended after " << Since(start).count() << " s\n";
  ASSERT_TRUE(WIFEXITED(program->status())) << "signal " << WTERMSIG(program->status());
  EXPECT_EQ(WEXITSTATUS(program->status()), 0);
  EXPECT_EQ(Head(program->Stdout()), "");
  EXPECT_EQ(Head(program->Stderr()), "");
}

// Xlib's handler for a lost connection says so and exits; nothing hangs waiting for the server.
// Any of Xlib's wordings will do (SaysItLostTheDisplay lists them); a signal, a sanitizer's report
// or silence will not.
TEST_F(Robustness, LosingTheXServerEndsItWithinSeconds) {
  const Window window = StartProgram();
  ASSERT_NE(window, 0u);
  CaptureSteady(display.x(), window);
  const std::string name = display.name();

  const auto start = Clock::now();
  display.Stop();
  ASSERT_TRUE(program->WaitForExit(kEndLimit));
  std::cout << "X server gone: ended after " << Since(start).count() << " s\n";
  ASSERT_TRUE(WIFEXITED(program->status())) << "signal " << WTERMSIG(program->status());
  EXPECT_NE(WEXITSTATUS(program->status()), 0);
  EXPECT_FALSE(HasSanitizerReport(program->Stderr())) << program->Stderr();
  EXPECT_TRUE(SaysItLostTheDisplay(program->Stderr(), name)) << Head(program->Stderr());
}

}  // namespace
}  // namespace proving
