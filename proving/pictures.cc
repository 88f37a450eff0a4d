#include "proving/pictures.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace proving {

namespace {

// Captures are some frames apart, so that input just sent has reached the program and shows: a
// frame already on its way when a key arrived does not show the key, the ones after it do.
constexpr long kFramesBetweenCaptures = 3;

// A pixel's whole 32 bits as the image holds them (XGetPixel keeps only the window's depth).
unsigned long WholePixel(const XImage* image, int x, int y) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(image->data) +
                      static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line) +
                      static_cast<size_t>(x) * 4u;
  unsigned long value = 0;
  for (int i = 0; i < 4; ++i) {
    const int byte = image->byte_order == LSBFirst ? 3 - i : i;
    value = value << 8 | bytes[byte];
  }
  return value;
}

unsigned long Exchanged(unsigned long value) {
  return (value & 0xFFu) << 24 | (value & 0xFF00u) << 8 | (value >> 8 & 0xFF00u) |
         (value >> 24 & 0xFFu);
}

}  // namespace

Image Capture(Display* display, Window window, ByteOrder order) {
  XSync(display, False);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  // The server gives only what is on the screen: a window reaching past an edge (fullscreen
  // without a manager lands at minus its old position) is read where it shows.
  int onRootX = 0;
  int onRootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, attributes.root, 0, 0, &onRootX, &onRootY, &child);
  const int screen = XScreenNumberOfScreen(attributes.screen);
  const int left = std::max(0, -onRootX);
  const int top = std::max(0, -onRootY);
  const int right = std::min(attributes.width, DisplayWidth(display, screen) - onRootX);
  const int bottom = std::min(attributes.height, DisplayHeight(display, screen) - onRootY);
  Image image;
  if (right <= left || bottom <= top) {
    return image;
  }
  XImage* shot = XGetImage(display, window, left, top, static_cast<unsigned int>(right - left),
                           static_cast<unsigned int>(bottom - top), AllPlanes, ZPixmap);
  if (shot == nullptr) {
    return image;
  }
  if (order == ByteOrder::kExchanged && shot->bits_per_pixel != 32) {
    XDestroyImage(shot);
    throw std::runtime_error("only 32-bit pixels can be read in the other byte order");
  }
  image.width = right - left;
  image.height = bottom - top;
  image.pixels.reserve(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const unsigned long value = order == ByteOrder::kExchanged ? Exchanged(WholePixel(shot, x, y))
                                                                 : XGetPixel(shot, x, y);
      image.pixels.push_back({static_cast<int>((value >> 16) & 0xFF),
                              static_cast<int>((value >> 8) & 0xFF),
                              static_cast<int>(value & 0xFF)});
    }
  }
  XDestroyImage(shot);
  return image;
}

int CountDifferent(const Image& a, const Image& b, int tolerance) {
  if (a.width != b.width || a.height != b.height) {
    return a.width * a.height + b.width * b.height;
  }
  int count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const Pixel& p = a.pixels[i];
    const Pixel& q = b.pixels[i];
    if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance ||
        std::abs(p.b - q.b) > tolerance) {
      ++count;
    }
  }
  return count;
}

namespace {

Image Steady(Display* display, Window window, Seconds limit, ByteOrder order, Seconds between,
             const std::function<bool()>& unchanged) {
  // Only what the program has drawn counts: each capture waits for a frame presented after the
  // one before it, so a window that has not shown a frame yet (its unset contents look the same
  // every time) is never taken for a steady picture. Captures are also some frames apart, so
  // that input just sent has reached the program and shows.
  FrameCounter frames(DisplayString(display), window);
  const Clock::time_point deadline = DeadlineIn(limit);
  long framesAtLast = 0;
  Image last;
  int lastDifference = -1;
  bool restUnchanged = false;
  while (Clock::now() < deadline) {
    long shown = 0;
    const Clock::time_point lookAt = DeadlineIn(between);
    if (!WaitUntil(
            [&] {
              shown = frames.Frames();
              return shown >= framesAtLast + kFramesBetweenCaptures && Clock::now() >= lookAt;
            },
            std::chrono::duration_cast<Seconds>(deadline - Clock::now()))) {
      break;
    }
    Image next = Capture(display, window, order);
    restUnchanged = unchanged();
    lastDifference = last.width > 0 ? CountDifferent(last, next, 0) : -1;
    framesAtLast = shown;
    last = std::move(next);
    if (last.width > 0 && lastDifference == 0 && restUnchanged) {
      return last;
    }
  }
  std::ostringstream saw;
  saw << "no steady picture within " << limit.count() << " s: " << framesAtLast << " frames shown";
  if (lastDifference >= 0) {
    saw << "; the last two captures (" << last.width << "x" << last.height << ") differ in "
        << lastDifference << " pixels";
  }
  if (lastDifference == 0 && !restUnchanged) {
    saw << "; the picture stood still, but what else must did not";
  }
  throw std::runtime_error(saw.str());
}

}  // namespace

Image CaptureSteady(Display* display, Window window, Seconds limit, ByteOrder order) {
  return Steady(display, window, limit, order, Seconds{0.0}, [] { return true; });
}

Image CaptureSteady(Display* display, Window window, Seconds limit, Seconds between,
                    const std::function<bool()>& unchanged) {
  return Steady(display, window, limit, ByteOrder::kServer, between, unchanged);
}

FrameCounter::FrameCounter(const std::string& displayName, Window window)
    : display_(XOpenDisplay(displayName.c_str())) {
  if (display_ == nullptr) {
    throw std::runtime_error("cannot connect to " + displayName);
  }
  int errorBase = 0;
  if (XDamageQueryExtension(display_, &eventBase_, &errorBase) == 0) {
    XCloseDisplay(display_);
    throw std::runtime_error("the X server has no DAMAGE extension");
  }
  damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
  XSync(display_, False);
}

FrameCounter::~FrameCounter() {
  // The window may be gone by now; destroying the damage object then only draws an X error,
  // which the session's handler ignores.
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

}  // namespace proving
