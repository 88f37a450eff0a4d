// Measures the Windows program under Wine beside the Linux program, from outside and in the same
// run, and prints a Markdown table: the frame period against the program's frame timer, start-up
// (bench/figures.h), peak memory and CPU time per frame; medians of several runs, each program on
// a private Xvfb of its own with no window manager. bench/windows-measure builds and runs it.
//
// Neither program is changed or wrapped: frames are the X server's damage reports for the window
// the program draws in (one per frame presented by Mesa's software renderer), the first frame
// shown is seen from the server as in the Linux measure (bench/first_shown.h), memory is VmHWM in
// /proc, and so is CPU time (user and system, per frame counted). Wine's GL runs through the same
// Mesa, so what differs is Wine.
// Usage: cubewalk_windows_measure [--runs N] [--seconds S]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/figures.h"
#include "bench/first_shown.h"
#include "bench/median.h"
#include "proving/pictures.h"
#include "proving/process.h"
#include "proving/program.h"
#include "proving/x_session.h"
#include "tests/windows/wine.h"

namespace {

using bench::kStartUpFigure;
using bench::kTimerIntervalMs;
using bench::Median;
using proving::Clock;
using proving::Seconds;

constexpr Seconds kStartLimit{60.0};
// Time from start before frames are counted, so start-up work is over.
constexpr Seconds kSettle{1.5};

struct Sample {
  double startUpMs = 0.0;
  double periodMs = 0.0;
  double programMiB = 0.0;
  double wineMiB = 0.0;       // Wine's own processes, besides the program
  double programCpuMs = 0.0;  // per frame
  double wineCpuMs = 0.0;     // per frame, Wine's own processes
};

double Elapsed(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Peak resident memory of a process (VmHWM), in KiB; 0 if it is gone.
long PeakKiB(pid_t pid) { return std::max(proving::StatusKiB(pid, "VmHWM"), 0L); }

// User and system time of a process so far, in milliseconds; 0 if it is gone.
double CpuMs(pid_t pid) { return std::max(proving::CpuSeconds(pid), 0.0) * 1000.0; }

// The CPU time of the program's process and of the other processes of Wine's prefix.
std::pair<double, double> CpuOf(bool windows, pid_t pid) {
  double others = 0.0;
  if (windows) {
    for (const pid_t other : proving::WinePids()) {
      if (other != pid) {
        others += CpuMs(other);
      }
    }
  }
  return {CpuMs(pid), others};
}

Sample Measure(bool windows, Seconds seconds) {
  proving::VirtualDisplay display;
  proving::TempFolder wineTemp;
  Sample sample;
  const auto start = Clock::now();
  auto program = std::make_unique<proving::Process>(
      windows ? proving::WindowsCommand() : proving::ProgramCommand(),
      windows ? proving::WineEnvironment(display, wineTemp) : proving::DisplayEnvironment(display));
  Window drawn = 0;
  proving::WaitUntil(
      [&] {
        const std::vector<Window> found =
            windows ? proving::WineWindows(display.x()) : proving::ClientWindows(display.x());
        if (found.size() == 1) {
          drawn = windows ? proving::DrawnChild(display.x(), found.front()) : found.front();
        }
        return drawn != 0 || !program->Running();
      },
      kStartLimit);
  if (drawn == 0) {
    std::fprintf(stderr, "cubewalk_windows_measure: no window; the program printed: %s\n",
                 program->Stderr().c_str());
    std::exit(1);
  }
  const std::optional<Clock::time_point> shown = bench::WaitForFirstShownFrame(
      display.name(), drawn, kStartLimit, [&] { return program->Running(); });
  if (!shown) {
    std::fprintf(stderr, "cubewalk_windows_measure: no frame was shown; the program printed: %s\n",
                 program->Stderr().c_str());
    std::exit(1);
  }
  sample.startUpMs = std::chrono::duration<double, std::milli>(*shown - start).count();
  proving::Sleep(kSettle);
  const pid_t pid = windows ? proving::WindowsProgramPid() : program->pid();
  proving::FrameCounter frames(display.name(), drawn);
  frames.Frames();
  const auto from = Clock::now();
  const std::pair<double, double> cpuBefore = CpuOf(windows, pid);
  proving::Sleep(seconds);
  const long counted = frames.Frames();
  const std::pair<double, double> cpuAfter = CpuOf(windows, pid);
  const double perFrame = counted > 0 ? 1.0 / static_cast<double>(counted) : 0.0;
  sample.periodMs = Elapsed(from) * perFrame;
  sample.programCpuMs = (cpuAfter.first - cpuBefore.first) * perFrame;
  sample.wineCpuMs = (cpuAfter.second - cpuBefore.second) * perFrame;

  sample.programMiB = static_cast<double>(PeakKiB(pid)) / 1024.0;
  if (windows) {
    for (const pid_t other : proving::WinePids()) {
      if (other != pid) {
        sample.wineMiB += static_cast<double>(PeakKiB(other)) / 1024.0;
      }
    }
  }
  program.reset();
  if (windows) {
    proving::EndWine(wineTemp);
  }
  return sample;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  double seconds = 3.0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--runs") {
      runs = std::atoi(argv[i + 1]);
    } else if (name == "--seconds") {
      seconds = std::atof(argv[i + 1]);
    }
  }
  if (runs < 1 || seconds <= 0.0 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: %s [--runs N] [--seconds S]\n", argv[0]);
    return 2;
  }
  std::vector<Sample> linux_samples;
  std::vector<Sample> windows_samples;
  // One start of each first, to warm the caches; then pairs, alternating which goes first.
  Measure(false, Seconds{0.5});
  Measure(true, Seconds{0.5});
  for (int run = 0; run < runs; ++run) {
    for (const bool windows : {run % 2 == 1, run % 2 == 0}) {
      (windows ? windows_samples : linux_samples).push_back(Measure(windows, Seconds{seconds}));
    }
  }
  std::printf("| figure | Linux | Windows under Wine | ratio |\n|---|---|---|---|\n");
  // A row: the median of each program's figure, and the median of the pairs' ratios.
  auto row = [&](const char* figure, int decimals, const char* unit, auto value) {
    std::vector<double> linux_values;
    std::vector<double> windows_values;
    std::vector<double> ratios;
    for (size_t i = 0; i < linux_samples.size(); ++i) {
      linux_values.push_back(value(linux_samples[i]));
      windows_values.push_back(value(windows_samples[i]));
      ratios.push_back(windows_values.back() / linux_values.back());
    }
    std::printf("| %s | %.*f %s | %.*f %s | %.2f |\n", figure, decimals, Median(linux_values), unit,
                decimals, Median(windows_values), unit, Median(ratios));
  };
  row("frame period, 640x480", 2, "ms", [](const Sample& s) { return s.periodMs; });
  char beyond[80];
  std::snprintf(beyond, sizeof beyond, "beyond the %g ms timer: draw, present, timer lateness",
                kTimerIntervalMs);
  row(beyond, 2, "ms", [](const Sample& s) { return s.periodMs - kTimerIntervalMs; });
  row(kStartUpFigure, 0, "ms", [](const Sample& s) { return s.startUpMs; });
  row("peak resident memory, the program", 1, "MiB", [](const Sample& s) { return s.programMiB; });
  row("CPU time per frame, the program", 2, "ms", [](const Sample& s) { return s.programCpuMs; });
  std::vector<double> wineMemory;
  std::vector<double> wineCpu;
  for (const Sample& s : windows_samples) {
    wineMemory.push_back(s.wineMiB);
    wineCpu.push_back(s.wineCpuMs);
  }
  std::printf("| peak resident memory, Wine's own processes beside it | | %.1f MiB | |\n",
              Median(wineMemory));
  std::printf("| CPU time per frame, Wine's own processes beside it | | %.2f ms | |\n",
              Median(wineCpu));
  std::printf(
      "\nMedians of %d runs of each, %.1f s of frames a run, in pairs that alternate which goes "
      "first; the ratio is the median of the pairs' ratios.\n",
      runs, seconds);
  return 0;
}
