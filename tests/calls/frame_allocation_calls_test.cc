// After its start the program allocates nothing: frames, reshapes and keys reuse what it has. Any
// allocation there would grow its heap with every frame for as long as it runs, which the
// resident size shows only after hours; counted here, one is seen at once.
// freeglut's own header, for the window frame queries.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "app/callbacks.h"
#include "tests/calls/recording_gl.h"

namespace {

bool g_counting = false;
long g_allocations = 0;
std::size_t g_bytes = 0;

void Count(std::size_t size) {
  if (g_counting) {
    ++g_allocations;
    g_bytes += size;
  }
}

}  // namespace

// Every allocation of this test program, through new in each of its forms (the sized, aligned and
// array forms all come here by default) and through malloc, calloc and realloc called from its own
// code, which the build wraps (-Wl,--wrap); calls inside the shared C++ library are counted by the
// operator new they go through.
void* operator new(std::size_t size) {
  Count(size);
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return memory;
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  Count(size);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { std::free(memory); }

// The linker's names for the wrapped functions and the wrapped ones, reserved as they are.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* memory, std::size_t size);
void* __wrap_malloc(std::size_t size) {
  Count(size);
  return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  Count(count * size);
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* memory, std::size_t size) {
  Count(size);
  return __real_realloc(memory, size);
}
}
// NOLINTEND(bugprone-reserved-identifier)

// The program's main, renamed for the call tests by the build.
int CubewalkMain(int argc, char** argv);

namespace {

constexpr int kFrames = 300;

TEST(FrameAllocation, AfterStartFramesReshapesAndKeysAllocateNothing) {
  char program[] = "cubewalk";
  char* argv[] = {program, nullptr};
  recording_gl::Reset();
  recording_gl::GlutGetAnswers() = {{GLUT_WINDOW_X, 100},          {GLUT_WINDOW_Y, 100},
                                    {GLUT_WINDOW_WIDTH, 640},      {GLUT_WINDOW_HEIGHT, 480},
                                    {GLUT_WINDOW_BORDER_WIDTH, 1}, {GLUT_WINDOW_HEADER_HEIGHT, 20}};
  CubewalkMain(1, argv);
  const recording_gl::Registered callbacks = recording_gl::Callbacks();
  for (const bool registered :
       {callbacks.timer != nullptr, callbacks.display != nullptr, callbacks.reshape != nullptr,
        callbacks.keyboard != nullptr, callbacks.special != nullptr, callbacks.mouse != nullptr,
        callbacks.motion != nullptr, callbacks.passiveMotion != nullptr}) {
    ASSERT_TRUE(registered) << "a callback the run below calls is not registered";
  }

  // What a run does, over and over: frames, a redraw, reshapes, walking keys, other keys, F11.
  recording_gl::Recording() = false;
  g_counting = true;
  const unsigned char keys[] = {'w', 'a', 's', 'd', 'W', 'x', ' '};
  for (int frame = 0; frame < kFrames; ++frame) {
    callbacks.timer(callbacks.timerValue);
    callbacks.display();
    callbacks.keyboard(keys[static_cast<std::size_t>(frame) % std::size(keys)], 10, 20);
    if (frame % 50 == 0) {
      callbacks.special(GLUT_KEY_F11, 10, 20);
      callbacks.reshape(frame % 100 == 0 ? 1280 : 640, frame % 100 == 0 ? 1024 : 480);
      callbacks.special(GLUT_KEY_UP, 10, 20);
      callbacks.mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 20);
      callbacks.motion(30, 40);
      callbacks.passiveMotion(50, 60);
    }
  }
  g_counting = false;
  recording_gl::Reset();
  EXPECT_EQ(g_allocations, 0) << g_bytes << " bytes in " << g_allocations << " allocations over "
                              << kFrames << " frames";
  delete g_scene;
  g_scene = nullptr;
}

}  // namespace
