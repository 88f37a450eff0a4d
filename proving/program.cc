#include "proving/program.h"

#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace proving {

namespace {

constexpr Seconds kEndLimit{20.0};

// The start of a program's output, enough to read in a failure without pages of a long argument.
std::string Head(const std::string& output) { return output.substr(0, 300); }

std::vector<std::string> RunEnvironment(const VirtualDisplay& display, const std::string& second) {
  return DisplayEnvironment(
      display, second.empty() ? std::vector<std::string>{} : PinnedTimeEnvironment(second));
}

}  // namespace

std::vector<std::string> ProgramCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {CUBEWALK_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::vector<std::string> PinnedTimeEnvironment(const std::string& when) {
  return {std::string("LD_PRELOAD=") + CUBEWALK_PINNED_TIME_PRELOAD, "CUBEWALK_PINNED_TIME=" + when,
          "TZ=UTC"};
}

ProgramRun::ProgramRun(const VirtualDisplay& display, const std::vector<std::string>& arguments,
                       const std::string& second)
    : Process(ProgramCommand(arguments), RunEnvironment(display, second)), display_(display.x()) {}

Window ProgramRun::WaitForWindow(Seconds limit) { return WaitForClientWindow(display_, limit); }

std::string ProgramRun::Describe() {
  std::ostringstream out;
  out << "the program " << (Running() ? "runs" : "has ended") << " with "
      << ClientWindows(display_).size() << " windows; it printed: " << Head(Stderr())
      << "\nwindows with WM_PROTOCOLS:\n"
      << DescribeClientWindows(display_);
  return out.str();
}

std::string ProgramRun::StopQuietly() {
  if (!Running()) {
    return "the program had already ended; it printed: " + Head(Stderr());
  }
  Signal(SIGTERM);
  if (!WaitForExit(kEndLimit)) {
    return "the program did not end within " + std::to_string(kEndLimit.count()) + " s of SIGTERM";
  }
  std::string wrong;
  if (!Stdout().empty()) {
    wrong += "it printed on standard output: " + Head(Stdout()) + "\n";
  }
  if (!Stderr().empty()) {
    wrong += "it printed on standard error: " + Head(Stderr()) + "\n";
  }
  return wrong;
}

}  // namespace proving
