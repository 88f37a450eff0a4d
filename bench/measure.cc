// Measures the real program from outside, side by side with glxgears, on a private Xvfb with
// openbox and Mesa's llvmpipe, and prints the table that docs/performance.md keeps: the frame
// period against its bound of the 5 ms timer plus the time to draw and present a frame, at
// 640x480 and fullscreen; start-up and peak memory beside glxgears; CPU use; and, under callgrind,
// the share of each frame's instructions spent in the program's own code.
//
// Nothing in the program changes for this: frames are timed by a preloaded library that wraps
// glClear and glXSwapBuffers (bench/frame_clock.cc), memory and CPU are read from /proc, and the
// instruction counts come from valgrind. Every figure is the median of several runs.
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/frame_log.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::Placement;
using e2e::Process;
using e2e::ReadFile;
using e2e::Seconds;
using e2e::VirtualDisplay;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// The program arms a one-shot timer of this many milliseconds after each frame.
constexpr double kTimerIntervalMs = 5.0;
// glxgears runs in a window of the program's size and place, so both draw as many pixels.
constexpr char kPeerGeometry[] = "640x480+100+100";

constexpr Seconds kStartLimit{60.0};
// Time from exec before the first measured frame, so start-up work is over.
constexpr Seconds kSettle{1.5};
constexpr Seconds kAfterFullscreen{0.5};
constexpr Seconds kPollInterval{0.001};

// Under callgrind a frame takes about half a second: a dump every few seconds until frames
// appear, one more to let the first frames' shader compiles pass, then the measured intervals.
constexpr Seconds kCallgrindStartLimit{300.0};
constexpr Seconds kCallgrindWarmUp{5.0};

struct Options {
  int runs = 5;
  int starts = 15;
  double seconds = 3.0;
  int intervals = 5;
  double intervalSeconds = 10.0;
  std::string workDir;
};

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double Ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

void SleepUntil(std::int64_t deadlineNs) {
  const std::int64_t left = deadlineNs - NowNs();
  if (left > 0) {
    e2e::Sleep(Seconds{static_cast<double>(left) / 1e9});
  }
}

double Median(std::vector<double> values) {
  if (values.empty()) {
    throw std::runtime_error("no values to take a median of");
  }
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

template <typename Item, typename Field>
double MedianOf(const std::vector<Item>& items, Field field) {
  std::vector<double> values;
  values.reserve(items.size());
  for (const Item& item : items) {
    values.push_back(field(item));
  }
  return Median(values);
}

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

// The most resident memory the process has had so far, in KiB.
double PeakRssKiB(pid_t pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stod(line.substr(6));
    }
  }
  throw std::runtime_error("no VmHWM for process " + std::to_string(pid));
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

// A program started with the frame clock preloaded.
struct Launch {
  std::int64_t execNs = 0;
  std::string log;
  std::unique_ptr<Process> process;
};

Launch Start(const std::vector<std::string>& command, const VirtualDisplay& display,
             const std::string& frameClock, const std::string& log) {
  std::remove(log.c_str());
  Launch launch;
  launch.log = log;
  launch.execNs = NowNs();
  launch.process = std::make_unique<Process>(
      command,
      e2e::DisplayEnvironment(display, {"LD_PRELOAD=" + frameClock, "CUBEWALK_FRAME_LOG=" + log}));
  return launch;
}

// Milliseconds from exec to three points of start-up: the program and its libraries loaded, its
// first frame begun (the first glClear), and the return of its first swap into a viewable window.
struct StartUp {
  double loadedMs = 0.0;
  double firstClearMs = 0.0;
  double shownMs = 0.0;
};

StartUp WaitForFirstShownFrame(Launch& launch) {
  Frames frames;
  const bool shown = e2e::WaitUntil(
      [&] {
        if (!launch.process->Running()) {
          return true;
        }
        frames = ReadFrames(launch.log);
        return frames.firstShown != kNotShownYet;
      },
      kStartLimit);
  if (!shown || frames.firstShown == kNotShownYet) {
    throw std::runtime_error("no frame was shown: " + launch.process->Stderr());
  }
  return {Ms(frames.loaded - launch.execNs), Ms(frames.times.front().start - launch.execNs),
          Ms(frames.times[frames.firstShown].swapEnd - launch.execNs)};
}

void Stop(Launch& launch) {
  launch.process->Signal(SIGTERM);
  launch.process->WaitForExit(Seconds{5.0});
}

// Frames that start within a stretch of time, each against the bound of the timer interval plus
// its own time to draw and present.
struct FrameStats {
  int frames = 0;
  double periodMs = 0.0;
  double drawMs = 0.0;
  double ratio = 0.0;
  double cpuPerSecond = 0.0;
  double serverCpuPerSecond = 0.0;
};

FrameStats MeasureFrames(Launch& launch, pid_t server, Seconds duration) {
  const std::int64_t from = NowNs();
  const double cpuFrom = CpuSeconds(launch.process->pid());
  const double serverFrom = CpuSeconds(server);
  e2e::Sleep(duration);
  const std::int64_t to = NowNs();
  const double cpuTo = CpuSeconds(launch.process->pid());
  const double serverTo = CpuSeconds(server);
  // The frame after the stretch closes the period of the last one inside it.
  e2e::Sleep(Seconds{0.1});
  const Frames frames = ReadFrames(launch.log);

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
  const double wall = static_cast<double>(to - from) / 1e9;
  stats.cpuPerSecond = (cpuTo - cpuFrom) / wall;
  stats.serverCpuPerSecond = (serverTo - serverFrom) / wall;
  return stats;
}

// One start of each program, one right after the other.
struct StartPair {
  StartUp program;
  StartUp peer;
};

struct RunResult {
  double programRssKiB = 0.0;
  double peerRssKiB = 0.0;
  FrameStats window;
  FrameStats fullscreen;
};

class Bench {
 public:
  Bench(const Options& options, std::string program, std::string frameClock)
      : options_(options), program_(std::move(program)), frameClock_(std::move(frameClock)) {}

  void Run() {
    manager_ =
        std::make_unique<Process>(e2e::WindowManagerCommand(), e2e::DisplayEnvironment(display_));
    if (!e2e::WaitForWindowManager(display_.x(), Seconds{10.0})) {
      throw std::runtime_error("openbox did not start: " + manager_->Stderr());
    }
    PrintRenderer();

    // One start of each first, so both find the shared libraries and Mesa's shader cache warm.
    RunPeer(0);
    RunProgram(0);
    // A start-up is one short event, easily delayed by anything else on the machine: many pairs.
    std::vector<StartPair> starts;
    for (int pair = 1; pair <= options_.starts; ++pair) {
      StartPair times;
      if (pair % 2 == 1) {
        times.program = TimeStart(e2e::ProgramCommand(), "cubewalk-start");
        times.peer = TimeStart(PeerCommand(), "glxgears-start");
      } else {
        times.peer = TimeStart(PeerCommand(), "glxgears-start");
        times.program = TimeStart(e2e::ProgramCommand(), "cubewalk-start");
      }
      std::fprintf(stderr,
                   "start %d: loaded/first clear/shown %.1f/%.1f/%.1f ms, glxgears "
                   "%.1f/%.1f/%.1f ms\n",
                   pair, times.program.loadedMs, times.program.firstClearMs, times.program.shownMs,
                   times.peer.loadedMs, times.peer.firstClearMs, times.peer.shownMs);
      starts.push_back(times);
    }
    std::vector<RunResult> results;
    for (int run = 1; run <= options_.runs; ++run) {
      RunResult result;
      if (run % 2 == 1) {
        RunProgram(run, &result);
        RunPeer(run, &result);
      } else {
        RunPeer(run, &result);
        RunProgram(run, &result);
      }
      std::fprintf(stderr,
                   "run %d: peak %.0f KiB (glxgears %.0f KiB), "
                   "640x480 %d frames period %.3f ms draw %.3f ms ratio %.4f cpu %.3f, "
                   "1920x1080 %d frames period %.3f ms draw %.3f ms ratio %.4f cpu %.3f\n",
                   run, result.programRssKiB, result.peerRssKiB, result.window.frames,
                   result.window.periodMs, result.window.drawMs, result.window.ratio,
                   result.window.cpuPerSecond, result.fullscreen.frames, result.fullscreen.periodMs,
                   result.fullscreen.drawMs, result.fullscreen.ratio,
                   result.fullscreen.cpuPerSecond);
      results.push_back(result);
    }
    const Instructions instructions = RunCallgrind();
    PrintTable(starts, results, instructions);
  }

 private:
  // Peak memory is read at the same time after exec in both programs.
  Seconds RssAt() const { return kSettle + Seconds{options_.seconds}; }

  std::string Log(const char* name, int run) const {
    return options_.workDir + "/" + name + "-" + std::to_string(run) + ".frames";
  }

  static std::vector<std::string> PeerCommand() { return {"glxgears", "-geometry", kPeerGeometry}; }

  StartUp TimeStart(const std::vector<std::string>& command, const char* name) {
    Launch launch = Start(command, display_, frameClock_, Log(name, 0));
    const StartUp start = WaitForFirstShownFrame(launch);
    Stop(launch);
    return start;
  }

  void RunPeer(int run, RunResult* result = nullptr) {
    Launch peer = Start(PeerCommand(), display_, frameClock_, Log("glxgears", run));
    WaitForFirstShownFrame(peer);
    SleepUntil(peer.execNs + static_cast<std::int64_t>(RssAt().count() * 1e9));
    const double rss = PeakRssKiB(peer.process->pid());
    Stop(peer);
    if (result != nullptr) {
      result->peerRssKiB = rss;
    }
  }

  void RunProgram(int run, RunResult* result = nullptr) {
    Launch program = Start(e2e::ProgramCommand(), display_, frameClock_, Log("cubewalk", run));
    WaitForFirstShownFrame(program);
    const Window window = e2e::WaitForClientWindow(display_.x(), kStartLimit);
    if (window == 0) {
      throw std::runtime_error("the program's window did not appear");
    }
    if (result == nullptr) {
      Stop(program);
      return;
    }
    const pid_t server = display_.server().pid();
    SleepUntil(program.execNs + static_cast<std::int64_t>(kSettle.count() * 1e9));
    result->window = MeasureFrames(program, server, Seconds{options_.seconds});
    SleepUntil(program.execNs + static_cast<std::int64_t>(RssAt().count() * 1e9));
    result->programRssKiB = PeakRssKiB(program.process->pid());

    // Fullscreen the way a user asks for it: the pointer in the window and a real F11.
    e2e::PointInto(display_.x(), window);
    e2e::TapKey(display_.x(), XK_F11);
    const Placement screen{0, 0, kScreenWidth, kScreenHeight};
    if (!e2e::WaitUntil([&] { return e2e::PlacementOf(display_.x(), window) == screen; },
                        Seconds{5.0})) {
      throw std::runtime_error("F11 did not make the window cover the screen");
    }
    e2e::Sleep(kAfterFullscreen);
    result->fullscreen = MeasureFrames(program, server, Seconds{options_.seconds});
    Stop(program);
  }

  void PrintRenderer() {
    Process info({"glxinfo", "-B"}, e2e::DisplayEnvironment(display_));
    info.WaitForExit(Seconds{30.0});
    std::istringstream lines(info.Stdout());
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("OpenGL renderer string") != std::string::npos ||
          line.find("OpenGL version string") != std::string::npos) {
        renderer_ += (renderer_.empty() ? "" : "; ") + line.substr(line.find(':') + 2);
      }
    }
    if (renderer_.find("llvmpipe") == std::string::npos) {
      throw std::runtime_error("the renderer is not llvmpipe: " + renderer_);
    }
  }

  // Instruction counts of one callgrind dump, by object and by function.
  struct Dump {
    double total = 0.0;
    double frames = 0.0;
    std::map<std::string, double> byObject;
    std::map<std::string, double> byFunction;  // "object\tfunction"
  };

  static Dump ParseDump(const std::string& path) {
    Dump dump;
    std::istringstream lines(ReadFile(path));
    std::string line;
    std::string object;
    std::string function;
    std::string callee;
    bool callCost = false;
    while (std::getline(lines, line)) {
      if (line.empty()) {
        continue;
      }
      if (line.rfind("ob=", 0) == 0) {
        object = line.substr(3);
      } else if (line.rfind("fn=", 0) == 0) {
        function = line.substr(3);
      } else if (line.rfind("cfn=", 0) == 0) {
        callee = line.substr(4);
      } else if (line.rfind("calls=", 0) == 0) {
        // The next cost line is the callee's inclusive cost, not this function's own.
        callCost = true;
        if (callee == "glutSwapBuffers") {
          dump.frames += std::stod(line.substr(6));
        }
      } else if (std::isdigit(static_cast<unsigned char>(line[0])) != 0 || line[0] == '+' ||
                 line[0] == '-' || line[0] == '*') {
        if (callCost) {
          callCost = false;
          continue;
        }
        const size_t space = line.rfind(' ');
        if (space == std::string::npos) {
          continue;
        }
        const double cost = std::stod(line.substr(space + 1));
        dump.total += cost;
        dump.byObject[object] += cost;
        dump.byFunction[std::string(object).append("\t").append(function)] += cost;
      }
    }
    return dump;
  }

  struct Instructions {
    std::vector<Dump> dumps;
  };

  Instructions RunCallgrind() {
    const std::string out = options_.workDir + "/callgrind.out";
    for (int part = 1;; ++part) {
      if (std::remove((out + "." + std::to_string(part)).c_str()) != 0) {
        break;
      }
    }
    Process valgrind({"valgrind", "--tool=callgrind", "--compress-strings=no", "--compress-pos=no",
                      "--callgrind-out-file=" + out, program_},
                     e2e::DisplayEnvironment(display_));
    if (e2e::WaitForClientWindow(display_.x(), kCallgrindStartLimit) == 0) {
      throw std::runtime_error("no window under callgrind: " + valgrind.Stderr());
    }
    int part = 0;
    auto dumpNow = [&] {
      Process control({"callgrind_control", "-d", std::to_string(valgrind.pid())}, {});
      control.WaitForExit(Seconds{60.0});
      ++part;
      const std::string path = out + "." + std::to_string(part);
      if (!e2e::WaitUntil([&] { return ReadFile(path).find("\ntotals:") != std::string::npos; },
                          Seconds{60.0})) {
        throw std::runtime_error("callgrind wrote no dump " + path);
      }
      return ParseDump(path);
    };
    const std::int64_t deadline =
        NowNs() + static_cast<std::int64_t>(kCallgrindStartLimit.count() * 1e9);
    while (true) {
      e2e::Sleep(kCallgrindWarmUp);
      if (dumpNow().frames > 0) {
        break;
      }
      if (NowNs() > deadline) {
        throw std::runtime_error("no frame under callgrind");
      }
    }
    e2e::Sleep(kCallgrindWarmUp);
    dumpNow();
    Instructions instructions;
    for (int interval = 0; interval < options_.intervals; ++interval) {
      e2e::Sleep(Seconds{options_.intervalSeconds});
      Dump dump = dumpNow();
      if (dump.frames < 1) {
        throw std::runtime_error("no frame in a callgrind interval");
      }
      std::fprintf(stderr, "callgrind interval %d: %.0f frames, %.0f instructions\n", interval + 1,
                   dump.frames, dump.total);
      instructions.dumps.push_back(std::move(dump));
    }
    valgrind.Signal(SIGTERM);
    valgrind.WaitForExit(Seconds{30.0});
    return instructions;
  }

  // Objects as their file names; code with no file is what llvmpipe compiles at run time.
  static std::string ObjectName(const std::string& object) {
    if (object == "???") {
      return "code generated at run time (llvmpipe's compiled shaders)";
    }
    return object.substr(object.rfind('/') + 1);
  }

  void PrintTable(const std::vector<StartPair>& starts, const std::vector<RunResult>& results,
                  const Instructions& instructions) {
    auto median = [&](auto field) { return MedianOf(results, field); };
    std::printf("Renderer: %s\n", renderer_.c_str());
    std::printf(
        "Xvfb %dx%dx24 with openbox; %d runs of %.0f s per size, medians of the runs; start-up: "
        "median of %d paired starts; callgrind: %d intervals of %.0f s at 640x480.\n\n",
        kScreenWidth, kScreenHeight, options_.runs, options_.seconds, options_.starts,
        options_.intervals, options_.intervalSeconds);
    std::printf("| figure | cubewalk | beside it | ratio | aim |\n|---|---|---|---|---|\n");
    const struct {
      const char* name;
      FrameStats RunResult::*stats;
    } sizes[] = {{"640x480", &RunResult::window}, {"fullscreen 1920x1080", &RunResult::fullscreen}};
    for (const auto& size : sizes) {
      const double period = median([&](const RunResult& r) { return (r.*size.stats).periodMs; });
      const double draw = median([&](const RunResult& r) { return (r.*size.stats).drawMs; });
      const double ratio = median([&](const RunResult& r) { return (r.*size.stats).ratio; });
      std::printf(
          "| frame period, %s | %.2f ms | bound %.0f ms + %.2f ms = %.2f ms | %.3f | "
          "<= 1.03 |\n",
          size.name, period, kTimerIntervalMs, draw, kTimerIntervalMs + draw, ratio);
    }
    for (const auto& size : sizes) {
      const double draw = median([&](const RunResult& r) { return (r.*size.stats).drawMs; });
      std::printf("| draw and present one frame, %s | %.2f ms | | | |\n", size.name, draw);
    }
    const struct {
      const char* name;
      double StartUp::*milliseconds;
      const char* aim;
    } stages[] = {{"libraries loaded", &StartUp::loadedMs, ""},
                  {"first frame begun (glClear)", &StartUp::firstClearMs, ""},
                  {"first frame shown", &StartUp::shownMs, "<= 1"}};
    for (const auto& stage : stages) {
      const double start =
          MedianOf(starts, [&](const StartPair& p) { return p.program.*stage.milliseconds; });
      const double peerStart =
          MedianOf(starts, [&](const StartPair& p) { return p.peer.*stage.milliseconds; });
      const double ratio = MedianOf(starts, [&](const StartPair& p) {
        return p.program.*stage.milliseconds / p.peer.*stage.milliseconds;
      });
      std::printf("| start-up, exec to %s | %.1f ms | glxgears %.1f ms | %.2f | %s |\n", stage.name,
                  start, peerStart, ratio, stage.aim);
    }
    const double rss = median([](const RunResult& r) { return r.programRssKiB; });
    const double peerRss = median([](const RunResult& r) { return r.peerRssKiB; });
    const double rssRatio =
        median([](const RunResult& r) { return r.programRssKiB / r.peerRssKiB; });
    std::printf("| peak resident memory | %.1f MiB | glxgears %.1f MiB | %.3f | <= 1.05 |\n",
                rss / 1024.0, peerRss / 1024.0, rssRatio);
    for (const auto& size : sizes) {
      const double cpu = median([&](const RunResult& r) { return (r.*size.stats).cpuPerSecond; });
      const double server =
          median([&](const RunResult& r) { return (r.*size.stats).serverCpuPerSecond; });
      std::printf("| CPU use per second, %s | %.2f s | Xvfb %.2f s | | |\n", size.name, cpu,
                  server);
    }

    std::vector<double> own;
    std::vector<double> perFrame;
    std::vector<double> share;
    std::map<std::string, std::vector<double>> objectShares;
    std::map<std::string, double> functions;
    double total = 0.0;
    for (const Dump& dump : instructions.dumps) {
      const double ownCost = dump.byObject.count(program_) ? dump.byObject.at(program_) : 0.0;
      own.push_back(ownCost / dump.frames);
      perFrame.push_back(dump.total / dump.frames);
      share.push_back(ownCost / dump.total);
      for (const auto& [object, cost] : dump.byObject) {
        objectShares[object].push_back(cost / dump.total);
      }
      for (const auto& [function, cost] : dump.byFunction) {
        functions[function] += cost;
      }
      total += dump.total;
    }
    std::printf(
        "| instructions per frame in cubewalk's own code (callgrind) | %.0f | of %.1f "
        "million | %.4f %% | < 1 %% |\n\n",
        Median(own), Median(perFrame) / 1e6, 100.0 * Median(share));

    std::printf(
        "Where a frame's instructions go (callgrind, share of all instructions, median "
        "of the intervals):\n\n| object | share |\n|---|---|\n");
    std::vector<std::pair<double, std::string>> objects;
    objects.reserve(objectShares.size());
    for (const auto& [object, shares] : objectShares) {
      objects.push_back({Median(shares), object});
    }
    std::sort(objects.rbegin(), objects.rend());
    for (const auto& [value, object] : objects) {
      if (value >= 1e-4 || object == program_) {
        std::printf("| %s | %.2f %% |\n", ObjectName(object).c_str(), 100.0 * value);
      }
    }
    std::printf(
        "\nThe functions with the most instructions (all intervals):\n\n"
        "| function | object | share |\n|---|---|---|\n");
    std::vector<std::pair<double, std::string>> ranked;
    ranked.reserve(functions.size());
    for (const auto& [function, cost] : functions) {
      ranked.push_back({cost, function});
    }
    std::sort(ranked.rbegin(), ranked.rend());
    for (size_t i = 0; i < ranked.size() && i < 8; ++i) {
      const std::string& key = ranked[i].second;
      const size_t tab = key.find('\t');
      std::printf("| %s | %s | %.2f %% |\n", key.substr(tab + 1).c_str(),
                  ObjectName(key.substr(0, tab)).c_str(), 100.0 * ranked[i].first / total);
    }
  }

  Options options_;
  std::string program_;
  std::string frameClock_;
  VirtualDisplay display_{kScreenWidth, kScreenHeight};
  std::unique_ptr<Process> manager_;
  std::string renderer_;
};

}  // namespace

int main(int argc, char** argv) {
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
      return 2;
    }
  }
  if (options.workDir.empty() || options.runs < 1 || options.starts < 1 || options.intervals < 1) {
    std::fprintf(stderr,
                 "usage: %s --work-dir DIR [--runs N] [--starts N] [--seconds S] [--intervals N] "
                 "[--interval-seconds S]\n",
                 argv[0]);
    return 2;
  }
  try {
    Bench bench(options, CUBEWALK_BINARY, CUBEWALK_FRAME_CLOCK);
    bench.Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cubewalk bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
