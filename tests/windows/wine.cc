/*
 * Builds the command and environment for running the .exe under Wine, picks its windows out of the
 * X display's, and finds or ends its processes. The paths come from compile-time macros, while the
 * display and temporary folder come from the caller. Processes are found by scanning /proc afresh
 * on each call, so a list of pids is only a snapshot.
 */
#include "tests/windows/wine.h"

#include <X11/Xutil.h>
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace proving {

namespace {

constexpr Seconds kWineEndLimit{30.0};

std::string PrefixVariable(const char* name) {
  return std::string(name) + "=" + CUBEWALK_WINEPREFIX;
}

}  // namespace

std::vector<std::string> WindowsCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {CUBEWALK_WINE_RUN, CUBEWALK_WINDOWS_EXE};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::vector<std::string> WineEnvironment(const VirtualDisplay& display, const TempFolder& temp) {
  return DisplayEnvironment(display,
                            {PrefixVariable("CUBEWALK_WINEPREFIX"), "TMPDIR=" + temp.path()});
}

// Needs the same folder that WineEnvironment was given: wineserver finds the running server by its
// prefix and the socket under TMPDIR. The kill comes first, because waiting alone would last until
// the programs ended by themselves.
void EndWine(const TempFolder& temp) {
  for (const char* how : {"--kill", "--wait"}) {
    Process wineserver({"wineserver", how},
                       {PrefixVariable("WINEPREFIX"), "TMPDIR=" + temp.path()});
    wineserver.WaitForExit(kWineEndLimit);
  }
}

std::vector<Window> WineWindows(Display* display) {
  return ViewableWindows(display, [display](Window window) {
    XWindowAttributes attributes{};
    XClassHint hint{};
    // The class hint is asked for last, so the early return leaves no strings to free.
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width <= 1 ||
        XGetClassHint(display, window, &hint) == 0) {
      return false;
    }
    const bool ours = hint.res_class != nullptr && std::string(hint.res_class) == "cubewalk.exe";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return ours;
  });
}

Window DrawnChild(Display* display, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // Stays the window itself if the query fails or there are no children.
  Window child = window;
  if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
    if (count > 0) {
      child = children[0];
    }
    XFree(children);
  }
  return child;
}

namespace {

// The pids of /proc, as numbers.
std::vector<pid_t> AllPids() {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) {
    return pids;
  }
  while (const dirent* entry = readdir(proc)) {
    // atoi gives 0 for names that are not numbers, such as "self" or "..", and the test below
    // drops them.
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid > 0) {
      pids.push_back(pid);
    }
  }
  closedir(proc);
  return pids;
}

}  // namespace

pid_t WindowsProgramPid() {
  // Wine gives a Windows process its Windows command line: the .exe's path comes first.
  const std::string suffix = "\\cubewalk.exe";
  for (const pid_t pid : AllPids()) {
    const std::string command = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    // Arguments in cmdline are separated by NUL bytes; only the first is compared, so a process
    // that merely takes the .exe as a later argument does not match.
    const std::string first = command.substr(0, command.find('\0'));
    if (first.size() >= suffix.size() &&
        first.compare(first.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return pid;
    }
  }
  return -1;
}

std::vector<pid_t> WinePids() {
  // windows/wine-run exports the prefix, and every Wine process inherits it.
  const std::string entry = PrefixVariable("WINEPREFIX");
  std::vector<pid_t> pids;
  for (const pid_t pid : AllPids()) {
    const std::string environment = ReadFile("/proc/" + std::to_string(pid) + "/environ");
    for (size_t start = 0; start < environment.size();) {
      // The last entry may lack its NUL, hence the min. For "A=1\0B=2\0" the entries span 0 to 3
      // and 4 to 7, then start is 8 and the loop ends. Whole entries are compared, so a longer
      // path beginning with this prefix does not match.
      const size_t end = std::min(environment.find('\0', start), environment.size());
      if (environment.compare(start, end - start, entry) == 0) {
        pids.push_back(pid);
        break;
      }
      start = end + 1;
    }
  }
  return pids;
}

}  // namespace proving
