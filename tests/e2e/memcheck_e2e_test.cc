// The real program under valgrind's memcheck for a short run: frames, walking, fullscreen and a
// resize, then Esc. Memcheck must find no invalid access, no use of undefined values and no leak;
// the one Scene stays reachable through g_scene by design and is not a leak.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "proving/pictures.h"
#include "proving/process.h"
#include "proving/program.h"
#include "proving/x_session.h"

namespace proving {
namespace {

TEST(Memcheck, AShortRunHasNoMemoryError) {
  const TempFolder folder;
  const std::string log = folder.path() + "/memcheck.log";
  std::vector<std::string> command = {
      "valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
      "--show-leak-kinds=definite,indirect,possible",
      "--errors-for-leak-kinds=definite,indirect,possible",
      // Mesa's driver is unloaded at exit; keep its symbols.
      "--keep-debuginfo=yes", std::string("--suppressions=") + CUBEWALK_VALGRIND_SUPPRESSIONS,
      "--log-file=" + log};
  for (const std::string& part : ProgramCommand()) {
    command.push_back(part);
  }
  VirtualDisplay display;
  Process program(command, DisplayEnvironment(display));
  // Everything runs many times slower under memcheck: a frame can take a second or more. Each
  // step waits until the program has carried out the one before, so that every path (walking,
  // fullscreen and back, a resize, Esc) really runs under the tool.
  constexpr Seconds kLimit{120.0};
  const Window window = WaitForClientWindow(display.x(), kLimit);
  ASSERT_NE(window, 0u) << program.Stderr() << ReadFile(log);
  CaptureSteady(display.x(), window, kLimit);

  PointInto(display.x(), window);
  const KeySym keys[] = {XK_w, XK_a, XK_s, XK_d, XK_F11};
  for (const KeySym keysym : keys) {
    TapKey(display.x(), keysym);
  }
  ASSERT_TRUE(WaitForRest(display.x(), window, kScreenWidth, kScreenHeight, kLimit))
      << "fullscreen never came; " << ReadFile(log);
  PointInto(display.x(), window);
  TapKey(display.x(), XK_F11);
  ASSERT_TRUE(WaitForRest(display.x(), window, 640, 480, kLimit))
      << "the window never came back from fullscreen; " << ReadFile(log);
  XResizeWindow(display.x(), window, 320, 200);
  ASSERT_EQ(CaptureSteady(display.x(), window, kLimit).width, 320);
  PointInto(display.x(), window);
  TapKey(display.x(), XK_Escape);

  ASSERT_TRUE(program.WaitForExit(kLimit)) << ReadFile(log);
  const std::string report = ReadFile(log);
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    for (const char* summary : {"ERROR SUMMARY", "definitely lost", "indirectly lost",
                                "possibly lost", "still reachable", "suppressed:"}) {
      if (line.find(summary) != std::string::npos) {
        std::cout << line << "\n";
      }
    }
  }
  ASSERT_TRUE(WIFEXITED(program.status())) << report;
  EXPECT_EQ(WEXITSTATUS(program.status()), 0) << report;
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos) << report;
  EXPECT_EQ(program.Stdout(), "");
}

}  // namespace
}  // namespace proving
