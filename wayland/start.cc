// Starting the Wayland port's toolkit: the command line as freeglut reads it, the connection to
// the Wayland display, and the program's one window with its GL context.
//
// The toolkit stands on SDL2 rather than on a Wayland client of our own. freeglut's own Wayland
// back end speaks wl_shell, which today's compositors (sway, mutter, kwin) no longer offer, and
// GLFW's Wayland build in Debian 12 conflicts with its X11 build (the same library name), so a
// machine could not have both. SDL2 (2.26 in Debian 12) speaks xdg-shell with its configure
// handshake, asks the compositor for frames through xdg-decoration and draws its own through
// libdecor where the compositor draws none (GNOME), goes fullscreen and back, reads the keymap
// and the key repeat through xkbcommon and the compositor's repeat settings, paces swaps by the
// compositor's frame callbacks, and makes Mesa's EGL surface and a compatibility GL context. Our
// own client would need all of that, by our estimate well over a thousand lines of protocol code
// and libdecor besides, to do the same. What SDL2 adds that freeglut does not do is switched off
// here: falling back to X11, its signal handlers, keeping the screen saver away, and its log.
#include <GL/glut.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "wayland/toolkit.h"

namespace toolkit {

Toolkit g_toolkit;

void Fail(const std::string& message) {
  std::fprintf(stderr, "freeglut (%s): %s\n", g_toolkit.programName.c_str(), message.c_str());
  std::exit(EXIT_FAILURE);
}

void Warn(const std::string& message) {
  std::fprintf(stderr, "freeglut (%s): %s\n", g_toolkit.programName.c_str(), message.c_str());
}

}  // namespace toolkit

namespace {

using toolkit::g_toolkit;

// The application id the compositor groups the window by and finds its desktop entry by
// (cubewalk.desktop). SDL 2.26 takes it from this variable only (later versions have a hint).
constexpr char kApplicationId[] = "cubewalk";
// libwayland's display when WAYLAND_DISPLAY is not set.
constexpr char kDefaultDisplay[] = "wayland-0";
// The X visual freeglut is given: 8 bits a colour, no alpha unless asked, a 24-bit depth buffer.
// EGL, unlike GLX, lists the smallest depth buffer first: asking for "some" gave 16 bits here, and
// a start picture with 23 pixels more than 8 levels off the X program's.
constexpr int kColourBits = 8;
constexpr int kDepthBits = 24;

// How long the display may take to answer a first request. A compositor answers within
// milliseconds, a busy one within a second; one that has stopped, or whatever else holds the
// socket without speaking Wayland, never does, and SDL would wait for it for ever.
constexpr std::chrono::seconds kAnswerLimit{10};

// What the display said in its first round trip.
struct FirstAnswer {
  bool answered = false;
  bool seat = false;
};

void Answered(void* data, wl_callback* /*callback*/, uint32_t /*time*/) {
  static_cast<FirstAnswer*>(data)->answered = true;
}

void Offered(void* data, wl_registry* /*registry*/, uint32_t /*name*/, const char* interface,
             uint32_t /*version*/) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) {
    static_cast<FirstAnswer*>(data)->seat = true;
  }
}

void Withdrawn(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

// The display that WAYLAND_DISPLAY names (or libwayland's default): whether it can be reached and
// answers a round trip within kAnswerLimit, and whether it offers a seat by then.
FirstAnswer AskDisplay() {
  FirstAnswer answer;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    return answer;
  }
  static const wl_registry_listener kRegistryListener = {Offered, Withdrawn};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &answer);
  static const wl_callback_listener kListener = {Answered};
  wl_callback* callback = wl_display_sync(display);
  wl_callback_add_listener(callback, &kListener, &answer);
  const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
  while (!answer.answered) {
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      break;
    }
    if (wl_display_prepare_read(display) != 0) {
      wl_display_dispatch_pending(display);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{wl_display_get_fd(display), POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
      wl_display_cancel_read(display);
      break;
    }
    if (wl_display_read_events(display) != 0 || wl_display_dispatch_pending(display) < 0) {
      break;
    }
  }
  wl_callback_destroy(callback);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answer;
}

void Silently(void* /*userdata*/, int /*category*/, SDL_LogPriority /*priority*/,
              const char* /*message*/) {}
void SilentlyFromWayland(const char* /*format*/, va_list /*arguments*/) {}

// XParseGeometry's "[=][WIDTH{xX}HEIGHT][{+-}X{+-}Y]": true with the size when the text has both
// width and height and is otherwise well formed. A Wayland client cannot place its window, so
// the position is read only to tell a geometry from junk.
bool ParseGeometrySize(const char* text, int* width, int* height) {
  // Reads a number at `text` and moves past it; a sign only where `withSign`.
  const auto number = [&text](bool withSign, long* value) {
    const char* digits = text;
    if (withSign && (*digits == '+' || *digits == '-')) {
      ++digits;
    }
    if (*digits < '0' || *digits > '9') {
      return false;
    }
    char* end = nullptr;
    *value = std::strtol(text, &end, 10);
    text = end;
    return true;
  };
  if (*text == '=') {
    ++text;
  }
  long w = 0;
  long h = 0;
  long position = 0;
  const bool hasWidth = *text != '+' && *text != '-' && *text != 'x' && *text != 'X';
  if (hasWidth && !number(false, &w)) {
    return false;
  }
  bool hasHeight = false;
  if (*text == 'x' || *text == 'X') {
    ++text;
    if (!number(false, &h)) {
      return false;
    }
    hasHeight = true;
  }
  if (*text == '+' || *text == '-') {
    if (!number(true, &position) || (*text != '+' && *text != '-') || !number(true, &position)) {
      return false;
    }
  }
  constexpr long kLargest = std::numeric_limits<int>::max();
  if (*text != '\0' || !hasWidth || !hasHeight || w <= 0 || h <= 0 || w > kLargest ||
      h > kLargest) {
    return false;
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool Is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

// freeglut's options, taken out of the command line as freeglut takes them; the rest stays for
// the program. -display names the Wayland display instead of an X one; -geometry gives the
// window's size until the program asks for one; -direct, -indirect, -iconic, -gldebug and -sync
// are taken and have no effect here: there is no indirect rendering, and a Wayland client can
// neither start minimised nor have its requests made synchronous.
const char* TakeOptions(int* argcp, char** argv) {
  const char* display = nullptr;
  bool direct = false;
  bool indirect = false;
  const int count = *argcp;
  for (int i = 1; i < count; ++i) {
    if (Is(argv[i], "-display")) {
      if (i + 1 >= count) {
        toolkit::Fail("-display parameter must be followed by display name");
      }
      display = argv[i + 1];
    } else if (Is(argv[i], "-geometry")) {
      if (i + 1 >= count) {
        toolkit::Fail("-geometry parameter must be followed by window geometry settings");
      }
      ParseGeometrySize(argv[i + 1], &g_toolkit.initialWidth, &g_toolkit.initialHeight);
    } else {
      direct = direct || Is(argv[i], "-direct");
      indirect = indirect || Is(argv[i], "-indirect");
      if (direct && indirect) {
        toolkit::Fail("parameters ambiguity, -direct and -indirect cannot be both specified");
      }
      if (Is(argv[i], "-direct") || Is(argv[i], "-indirect") || Is(argv[i], "-iconic") ||
          Is(argv[i], "-gldebug") || Is(argv[i], "-sync")) {
        argv[i] = nullptr;
        --*argcp;
      }
      continue;
    }
    argv[i] = nullptr;
    argv[++i] = nullptr;
    *argcp -= 2;
  }
  int kept = 1;
  for (int i = 1; i < count; ++i) {
    if (argv[i] != nullptr) {
      argv[kept++] = argv[i];
    }
  }
  return display;
}

}  // namespace

extern "C" {

void glutInit(int* argcp, char** argv) {
  g_toolkit.start = toolkit::Clock::now();
  g_toolkit.programName = (*argcp > 0 && argv[0] != nullptr) ? argv[0] : "";
  const char* display = TakeOptions(argcp, argv);

  // Only ever the Wayland display: this port is not to become an X client unnoticed.
  if (display != nullptr) {
    setenv("WAYLAND_DISPLAY", display, 1);
  }
  const char* name = std::getenv("WAYLAND_DISPLAY");
  g_toolkit.displayName = name != nullptr ? name : kDefaultDisplay;
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kApplicationId, 1);
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "wayland", SDL_HINT_OVERRIDE);
  // SIGINT and SIGTERM end the program, as they end any other, rather than becoming a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_LogSetOutputFunction(Silently, nullptr);
  wl_log_set_handler_client(SilentlyFromWayland);

  const FirstAnswer answer = AskDisplay();
  if (!answer.answered) {
    toolkit::Fail("failed to open display '" + g_toolkit.displayName + "'");
  }
  // SDL 2.26 sets up the pointer of the first seat inside SDL_Init whether there is one or not:
  // on a compositor that offers none (weston's headless back end) it writes through a null
  // pointer and the program dies of SIGSEGV with nothing said (SDL issue 8898, mended in later
  // releases). There would be no keyboard to steer or end the program by anyway.
  if (!answer.seat) {
    toolkit::Fail("no seat (keyboard or pointer) on display '" + g_toolkit.displayName + "'");
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    toolkit::Fail("failed to open display '" + g_toolkit.displayName + "'");
  }
}

void glutInitDisplayMode(unsigned int mode) { g_toolkit.displayMode = mode; }

// As in freeglut, a size that is not positive both ways leaves the default.
void glutInitWindowSize(int width, int height) {
  const bool usable = width > 0 && height > 0;
  g_toolkit.initialWidth = usable ? width : toolkit::kDefaultWindowSize;
  g_toolkit.initialHeight = usable ? height : toolkit::kDefaultWindowSize;
}

// The compositor places a Wayland client's window: a position asked for has nothing to go to.
void glutInitWindowPosition(int /*x*/, int /*y*/) {}

// Resizable, as a freeglut window is to the window manager: a tiling compositor gives it the size
// of its tile, and the reshape callback follows. Not high-density: the program counts its window
// in its own pixels, as freeglut gives them, and on an output scaled by 2 the compositor shows
// the 640 by 480 picture twice as large.
int glutCreateWindow(const char* title) {
  const unsigned int mode = g_toolkit.displayMode;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, kColourBits);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, kColourBits);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, kColourBits);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (mode & GLUT_DOUBLE) != 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, (mode & GLUT_DEPTH) != 0 ? kDepthBits : 0);
  g_toolkit.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      g_toolkit.initialWidth, g_toolkit.initialHeight,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (g_toolkit.window == nullptr) {
    toolkit::Fail(std::string("unable to create a window on display '") + g_toolkit.displayName +
                  "': " + SDL_GetError());
  }
  g_toolkit.context = SDL_GL_CreateContext(g_toolkit.window);
  if (g_toolkit.context == nullptr) {
    toolkit::Fail(std::string("Unable to create OpenGL context: ") + SDL_GetError());
  }
  // The first frame goes out without waiting for the compositor (see glutSwapBuffers).
  SDL_GL_SetSwapInterval(0);
  // SDL 2.26 on Wayland starts with text input off: without it, keys come with no text.
  SDL_StartTextInput();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(g_toolkit.window, &info) == SDL_TRUE &&
      info.subsystem == SDL_SYSWM_WAYLAND) {
    g_toolkit.display = info.info.wl.display;
  }
  g_toolkit.displayPending = true;
  // freeglut numbers its windows from 1.
  return 1;
}

}  // extern "C"
