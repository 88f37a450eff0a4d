#include "proving/virtual_display.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace proving {

namespace {

constexpr Seconds kServerStartLimit{30.0};
constexpr int kServerAttempts = 3;

// An X error (a window that went away between listing and asking, say) is not a test failure.
int IgnoreXError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// Starts Xvfb and returns the display number it chose, or "" if it named none in time. Xvfb
// writes the number to a descriptor once it accepts connections: the write end of a pipe, the
// one descriptor the child is given on purpose.
std::string StartServer(std::unique_ptr<Process>& server, const std::string& screen) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error("pipe failed");
  }
  server = std::make_unique<Process>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(Process::kPassedFd), "-screen",
                               "0", screen, "-nolisten", "tcp", "-noreset"},
      std::vector<std::string>{}, pipeFds[1]);
  close(pipeFds[1]);
  std::string number;
  const Clock::time_point deadline = DeadlineIn(kServerStartLimit);
  char c = 0;
  for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
    pollfd readable{pipeFds[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (poll(&readable, 1, static_cast<int>(left.count()) + 1) <= 0) {
      continue;
    }
    const ssize_t got = read(pipeFds[0], &c, 1);
    if (got != 1 || c == '\n') {
      break;
    }
    number += c;
  }
  close(pipeFds[0]);
  return number;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height) {
  XSetErrorHandler(IgnoreXError);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // Xvfb picks a free display number itself, but a server that is just ending elsewhere on the
  // machine can still remove the socket of a new one that took its number: then start another.
  for (int attempt = 0; attempt < kServerAttempts && display_ == nullptr; ++attempt) {
    if (server_ != nullptr) {
      Stop();
    }
    const std::string number = StartServer(server_, screen);
    if (!number.empty()) {
      name_ = ":" + number;
      display_ = XOpenDisplay(name_.c_str());
    }
  }
  if (display_ == nullptr) {
    const std::string errors = server_->Stderr();
    Stop();
    throw std::runtime_error("no Xvfb could be started and reached: " + errors);
  }
}

VirtualDisplay::~VirtualDisplay() { Stop(); }

void VirtualDisplay::Stop() {
  if (display_ != nullptr) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
  server_->Stop();
}

std::vector<std::string> DisplayEnvironment(const VirtualDisplay& display,
                                            std::vector<std::string> more) {
  more.push_back("DISPLAY=" + display.name());
  return more;
}

}  // namespace proving
