/*
 * Subscribes to sway's window events over a Unix socket and turns each "new" event into an arrival
 * time kept by process id. The constructor sends the subscription and accepts it only after a good
 * reply. WaitForNewWindow then pulls messages through Read, in short slices so that it can also
 * notice a program that has ended. Arrivals for other processes stay in mapped_, so a later call
 * for one of them finds its time there.
 */
#include "bench/wayland/window_events.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace bench {
namespace {

using proving::Clock;

// sway's IPC, as i3's: "i3-ipc", the payload's length and the message's type (native byte order),
// then the payload, JSON.
constexpr char kMagic[] = "i3-ipc";
constexpr size_t kMagicLength = sizeof kMagic - 1;
constexpr std::uint32_t kSubscribe = 2;
// The high bit marks an event, as opposed to a reply, which carries the type of its request.
constexpr std::uint32_t kWindowEvent = 0x80000003;
// How often a wait looks whether the program still runs.
constexpr std::chrono::milliseconds kLookAgain{50};

// Reads exactly `size` bytes, which have begun to arrive.
bool ReadAll(int fd, char* bytes, size_t size) {
  // A stream socket may hand over a message in pieces, so reading goes on until the count is met;
  // end of stream or an error gives false.
  while (size > 0) {
    const ssize_t got = read(fd, bytes, size);
    if (got <= 0) {
      return false;
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

WindowEvents::WindowEvents(const std::string& swaySocket)
    : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, swaySocket.c_str(), sizeof(address.sun_path) - 1);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // The text is taken before close, which may change errno.
    const std::string reason = std::strerror(errno);
    if (fd_ >= 0) {
      close(fd_);
    }
    throw std::runtime_error("cannot reach sway at " + swaySocket + ": " + reason);
  }
  const std::string payload = R"(["window"])";
  std::string message(kMagic, kMagicLength);
  // The payload is 10 bytes, so the whole message is 6 + 8 + 10 = 24 bytes.
  const std::uint32_t header[2] = {static_cast<std::uint32_t>(payload.size()), kSubscribe};
  message.append(reinterpret_cast<const char*>(header), sizeof header);
  message += payload;
  std::uint32_t type = 0;
  std::string reply;
  Clock::time_point arrived;
  if (write(fd_, message.data(), message.size()) != static_cast<ssize_t>(message.size()) ||
      !Read(proving::DeadlineIn(proving::Seconds{20.0}), &type, &reply, &arrived) ||
      type != kSubscribe || reply.find("true") == std::string::npos) {
    // The destructor does not run for a constructor that throws, so the socket is closed here.
    close(fd_);
    throw std::runtime_error("sway did not take the subscription to window events: " + reply);
  }
}

WindowEvents::~WindowEvents() { close(fd_); }

bool WindowEvents::Read(Clock::time_point until, std::uint32_t* type, std::string* payload,
                        Clock::time_point* arrived) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  pollfd readable{fd_, POLLIN, 0};
  // A deadline already past becomes a timeout of 0, which still picks up a message that is
  // waiting; a negative one would block without end.
  if (poll(&readable, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) {
    return false;
  }
  *arrived = Clock::now();
  char header[kMagicLength + 2 * sizeof(std::uint32_t)];
  std::uint32_t sizes[2] = {0, 0};
  if (!ReadAll(fd_, header, sizeof header) || std::memcmp(header, kMagic, kMagicLength) != 0) {
    throw std::runtime_error("sway's IPC sent something that is not a message");
  }
  std::memcpy(sizes, header + kMagicLength, sizeof sizes);
  payload->assign(sizes[0], '\0');
  if (!ReadAll(fd_, payload->data(), payload->size())) {
    throw std::runtime_error("sway's IPC ended a message short");
  }
  *type = sizes[1];
  return true;
}

std::optional<Clock::time_point> WindowEvents::WaitForNewWindow(
    pid_t pid, proving::Seconds limit, const std::function<bool()>& running) {
  // The event names its change first and the window's process in the container it describes.
  static const std::regex kNewWindow(R"(^\{ *"change": *"new".*?"pid": *([0-9]+))");
  const Clock::time_point deadline = proving::DeadlineIn(limit);
  // A process already in mapped_ skips the loop, and its stored time is returned without reading.
  while (mapped_.count(pid) == 0 && Clock::now() < deadline && running()) {
    std::uint32_t type = 0;
    std::string event;
    Clock::time_point arrived;
    if (!Read(std::min(deadline, Clock::now() + kLookAgain), &type, &event, &arrived)) {
      continue;
    }
    std::smatch match;
    // The lazy match takes the first "pid" after the change: {"change": "new", "container":
    // {"pid": 4242 gives 4242.
    if (type == kWindowEvent && std::regex_search(event, match, kNewWindow)) {
      // emplace leaves an existing entry alone, so a process with several windows keeps the time
      // of its first.
      mapped_.emplace(static_cast<pid_t>(std::stol(match[1].str())), arrived);
    }
  }
  const auto found = mapped_.find(pid);
  return found != mapped_.end() ? std::optional(found->second) : std::nullopt;
}

}  // namespace bench
