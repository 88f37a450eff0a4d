#include "bench/first_shown.h"

#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "proving/pictures.h"
#include "proving/window_tree.h"

namespace bench {
namespace {

using proving::Clock;

// Between the server's reports the window is looked at again this often all the same: a window
// that is mapped with no background to paint reports no drawing until the program's first frame.
constexpr auto kLookAgain = std::chrono::milliseconds(5);

bool ShowsMoreThanOneColour(const proving::Image& image) {
  return std::any_of(image.pixels.begin(), image.pixels.end(), [&](const proving::Pixel& p) {
    const proving::Pixel& first = image.pixels.front();
    return p.r != first.r || p.g != first.g || p.b != first.b;
  });
}

// A connection of its own, so that the damage reports it reads are for this window alone.
class Watch {
 public:
  explicit Watch(const std::string& displayName) : x_(XOpenDisplay(displayName.c_str())) {
    if (x_ == nullptr) {
      throw std::runtime_error("cannot connect to " + displayName);
    }
  }
  ~Watch() { XCloseDisplay(x_); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  Display* x() const { return x_; }

  // Waits until the server sends something, or `until`; reads and drops what came. Returns
  // whether anything came.
  bool Wait(Clock::time_point until) {
    XFlush(x_);
    if (XPending(x_) == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      pollfd connection{ConnectionNumber(x_), POLLIN, 0};
      if (poll(&connection, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) {
        return false;
      }
    }
    while (XPending(x_) > 0) {
      XEvent event;
      XNextEvent(x_, &event);
    }
    return true;
  }

 private:
  Display* x_;
};

}  // namespace

std::optional<Clock::time_point> WaitForFirstShownFrame(const std::string& displayName,
                                                        Window window, proving::Seconds limit,
                                                        const std::function<bool()>& running) {
  Watch watch(displayName);
  int eventBase = 0;
  int errorBase = 0;
  if (XDamageQueryExtension(watch.x(), &eventBase, &errorBase) == 0) {
    throw std::runtime_error("the X server has no DAMAGE extension");
  }
  const Damage damage = XDamageCreate(watch.x(), window, XDamageReportNonEmpty);
  XSelectInput(watch.x(), window, StructureNotifyMask);
  XSync(watch.x(), False);
  const Clock::time_point deadline = proving::DeadlineIn(limit);
  // Each look notes the moment before it: the window's picture was there by then if a report of
  // drawing had come, and otherwise came at most one capture's time later.
  Clock::time_point seen = Clock::now();
  std::optional<Clock::time_point> shown;
  while (!shown && seen < deadline && running()) {
    XDamageSubtract(watch.x(), damage, None, None);
    if (proving::Shown(watch.x(), window) &&
        ShowsMoreThanOneColour(proving::Capture(watch.x(), window))) {
      shown = seen;
      break;
    }
    watch.Wait(std::min(deadline, Clock::now() + kLookAgain));
    seen = Clock::now();
  }
  XDamageDestroy(watch.x(), damage);
  return shown;
}

}  // namespace bench
