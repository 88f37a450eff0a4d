// A private Xvfb with a 24-bit screen and a connection to it, for the tests and the bench.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "proving/process.h"

namespace proving {

// The screen of a virtual display, unless a test asks for another.
inline constexpr int kScreenWidth = 1280;
inline constexpr int kScreenHeight = 1024;

// A private Xvfb with a 24-bit screen, on a display number it picks itself, and a connection
// to it.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = kScreenWidth, int height = kScreenHeight);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }  // ":N"
  Display* x() const { return display_; }
  Process& server() { return *server_; }
  // Ends the server now (the connection is closed first).
  void Stop();

 private:
  std::string name_;
  Display* display_ = nullptr;
  std::unique_ptr<Process> server_;
};

// `more` with the display's DISPLAY added.
std::vector<std::string> DisplayEnvironment(const VirtualDisplay& display,
                                            std::vector<std::string> more = {});

}  // namespace proving
