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
  Image image;
  XImage* shot = XGetImage(display, window, 0, 0, static_cast<unsigned int>(attributes.width),
                           static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
  if (shot == nullptr) {
    return image;
  }
  if (order == ByteOrder::kExchanged && shot->bits_per_pixel != 32) {
    XDestroyImage(shot);
    throw std::runtime_error("only 32-bit pixels can be read in the other byte order");
  }
  image.width = attributes.width;
  image.height = attributes.height;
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

Image CaptureSteady(Display* display, Window window, Seconds limit, ByteOrder order) {
  // Only what the program has drawn counts: each capture waits for a frame presented after the
  // one before it, so a window that has not shown a frame yet (its unset contents look the same
  // every time) is never taken for a steady picture. Captures are also some frames apart, so
  // that input just sent has reached the program and shows.
  FrameCounter frames(DisplayString(display), window);
  const Clock::time_point deadline = DeadlineIn(limit);
  long framesAtLast = 0;
  Image last;
  int lastDifference = -1;
  while (Clock::now() < deadline) {
    long shown = 0;
    if (!WaitUntil(
            [&] {
              shown = frames.Frames();
              return shown >= framesAtLast + kFramesBetweenCaptures;
            },
            std::chrono::duration_cast<Seconds>(deadline - Clock::now()))) {
      break;
    }
    Image next = Capture(display, window, order);
    lastDifference = last.width > 0 ? CountDifferent(last, next, 0) : -1;
    framesAtLast = shown;
    last = std::move(next);
    if (last.width > 0 && lastDifference == 0) {
      return last;
    }
  }
  std::ostringstream saw;
  saw << "no steady picture within " << limit.count() << " s: " << framesAtLast << " frames shown";
  if (lastDifference >= 0) {
    saw << "; the last two captures (" << last.width << "x" << last.height << ") differ in "
        << lastDifference << " pixels";
  }
  throw std::runtime_error(saw.str());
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
