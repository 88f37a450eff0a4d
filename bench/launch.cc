#include "bench/launch.h"

#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "bench/frame_log.h"
#include "bench/median.h"

namespace bench {
namespace {

using e2e::ReadFile;

constexpr Seconds kStartLimit{60.0};

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double Ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

// User plus system CPU time of a process and all its threads, in seconds.
double CpuSeconds(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) {
    throw std::runtime_error("cannot read /proc/" + std::to_string(pid) + "/stat");
  }
  // After the command name: state, then utime and stime as the 12th and 13th fields.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0.0;
  for (int i = 0; i < 13 && fields >> field; ++i) {
    if (i >= 11) {
      ticks += std::stod(field);
    }
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The frame log a preloaded frame clock writes.
struct Frames {
  std::uint64_t firstShown = kNotShownYet;
  std::int64_t loaded = 0;
  std::vector<FrameTimes> times;
};

Frames ReadFrames(const std::string& path) {
  Frames frames;
  std::ifstream in(path, std::ios::binary);
  std::uint64_t header[3] = {0, kNotShownYet, 0};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
    return frames;
  }
  frames.loaded = static_cast<std::int64_t>(header[2]);
  const std::uint64_t count = std::min(header[0], kFrameLogCapacity);
  frames.times.resize(count);
  in.read(reinterpret_cast<char*>(frames.times.data()),
          static_cast<std::streamsize>(count * sizeof(FrameTimes)));
  frames.firstShown = header[1] < count ? header[1] : kNotShownYet;
  return frames;
}

// The medians of the frames that start in [from, to). The frame after a frame closes its period.
FrameStats FramesBetween(const Frames& frames, std::int64_t from, std::int64_t to) {
  std::vector<double> periods;
  std::vector<double> draws;
  std::vector<double> ratios;
  for (size_t i = 0; i + 1 < frames.times.size(); ++i) {
    const FrameTimes& frame = frames.times[i];
    if (frame.start < from || frame.start >= to) {
      continue;
    }
    const double period = Ms(frames.times[i + 1].start - frame.start);
    const double draw = Ms(frame.swapEnd - frame.start);
    periods.push_back(period);
    draws.push_back(draw);
    ratios.push_back(period / (kTimerIntervalMs + draw));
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
  process_ = std::make_unique<e2e::Process>(command, environment);
}

StartUp Launch::WaitForFirstShownFrame() {
  Frames frames;
  const bool shown = e2e::WaitUntil(
      [&] {
        if (!process_->Running()) {
          return true;
        }
        frames = ReadFrames(log_);
        return frames.firstShown != kNotShownYet;
      },
      kStartLimit);
  if (!shown || frames.firstShown == kNotShownYet) {
    throw std::runtime_error("no frame was shown: " + process_->Stderr());
  }
  return {Ms(frames.loaded - execNs_), Ms(frames.times.front().start - execNs_),
          Ms(frames.times[frames.firstShown].swapEnd - execNs_)};
}

FrameStats Launch::MeasureFrames(pid_t server, Seconds duration) const {
  const CpuSample from = SampleCpu(process_->pid(), server);
  e2e::Sleep(duration);
  const CpuSample to = SampleCpu(process_->pid(), server);
  // The frame after the stretch closes the period of the last one inside it.
  e2e::Sleep(Seconds{0.1});
  FrameStats stats = FramesBetween(ReadFrames(log_), from.ns, to.ns);
  const double wall = static_cast<double>(to.ns - from.ns) / 1e9;
  stats.cpuPerSecond = (to.program - from.program) / wall;
  stats.serverCpuPerSecond = (to.server - from.server) / wall;
  return stats;
}

void Launch::SleepUntilAfterExec(Seconds after) const {
  const std::int64_t left = execNs_ + static_cast<std::int64_t>(after.count() * 1e9) - NowNs();
  if (left > 0) {
    e2e::Sleep(Seconds{static_cast<double>(left) / 1e9});
  }
}

double Launch::PeakRssKiB() const {
  const pid_t pid = process_->pid();
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stod(line.substr(6));
    }
  }
  throw std::runtime_error("no VmHWM for process " + std::to_string(pid));
}

void Launch::Stop() {
  process_->Signal(SIGTERM);
  process_->WaitForExit(Seconds{5.0});
}

Stage::Stage(std::string frameClock, std::string workDir)
    : frameClock_(std::move(frameClock)), workDir_(std::move(workDir)) {
  manager_ = std::make_unique<e2e::Process>(e2e::WindowManagerCommand(),
                                            e2e::DisplayEnvironment(display_));
  if (!e2e::WaitForWindowManager(display_.x(), Seconds{10.0})) {
    throw std::runtime_error("openbox did not start: " + manager_->Stderr());
  }
}

std::string Stage::Renderer() const {
  e2e::Process info({"glxinfo", "-B"}, e2e::DisplayEnvironment(display_));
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
  const std::vector<std::string> environment =
      e2e::DisplayEnvironment(display_, {"LD_PRELOAD=" + frameClock_, "CUBEWALK_FRAME_LOG=" + log});
  return {command, environment, std::move(log)};
}

Window Stage::WaitForWindow() const {
  const Window window = e2e::WaitForClientWindow(display_.x(), kStartLimit);
  if (window == 0) {
    throw std::runtime_error("the program's window did not appear");
  }
  return window;
}

void Stage::Fullscreen(Window window) const {
  e2e::PointInto(display_.x(), window);
  e2e::TapKey(display_.x(), XK_F11);
  const e2e::Placement screen{0, 0, kScreenWidth, kScreenHeight};
  if (!e2e::WaitUntil([&] { return e2e::PlacementOf(display_.x(), window) == screen; },
                      Seconds{5.0})) {
    throw std::runtime_error("F11 did not make the window cover the screen");
  }
}

}  // namespace bench
