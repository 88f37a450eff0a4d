// Processes for the tests and the bench: a temporary folder, reading a file, waiting with a
// deadline, and a child started in a process group of its own (posix_spawn) whose whole group is
// ended with it. Also the one reader of /proc the tests and the bench share.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace proving {

using Seconds = std::chrono::duration<double>;
using Clock = std::chrono::steady_clock;

// How long a test waits for what it expects to see (a frame, a size, a picture at rest): far
// more than an idle machine needs, so that a slow or busy one only makes a test slower.
inline constexpr Seconds kSettleLimit{20.0};

// The moment `limit` from now, on the one clock every wait here uses.
Clock::time_point DeadlineIn(Seconds limit);
// Polls `condition` every few milliseconds until it holds or `limit` passes.
bool WaitUntil(const std::function<bool()>& condition, Seconds limit);
void Sleep(Seconds duration);

// A folder of its own under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A whole file's bytes ("" if it cannot be read).
std::string ReadFile(const std::string& path);

// A child process in a process group of its own, its standard input /dev/null and its standard
// output and error kept in files of a temporary folder. It inherits no descriptor of ours but
// the one passed on purpose. The destructor ends the whole group (SIGTERM, then SIGKILL after
// 2 s), reaps the child and removes the folder, so no test leaves a process or a file behind.
class Process {
 public:
  static constexpr int kPassedFd = 3;

  // `environment` entries ("NAME=value") are added to this process's environment; an entry
  // without '=' removes that variable. `passFd`, if not -1, reaches the child as kPassedFd (the
  // write end of Xvfb's -displayfd pipe).
  Process(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          int passFd = -1);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // Waits for the end; true if it ended in time. The wait status is then in status().
  bool WaitForExit(Seconds limit);
  int status() const { return status_; }
  void Signal(int signalNumber) const;
  // Ends the whole group now: SIGTERM, then SIGKILL for what is left after 2 s.
  void Stop();
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool stopped_ = false;
  int status_ = 0;
  TempFolder files_;
  std::string outPath_;
  std::string errPath_;
};

// A field of /proc/PID/status, the number it holds ("VmRSS" and "VmHWM" in KiB,
// "voluntary_ctxt_switches" of the process's first thread, the one main runs on), or -1 if the
// process is gone.
long StatusNumber(pid_t pid, const std::string& field);
inline long StatusKiB(pid_t pid, const std::string& field) { return StatusNumber(pid, field); }
// User plus system CPU time of a process and all its threads, in seconds (-1 if it is gone).
double CpuSeconds(pid_t pid);

}  // namespace proving
