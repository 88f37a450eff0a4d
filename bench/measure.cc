// Measures the real program from outside, side by side with glxgears, on a private Xvfb with
// openbox and Mesa's llvmpipe, and prints the table that docs/performance.md keeps: the frame
// period against its bound of the 5 ms timer plus the time to draw and present a frame, at
// 640x480 and fullscreen; start-up and peak memory beside glxgears; CPU use; and, under callgrind,
// the share of each frame's instructions spent in the program's own code.
//
// Nothing in the program changes for this: frames are timed by a preloaded library that wraps
// glClear and glXSwapBuffers (bench/frame_clock.cc), memory and CPU are read from /proc
// (bench/launch.cc), and the instruction counts come from valgrind (bench/callgrind.cc). Every
// figure is the median of several runs.
//
// The figures are taken in three sessions on one display, because several come from the same
// process: paired starts of both programs, runs that measure cubewalk's frames at both sizes and
// its peak memory beside glxgears', and the program under callgrind. Each row of the table is then
// a function of what the sessions recorded.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/callgrind.h"
#include "bench/launch.h"
#include "bench/median.h"
#include "tests/e2e/harness.h"

namespace {

using bench::Dump;
using bench::FrameStats;
using bench::kScreenHeight;
using bench::kScreenWidth;
using bench::kTimerIntervalMs;
using bench::Launch;
using bench::Median;
using bench::MedianOf;
using bench::Seconds;
using bench::Stage;
using bench::StartUp;

constexpr char kProgram[] = CUBEWALK_BINARY;
// glxgears runs in a window of the program's size and place, so both draw as many pixels.
constexpr char kPeerGeometry[] = "640x480+100+100";

// Time from exec before the first measured frame, so start-up work is over.
constexpr Seconds kSettle{1.5};
constexpr Seconds kAfterFullscreen{0.5};

struct Options {
  int runs = 5;
  int starts = 15;
  double seconds = 3.0;
  int intervals = 5;
  double intervalSeconds = 10.0;
  std::string workDir;
};

// One start of each program, one right after the other.
struct StartPair {
  StartUp program;
  StartUp peer;
};

// One run of cubewalk: its frames in the window and in fullscreen, and its peak memory.
struct ProgramRun {
  double rssKiB = 0.0;
  FrameStats window;
  FrameStats fullscreen;
};

// One run of each program, one right after the other.
struct RunPair {
  ProgramRun program;
  double peerRssKiB = 0.0;
};

struct Measurements {
  std::string renderer;
  std::vector<StartPair> starts;
  std::vector<RunPair> runs;
  std::vector<Dump> instructions;  // a dump per interval
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--runs") {
      options.runs = std::stoi(value);
    } else if (name == "--starts") {
      options.starts = std::stoi(value);
    } else if (name == "--seconds") {
      options.seconds = std::stod(value);
    } else if (name == "--intervals") {
      options.intervals = std::stoi(value);
    } else if (name == "--interval-seconds") {
      options.intervalSeconds = std::stod(value);
    } else if (name == "--work-dir") {
      options.workDir = value;
    } else {
      std::fprintf(stderr, "cubewalk bench: unknown option %s\n", name.c_str());
      return std::nullopt;
    }
  }
  if (options.workDir.empty() || options.runs < 1 || options.starts < 1 || options.intervals < 1) {
    std::fprintf(stderr,
                 "usage: %s --work-dir DIR [--runs N] [--starts N] [--seconds S] [--intervals N] "
                 "[--interval-seconds S]\n",
                 argv[0]);
    return std::nullopt;
  }
  return options;
}

// The sessions, which record what the figures are taken from.

std::vector<std::string> PeerCommand() { return {"glxgears", "-geometry", kPeerGeometry}; }

// Peak memory is read at the same time after exec in both programs.
Seconds RssAt(const Options& options) { return kSettle + Seconds{options.seconds}; }

StartUp TimeStart(Stage& stage, const std::vector<std::string>& command, const char* name) {
  Launch launch = stage.Start(command, name, 0);
  const StartUp start = launch.WaitForFirstShownFrame();
  launch.Stop();
  return start;
}

// Which program starts first alternates from pair to pair.
StartPair TimeStartPair(Stage& stage, int pair) {
  StartPair times;
  if (pair % 2 == 1) {
    times.program = TimeStart(stage, e2e::ProgramCommand(), "cubewalk-start");
    times.peer = TimeStart(stage, PeerCommand(), "glxgears-start");
  } else {
    times.peer = TimeStart(stage, PeerCommand(), "glxgears-start");
    times.program = TimeStart(stage, e2e::ProgramCommand(), "cubewalk-start");
  }
  std::fprintf(stderr,
               "start %d: loaded/first clear/shown %.1f/%.1f/%.1f ms, glxgears "
               "%.1f/%.1f/%.1f ms\n",
               pair, times.program.loadedMs, times.program.firstClearMs, times.program.shownMs,
               times.peer.loadedMs, times.peer.firstClearMs, times.peer.shownMs);
  return times;
}

double PeerPeakMemory(Stage& stage, const Options& options, int run) {
  Launch peer = stage.Start(PeerCommand(), "glxgears", run);
  peer.WaitForFirstShownFrame();
  peer.SleepUntilAfterExec(RssAt(options));
  const double rss = peer.PeakRssKiB();
  peer.Stop();
  return rss;
}

// Frames in the window once start-up is over, peak memory, then frames in fullscreen.
ProgramRun MeasureProgram(Stage& stage, const Options& options, int run) {
  Launch program = stage.Start(e2e::ProgramCommand(), "cubewalk", run);
  program.WaitForFirstShownFrame();
  const Window window = stage.WaitForWindow();
  ProgramRun result;
  program.SleepUntilAfterExec(kSettle);
  result.window = program.MeasureFrames(stage.ServerPid(), Seconds{options.seconds});
  program.SleepUntilAfterExec(RssAt(options));
  result.rssKiB = program.PeakRssKiB();
  stage.Fullscreen(window);
  e2e::Sleep(kAfterFullscreen);
  result.fullscreen = program.MeasureFrames(stage.ServerPid(), Seconds{options.seconds});
  program.Stop();
  return result;
}

// One start of each first, so both find the shared libraries and Mesa's shader cache warm.
// glxgears runs as long as in a measured run, and its figure is dropped.
void WarmUp(Stage& stage, const Options& options) {
  PeerPeakMemory(stage, options, 0);
  Launch program = stage.Start(e2e::ProgramCommand(), "cubewalk", 0);
  program.WaitForFirstShownFrame();
  stage.WaitForWindow();
  program.Stop();
}

// Which program runs first alternates from run to run.
RunPair MeasureRunPair(Stage& stage, const Options& options, int run) {
  RunPair result;
  if (run % 2 == 1) {
    result.program = MeasureProgram(stage, options, run);
    result.peerRssKiB = PeerPeakMemory(stage, options, run);
  } else {
    result.peerRssKiB = PeerPeakMemory(stage, options, run);
    result.program = MeasureProgram(stage, options, run);
  }
  const ProgramRun& program = result.program;
  std::fprintf(stderr,
               "run %d: peak %.0f KiB (glxgears %.0f KiB), "
               "640x480 %d frames period %.3f ms draw %.3f ms ratio %.4f cpu %.3f, "
               "1920x1080 %d frames period %.3f ms draw %.3f ms ratio %.4f cpu %.3f\n",
               run, program.rssKiB, result.peerRssKiB, program.window.frames,
               program.window.periodMs, program.window.drawMs, program.window.ratio,
               program.window.cpuPerSecond, program.fullscreen.frames, program.fullscreen.periodMs,
               program.fullscreen.drawMs, program.fullscreen.ratio,
               program.fullscreen.cpuPerSecond);
  return result;
}

Measurements Measure(const Options& options) {
  Stage stage(CUBEWALK_FRAME_CLOCK, options.workDir);
  Measurements measurements;
  measurements.renderer = stage.Renderer();
  WarmUp(stage, options);
  // A start-up is one short event, easily delayed by anything else on the machine: many pairs.
  for (int pair = 1; pair <= options.starts; ++pair) {
    measurements.starts.push_back(TimeStartPair(stage, pair));
  }
  for (int run = 1; run <= options.runs; ++run) {
    measurements.runs.push_back(MeasureRunPair(stage, options, run));
  }
  measurements.instructions = bench::CountInstructions(stage.display(), kProgram, options.workDir,
                                                       options.intervals, options.intervalSeconds);
  return measurements;
}

// The figures, each a row of the table from what the sessions recorded.

// The two sizes every run draws at.
struct Size {
  const char* name;
  FrameStats ProgramRun::*frames;
};
constexpr Size kWindow{"640x480", &ProgramRun::window};
constexpr Size kFullscreen{"fullscreen 1920x1080", &ProgramRun::fullscreen};

// The median over the runs of one figure of the frames at one size.
double MedianFrames(const std::vector<RunPair>& runs, Size size, double FrameStats::*figure) {
  return MedianOf(runs, [&](const RunPair& r) { return (r.program.*size.frames).*figure; });
}

// The three points of start-up, from exec.
struct StartPoint {
  const char* name;
  double StartUp::*milliseconds;
  const char* aim;
};
constexpr StartPoint kLoaded{"libraries loaded", &StartUp::loadedMs, ""};
constexpr StartPoint kFirstClear{"first frame begun (glClear)", &StartUp::firstClearMs, ""};
constexpr StartPoint kShown{"first frame shown", &StartUp::shownMs, "<= 1"};

void PrintSettings(const std::string& renderer, const Options& options) {
  std::printf("Renderer: %s\n", renderer.c_str());
  std::printf(
      "Xvfb %dx%dx24 with openbox; %d runs of %.0f s per size, medians of the runs; start-up: "
      "median of %d paired starts; callgrind: %d intervals of %.0f s at 640x480.\n\n",
      kScreenWidth, kScreenHeight, options.runs, options.seconds, options.starts, options.intervals,
      options.intervalSeconds);
  std::printf("| figure | cubewalk | beside it | ratio | aim |\n|---|---|---|---|---|\n");
}

// How far the frames come after their bound: the timer interval plus the time to draw and present.
void PrintFramePeriod(const std::vector<RunPair>& runs, Size size) {
  const double period = MedianFrames(runs, size, &FrameStats::periodMs);
  const double draw = MedianFrames(runs, size, &FrameStats::drawMs);
  const double ratio = MedianFrames(runs, size, &FrameStats::ratio);
  std::printf(
      "| frame period, %s | %.2f ms | bound %.0f ms + %.2f ms = %.2f ms | %.3f | <= 1.03 |\n",
      size.name, period, kTimerIntervalMs, draw, kTimerIntervalMs + draw, ratio);
}

void PrintDrawAndPresent(const std::vector<RunPair>& runs, Size size) {
  std::printf("| draw and present one frame, %s | %.2f ms | | | |\n", size.name,
              MedianFrames(runs, size, &FrameStats::drawMs));
}

// The ratio is the median of the pairs' ratios, not the ratio of the medians.
void PrintStartUp(const std::vector<StartPair>& starts, StartPoint point) {
  const double start =
      MedianOf(starts, [&](const StartPair& p) { return p.program.*point.milliseconds; });
  const double peerStart =
      MedianOf(starts, [&](const StartPair& p) { return p.peer.*point.milliseconds; });
  const double ratio = MedianOf(starts, [&](const StartPair& p) {
    return p.program.*point.milliseconds / p.peer.*point.milliseconds;
  });
  std::printf("| start-up, exec to %s | %.1f ms | glxgears %.1f ms | %.2f | %s |\n", point.name,
              start, peerStart, ratio, point.aim);
}

void PrintPeakMemory(const std::vector<RunPair>& runs) {
  const double rss = MedianOf(runs, [](const RunPair& r) { return r.program.rssKiB; });
  const double peerRss = MedianOf(runs, [](const RunPair& r) { return r.peerRssKiB; });
  const double ratio =
      MedianOf(runs, [](const RunPair& r) { return r.program.rssKiB / r.peerRssKiB; });
  std::printf("| peak resident memory | %.1f MiB | glxgears %.1f MiB | %.3f | <= 1.05 |\n",
              rss / 1024.0, peerRss / 1024.0, ratio);
}

void PrintCpuUse(const std::vector<RunPair>& runs, Size size) {
  std::printf("| CPU use per second, %s | %.2f s | Xvfb %.2f s | | |\n", size.name,
              MedianFrames(runs, size, &FrameStats::cpuPerSecond),
              MedianFrames(runs, size, &FrameStats::serverCpuPerSecond));
}

double OwnInstructions(const Dump& dump) {
  const auto own = dump.byObject.find(kProgram);
  return own != dump.byObject.end() ? own->second : 0.0;
}

void PrintOwnInstructions(const std::vector<Dump>& dumps) {
  const double own = MedianOf(dumps, [](const Dump& d) { return OwnInstructions(d) / d.frames; });
  const double all = MedianOf(dumps, [](const Dump& d) { return d.total / d.frames; });
  const double share = MedianOf(dumps, [](const Dump& d) { return OwnInstructions(d) / d.total; });
  std::printf(
      "| instructions per frame in cubewalk's own code (callgrind) | %.0f | of %.1f "
      "million | %.4f %% | < 1 %% |\n\n",
      own, all / 1e6, 100.0 * share);
}

// Objects as their file names; code with no file is what llvmpipe compiles at run time.
std::string ObjectName(const std::string& object) {
  if (object == "???") {
    return "code generated at run time (llvmpipe's compiled shaders)";
  }
  return object.substr(object.rfind('/') + 1);
}

// The entries of `values` ranked by `rank` of their value, largest first.
template <typename Value, typename Rank>
std::vector<std::pair<double, std::string>> Largest(const std::map<std::string, Value>& values,
                                                    Rank rank) {
  std::vector<std::pair<double, std::string>> ranked;
  ranked.reserve(values.size());
  for (const auto& [name, value] : values) {
    ranked.emplace_back(rank(value), name);
  }
  std::sort(ranked.rbegin(), ranked.rend());
  return ranked;
}

// Each object's median share over the intervals, largest first; shares under 0.01 % are left out,
// except the program's own.
void PrintObjectShares(const std::vector<Dump>& dumps) {
  std::printf(
      "Where a frame's instructions go (callgrind, share of all instructions, median "
      "of the intervals):\n\n| object | share |\n|---|---|\n");
  std::map<std::string, std::vector<double>> shares;
  for (const Dump& dump : dumps) {
    for (const auto& [object, cost] : dump.byObject) {
      shares[object].push_back(cost / dump.total);
    }
  }
  const auto ranked = Largest(shares, [](const std::vector<double>& s) { return Median(s); });
  for (const auto& [share, object] : ranked) {
    if (share >= 1e-4 || object == kProgram) {
      std::printf("| %s | %.2f %% |\n", ObjectName(object).c_str(), 100.0 * share);
    }
  }
}

// The eight functions with the most instructions over all the intervals together.
void PrintTopFunctions(const std::vector<Dump>& dumps) {
  std::printf(
      "\nThe functions with the most instructions (all intervals):\n\n"
      "| function | object | share |\n|---|---|---|\n");
  std::map<std::string, double> costs;
  double total = 0.0;
  for (const Dump& dump : dumps) {
    for (const auto& [function, cost] : dump.byFunction) {
      costs[function] += cost;
    }
    total += dump.total;
  }
  const auto ranked = Largest(costs, [](double cost) { return cost; });
  for (size_t i = 0; i < ranked.size() && i < 8; ++i) {
    const std::string& key = ranked[i].second;
    const size_t tab = key.find('\t');
    std::printf("| %s | %s | %.2f %% |\n", key.substr(tab + 1).c_str(),
                ObjectName(key.substr(0, tab)).c_str(), 100.0 * ranked[i].first / total);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    return 2;
  }
  try {
    const Measurements measured = Measure(*options);
    PrintSettings(measured.renderer, *options);
    PrintFramePeriod(measured.runs, kWindow);
    PrintFramePeriod(measured.runs, kFullscreen);
    PrintDrawAndPresent(measured.runs, kWindow);
    PrintDrawAndPresent(measured.runs, kFullscreen);
    PrintStartUp(measured.starts, kLoaded);
    PrintStartUp(measured.starts, kFirstClear);
    PrintStartUp(measured.starts, kShown);
    PrintPeakMemory(measured.runs);
    PrintCpuUse(measured.runs, kWindow);
    PrintCpuUse(measured.runs, kFullscreen);
    PrintOwnInstructions(measured.instructions);
    PrintObjectShares(measured.instructions);
    PrintTopFunctions(measured.instructions);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cubewalk bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
