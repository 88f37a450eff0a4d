// The moment sway maps a program's window, heard from sway itself: its "new" window event, which
// it sends when the window's surface first commits a buffer, that is, when the program's first
// frame has reached the compositor and is put on the output at its next refresh.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "proving/process.h"

namespace bench {

// A connection to sway's IPC socket, subscribed to window events. A client of our own rather than
// swaymsg's output: the event is timed as it arrives on the socket, which a poll of swaymsg's
// output, copied through a file, would blur by its polling interval.
class WindowEvents {
 public:
  // Subscribed once it returns; throws when sway does not take the subscription.
  explicit WindowEvents(const std::string& swaySocket);
  ~WindowEvents();
  WindowEvents(const WindowEvents&) = delete;
  WindowEvents& operator=(const WindowEvents&) = delete;

  // When the window of the process `pid` was mapped; nothing once `limit` passes or `running`
  // answers false first.
  std::optional<proving::Clock::time_point> WaitForNewWindow(pid_t pid, proving::Seconds limit,
                                                             const std::function<bool()>& running);

 private:
  // Reads one message, waiting for it until `until`, and notes when it began to arrive; false if
  // none came.
  bool Read(proving::Clock::time_point until, std::uint32_t* type, std::string* payload,
            proving::Clock::time_point* arrived);

  int fd_ = -1;
  // The windows mapped so far, by their process.
  std::map<pid_t, proving::Clock::time_point> mapped_;
};

}  // namespace bench
