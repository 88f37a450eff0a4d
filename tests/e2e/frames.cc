#include "tests/e2e/frames.h"

#include <X11/extensions/Xdamage.h>

#include <fstream>
#include <stdexcept>

namespace e2e {

FrameCounter::FrameCounter(const std::string& display_name, Window window)
    : display_(XOpenDisplay(display_name.c_str())) {
  if (display_ == nullptr) {
    throw std::runtime_error("cannot connect to " + display_name);
  }
  int error_base = 0;
  if (XDamageQueryExtension(display_, &eventBase_, &error_base) == 0) {
    XCloseDisplay(display_);
    throw std::runtime_error("the X server has no DAMAGE extension");
  }
  damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
  XSync(display_, False);
}

FrameCounter::~FrameCounter() {
  // The window may be gone by now; destroying the damage object then only draws an X error,
  // which the harness's handler ignores.
  XDamageDestroy(display_, damage_);
  XCloseDisplay(display_);
}

long FrameCounter::Frames() {
  XSync(display_, False);
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == eventBase_ + XDamageNotify) {
      // One request can damage several rectangles; `more` is false on the last report of it.
      const auto* notify = reinterpret_cast<const XDamageNotifyEvent*>(&event);
      if (notify->more == False) {
        ++frames_;
      }
    }
  }
  return frames_;
}

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string field;
  while (status >> field) {
    if (field == "VmRSS:") {
      long kib = -1;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

}  // namespace e2e
