// Measures the Wayland program (cubewalk-wayland) from outside, side by side with es2gears_wayland
// (Mesa's demo for EGL on Wayland), on one private headless sway with Mesa's llvmpipe, and prints
// the table that docs/performance.md keeps for it: the frame period against its bound, the later
// of the 5 ms timer plus the time to draw and present a frame and the compositor's refresh, at
// 640x480 and fullscreen; start-up and peak memory beside es2gears_wayland; and CPU use.
//
// As on X, nothing in the program changes for this: frames are timed by the preloaded frame clock
// with the Wayland display's swaps (bench/wayland/swap_clock.cc), which also notes how long each
// swap waited for the compositor's frame callback; the first frame shown is sway's own word that
// it has mapped the window with a buffer (bench/wayland/window_events.h); memory and CPU are read
// from /proc (bench/launch.cc). Every figure is a median of several runs or starts.
#include <cstdio>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/launch.h"
#include "bench/median.h"
#include "bench/report.h"
#include "bench/wayland/window_events.h"
#include "proving/process.h"
#include "proving/wayland_session.h"

namespace {

using bench::Format;
using bench::FrameStats;
using bench::kAfterFullscreen;
using bench::kSettle;
using bench::kTimerIntervalMs;
using bench::Launch;
using bench::MedianOf;
using bench::Options;
using bench::Row;
using bench::RssAt;
using bench::StartPair;
using bench::StartUp;
using proving::Seconds;

constexpr char kPeer[] = "es2gears_wayland";
constexpr Seconds kStartLimit{60.0};
constexpr double kMilliHertzPerHertz = 1000.0;

// The private sway, where programs start with the frame clock preloaded, their frame logs in a
// working folder and sway's window events heard.
class Stage {
 public:
  Stage(std::string frameClock, std::string workDir)
      : frameClock_(std::move(frameClock)),
        workDir_(std::move(workDir)),
        swaySocket_(Variable("SWAYSOCK")),
        events_(swaySocket_) {}

  // Starts `command`; its frames go to the log `name`-`run`.frames.
  Launch Start(const std::vector<std::string>& command, const char* name, int run) const {
    std::string log = workDir_ + "/" + name + "-" + std::to_string(run) + ".frames";
    const std::vector<std::string> environment =
        sway_.Environment({"LD_PRELOAD=" + frameClock_, "CUBEWALK_FRAME_LOG=" + log});
    return {command, environment, std::move(log)};
  }

  StartUp WaitForFirstShownFrame(Launch& launch) {
    const std::optional<proving::Clock::time_point> shown =
        events_.WaitForNewWindow(launch.pid(), kStartLimit, [&] { return launch.Running(); });
    if (!shown) {
      throw std::runtime_error("sway mapped no window for process " + std::to_string(launch.pid()));
    }
    return launch.StartUpShownAt(*shown);
  }

  // The output's refresh period, as sway reports its mode.
  double RefreshMs() const {
    proving::Process outputs(
        {"sh", "-c", "swaymsg -t get_outputs -r | jq '.[0].current_mode.refresh'"},
        sway_.Environment());
    const double milliHertz =
        outputs.WaitForExit(Seconds{20.0}) ? std::strtod(outputs.Stdout().c_str(), nullptr) : 0.0;
    if (milliHertz <= 0.0) {
      throw std::runtime_error("sway reported no refresh: " + outputs.Stderr());
    }
    return 1000.0 * kMilliHertzPerHertz / milliHertz;
  }

  // sway's process, from its IPC socket's name, sway-ipc.UID.PID.sock.
  pid_t SwayPid() const {
    std::smatch match;
    static const std::regex kPid(R"(sway-ipc\.[0-9]+\.([0-9]+)\.sock$)");
    if (!std::regex_search(swaySocket_, match, kPid)) {
      throw std::runtime_error("no process in sway's socket name " + swaySocket_);
    }
    return static_cast<pid_t>(std::stol(match[1].str()));
  }

  // Fullscreen as sway's own binding makes it (the program's fullscreen request goes the same way
  // in the compositor); returns once sway shows the window fullscreen. Not through a typed F11:
  // wtype's one-off keyboard leaves the seat a keymap that SDL 2.26 cannot read, and every later
  // SDL program on the seat then crashes on its first modifiers event, which SDL 2.30 no longer
  // does (SDL issue 9022).
  void Fullscreen(pid_t pid) const {
    proving::Process request(
        {"swaymsg", "[pid=" + std::to_string(pid) + "]", "fullscreen", "enable"},
        sway_.Environment());
    proving::SwayWindow window;
    if (!request.WaitForExit(Seconds{20.0}) ||
        !proving::WaitUntil([&] { return sway_.FindWindow(pid, &window) && window.fullscreen; },
                            Seconds{10.0})) {
      throw std::runtime_error("sway did not make the window fullscreen: " + request.Stderr());
    }
  }

 private:
  std::string Variable(const std::string& name) const {
    for (const std::string& entry : sway_.Environment()) {
      if (entry.rfind(name + "=", 0) == 0) {
        return entry.substr(name.size() + 1);
      }
    }
    throw std::runtime_error("the headless sway set no " + name);
  }

  proving::HeadlessSway sway_;
  std::string frameClock_;
  std::string workDir_;
  std::string swaySocket_;
  bench::WindowEvents events_;
};

std::vector<std::string> ProgramCommand() { return {CUBEWALK_WAYLAND_BINARY}; }
std::vector<std::string> PeerCommand() { return {kPeer}; }

// One run of a program: its frames in the window and in fullscreen, and its peak memory. Beside
// cubewalk, es2gears_wayland's frames show the pace at which the compositor lets a client draw
// that takes a millisecond or two.
struct Run {
  double rssKiB = 0.0;
  FrameStats window;
  FrameStats fullscreen;
};

struct RunPair {
  Run program;
  Run peer;
};

struct Measurements {
  double refreshMs = 0.0;
  std::vector<StartPair> starts;
  std::vector<RunPair> runs;
};

StartUp TimeStart(Stage& stage, const std::vector<std::string>& command, const char* name) {
  Launch launch = stage.Start(command, name, 0);
  const StartUp start = stage.WaitForFirstShownFrame(launch);
  launch.Stop();
  return start;
}

// Which program starts first alternates from pair to pair.
StartPair TimeStartPair(Stage& stage, int pair) {
  StartPair times;
  if (pair % 2 == 1) {
    times.program = TimeStart(stage, ProgramCommand(), "cubewalk-start");
    times.peer = TimeStart(stage, PeerCommand(), "es2gears-start");
  } else {
    times.peer = TimeStart(stage, PeerCommand(), "es2gears-start");
    times.program = TimeStart(stage, ProgramCommand(), "cubewalk-start");
  }
  std::fprintf(stderr,
               "start %d: loaded/first clear/shown %.1f/%.1f/%.1f ms, es2gears_wayland "
               "%.1f/%.1f/%.1f ms\n",
               pair, times.program.loadedMs, times.program.firstClearMs, times.program.shownMs,
               times.peer.loadedMs, times.peer.firstClearMs, times.peer.shownMs);
  return times;
}

// Frames in the window once start-up is over, peak memory, then frames in fullscreen.
Run MeasureRun(Stage& stage, const std::vector<std::string>& command, const char* name,
               const Measurements& measured, const Options& options, int run) {
  Launch launch = stage.Start(command, name, run);
  stage.WaitForFirstShownFrame(launch);
  Run result;
  launch.SleepUntilAfterExec(kSettle);
  result.window =
      launch.MeasureFrames(stage.SwayPid(), Seconds{options.seconds}, measured.refreshMs);
  launch.SleepUntilAfterExec(RssAt(options));
  result.rssKiB = launch.PeakRssKiB();
  stage.Fullscreen(launch.pid());
  proving::Sleep(kAfterFullscreen);
  result.fullscreen =
      launch.MeasureFrames(stage.SwayPid(), Seconds{options.seconds}, measured.refreshMs);
  launch.Stop();
  return result;
}

// Which program runs first alternates from run to run.
RunPair MeasureRunPair(Stage& stage, const Measurements& measured, const Options& options,
                       int run) {
  RunPair result;
  if (run % 2 == 1) {
    result.program = MeasureRun(stage, ProgramCommand(), "cubewalk", measured, options, run);
    result.peer = MeasureRun(stage, PeerCommand(), "es2gears", measured, options, run);
  } else {
    result.peer = MeasureRun(stage, PeerCommand(), "es2gears", measured, options, run);
    result.program = MeasureRun(stage, ProgramCommand(), "cubewalk", measured, options, run);
  }
  const Run& program = result.program;
  std::fprintf(stderr,
               "run %d: peak %.0f KiB (es2gears_wayland %.0f KiB), "
               "640x480 %d frames period %.3f ms draw %.3f ms ratio %.4f cpu %.3f, "
               "fullscreen %d frames period %.3f ms draw %.3f ms ratio %.4f cpu %.3f, "
               "es2gears_wayland %d frames period %.3f ms, fullscreen %d frames period %.3f ms\n",
               run, program.rssKiB, result.peer.rssKiB, program.window.frames,
               program.window.periodMs, program.window.drawMs, program.window.ratio,
               program.window.cpuPerSecond, program.fullscreen.frames, program.fullscreen.periodMs,
               program.fullscreen.drawMs, program.fullscreen.ratio, program.fullscreen.cpuPerSecond,
               result.peer.window.frames, result.peer.window.periodMs,
               result.peer.fullscreen.frames, result.peer.fullscreen.periodMs);
  return result;
}

Measurements Measure(const Options& options) {
  Stage stage(CUBEWALK_FRAME_CLOCK, options.workDir);
  Measurements measured;
  measured.refreshMs = stage.RefreshMs();
  // One start of each first, so both find the shared libraries and Mesa's shader cache warm.
  TimeStart(stage, PeerCommand(), "es2gears-warm");
  TimeStart(stage, ProgramCommand(), "cubewalk-warm");
  // A start-up is one short event, easily delayed by anything else on the machine: many pairs.
  for (int pair = 1; pair <= options.starts; ++pair) {
    measured.starts.push_back(TimeStartPair(stage, pair));
  }
  for (int run = 1; run <= options.runs; ++run) {
    measured.runs.push_back(MeasureRunPair(stage, measured, options, run));
  }
  return measured;
}

// The figures, each a row of the table from what the runs recorded.

// The two sizes every run draws at: cubewalk's 640x480 window and es2gears_wayland's 300x300
// one, then both fullscreen.
struct Size {
  const char* name;
  FrameStats Run::*frames;
};
constexpr Size kWindow{"window", &Run::window};
constexpr Size kFullscreen{"fullscreen 1280x1024", &Run::fullscreen};

std::vector<Row> Rows(const Measurements& measured) {
  const std::vector<RunPair>& runs = measured.runs;
  const auto median = [&](Size size, double FrameStats::*figure) {
    return MedianOf(runs, [&](const RunPair& r) { return (r.program.*size.frames).*figure; });
  };
  const auto peer = [&](Size size, double FrameStats::*figure) {
    return MedianOf(runs, [&](const RunPair& r) { return (r.peer.*size.frames).*figure; });
  };
  std::vector<Row> rows;
  for (const Size size : {kWindow, kFullscreen}) {
    const double draw = median(size, &FrameStats::drawMs);
    rows.push_back({Format("frame period, %s", size.name),
                    Format("%.2f ms", median(size, &FrameStats::periodMs)),
                    Format("bound: later of %.0f ms + %.2f ms and refresh %.2f ms",
                           kTimerIntervalMs, draw, measured.refreshMs),
                    Format("%.3f", median(size, &FrameStats::ratio)), "<= 1.02"});
  }
  // es2gears_wayland draws as soon as the compositor lets it and takes a millisecond or two: its
  // period is the pace at which the compositor sends frame callbacks.
  for (const Size size : {kWindow, kFullscreen}) {
    const double period = peer(size, &FrameStats::periodMs);
    rows.push_back({Format("frame period, %s, es2gears_wayland", size.name),
                    Format("%.2f ms", period), Format("refresh %.2f ms", measured.refreshMs),
                    Format("%.3f", period / measured.refreshMs), ""});
  }
  for (const Size size : {kWindow, kFullscreen}) {
    rows.push_back({Format("cubewalk's frame period over es2gears_wayland's, %s", size.name), "",
                    "",
                    Format("%.3f", MedianOf(runs,
                                            [&](const RunPair& r) {
                                              return (r.program.*size.frames).periodMs /
                                                     (r.peer.*size.frames).periodMs;
                                            })),
                    ""});
  }
  for (const Size size : {kWindow, kFullscreen}) {
    rows.push_back({Format("draw and present one frame, %s", size.name),
                    Format("%.2f ms", median(size, &FrameStats::drawMs)),
                    Format("es2gears_wayland %.2f ms", peer(size, &FrameStats::drawMs)), "", ""});
  }
  const std::vector<Row> startUp = bench::StartUpRows(measured.starts, kPeer, "<= 1.1");
  rows.insert(rows.end(), startUp.begin(), startUp.end());
  rows.push_back(
      {"peak resident memory",
       Format("%.1f MiB",
              MedianOf(runs, [](const RunPair& r) { return r.program.rssKiB; }) / 1024.0),
       Format("%s %.1f MiB", kPeer,
              MedianOf(runs, [](const RunPair& r) { return r.peer.rssKiB; }) / 1024.0),
       Format("%.3f",
              MedianOf(runs, [](const RunPair& r) { return r.program.rssKiB / r.peer.rssKiB; })),
       ""});
  for (const Size size : {kWindow, kFullscreen}) {
    rows.push_back({Format("CPU use per second, %s", size.name),
                    Format("%.2f s", median(size, &FrameStats::cpuPerSecond)),
                    Format("sway %.2f s", median(size, &FrameStats::serverCpuPerSecond)), "", ""});
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::MeasureAndPrint(argc, argv, [](const Options& options) {
    const Measurements measured = Measure(options);
    std::printf(
        "A private headless sway (wayland/headless-sway), one 1280x1024 output at %.2f ms "
        "a refresh, drawn with pixman; the programs on Mesa's llvmpipe through EGL. %d runs "
        "of %.0f s per size, medians of the runs; start-up: median of %d paired starts.\n\n",
        measured.refreshMs, options.runs, options.seconds, options.starts);
    bench::PrintRows("cubewalk-wayland", Rows(measured));
  });
}
