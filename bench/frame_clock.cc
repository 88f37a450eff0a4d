// A library the benchmark preloads (LD_PRELOAD) into the real program, or into a peer such as
// glxgears, to time its frames from outside: it passes glClear and the display's swap on to the
// real functions and notes, on the monotonic clock, when a frame starts (the first clear after a
// swap) and when its swap begins and returns. The notes go into a file that the benchmark maps
// too, so recording a frame costs three clock reads and no system call. This file is the part
// every display's clock shares; the swap is the display's own (bench/frame_clock.h).
//
// The file named by CUBEWALK_FRAME_LOG holds a FrameLog (bench/frame_log.h). Without that variable
// the library only passes the calls on. When a frame is first shown is not its business: the
// benchmark sees that from the display server (bench/first_shown.h on X).
#include "bench/frame_clock.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "bench/frame_log.h"

std::int64_t frame_clock::Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

namespace {

FrameLog* g_log = nullptr;
bool g_opened = false;
std::int64_t g_frameStart = 0;

const std::int64_t g_loaded = frame_clock::Now();

FrameLog* Log() {
  if (!g_opened) {
    g_opened = true;
    const char* path = std::getenv("CUBEWALK_FRAME_LOG");
    if (path == nullptr) {
      return nullptr;
    }
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
      return nullptr;
    }
    if (ftruncate(fd, sizeof(FrameLog)) == 0) {
      void* memory = mmap(nullptr, sizeof(FrameLog), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (memory != MAP_FAILED) {
        g_log = static_cast<FrameLog*>(memory);
        g_log->loaded = g_loaded;
      }
    }
    close(fd);
  }
  return g_log;
}

}  // namespace

namespace frame_clock {

void NoteSwap(std::int64_t begin, std::int64_t end, std::int64_t waited) {
  FrameLog* log = Log();
  if (log != nullptr) {
    const std::uint64_t index = __atomic_load_n(&log->count, __ATOMIC_RELAXED);
    if (index < kFrameLogCapacity) {
      // A program that swaps without clearing starts its frames at the swap.
      log->frames[index] = {g_frameStart != 0 ? g_frameStart : begin, begin, end, waited};
      __atomic_store_n(&log->count, index + 1, __ATOMIC_RELEASE);
    }
  }
  g_frameStart = 0;
}

}  // namespace frame_clock

extern "C" {

void glClear(GLbitfield mask) {
  static const auto real = frame_clock::Next<void (*)(GLbitfield)>("glClear");
  if (g_frameStart == 0) {
    g_frameStart = frame_clock::Now();
  }
  real(mask);
}

}  // extern "C"
