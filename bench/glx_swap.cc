// The X display's swap for the frame clock (bench/frame_clock.h): glXSwapBuffers, which on Xvfb
// waits for nothing but its own drawing and presenting.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include "bench/frame_clock.h"

extern "C" {

// The parameter names are the GLX header's own.
void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
  static const auto real = frame_clock::Next<void (*)(Display*, GLXDrawable)>("glXSwapBuffers");
  const std::int64_t begin = frame_clock::Now();
  real(dpy, drawable);
  frame_clock::NoteSwap(begin, frame_clock::Now(), 0);
}

}  // extern "C"
