// A library the benchmark preloads (LD_PRELOAD) into the real program, or into a peer such as
// glxgears, to time its frames from outside: it passes glClear and glXSwapBuffers on to the real
// functions and notes, on the monotonic clock, when a frame starts (the first clear after a swap)
// and when its swap begins and returns. The notes go into a file that the benchmark maps too, so
// recording a frame costs three clock reads and no system call.
//
// The file named by CUBEWALK_FRAME_LOG holds a FrameLog (bench/frame_log.h). Without that variable
// the library only passes the calls on. When a frame is first shown is not its business: the
// benchmark sees that from the X server (bench/first_shown.h).
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "bench/frame_log.h"

namespace {

FrameLog* g_log = nullptr;
bool g_opened = false;
std::int64_t g_frameStart = 0;

std::int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

const std::int64_t g_loaded = Now();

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

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void glClear(GLbitfield mask) {
  static const auto real = Next<void (*)(GLbitfield)>("glClear");
  if (g_frameStart == 0) {
    g_frameStart = Now();
  }
  real(mask);
}

// The parameter names are the GLX header's own.
void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
  static const auto real = Next<void (*)(Display*, GLXDrawable)>("glXSwapBuffers");
  const std::int64_t begin = Now();
  real(dpy, drawable);
  const std::int64_t end = Now();
  FrameLog* log = Log();
  if (log != nullptr) {
    const std::uint64_t index = __atomic_load_n(&log->count, __ATOMIC_RELAXED);
    if (index < kFrameLogCapacity) {
      // A program that swaps without clearing starts its frames at the swap.
      log->frames[index] = {g_frameStart != 0 ? g_frameStart : begin, begin, end};
      __atomic_store_n(&log->count, index + 1, __ATOMIC_RELEASE);
    }
  }
  g_frameStart = 0;
}

}  // extern "C"
