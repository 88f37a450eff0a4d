// Starting the measured programs on a private display with the frame clock (bench/frame_clock.cc)
// preloaded, and reading what they leave behind: the frames in the clock's log, and their CPU time
// and memory (the proving ground's /proc readers).
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "proving/process.h"
#include "proving/x_session.h"

namespace bench {

using proving::Seconds;

// The private display's screen: a common desktop's, so that fullscreen is measured at a size users
// have. (The tests' screen, proving::kScreenWidth, is smaller: it only has to hold the window.)
constexpr int kDesktopWidth = 1920;
constexpr int kDesktopHeight = 1080;

// Milliseconds from exec to three points of start-up: the program and its libraries loaded, its
// first frame begun (the first glClear), and its first frame shown (bench/figures.h).
struct StartUp {
  double loadedMs = 0.0;
  double firstClearMs = 0.0;
  double shownMs = 0.0;
};

// Frames that start within a stretch of time, each against the bound of the timer interval plus
// its own time to draw and present (or the display's refresh period, where that is later), and
// the CPU time spent meanwhile.
struct FrameStats {
  int frames = 0;
  double periodMs = 0.0;
  double drawMs = 0.0;
  double ratio = 0.0;
  double cpuPerSecond = 0.0;
  double serverCpuPerSecond = 0.0;
};

// A program started with the frame clock preloaded. Ending the object kills the program if it
// still runs.
class Launch {
 public:
  Launch(const std::vector<std::string>& command, const std::vector<std::string>& environment,
         std::string log);

  pid_t pid() const { return process_->pid(); }
  bool Running();
  // Throws if no frame is shown on `display` within the start limit.
  StartUp WaitForFirstShownFrame(const proving::VirtualDisplay& display);
  // The points of start-up, given when the first frame was seen shown (on a display other than
  // X); throws if the frame clock noted no frame.
  StartUp StartUpShownAt(proving::Clock::time_point shown);
  // Samples the frames that start within the next `duration`, and the CPU time of the program and
  // of the display server (`server`) meanwhile. `refreshMs` is the display's refresh period where
  // it paces the frames, else 0.
  FrameStats MeasureFrames(pid_t server, Seconds duration, double refreshMs = 0.0) const;
  void SleepUntilAfterExec(Seconds after) const;
  // The most resident memory the program has had so far, in KiB.
  double PeakRssKiB() const;
  void Stop();

 private:
  std::int64_t execNs_ = 0;
  std::string log_;
  std::unique_ptr<proving::Process> process_;
};

// A private Xvfb of kDesktopWidth by kDesktopHeight with openbox managing it, where programs start
// with the frame clock preloaded and their frame logs in a working folder.
class Stage {
 public:
  Stage(std::string frameClock, std::string workDir);

  const proving::VirtualDisplay& display() const { return display_; }
  pid_t ServerPid() { return display_.server().pid(); }
  // glxinfo's renderer and version strings; throws unless the renderer is llvmpipe.
  std::string Renderer() const;
  // Starts `command`; its frames go to the log `name`-`run`.frames.
  Launch Start(const std::vector<std::string>& command, const char* name, int run) const;
  // The program's one window; throws if it does not appear within the start limit.
  Window WaitForWindow() const;
  // Fullscreen the way a user asks for it: the pointer in the window and a real F11. Returns once
  // the window covers the screen.
  void Fullscreen(Window window) const;

 private:
  std::string frameClock_;
  std::string workDir_;
  proving::VirtualDisplay display_{kDesktopWidth, kDesktopHeight};
  proving::WindowManager manager_{display_};
};

}  // namespace bench
