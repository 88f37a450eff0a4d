// How the end-to-end tests read a program's word that its X server is gone: every wording Xlib's
// handler for a lost connection uses, and lines near them that say something else.
#include <gtest/gtest.h>

#include <string>

#include "proving/program.h"

namespace proving {
namespace {

// Each row gives SaysItLostTheDisplay a program's whole error text and the display name ":1". Many
// of the false rows are a true wording with one part changed or missing, so a failing row points
// to the part of the match that has become too loose.
TEST(LostDisplay, EveryWordingOfXlibIsReadAndNothingElse) {
  // What Xlib writes after the first line of its fatal IO error.
  const std::string after =
      "      after 262 requests (262 known processed) with 0 events remaining.\r\n";
  struct Case {
    const char* what;
    std::string errors;
    bool lost;
  };
  // The message may stand on a later line, as after the MESA warning, but must begin its line:
  // behind "freeglut: " it does not count. The display name has to match whole, since ":10" begins
  // with ":1" and a plain prefix search would take it. The error number may be any of those
  // listed, 0 included, but it must be digits, and the text in parentheses must not be empty.
  const Case cases[] = {
      {"the server closed the socket",
       "X connection to :1 broken (explicit kill or server shutdown).\r\n", true},
      {"without the carriage return",
       "X connection to :1 broken (explicit kill or server shutdown).\n", true},
      {"with no line end", "X connection to :1 broken (explicit kill or server shutdown).", true},
      {"after a line of something else",
       "MESA: warning: something\nX connection to :1 broken (explicit kill or server "
       "shutdown).\r\n",
       true},
      {"error 11",
       "XIO:  fatal IO error 11 (Resource temporarily unavailable) on X server \":1\"\r\n" + after,
       true},
      {"error 104",
       "XIO:  fatal IO error 104 (Connection reset by peer) on X server \":1\"\r\n" + after, true},
      {"error 32", "XIO:  fatal IO error 32 (Broken pipe) on X server \":1\"\r\n" + after, true},
      {"error 9", "XIO:  fatal IO error 9 (Bad file descriptor) on X server \":1\"\r\n" + after,
       true},
      {"error 0, from below Xlib",
       "XIO:  fatal IO error 0 (Success) on X server \":1\"\r\n" + after, true},
      {"nothing", "", false},
      {"another display", "X connection to :10 broken (explicit kill or server shutdown).\r\n",
       false},
      {"another display's IO error",
       "XIO:  fatal IO error 11 (Resource temporarily unavailable) on X server \":10\"\r\n", false},
      {"the broken line cut short", "X connection to :1 broken\r\n", false},
      {"inside another line",
       "freeglut: X connection to :1 broken (explicit kill or server shutdown).\r\n", false},
      {"no error number", "XIO:  fatal IO error (Broken pipe) on X server \":1\"\r\n", false},
      {"a word for the number", "XIO:  fatal IO error x (Broken pipe) on X server \":1\"\r\n",
       false},
      {"no error text", "XIO:  fatal IO error 11 () on X server \":1\"\r\n", false},
      {"only the line after", after, false},
      {"the toolkit's failure to open", "freeglut (cubewalk): failed to open display ':1'\n",
       false},
  };
  // EXPECT lets the remaining rows run after a mismatch, and c.what names the row that failed.
  for (const Case& c : cases) {
    EXPECT_EQ(SaysItLostTheDisplay(c.errors, ":1"), c.lost) << c.what;
  }
}

// The two false rows hold wordings that the test above reads as a lost display, so one such line
// is never taken for both.
TEST(LostDisplay, SanitizerReportsAreToldFromXlibsWords) {
  struct Case {
    const char* what;
    std::string errors;
    bool report;
  };
  // The undefined behaviour report has neither a process number nor the word "Sanitizer", so
  // looking for that word alone would miss it. Looking for "error" alone would wrongly take "fatal
  // IO error 11".
  const Case cases[] = {
      {"address", "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020", true},
      {"leak", "==4242==ERROR: LeakSanitizer: detected memory leaks", true},
      {"undefined behaviour",
       "scene/scene_render.cc:40:7: runtime error: signed integer overflow: 2147483647 + 1", true},
      {"Xlib's word", "X connection to :1 broken (explicit kill or server shutdown).\r\n", false},
      {"Xlib's IO error",
       "XIO:  fatal IO error 11 (Resource temporarily unavailable) on X server \":1\"\r\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasSanitizerReport(c.errors), c.report) << c.what;
  }
}

}  // namespace
}  // namespace proving
