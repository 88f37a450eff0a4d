// The Wayland display's swaps for the frame clock (bench/frame_clock.h): SDL_GL_SwapWindow, which
// cubewalk-wayland's toolkit calls, and eglSwapBuffers, which a program on EGL such as
// es2gears_wayland calls. (SDL reaches EGL's swap through a pointer of its own, past this library,
// so a frame is never noted twice; a swap inside a swap is passed on all the same.)
//
// A swap paced by the compositor waits in it for the frame callback before it presents (SDL) or
// after it has drawn (Mesa's EGL); either way the wait is libwayland's or SDL's poll on the
// compositor's socket. The time the swap spends in poll is noted as its wait, so that the frame's
// own drawing and presenting can be told from it.
#include <EGL/egl.h>
#include <SDL2/SDL.h>
#include <poll.h>

#include "bench/frame_clock.h"

namespace {

thread_local bool t_inSwap = false;
thread_local std::int64_t t_waited = 0;

template <typename Swap>
auto Timed(Swap swap) {
  if (t_inSwap) {
    return swap();
  }
  t_inSwap = true;
  t_waited = 0;
  const std::int64_t begin = frame_clock::Now();
  const auto result = swap();
  t_inSwap = false;
  frame_clock::NoteSwap(begin, frame_clock::Now(), t_waited);
  return result;
}

}  // namespace

extern "C" {

// The parameter names are the headers' own.
EGLBoolean eglSwapBuffers(EGLDisplay dpy, EGLSurface surface) {
  static const auto real =
      frame_clock::Next<EGLBoolean (*)(EGLDisplay, EGLSurface)>("eglSwapBuffers");
  return Timed([&] { return real(dpy, surface); });
}

void SDL_GL_SwapWindow(SDL_Window* window) {
  static const auto real = frame_clock::Next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
  Timed([&] {
    real(window);
    return 0;
  });
}

int poll(pollfd* fds, nfds_t nfds, int timeout) {
  static const auto real = frame_clock::Next<int (*)(pollfd*, nfds_t, int)>("poll");
  if (!t_inSwap) {
    return real(fds, nfds, timeout);
  }
  const std::int64_t begin = frame_clock::Now();
  const int result = real(fds, nfds, timeout);
  t_waited += frame_clock::Now() - begin;
  return result;
}

}  // extern "C"
