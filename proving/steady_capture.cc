// cubewalk_steady_capture WINDOW FILE [LIMIT]: waits until the window on $DISPLAY shows a steady
// picture (two captures, each after a new frame, that agree) and writes it to FILE, as PNG
// (through ImageMagick's convert) if FILE ends in .png, else as a binary PPM. Gives up after
// LIMIT seconds (20 by default). The scripts' capture_steady (tools/lib.sh) runs it, so they and
// the tests share one idea of a steady picture.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "proving/pictures.h"
#include "proving/process.h"

namespace {

constexpr proving::Seconds kConvertLimit{30.0};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void WritePpm(const proving::Image& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (const proving::Pixel& p : image.pixels) {
    out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
  }
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + path);
  }
}

void WritePicture(const proving::Image& image, const std::string& path) {
  if (!EndsWith(path, ".png")) {
    WritePpm(image, path);
    return;
  }
  const proving::TempFolder folder;
  const std::string ppm = folder.path() + "/capture.ppm";
  WritePpm(image, ppm);
  proving::Process convert({"convert", ppm, path}, {});
  if (!convert.WaitForExit(kConvertLimit) || convert.status() != 0) {
    throw std::runtime_error("convert could not write " + path + ": " + convert.Stderr());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s WINDOW FILE [LIMIT]\n", argv[0]);
    return 2;
  }
  try {
    const Window window = std::stoul(argv[1], nullptr, 0);
    const proving::Seconds limit =
        argc == 4 ? proving::Seconds{std::stod(argv[3])} : proving::kSettleLimit;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      throw std::runtime_error("cannot open the display");
    }
    const proving::Image image = proving::CaptureSteady(display, window, limit);
    XCloseDisplay(display);
    if (image.width == 0) {
      throw std::runtime_error("the window could not be read");
    }
    WritePicture(image, argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  return 0;
}
