// The record the preloaded frame clock (bench/frame_clock.cc) writes and the benchmark reads: one
// entry per presented frame, times in nanoseconds on the monotonic clock.
#pragma once

#include <cstdint>

struct FrameTimes {
  std::int64_t start;      // the frame's first glClear
  std::int64_t swapBegin;  // the swap (glXSwapBuffers, eglSwapBuffers, ...) called
  std::int64_t swapEnd;    // the swap returned: the frame is presented
  // Of the swap's time, how long it waited for the compositor's go-ahead (a Wayland frame
  // callback) rather than drawing and presenting; 0 on X.
  std::int64_t waited;
};

// About 20 minutes of frames at 8 ms; later frames are not recorded.
constexpr std::uint64_t kFrameLogCapacity = 1u << 17;

struct FrameLog {
  std::uint64_t count;  // entries written so far; each is complete before the count covers it
  // When the library's constructor ran: the program and the libraries it links are loaded, and
  // its own start-up code is about to run.
  std::int64_t loaded;
  FrameTimes frames[kFrameLogCapacity];
};
