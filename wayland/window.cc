// The window's queries and requests on a Wayland desktop: its size, fullscreen and back, a size
// asked for, and the end of a frame.
//
// Where the window is: a Wayland client is never told where the compositor shows its window, nor
// can it move it (xdg-shell has no position for a toplevel). So the window's position reads
// (0, 0), the origin of the only coordinates the window knows, as it does in the browser, and a
// position asked for (glutInitWindowPosition, glutPositionWindow) has nothing to go to: a
// program that saves the position and asks for it back, as cubewalk does around fullscreen,
// asks for nothing, and the compositor keeps the window where it was.
#include <GL/freeglut.h>

#include <chrono>
#include <string>

#include "wayland/toolkit.h"

namespace {

using toolkit::g_toolkit;

// Swaps wait for the compositor's frame callback, as a swap waits for the display's refresh on a
// desktop. SDL waits at most about ten frames for it, so that a window the compositor does not
// show (another workspace, a locked screen), which gets no frame callbacks, goes on at a few
// frames a second rather than stopping or spinning. SDL does that waiting itself and sets EGL's
// own swap interval to 0: Mesa's EGL, asked for an interval of 1, waits in the swap for the frame
// callback with no limit, and a hidden window would stop there until it is shown again.
//
// A surface gets frame callbacks only once the compositor shows it, which is after its first
// buffer: a first swap that waited for one, as SDL's does when asked to pace swaps, would wait
// its ten frames (166 ms at 60 Hz) for nothing, and the window would come up that much later. So
// the first frame goes out at once and the swaps after it are paced.
constexpr int kSwapInterval = 1;

bool Fullscreen() {
  return (SDL_GetWindowFlags(g_toolkit.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// freeglut leaves fullscreen before a size or a position asked for is applied.
void LeaveFullscreen() {
  if (Fullscreen()) {
    SDL_SetWindowFullscreen(g_toolkit.window, 0);
  }
}

}  // namespace

extern "C" {

int glutGet(GLenum state) {
  if (state == GLUT_ELAPSED_TIME) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                toolkit::Clock::now() - g_toolkit.start)
                                .count());
  }
  // As in freeglut, the window's queries answer 0 before there is a window.
  if (g_toolkit.window == nullptr) {
    return 0;
  }
  int width = 0;
  int height = 0;
  switch (state) {
    case GLUT_WINDOW_X:
    case GLUT_WINDOW_Y:
      return 0;
    case GLUT_WINDOW_WIDTH:
    case GLUT_WINDOW_HEIGHT:
      SDL_GetWindowSize(g_toolkit.window, &width, &height);
      return state == GLUT_WINDOW_WIDTH ? width : height;
    // The compositor draws any frame outside the window's surface, where the window cannot
    // see it; libdecor's frame (GNOME) lies outside the area the window asked for.
    case GLUT_WINDOW_BORDER_WIDTH:
    case GLUT_WINDOW_HEADER_HEIGHT:
      return 0;
    case GLUT_FULL_SCREEN:
      return Fullscreen() ? 1 : 0;
    case GLUT_SCREEN_WIDTH:
    case GLUT_SCREEN_HEIGHT: {
      SDL_DisplayMode mode{};
      const int index = SDL_GetWindowDisplayIndex(g_toolkit.window);
      if (index < 0 || SDL_GetDesktopDisplayMode(index, &mode) != 0) {
        return 0;
      }
      return state == GLUT_SCREEN_WIDTH ? mode.w : mode.h;
    }
    default:
      toolkit::Warn("glutGet(): missing enum handle " + std::to_string(state));
      return -1;
  }
}

// The compositor gives the window the output's size and says so in a configure event, which
// reaches the reshape callback.
void glutFullScreen() {
  if (!Fullscreen()) {
    SDL_SetWindowFullscreen(g_toolkit.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
}

void glutReshapeWindow(int width, int height) {
  LeaveFullscreen();
  SDL_SetWindowSize(g_toolkit.window, width, height);
}

void glutPositionWindow(int /*x*/, int /*y*/) { LeaveFullscreen(); }

void glutSwapBuffers() {
  if ((g_toolkit.displayMode & GLUT_DOUBLE) == 0) {
    glFlush();
    return;
  }
  // SDL's swap waits for the frame callback first and only then has the frame drawn, inside
  // EGL's swap: a frame that takes longer to draw than the time to the compositor's next refresh
  // would wait for that refresh and then draw, one after the other. Drawn before the wait, the
  // frame goes out as soon as it is drawn and the refresh allows.
  glFinish();
  SDL_GL_SwapWindow(g_toolkit.window);
  if (!g_toolkit.paced) {
    SDL_GL_SetSwapInterval(kSwapInterval);
    g_toolkit.paced = true;
  }
}

}  // extern "C"
