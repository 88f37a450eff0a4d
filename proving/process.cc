#include "proving/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace proving {

namespace {

constexpr Seconds kPollInterval{0.005};
// What a group gets between SIGTERM and SIGKILL: a session bus removes its socket in that time,
// while fluxbox, for one, outlives SIGTERM altogether.
constexpr Seconds kGroupEndLimit{2.0};

// This process's environment with `changes` made: "NAME=value" sets, a bare "NAME" removes.
// Built here, in the parent, so that nothing is allocated in the child before exec.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('='));
    const std::string prefix = name + "=";
    for (auto it = entries.begin(); it != entries.end();) {
      it = it->compare(0, prefix.size(), prefix) == 0 ? entries.erase(it) : it + 1;
    }
    if (change.size() > name.size()) {
      entries.push_back(change);
    }
  }
  return entries;
}

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& text : strings) {
    pointers.push_back(const_cast<char*>(text.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

void Check(int error, const char* what) {
  if (error != 0) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
  }
}

// A spawn's file actions or attributes, released however the spawn ends.
template <typename Object, int (*Init)(Object*), int (*Destroy)(Object*)>
struct SpawnSetting {
  SpawnSetting() { Check(Init(&object), "posix_spawn set-up"); }
  ~SpawnSetting() { Destroy(&object); }
  SpawnSetting(const SpawnSetting&) = delete;
  SpawnSetting& operator=(const SpawnSetting&) = delete;
  Object object{};
};
using FileActions = SpawnSetting<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                 posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnSetting<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

}  // namespace

Clock::time_point DeadlineIn(Seconds limit) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
}

bool WaitUntil(const std::function<bool()>& condition, Seconds limit) {
  const Clock::time_point deadline = DeadlineIn(limit);
  while (!condition()) {
    if (Clock::now() > deadline) {
      return false;
    }
    Sleep(kPollInterval);
  }
  return true;
}

void Sleep(Seconds duration) {
  std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(duration));
}

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/cubewalk-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder like " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Process::Process(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, int passFd)
    : outPath_(files_.path() + "/out"), errPath_(files_.path() + "/err") {
  if (arguments.empty()) {
    throw std::invalid_argument("a process needs a command");
  }
  const std::vector<std::string> environmentEntries = ChildEnvironment(environment);
  const std::vector<char*> argv = Pointers(arguments);
  const std::vector<char*> envp = Pointers(environmentEntries);

  FileActions files;
  posix_spawn_file_actions_t* actions = &files.object;
  Check(posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0), "stdin");
  Check(posix_spawn_file_actions_addopen(actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600),
        "stdout");
  Check(posix_spawn_file_actions_addopen(actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600),
        "stderr");
  // Our descriptors are all close-on-exec; closing what lies above the standard three (or above
  // the one passed on) also covers those a library opened without it.
  if (passFd >= 0) {
    Check(posix_spawn_file_actions_adddup2(actions, passFd, kPassedFd), "pass a descriptor");
  }
  Check(posix_spawn_file_actions_addclosefrom_np(actions, passFd >= 0 ? kPassedFd + 1 : kPassedFd),
        "close descriptors");

  // Its own process group, so that nothing it starts outlives the test either.
  SpawnAttributes spawn;
  Check(posix_spawnattr_setflags(&spawn.object, POSIX_SPAWN_SETPGROUP), "process group");
  Check(posix_spawnattr_setpgroup(&spawn.object, 0), "process group");
  const int error = posix_spawnp(&pid_, argv[0], actions, &spawn.object, argv.data(), envp.data());
  if (error != 0) {
    pid_ = -1;
    reaped_ = true;
    throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
  }
}

Process::~Process() { Stop(); }

void Process::Stop() {
  if (pid_ < 0 || stopped_) {
    return;
  }
  stopped_ = true;
  // The whole group goes, with a window manager's helpers (a message box, a session bus). It is
  // asked first, so that they can clean up after themselves; what is left is killed.
  kill(-pid_, SIGTERM);
  if (!WaitUntil([this] { return !Running() && kill(-pid_, 0) != 0; }, kGroupEndLimit)) {
    kill(-pid_, SIGKILL);
    if (!reaped_) {
      waitpid(pid_, &status_, 0);
      reaped_ = true;
    }
  }
}

bool Process::Running() {
  if (reaped_) {
    return false;
  }
  if (waitpid(pid_, &status_, WNOHANG) == pid_) {
    reaped_ = true;
  }
  return !reaped_;
}

bool Process::WaitForExit(Seconds limit) {
  return WaitUntil([this] { return !Running(); }, limit);
}

void Process::Signal(int signalNumber) const {
  if (!reaped_) {
    kill(pid_, signalNumber);
  }
}

std::string Process::Stdout() const { return ReadFile(outPath_); }
std::string Process::Stderr() const { return ReadFile(errPath_); }

long StatusNumber(pid_t pid, const std::string& field) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  const std::string label = field + ":";
  std::string word;
  while (status >> word) {
    if (word == label) {
      long number = -1;
      status >> number;
      return number;
    }
  }
  return -1;
}

double CpuSeconds(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) {
    return -1.0;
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

}  // namespace proving
