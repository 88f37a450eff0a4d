// What the files of the Wayland port's toolkit share: its one window and what it knows of it, the
// program's callbacks, and the toolkit's messages, worded as freeglut words its own.
#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <string>

struct wl_display;

namespace toolkit {

using Clock = std::chrono::steady_clock;

struct Callbacks {
  void (*display)() = nullptr;
  void (*reshape)(int width, int height) = nullptr;
  void (*keyboard)(unsigned char key, int x, int y) = nullptr;
  void (*special)(int key, int x, int y) = nullptr;
  void (*mouse)(int button, int state, int x, int y) = nullptr;
  void (*motion)(int x, int y) = nullptr;
  void (*passiveMotion)(int x, int y) = nullptr;
};

// freeglut's window before the program asks for another: 300 by 300.
constexpr int kDefaultWindowSize = 300;

struct Toolkit {
  std::string programName;  // argv[0], as the messages name the program
  std::string displayName;  // the Wayland display, as libwayland looks for it and messages name it
  Clock::time_point start;  // when glutInit ran: GLUT_ELAPSED_TIME counts from it
  unsigned int displayMode = 0;
  int initialWidth = kDefaultWindowSize;
  int initialHeight = kDefaultWindowSize;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  wl_display* display = nullptr;  // SDL's connection, asked whether it has failed
  Callbacks callbacks;
  // The size the reshape callback was last given; none yet.
  int reportedWidth = -1;
  int reportedHeight = -1;
  bool displayPending = false;  // the display callback is due once the window is shown
  bool paced = false;           // swaps wait for the compositor's frame callbacks
};

extern Toolkit g_toolkit;

// freeglut's fatal error: "freeglut (PROGRAM): MESSAGE" on standard error, then status 1.
[[noreturn]] void Fail(const std::string& message);
// freeglut's warning, worded the same way; the program goes on.
void Warn(const std::string& message);

// Calls the reshape callback when the window's size differs from the one it was last given, and
// makes the display callback due, as freeglut does on a new size.
void ReportSize(int width, int height);

}  // namespace toolkit
