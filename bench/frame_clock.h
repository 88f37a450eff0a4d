// What the preloaded frame clocks share (bench/frame_clock.cc): the monotonic clock, the frame
// log, and the start of each frame at its first glClear. Each display's clock adds the swap its
// programs call: glXSwapBuffers on X (bench/glx_swap.cc), eglSwapBuffers and SDL's swap on Wayland
// (bench/wayland/swap_clock.cc).
#pragma once

#include <dlfcn.h>

#include <cstdint>

namespace frame_clock {

// Nanoseconds on CLOCK_MONOTONIC, the clock the bench waits on.
std::int64_t Now();

// Notes a frame presented by a swap that was called at `begin` and returned at `end`, of which
// `waited` went to waiting for the compositor's go-ahead rather than to drawing and presenting.
void NoteSwap(std::int64_t begin, std::int64_t end, std::int64_t waited);

// The function `name` as it would be without the preloaded library: the one it passes calls on
// to.
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace frame_clock
