// The program under test: its command, the clock pinned to a start second (a preload), and one
// run of it on a display: started, its one window waited for, and stopped quietly by its pid.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "proving/process.h"
#include "proving/x_session.h"

namespace proving {

// How long the program may take to show its window.
inline constexpr Seconds kStartLimit{30.0};
// A start second whose arrangement leaves the lower half of the window mostly open floor; the
// scripts and the page test read the same file (tests/pinned-second).
inline constexpr char kPinnedSecond[] = CUBEWALK_PINNED_SECOND;

std::vector<std::string> ProgramCommand(const std::vector<std::string>& arguments = {});
// The environment that pins a program's clock, as time() reads it, to `when` ("2026-01-01
// 00:00:00", UTC, as the page test and Wine's clock count); its other clocks run as usual.
std::vector<std::string> PinnedTimeEnvironment(const std::string& when);

// The program started on `display` with `arguments`, its clock starting at `second` (the real
// clock if "").
// Whether a program's standard error says, on a line of its own, that Xlib lost the connection to
// `displayName` (":N"). Xlib's default handler for a lost connection words it by the socket's
// error: "X connection to :N broken (explicit kill or server shutdown)." when the server closed
// the socket (EPIPE, or EAGAIN with nothing left to read), and otherwise
// "XIO:  fatal IO error N (TEXT) on X server ":N"" with the error's number and text, whatever they
// are (11 and "Resource temporarily unavailable" seen here, 104 "Connection reset by peer", even
// 0 "Success" when the error came from below Xlib). Lines may end with "\r", as Xlib writes them.
bool SaysItLostTheDisplay(const std::string& errors, const std::string& displayName);
// Whether a sanitizer (AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer) reported on
// standard error: a report ends the process with status 1, as a lost display does.
bool HasSanitizerReport(const std::string& errors);

class ProgramRun : public Process {
 public:
  explicit ProgramRun(const VirtualDisplay& display, const std::vector<std::string>& arguments = {},
                      const std::string& second = kPinnedSecond);

  // Its one window, once shown; 0 if none came within `limit` (Describe() then says what was seen).
  Window WaitForWindow(Seconds limit = kStartLimit);
  // Whether it runs, its windows, and what it printed, for a failing test's message.
  std::string Describe();
  // Ends it by its pid: "" if it still ran, ended within 20 s and printed nothing, else what was
  // wrong.
  std::string StopQuietly();

 private:
  Display* display_;
};

}  // namespace proving
