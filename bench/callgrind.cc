#include "bench/callgrind.h"

#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bench {
namespace {

using e2e::ReadFile;
using e2e::Seconds;

// Under callgrind a frame takes about half a second: a dump every few seconds until frames
// appear, one more to let the first frames' shader compiles pass, then the measured intervals.
constexpr Seconds kCallgrindStartLimit{300.0};
constexpr Seconds kCallgrindWarmUp{5.0};

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

bool IsCostLine(const std::string& line) {
  return std::isdigit(static_cast<unsigned char>(line[0])) != 0 || line[0] == '+' ||
         line[0] == '-' || line[0] == '*';
}

Dump ParseDump(const std::string& path) {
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
    if (StartsWith(line, "ob=")) {
      object = line.substr(3);
    } else if (StartsWith(line, "fn=")) {
      function = line.substr(3);
    } else if (StartsWith(line, "cfn=")) {
      callee = line.substr(4);
    } else if (StartsWith(line, "calls=")) {
      // The next cost line is the callee's inclusive cost, not this function's own.
      callCost = true;
      if (callee == "glutSwapBuffers") {
        dump.frames += std::stod(line.substr(6));
      }
    } else if (IsCostLine(line) && !std::exchange(callCost, false)) {
      const size_t space = line.rfind(' ');
      if (space != std::string::npos) {
        const double cost = std::stod(line.substr(space + 1));
        dump.total += cost;
        dump.byObject[object] += cost;
        dump.byFunction[std::string(object).append("\t").append(function)] += cost;
      }
    }
  }
  return dump;
}

// Numbered dumps that an earlier run left would be taken for this run's.
void RemoveOldDumps(const std::string& out) {
  for (int part = 1;; ++part) {
    if (std::remove((out + "." + std::to_string(part)).c_str()) != 0) {
      break;
    }
  }
}

// The program under callgrind, from its first window to its end, dumping its counts on request.
class Callgrind {
 public:
  Callgrind(const e2e::VirtualDisplay& display, const std::string& program, std::string out)
      : out_(std::move(out)),
        valgrind_({"valgrind", "--tool=callgrind", "--compress-strings=no", "--compress-pos=no",
                   "--callgrind-out-file=" + out_, program},
                  e2e::DisplayEnvironment(display)) {
    if (e2e::WaitForClientWindow(display.x(), kCallgrindStartLimit) == 0) {
      throw std::runtime_error("no window under callgrind: " + valgrind_.Stderr());
    }
  }

  // The counts since the last dump.
  Dump DumpNow() {
    e2e::Process control({"callgrind_control", "-d", std::to_string(valgrind_.pid())}, {});
    control.WaitForExit(Seconds{60.0});
    ++part_;
    const std::string path = out_ + "." + std::to_string(part_);
    if (!e2e::WaitUntil([&] { return ReadFile(path).find("\ntotals:") != std::string::npos; },
                        Seconds{60.0})) {
      throw std::runtime_error("callgrind wrote no dump " + path);
    }
    return ParseDump(path);
  }

  // Dumps until one holds a frame, then once more after the first shaders are compiled.
  void WarmUp() {
    const auto deadline = std::chrono::steady_clock::now() + kCallgrindStartLimit;
    while (true) {
      e2e::Sleep(kCallgrindWarmUp);
      if (DumpNow().frames > 0) {
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("no frame under callgrind");
      }
    }
    e2e::Sleep(kCallgrindWarmUp);
    DumpNow();
  }

  void Stop() {
    valgrind_.Signal(SIGTERM);
    valgrind_.WaitForExit(Seconds{30.0});
  }

 private:
  std::string out_;
  int part_ = 0;
  e2e::Process valgrind_;
};

}  // namespace

std::vector<Dump> CountInstructions(const e2e::VirtualDisplay& display, const std::string& program,
                                    const std::string& workDir, int intervals,
                                    double intervalSeconds) {
  const std::string out = workDir + "/callgrind.out";
  RemoveOldDumps(out);
  Callgrind callgrind(display, program, out);
  callgrind.WarmUp();
  std::vector<Dump> dumps;
  for (int interval = 0; interval < intervals; ++interval) {
    e2e::Sleep(Seconds{intervalSeconds});
    Dump dump = callgrind.DumpNow();
    if (dump.frames < 1) {
      throw std::runtime_error("no frame in a callgrind interval");
    }
    std::fprintf(stderr, "callgrind interval %d: %.0f frames, %.0f instructions\n", interval + 1,
                 dump.frames, dump.total);
    dumps.push_back(std::move(dump));
  }
  callgrind.Stop();
  return dumps;
}

}  // namespace bench
