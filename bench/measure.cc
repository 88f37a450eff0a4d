// Measures the real program from outside, side by side with glxgears, on a private Xvfb with
// openbox and Mesa's llvmpipe, and prints the table that docs/performance.md keeps: the frame
// period against its bound of the 5 ms timer plus the time to draw and present a frame, at
// 640x480 and fullscreen; start-up and peak memory beside glxgears; and CPU use. (That the
// program's own code costs next to nothing is shown by the micro-benchmarks, bench/micro.cc.)
//
// Nothing in the program changes for this: frames are timed by a preloaded library that wraps
// glClear and glXSwapBuffers (bench/frame_clock.cc), the first frame shown is seen from the X
// server (bench/first_shown.h), memory and CPU are read from /proc (bench/launch.cc). Every figure
// is the median of several runs.
//
// The figures are taken in two sessions on one display, because several come from the same
// process: paired starts of both programs, and runs that measure cubewalk's frames at both sizes
// and its peak memory beside glxgears'. Each row of the table is then a function of what the
// sessions recorded.
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/figures.h"
#include "bench/launch.h"
#include "bench/median.h"
#include "bench/report.h"
#include "proving/process.h"
#include "proving/program.h"

namespace {

using bench::Format;
using bench::FrameStats;
using bench::kAfterFullscreen;
using bench::kDesktopHeight;
using bench::kDesktopWidth;
using bench::kSettle;
using bench::kTimerIntervalMs;
using bench::Launch;
using bench::Median;
using bench::MedianOf;
using bench::Options;
using bench::Row;
using bench::RssAt;
using bench::Seconds;
using bench::Stage;
using bench::StartPair;
using bench::StartUp;

// glxgears runs in a window of the program's size and place, so both draw as many pixels.
constexpr char kPeerGeometry[] = "640x480+100+100";

// One run of cubewalk: its frames in the window and in fullscreen, and its peak memory.
struct CubewalkRun {
  double rssKiB = 0.0;
  FrameStats window;
  FrameStats fullscreen;
};

// One run of each program, one right after the other.
struct RunPair {
  CubewalkRun program;
  double peerRssKiB = 0.0;
};

struct Measurements {
  std::string renderer;
  std::vector<StartPair> starts;
  std::vector<RunPair> runs;
};

// The sessions, which record what the figures are taken from.

std::vector<std::string> PeerCommand() { return {"glxgears", "-geometry", kPeerGeometry}; }

StartUp TimeStart(Stage& stage, const std::vector<std::string>& command, const char* name) {
  Launch launch = stage.Start(command, name, 0);
  const StartUp start = launch.WaitForFirstShownFrame(stage.display());
  launch.Stop();
  return start;
}

// Which program starts first alternates from pair to pair.
StartPair TimeStartPair(Stage& stage, int pair) {
  StartPair times;
  if (pair % 2 == 1) {
    times.program = TimeStart(stage, proving::ProgramCommand(), "cubewalk-start");
    times.peer = TimeStart(stage, PeerCommand(), "glxgears-start");
  } else {
    times.peer = TimeStart(stage, PeerCommand(), "glxgears-start");
    times.program = TimeStart(stage, proving::ProgramCommand(), "cubewalk-start");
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
  peer.WaitForFirstShownFrame(stage.display());
  peer.SleepUntilAfterExec(RssAt(options));
  const double rss = peer.PeakRssKiB();
  peer.Stop();
  return rss;
}

// Frames in the window once start-up is over, peak memory, then frames in fullscreen.
CubewalkRun MeasureProgram(Stage& stage, const Options& options, int run) {
  Launch program = stage.Start(proving::ProgramCommand(), "cubewalk", run);
  program.WaitForFirstShownFrame(stage.display());
  const Window window = stage.WaitForWindow();
  CubewalkRun result;
  program.SleepUntilAfterExec(kSettle);
  result.window = program.MeasureFrames(stage.ServerPid(), Seconds{options.seconds});
  program.SleepUntilAfterExec(RssAt(options));
  result.rssKiB = program.PeakRssKiB();
  stage.Fullscreen(window);
  proving::Sleep(kAfterFullscreen);
  result.fullscreen = program.MeasureFrames(stage.ServerPid(), Seconds{options.seconds});
  program.Stop();
  return result;
}

// One start of each first, so both find the shared libraries and Mesa's shader cache warm.
// glxgears runs as long as in a measured run, and its figure is dropped.
void WarmUp(Stage& stage, const Options& options) {
  PeerPeakMemory(stage, options, 0);
  Launch program = stage.Start(proving::ProgramCommand(), "cubewalk", 0);
  program.WaitForFirstShownFrame(stage.display());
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
  const CubewalkRun& program = result.program;
  std::fprintf(stderr,
               "run %d: peak %.0f KiB (glxgears %.0f KiB), "
               "640x480 %d frames period %.3f ms draw %.3f ms ratio %.4f cpu %.3f, "
               "fullscreen %d frames period %.3f ms draw %.3f ms ratio %.4f cpu %.3f\n",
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
  return measurements;
}

// The figures, each a row of the table from what the sessions recorded.

// The two sizes every run draws at.
struct Size {
  const char* name;
  FrameStats CubewalkRun::*frames;
};
constexpr Size kWindow{"640x480", &CubewalkRun::window};
constexpr Size kFullscreen{"fullscreen", &CubewalkRun::fullscreen};

// The median over the runs of one figure of the frames at one size.
double MedianFrames(const std::vector<RunPair>& runs, Size size, double FrameStats::*figure) {
  return MedianOf(runs, [&](const RunPair& r) { return (r.program.*size.frames).*figure; });
}

std::vector<Row> Rows(const Measurements& measured) {
  const std::vector<RunPair>& runs = measured.runs;
  const std::vector<StartPair>& starts = measured.starts;
  std::vector<Row> rows;
  // How far the frames come after their bound: the timer interval plus the time to draw and
  // present.
  for (const Size size : {kWindow, kFullscreen}) {
    const double draw = MedianFrames(runs, size, &FrameStats::drawMs);
    rows.push_back({Format("frame period, %s", size.name),
                    Format("%.2f ms", MedianFrames(runs, size, &FrameStats::periodMs)),
                    Format("bound %.0f ms + %.2f ms = %.2f ms", kTimerIntervalMs, draw,
                           kTimerIntervalMs + draw),
                    Format("%.3f", MedianFrames(runs, size, &FrameStats::ratio)), "<= 1.03"});
  }
  for (const Size size : {kWindow, kFullscreen}) {
    rows.push_back({Format("draw and present one frame, %s", size.name),
                    Format("%.2f ms", MedianFrames(runs, size, &FrameStats::drawMs)), "", "", ""});
  }
  const std::vector<Row> startUp = bench::StartUpRows(starts, "glxgears", "<= 1");
  rows.insert(rows.end(), startUp.begin(), startUp.end());
  rows.push_back(
      {"peak resident memory",
       Format("%.1f MiB",
              MedianOf(runs, [](const RunPair& r) { return r.program.rssKiB; }) / 1024.0),
       Format("glxgears %.1f MiB",
              MedianOf(runs, [](const RunPair& r) { return r.peerRssKiB; }) / 1024.0),
       Format("%.3f",
              MedianOf(runs, [](const RunPair& r) { return r.program.rssKiB / r.peerRssKiB; })),
       "<= 1.05"});
  for (const Size size : {kWindow, kFullscreen}) {
    rows.push_back(
        {Format("CPU use per second, %s", size.name),
         Format("%.2f s", MedianFrames(runs, size, &FrameStats::cpuPerSecond)),
         Format("Xvfb %.2f s", MedianFrames(runs, size, &FrameStats::serverCpuPerSecond)), "", ""});
  }
  return rows;
}

void PrintTable(const std::string& renderer, const Options& options, const std::vector<Row>& rows) {
  std::printf("Renderer: %s\n", renderer.c_str());
  std::printf(
      "Xvfb %dx%dx24 with openbox; %d runs of %.0f s per size, medians of the runs; start-up: "
      "median of %d paired starts.\n\n",
      kDesktopWidth, kDesktopHeight, options.runs, options.seconds, options.starts);
  bench::PrintRows("cubewalk", rows);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::MeasureAndPrint(argc, argv, [](const Options& options) {
    const Measurements measured = Measure(options);
    PrintTable(measured.renderer, options, Rows(measured));
  });
}
