#include "proving/placement.h"

#include <iostream>
#include <stdexcept>

#include "proving/input.h"
#include "proving/pictures.h"

namespace proving {

bool HasFocus(Display* display, Window window) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const Window root = DefaultRootWindow(display);
  while (focus != None && focus != PointerRoot && focus != root) {
    if (focus == window) {
      return true;
    }
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    Window ignored = None;
    if (XQueryTree(display, focus, &ignored, &parent, &children, &count) == 0) {
      return false;
    }
    if (children != nullptr) {
      XFree(children);
    }
    focus = parent;
  }
  return false;
}

Placement PlacementOf(Display* display, Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

std::optional<Placement> WaitForRest(Display* display, Window window, int width, int height,
                                     Seconds limit) {
  // A look counts once the program has shown frames since the one before (so it has taken the
  // configure events that came with the change, and drawn at the new size) and some time has
  // passed (so a manager moving the window in a second step has had its turn). The window rests
  // when two such looks agree on its placement, at that size, and on its picture: a program still
  // catching up with the change shows it in the frames it draws after the window has stopped.
  constexpr Seconds kBetweenLooks{0.2};
  const Clock::time_point deadline = DeadlineIn(limit);
  const auto sized = [&](const Placement& p) { return p.width == width && p.height == height; };
  if (!WaitUntil([&] { return sized(PlacementOf(display, window)); }, limit)) {
    return std::nullopt;
  }
  std::optional<Placement> last;
  const auto unchanged = [&] {
    const Placement now = PlacementOf(display, window);
    const bool same = sized(now) && last == now;
    last = sized(now) ? std::optional<Placement>(now) : std::nullopt;
    return same;
  };
  try {
    CaptureSteady(display, window, std::chrono::duration_cast<Seconds>(deadline - Clock::now()),
                  kBetweenLooks, unchanged);
  } catch (const std::runtime_error& error) {
    std::cerr << "the window did not come to rest at " << width << "x" << height << ": "
              << error.what() << "\n";
    return std::nullopt;
  }
  return last;
}

bool TakeFocus(Display* display, Window window) {
  constexpr Seconds kFocusLimit{10.0};
  if (WaitUntil([&] { return HasFocus(display, window); }, kFocusLimit)) {
    return true;
  }
  PressButton(display, 1, true);
  PressButton(display, 1, false);
  return WaitUntil([&] { return HasFocus(display, window); }, kFocusLimit);
}

}  // namespace proving
