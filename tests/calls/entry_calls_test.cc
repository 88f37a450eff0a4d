// The program's entry and callbacks, run whole against the recording stand-in.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>

#include "app/callbacks.h"
#include "tests/calls/expected_calls.h"
#include "tests/calls/recording_gl.h"

// The program's main, renamed for this test by the build.
int CubewalkMain(int argc, char** argv);

// The program's scene comes from the non-throwing new. A fresh heap often hands back zeroed
// memory, which would hide a field that the set-up forgets; here every byte starts as 0x01.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    void* memory = ::operator new(size);
    std::memset(memory, 0x01, size);
    return memory;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

using expected::Append;
using expected::Calls;
using expected::Frame;
using expected::Projection;
using recording_gl::Call;

void (*const kMouseIgnored)(int, int, int, int) = IgnoreInput;
void (*const kMotionIgnored)(int, int) = IgnoreInput;

class Entry : public ::testing::Test {
 protected:
  // Runs main to its end (the stand-in's event loop returns at once) and keeps what it recorded.
  void SetUp() override {
    recording_gl::Reset();
    std::signal(SIGPIPE, SIG_DFL);
    started = std::time(nullptr);
    status = CubewalkMain(static_cast<int>(std::size(argv) - 1), argv);
    ended = std::time(nullptr);
    calls = recording_gl::Calls();
    recording_gl::Calls().clear();
  }
  // The program never frees its scene; each test's run of main makes a new one.
  void TearDown() override {
    delete g_scene;
    g_scene = nullptr;
  }

  char program[9] = "cubewalk";
  char option[9] = "-iconic";
  char extra[6] = "hello";
  char* argv[4] = {program, option, extra, nullptr};
  std::time_t started = 0;
  std::time_t ended = 0;
  int status = -1;
  Calls calls;
};

TEST_F(Entry, InitialisesCreatesRegistersArmsAndRuns) {
  EXPECT_EQ(status, 0);
  ASSERT_NE(g_scene, nullptr);

  // The toolkit gets the real command line first.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), Call("glutInit", static_cast<const void*>(argv)) + " argc=3");

  // Then the scene's set-up, then the callbacks in their order, one timer and the loop.
  Calls expected = {calls.front()};
  Append(expected, expected::Setup());
  Append(expected, {
                       Call("glutDisplayFunc", DisplayCallback),
                       Call("glutReshapeFunc", ReshapeCallback),
                       Call("glutMouseFunc", kMouseIgnored),
                       Call("glutKeyboardFunc", KeyboardCallback),
                       Call("glutSpecialFunc", SpecialCallback),
                       Call("glutPassiveMotionFunc", kMotionIgnored),
                       Call("glutMotionFunc", kMotionIgnored),
                       Call("glutTimerFunc", 5u, TimerCallback, 0),
                       Call("glutMainLoop"),
                   });
  EXPECT_EQ(calls, expected);

  // The scene came from the program's own allocation, on memory that was not zero.
  EXPECT_FALSE(g_scene->fullscreen);
  EXPECT_EQ(g_scene->cameraZ, -1.0f);
  EXPECT_EQ(g_scene->cameraX, 0.0f);
}

// A write to the socket of an X server that has gone fails rather than ending the program, so that
// Xlib's handler says the connection is lost and exits with its status.
TEST_F(Entry, IgnoresSigpipe) {
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

TEST_F(Entry, SeedsTheCubesFromTheClockInWholeSeconds) {
  // The generator, written out again: from the seed, state = state * 214013 + 2531011, and a
  // draw is bits 16 to 30 of the state. The first cube's colour is the first three draws.
  bool matched = false;
  for (std::time_t second = started; second <= ended && !matched; ++second) {
    std::uint32_t state = static_cast<std::uint32_t>(second);
    float colour[3];
    for (float& component : colour) {
      state = state * 214013u + 2531011u;
      component = static_cast<float>(((state >> 16) & 0x7FFFu) * (0x1p-15 + 0x1p-30));
    }
    const Cube& first = g_scene->cubes[0];
    matched = first.red == colour[0] && first.green == colour[1] && first.blue == colour[2];
  }
  EXPECT_TRUE(matched) << "no second from " << started << " to " << ended;
}

TEST_F(Entry, EachTickDrawsAFrameThenReArmsWithTheValueItGot) {
  for (int value : {0, 0, 7, -3}) {
    recording_gl::Calls().clear();
    TimerCallback(value);
    Calls expected = Frame(*g_scene);
    Append(expected, {Call("glutTimerFunc", 5u, TimerCallback, value)});
    EXPECT_EQ(recording_gl::Calls(), expected) << value;
  }
}

TEST_F(Entry, TimerIntervalIsTheFloatTruncated) {
  const float interval = g_frameIntervalMs;
  g_frameIntervalMs = 5.99f;
  recording_gl::Calls().clear();
  ArmFrameTimer(0);
  g_frameIntervalMs = interval;
  EXPECT_EQ(recording_gl::Calls(), Calls{Call("glutTimerFunc", 5u, TimerCallback, 0)});
}

TEST_F(Entry, DisplayAndReshapeDrawPointerInputDoesNothing) {
  DisplayCallback();
  EXPECT_EQ(recording_gl::Calls(), Frame(*g_scene));

  recording_gl::Calls().clear();
  ReshapeCallback(800, 600);
  Calls expected = {Call("glViewport", 0, 0, 800, 600)};
  Append(expected, Projection(800.0 / 600.0));
  Append(expected, Frame(*g_scene));
  EXPECT_EQ(recording_gl::Calls(), expected);

  recording_gl::Calls().clear();
  const Scene before = *g_scene;
  kMouseIgnored(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 20);
  kMotionIgnored(30, 40);
  EXPECT_TRUE(recording_gl::Calls().empty());
  EXPECT_EQ(g_scene->cameraX, before.cameraX);
  EXPECT_EQ(g_scene->cameraZ, before.cameraZ);
}

}  // namespace
