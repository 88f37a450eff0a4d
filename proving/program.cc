/*
 * Starts the program under test on a virtual display and judges how it ends. A run puts the
 * command line and the environment together and hands both to the Process base, which starts the
 * child and keeps its output in files. Waiting for a window and describing a failure go through
 * the display connection, while the text checks work on error output already read. Stopping
 * quietly signals, waits and then reads both outputs, in that order.
 */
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

// An empty `second` leaves the clock alone; otherwise the preload is added.
std::vector<std::string> RunEnvironment(const VirtualDisplay& display, const std::string& second) {
  return DisplayEnvironment(
      display, second.empty() ? std::vector<std::string>{} : PinnedTimeEnvironment(second));
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "XIO:  fatal IO error N (TEXT) on X server "NAME"": a number, a text in parentheses that is not
// empty, and the display's name.
bool IsFatalIoError(const std::string& line, const std::string& displayName) {
  const std::string start = "XIO:  fatal IO error ";
  const std::string end = ") on X server \"" + displayName + "\"";
  if (!StartsWith(line, start) || !EndsWith(line, end)) {
    return false;
  }
  // The subtraction cannot wrap: `end` begins with ")", which `start` does not contain, so the two
  // matches never overlap.
  const std::string middle = line.substr(start.size(), line.size() - start.size() - end.size());
  // For "11 (Broken" `digits` is 2, " (" follows and text remains. An empty or all-digit middle
  // gives npos, which must be ruled out before compare(), since that throws past the end.
  const size_t digits = middle.find_first_not_of("0123456789");
  return digits > 0 && digits != std::string::npos && middle.compare(digits, 2, " (") == 0 &&
         middle.size() > digits + 2;
}

}  // namespace

bool SaysItLostTheDisplay(const std::string& errors, const std::string& displayName) {
  const std::string broken =
      "X connection to " + displayName + " broken (explicit kill or server shutdown).";
  std::istringstream lines(errors);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line == broken || IsFatalIoError(line, displayName)) {
      return true;
    }
  }
  return false;
}

// The undefined-behaviour sanitizer's messages need not name it, hence the second pattern.
bool HasSanitizerReport(const std::string& errors) {
  return errors.find("Sanitizer") != std::string::npos ||
         errors.find(": runtime error: ") != std::string::npos;
}

std::vector<std::string> ProgramCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {CUBEWALK_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// A `when` the preload cannot parse makes it fall back to the real time without an error.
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
  // Signals the program alone, not its group; if it outlasts the limit, the destructor still ends
  // the group.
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
