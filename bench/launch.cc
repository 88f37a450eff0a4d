#include "bench/launch.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "bench/figures.h"
#include "bench/first_shown.h"
#include "bench/frame_log.h"
#include "bench/median.h"

namespace bench {
namespace {

using proving::CpuSeconds;

constexpr Seconds kStartLimit{60.0};

// The frame clock's times are CLOCK_MONOTONIC, the clock the proving ground waits on.
std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             proving::Clock::now().time_since_epoch())
      .count();
}

double Ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

// The window the window manager manages for a program (it sets WM_STATE on each such window): the
// program's own, whatever toolkit made it; glxgears sets none of the properties the tests find
// the program's window by.
Window ManagedWindow(Display* display) {
  const Atom state = XInternAtom(display, "WM_STATE", False);
  const std::vector<Window> found = proving::ViewableWindows(
      display, [&](Window window) { return proving::HasProperty(display, window, state); });
  return found.size() == 1 ? found.front() : 0;
}

// The frame log a preloaded frame clock writes.
struct Frames {
  std::int64_t loaded = 0;
  std::vector<FrameTimes> times;
};

Frames ReadFrames(const std::string& path) {
  Frames frames;
  std::ifstream in(path, std::ios::binary);
  std::uint64_t header[2] = {0, 0};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
    return frames;
  }
  frames.loaded = static_cast<std::int64_t>(header[1]);
  const std::uint64_t count = std::min(header[0], kFrameLogCapacity);
  frames.times.resize(count);
  in.read(reinterpret_cast<char*>(frames.times.data()),
          static_cast<std::streamsize>(count * sizeof(FrameTimes)));
  return frames;
}

// The medians of the frames that start in [from, to). The frame after a frame closes its period.
// A frame's bound is the timer interval plus its own time to draw and present, or the display's
// refresh period (`refreshMs`; 0 where the display sets none) where that is later.
FrameStats FramesBetween(const Frames& frames, std::int64_t from, std::int64_t to,
                         double refreshMs) {
  std::vector<double> periods;
  std::vector<double> draws;
  std::vector<double> ratios;
  for (size_t i = 0; i + 1 < frames.times.size(); ++i) {
    const FrameTimes& frame = frames.times[i];
    if (frame.start < from || frame.start >= to) {
      continue;
    }
    const double period = Ms(frames.times[i + 1].start - frame.start);
    const double draw = Ms(frame.swapEnd - frame.start - frame.waited);
    periods.push_back(period);
    draws.push_back(draw);
    ratios.push_back(period / std::max(kTimerIntervalMs + draw, refreshMs));
  }
  FrameStats stats;
  stats.frames = static_cast<int>(periods.size());
  stats.periodMs = Median(periods);
  stats.drawMs = Median(draws);
  stats.ratio = Median(ratios);
  return stats;
}

// A moment, with the CPU time the program and the X server have used by then.
struct CpuSample {
  std::int64_t ns;
  double program;
  double server;
};

CpuSample SampleCpu(pid_t program, pid_t server) {
  const std::int64_t now = NowNs();
  return {now, CpuSeconds(program), CpuSeconds(server)};
}

}  // namespace

Launch::Launch(const std::vector<std::string>& command, const std::vector<std::string>& environment,
               std::string log)
    : log_(std::move(log)) {
  std::remove(log_.c_str());
  execNs_ = NowNs();
  process_ = std::make_unique<proving::Process>(command, environment);
}

StartUp Launch::WaitForFirstShownFrame(const proving::VirtualDisplay& display) {
  const auto running = [&] { return process_->Running(); };
  Window window = 0;
  proving::WaitUntil(
      [&] {
        window = ManagedWindow(display.x());
        return window != 0 || !running();
      },
      kStartLimit);
  const std::optional<proving::Clock::time_point> shown =
      window != 0 ? bench::WaitForFirstShownFrame(display.name(), window, kStartLimit, running)
                  : std::nullopt;
  if (!shown) {
    throw std::runtime_error("no frame was shown: " + process_->Stderr());
  }
  return StartUpShownAt(*shown);
}

StartUp Launch::StartUpShownAt(proving::Clock::time_point shown) {
  // The frame clock notes the first frame once its swap returns, a moment after the server has it.
  Frames frames;
  if (!proving::WaitUntil(
          [&] {
            frames = ReadFrames(log_);
            return !frames.times.empty() || !process_->Running();
          },
          kStartLimit) ||
      frames.times.empty()) {
    throw std::runtime_error("the frame clock noted no frame: " + process_->Stderr());
  }
  const std::int64_t shownNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(shown.time_since_epoch()).count();
  return {Ms(frames.loaded - execNs_), Ms(frames.times.front().start - execNs_),
          Ms(shownNs - execNs_)};
}

FrameStats Launch::MeasureFrames(pid_t server, Seconds duration, double refreshMs) const {
  const CpuSample from = SampleCpu(process_->pid(), server);
  proving::Sleep(duration);
  const CpuSample to = SampleCpu(process_->pid(), server);
  // The frame after the stretch closes the period of the last one inside it.
  proving::Sleep(Seconds{0.1});
  FrameStats stats = FramesBetween(ReadFrames(log_), from.ns, to.ns, refreshMs);
  const double wall = static_cast<double>(to.ns - from.ns) / 1e9;
  stats.cpuPerSecond = (to.program - from.program) / wall;
  stats.serverCpuPerSecond = (to.server - from.server) / wall;
  return stats;
}

void Launch::SleepUntilAfterExec(Seconds after) const {
  const std::int64_t left = execNs_ + static_cast<std::int64_t>(after.count() * 1e9) - NowNs();
  if (left > 0) {
    proving::Sleep(Seconds{static_cast<double>(left) / 1e9});
  }
}

double Launch::PeakRssKiB() const {
  const long kib = proving::StatusKiB(process_->pid(), "VmHWM");
  if (kib < 0) {
    throw std::runtime_error("no VmHWM for process " + std::to_string(process_->pid()));
  }
  return static_cast<double>(kib);
}

bool Launch::Running() { return process_->Running(); }

void Launch::Stop() { process_->Stop(); }

Stage::Stage(std::string frameClock, std::string workDir)
    : frameClock_(std::move(frameClock)), workDir_(std::move(workDir)) {}

std::string Stage::Renderer() const {
  proving::Process info({"glxinfo", "-B"}, proving::DisplayEnvironment(display_));
  info.WaitForExit(Seconds{30.0});
  std::istringstream lines(info.Stdout());
  std::string line;
  std::string renderer;
  while (std::getline(lines, line)) {
    if (line.find("OpenGL renderer string") != std::string::npos ||
        line.find("OpenGL version string") != std::string::npos) {
      renderer += (renderer.empty() ? "" : "; ") + line.substr(line.find(':') + 2);
    }
  }
  if (renderer.find("llvmpipe") == std::string::npos) {
    throw std::runtime_error("the renderer is not llvmpipe: " + renderer);
  }
  return renderer;
}

Launch Stage::Start(const std::vector<std::string>& command, const char* name, int run) const {
  std::string log = workDir_ + "/" + name + "-" + std::to_string(run) + ".frames";
  const std::vector<std::string> environment = proving::DisplayEnvironment(
      display_, {"LD_PRELOAD=" + frameClock_, "CUBEWALK_FRAME_LOG=" + log});
  return {command, environment, std::move(log)};
}

Window Stage::WaitForWindow() const {
  const Window window = proving::WaitForClientWindow(display_.x(), kStartLimit);
  if (window == 0) {
    throw std::runtime_error("the program's window did not appear");
  }
  return window;
}

void Stage::Fullscreen(Window window) const {
  proving::PointInto(display_.x(), window);
  proving::TapKey(display_.x(), XK_F11);
  const proving::Placement screen{0, 0, kDesktopWidth, kDesktopHeight};
  if (!proving::WaitUntil([&] { return proving::PlacementOf(display_.x(), window) == screen; },
                          Seconds{5.0})) {
    throw std::runtime_error("F11 did not make the window cover the screen");
  }
}

}  // namespace bench
