// Counting the frames a window shows, from outside the program: the X server's damage reports
// for the window, on a connection of the counter's own.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

namespace e2e {

// Each drawing request into the window (a frame presented by the software renderer is one) ends
// one damage report; the counter adds them up as it reads them.
class FrameCounter {
 public:
  FrameCounter(const std::string& display_name, Window window);
  ~FrameCounter();
  FrameCounter(const FrameCounter&) = delete;
  FrameCounter& operator=(const FrameCounter&) = delete;

  // Reads the reports that have arrived and returns the count since the counter was made.
  long Frames();

 private:
  Display* display_ = nullptr;
  unsigned long damage_ = 0;
  int eventBase_ = 0;
  long frames_ = 0;
};

// The resident memory of a process in KiB (VmRSS in /proc/PID/status), or -1 if it is gone.
long ResidentKiB(pid_t pid);

}  // namespace e2e
