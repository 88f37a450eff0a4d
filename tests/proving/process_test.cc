// The proving ground's processes: what a child is given (its environment, standard streams and
// descriptors) and that ending it ends its whole group, even what ignores SIGTERM.
#include "proving/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace proving {
namespace {

TEST(Process, TheChildGetsTheEnvironmentAsChangedAndItsStreamsInFiles) {
  setenv("CUBEWALK_PROVING_KEPT", "kept", 1);
  setenv("CUBEWALK_PROVING_GONE", "here", 1);
  Process child({"sh", "-c",
                 "cat; echo \"$CUBEWALK_PROVING_KEPT|${CUBEWALK_PROVING_GONE-unset}|$ADDED\"; "
                 "echo err >&2; exit 3"},
                {"CUBEWALK_PROVING_GONE", "ADDED=a=b"});
  ASSERT_TRUE(child.WaitForExit(Seconds{10.0}));
  ASSERT_TRUE(WIFEXITED(child.status()));
  EXPECT_EQ(WEXITSTATUS(child.status()), 3);
  // cat ends at once: its input is /dev/null, not the test's.
  EXPECT_EQ(child.Stdout(), "kept|unset|a=b\n");
  EXPECT_EQ(child.Stderr(), "err\n");
  // This process's own environment is left as it was.
  EXPECT_STREQ(getenv("CUBEWALK_PROVING_GONE"), "here");
  unsetenv("CUBEWALK_PROVING_KEPT");
  unsetenv("CUBEWALK_PROVING_GONE");
}

// A descriptor of ours reaches the child only when passed on purpose, close-on-exec or not.
TEST(Process, NoDescriptorLeaksIntoTheChildButTheOnePassed) {
  const int leaky = open("/dev/null", O_RDONLY);  // without O_CLOEXEC, as a library might
  int passed[2];
  ASSERT_EQ(pipe2(passed, O_CLOEXEC), 0);
  ASSERT_GE(leaky, 0);
  // ls opens the folder it lists as the lowest free descriptor, so the list is exact.
  const std::string list = "exec ls -l /proc/self/fd";
  Process plain({"sh", "-c", list}, {});
  Process passing({"sh", "-c", list}, {}, passed[1]);
  ASSERT_TRUE(plain.WaitForExit(Seconds{10.0}));
  ASSERT_TRUE(passing.WaitForExit(Seconds{10.0}));
  close(leaky);
  close(passed[0]);
  close(passed[1]);
  // Lines of "ls -l": a total, then one a descriptor: the standard three (/dev/null and the two
  // files) and ls's own folder; with a descriptor passed, that as 3 and the folder as 4.
  const auto descriptors = [](const std::string& listing) {
    std::string numbers;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
      const size_t arrow = line.find(" -> ");
      if (arrow != std::string::npos) {
        const size_t name = line.rfind(' ', arrow - 1) + 1;
        numbers += line.substr(name, arrow - name) +
                   (line.find("pipe:") != std::string::npos ? "p " : " ");
      }
    }
    return numbers;
  };
  EXPECT_EQ(descriptors(plain.Stdout()), "0 1 2 3 ") << plain.Stdout();
  EXPECT_EQ(descriptors(passing.Stdout()), "0 1 2 3p 4 ") << passing.Stdout();
}

// A process is gone when it is neither in the table nor left as a zombie nobody reaps.
bool Gone(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  return stat.empty() || stat.find(") Z ") != std::string::npos;
}

TEST(Process, StoppingEndsTheWholeGroupEvenWhatIgnoresTerm) {
  // The shell and the sleep it leaves behind both ignore SIGTERM (the sleep inherits that).
  Process child({"sh", "-c", "trap '' TERM; sleep 60 & echo $!; wait"}, {});
  ASSERT_TRUE(
      WaitUntil([&] { return child.Stdout().find('\n') != std::string::npos; }, Seconds{10.0}));
  const pid_t grandchild = std::stoi(child.Stdout());
  ASSERT_FALSE(Gone(grandchild));
  const Clock::time_point start = Clock::now();
  child.Stop();
  const Seconds took = Clock::now() - start;
  EXPECT_FALSE(child.Running());
  EXPECT_TRUE(WaitUntil([&] { return Gone(grandchild); }, Seconds{5.0}));
  // SIGTERM first, SIGKILL after two seconds, not at once and not never.
  EXPECT_GE(took.count(), 1.9);
  EXPECT_LT(took.count(), 5.0);
}

TEST(Process, AProgramThatCannotStartThrows) {
  // The C library's spawn learns of a failed exec from a child that shares its memory until the
  // exec; qemu-user runs that child as a plain fork, so the parent never hears of the failure.
  if (const char* emulator = std::getenv("CUBEWALK_EMULATOR")) {
    GTEST_SKIP() << "under " << emulator << ", whose spawned child cannot report a failed exec";
  }
  EXPECT_THROW(Process({"/nonexistent/cubewalk-no-such-program"}, {}), std::runtime_error);
}

}  // namespace
}  // namespace proving
