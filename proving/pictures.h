// Pictures of a window: capturing its pixels, counting the frames it shows (the server's damage
// reports), waiting for a steady picture, and comparing two pictures with a tolerance.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "proving/process.h"

namespace proving {

// Tolerance of pixel checks, in levels of 255: another rasteriser rounds a little differently.
inline constexpr int kLevels = 3;

struct Pixel {
  int r;
  int g;
  int b;
};
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;
  const Pixel& At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};
// A pixel that shows a cube's colour rather than the greys of floor, sky and fog.
inline bool Coloured(const Pixel& p) {
  return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 12;
}

// The byte order in which a window's pixels reached the server: its own, or the other one. A
// program on a big-endian machine whose software renderer hands a little-endian server its image
// as it lies in memory arrives with each pixel's four bytes reversed: red and green exchanged,
// the padding byte in blue and blue in the byte that a 24-bit window does not show, which the
// server keeps all the same. Exchanged back, it is the picture the program drew.
enum class ByteOrder { kServer, kExchanged };

// The window's picture; of a window reaching past the screen's edges, the part on the screen.
Image Capture(Display* display, Window window, ByteOrder order = ByteOrder::kServer);
// Pixels that differ in some channel by more than `tolerance` levels; pictures of different
// sizes differ everywhere.
int CountDifferent(const Image& a, const Image& b, int tolerance);
// Waits until two captures, each taken some new frames of the program's after the one before,
// agree, and returns the last. Throws, saying what it saw, if that takes longer than `limit`.
Image CaptureSteady(Display* display, Window window, Seconds limit = kSettleLimit,
                    ByteOrder order = ByteOrder::kServer);
// The same wait, for a picture and whatever else of the window's must stand still with it: the
// looks are also at least `between` apart, and at each look (the first too) `unchanged` looks at
// the rest and says whether it is as at the look before; the window is steady when the picture
// and `unchanged` both agree with the look before.
Image CaptureSteady(Display* display, Window window, Seconds limit, Seconds between,
                    const std::function<bool()>& unchanged);

// Counts the frames a window shows, from outside the program: each drawing request into the
// window (a frame presented by the software renderer is one) ends one damage report, read on a
// connection of the counter's own.
class FrameCounter {
 public:
  FrameCounter(const std::string& displayName, Window window);
  ~FrameCounter();
  FrameCounter(const FrameCounter&) = delete;
  FrameCounter& operator=(const FrameCounter&) = delete;

  // Reads the reports that have arrived and returns the count since the counter was made.
  long Frames();

 private:
  Display* display_ = nullptr;
  unsigned long damage_ = 0;
  int eventBase_ = 0;
  long frames_ = 0;
};

}  // namespace proving
