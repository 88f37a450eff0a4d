// The Wayland port's event loop: the program's callbacks, its one-shot timers, and what SDL2
// reports of the window, the keyboard and the pointer, handed to the callbacks as freeglut hands
// them on X.
//
// Keys: a key that gives a character reaches the keyboard callback once, as that character of the
// user's layout: the text SDL reports for it where SDL reports one (queued right behind the key,
// or alone for text an input method composes), otherwise the character of the key's code, with
// Shift or Caps Lock making a letter upper case and Control making it a control character, as
// X's own lookup does. SDL reports no text for a key pressed with Control, for instance.
// Esc, Backspace, Tab, Enter and Delete give their control characters; function, arrow and
// editing keys, Num Lock and the modifier keys reach the special callback with freeglut's codes.
// Held keys repeat as the compositor's repeat settings say.
#include <GL/glut.h>
#include <wayland-client-core.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "wayland/toolkit.h"

namespace {

using toolkit::g_toolkit;

struct Timer {
  void (*callback)(int value);
  int value;
};
// Pending timers by the moment they are due; those due at the same moment run in the order they
// were set, as freeglut runs them.
std::multimap<toolkit::Clock::time_point, Timer> g_timers;

// freeglut's codes for the special callback, beside GLUT_KEY_F11 from the header.
constexpr int kKeyF1 = 0x0001;
constexpr int kKeyLeft = 0x0064;
constexpr int kKeyUp = 0x0065;
constexpr int kKeyRight = 0x0066;
constexpr int kKeyDown = 0x0067;
constexpr int kKeyPageUp = 0x0068;
constexpr int kKeyPageDown = 0x0069;
constexpr int kKeyHome = 0x006A;
constexpr int kKeyEnd = 0x006B;
constexpr int kKeyInsert = 0x006C;
constexpr int kKeyNumLock = 0x006D;
constexpr int kKeyShiftLeft = 0x0070;
constexpr int kKeyShiftRight = 0x0071;
constexpr int kKeyControlLeft = 0x0072;
constexpr int kKeyControlRight = 0x0073;
constexpr int kKeyAltLeft = 0x0074;
constexpr int kKeyAltRight = 0x0075;

constexpr int kButtonDown = 0;  // GLUT_DOWN
constexpr int kButtonUp = 1;    // GLUT_UP
// freeglut reports the wheel, with no wheel callback, as presses of buttons 3 and 4 (up and down)
// and 5 and 6 (left and right), as X numbers them from 4.
constexpr int kWheelUp = 3;
constexpr int kWheelDown = 4;
constexpr int kWheelLeft = 5;
constexpr int kWheelRight = 6;
// The highest code point the keyboard callback's byte carries: X's lookup gives Latin-1.
constexpr Uint32 kLastLatin1 = 0xFF;

// freeglut's special key for an SDL key code, or 0 for a key that is not one.
int SpecialKey(SDL_Keycode key) {
  if (key >= SDLK_F1 && key <= SDLK_F12) {
    return kKeyF1 + (key - SDLK_F1);
  }
  switch (key) {
    case SDLK_LEFT:
      return kKeyLeft;
    case SDLK_UP:
      return kKeyUp;
    case SDLK_RIGHT:
      return kKeyRight;
    case SDLK_DOWN:
      return kKeyDown;
    case SDLK_PAGEUP:
      return kKeyPageUp;
    case SDLK_PAGEDOWN:
      return kKeyPageDown;
    case SDLK_HOME:
      return kKeyHome;
    case SDLK_END:
      return kKeyEnd;
    case SDLK_INSERT:
      return kKeyInsert;
    case SDLK_NUMLOCKCLEAR:
      return kKeyNumLock;
    case SDLK_LSHIFT:
      return kKeyShiftLeft;
    case SDLK_RSHIFT:
      return kKeyShiftRight;
    case SDLK_LCTRL:
      return kKeyControlLeft;
    case SDLK_RCTRL:
      return kKeyControlRight;
    case SDLK_LALT:
      return kKeyAltLeft;
    case SDLK_RALT:
      return kKeyAltRight;
    default:
      return 0;
  }
}

// The character a key gives by its code, as X's lookup gives it, or -1 for none. SDL's code for a
// key that types is the character of the layout without modifiers.
int KeyCharacter(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
    case SDLK_TAB:
    case SDLK_RETURN:
    case SDLK_DELETE:
      return key.sym;
    case SDLK_KP_ENTER:
      return SDLK_RETURN;
    default:
      break;
  }
  const SDL_Keycode sym = key.sym;
  const bool printable = (sym >= ' ' && sym < SDLK_DELETE) || (sym >= 0xA0 && sym <= 0xFF);
  if (!printable) {
    return -1;
  }
  if (sym >= 'a' && sym <= 'z') {
    if ((key.mod & KMOD_CTRL) != 0) {
      return sym - 'a' + 1;
    }
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool caps = (key.mod & KMOD_CAPS) != 0;
    return shift != caps ? sym - 'a' + 'A' : sym;
  }
  return sym;
}

void PointerPosition(int* x, int* y) { SDL_GetMouseState(x, y); }

void DeliverCharacter(Uint32 character) {
  if (g_toolkit.callbacks.keyboard == nullptr || character > kLastLatin1) {
    return;
  }
  int x = 0;
  int y = 0;
  PointerPosition(&x, &y);
  g_toolkit.callbacks.keyboard(static_cast<unsigned char>(character), x, y);
}

// Whether SDL has queued text right behind the key being handled: the text of that key.
bool TextFollows() {
  SDL_Event next;
  return SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
         next.type == SDL_TEXTINPUT;
}

void OnKeyDown(const SDL_KeyboardEvent& event) {
  const int special = SpecialKey(event.keysym.sym);
  if (special != 0) {
    if (g_toolkit.callbacks.special != nullptr) {
      int x = 0;
      int y = 0;
      PointerPosition(&x, &y);
      g_toolkit.callbacks.special(special, x, y);
    }
    return;
  }
  const int character = KeyCharacter(event.keysym);
  if (character >= 0 && !TextFollows()) {
    DeliverCharacter(static_cast<Uint32>(character));
  }
}

// Each character of the text, decoded from UTF-8.
void OnText(const char* text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  while (*bytes != 0) {
    Uint32 character = *bytes++;
    int following = 0;
    if (character >= 0xF0) {
      character &= 0x07;
      following = 3;
    } else if (character >= 0xE0) {
      character &= 0x0F;
      following = 2;
    } else if (character >= 0xC0) {
      character &= 0x1F;
      following = 1;
    }
    for (; following > 0 && (*bytes & 0xC0) == 0x80; --following) {
      character = (character << 6) | (*bytes++ & 0x3F);
    }
    DeliverCharacter(character);
  }
}

void Press(int button, int state, int x, int y) {
  if (g_toolkit.callbacks.mouse != nullptr) {
    g_toolkit.callbacks.mouse(button, state, x, y);
  }
}

// SDL numbers buttons from 1 (left, middle, right, then the side buttons), freeglut from 0 in X's
// order, where the side buttons come after the four of the wheel.
void OnButton(const SDL_MouseButtonEvent& event) {
  int button = event.button - 1;
  if (event.button == SDL_BUTTON_X1 || event.button == SDL_BUTTON_X2) {
    button += kWheelRight - kWheelUp + 1;
  }
  Press(button, event.state == SDL_PRESSED ? kButtonDown : kButtonUp, event.x, event.y);
}

void OnWheel(const SDL_MouseWheelEvent& event) {
  int x = 0;
  int y = 0;
  PointerPosition(&x, &y);
  const auto steps = [&](int amount, int positive, int negative) {
    for (int i = 0; i < std::abs(amount); ++i) {
      Press(amount > 0 ? positive : negative, kButtonDown, x, y);
      Press(amount > 0 ? positive : negative, kButtonUp, x, y);
    }
  };
  const int sign = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
  steps(event.y * sign, kWheelUp, kWheelDown);
  steps(event.x * sign, kWheelRight, kWheelLeft);
}

void OnMotion(const SDL_MouseMotionEvent& event) {
  void (*callback)(int, int) =
      event.state != 0 ? g_toolkit.callbacks.motion : g_toolkit.callbacks.passiveMotion;
  if (callback != nullptr) {
    callback(event.x, event.y);
  }
}

// SDL says its connection has ended in a quit event of its own, as it does after the last window
// is closed; the connection's error tells the two apart.
[[noreturn]] void OnQuit() {
  const int error = g_toolkit.display != nullptr ? wl_display_get_error(g_toolkit.display) : 0;
  if (error != 0) {
    toolkit::Fail("lost the connection to Wayland display '" + g_toolkit.displayName +
                  "': " + std::strerror(error));
  }
  std::exit(EXIT_SUCCESS);
}

void Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          toolkit::ReportSize(event.window.data1, event.window.data2);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          g_toolkit.displayPending = true;
          break;
        // Closed through the compositor: freeglut's default is to end the program, with 0.
        case SDL_WINDOWEVENT_CLOSE:
          std::exit(EXIT_SUCCESS);
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
      OnKeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      OnText(event.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      OnButton(event.button);
      break;
    case SDL_MOUSEWHEEL:
      OnWheel(event.wheel);
      break;
    case SDL_MOUSEMOTION:
      OnMotion(event.motion);
      break;
    case SDL_QUIT:
      OnQuit();
    default:
      break;
  }
}

// Runs the timers that are due, each once; a timer a callback sets comes due later.
void RunDueTimers() {
  const toolkit::Clock::time_point now = toolkit::Clock::now();
  while (!g_timers.empty() && g_timers.begin()->first <= now) {
    const Timer timer = g_timers.begin()->second;
    g_timers.erase(g_timers.begin());
    timer.callback(timer.value);
  }
}

bool Shown() { return (SDL_GetWindowFlags(g_toolkit.window) & SDL_WINDOW_SHOWN) != 0; }

// The window's first size and its display callback, as freeglut's work at the end of a pass.
void DoWindowWork() {
  int width = 0;
  int height = 0;
  if (g_toolkit.reportedWidth < 0) {
    SDL_GetWindowSize(g_toolkit.window, &width, &height);
    toolkit::ReportSize(width, height);
  }
  if (g_toolkit.displayPending && Shown()) {
    g_toolkit.displayPending = false;
    g_toolkit.callbacks.display();
  }
}

// Sleeps until the next event or the next timer, whichever comes first.
void WaitForEventOrTimer() {
  int timeout = -1;
  if (g_toolkit.displayPending && Shown()) {
    timeout = 0;
  } else if (!g_timers.empty()) {
    const auto wait =
        std::chrono::duration<double, std::milli>(g_timers.begin()->first - toolkit::Clock::now());
    timeout = wait.count() > 0.0 ? static_cast<int>(std::ceil(wait.count())) : 0;
  }
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, timeout) == 1) {
    Handle(event);
  }
}

}  // namespace

namespace toolkit {

void ReportSize(int width, int height) {
  if (width == g_toolkit.reportedWidth && height == g_toolkit.reportedHeight) {
    return;
  }
  g_toolkit.reportedWidth = width;
  g_toolkit.reportedHeight = height;
  if (g_toolkit.callbacks.reshape != nullptr) {
    g_toolkit.callbacks.reshape(width, height);
  } else {
    glViewport(0, 0, width, height);
  }
  g_toolkit.displayPending = true;
}

}  // namespace toolkit

extern "C" {

void glutDisplayFunc(void (*func)()) { g_toolkit.callbacks.display = func; }
void glutReshapeFunc(void (*func)(int, int)) { g_toolkit.callbacks.reshape = func; }
void glutKeyboardFunc(void (*func)(unsigned char, int, int)) {
  g_toolkit.callbacks.keyboard = func;
}
void glutSpecialFunc(void (*func)(int, int, int)) { g_toolkit.callbacks.special = func; }
void glutMouseFunc(void (*func)(int, int, int, int)) { g_toolkit.callbacks.mouse = func; }
void glutMotionFunc(void (*func)(int, int)) { g_toolkit.callbacks.motion = func; }
void glutPassiveMotionFunc(void (*func)(int, int)) { g_toolkit.callbacks.passiveMotion = func; }

void glutTimerFunc(unsigned int millis, void (*func)(int), int value) {
  g_timers.emplace(toolkit::Clock::now() + std::chrono::milliseconds(millis), Timer{func, value});
}

// Each pass as freeglut's: the events that have come, the timers that are due, the window's
// work, then a sleep until there is more to do. It never returns: the program ends in exit.
void glutMainLoop() {
  if (g_toolkit.window == nullptr) {
    toolkit::Fail("glutMainLoop called with no window");
  }
  if (g_toolkit.callbacks.display == nullptr) {
    toolkit::Fail("ERROR:  No display callback registered for window 1");
  }
  for (;;) {
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
      Handle(event);
    }
    RunDueTimers();
    DoWindowWork();
    WaitForEventOrTimer();
  }
}

}  // extern "C"
