// The one allocation the program makes, the Scene, failing: the process says why and ends with a
// failure status before anything reaches through the missing scene.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "app/callbacks.h"
#include "tests/calls/recording_gl.h"

namespace {

bool g_failNothrowNew = false;

}  // namespace

// Replaces the global non-throwing allocation in this test program: it fails while the flag is set
// and otherwise allocates as usual.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  if (g_failNothrowNew) {
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The program's main, renamed for the call tests by the build.
int CubewalkMain(int argc, char** argv);

namespace {

TEST(AllocationDeathTest, NoMemoryForTheSceneEndsTheProgramWithItsReason) {
  char program[] = "cubewalk";
  char* argv[] = {program, nullptr};
  // Runs in a child process, which the program's exit ends; this process is left as it was.
  const auto startWithoutMemory = [&argv] {
    recording_gl::Reset();
    g_failNothrowNew = true;
    CubewalkMain(1, argv);
  };
  EXPECT_EXIT(startWithoutMemory(), ::testing::ExitedWithCode(EXIT_FAILURE),
              "^cubewalk: out of memory for the scene\n$");
}

}  // namespace
