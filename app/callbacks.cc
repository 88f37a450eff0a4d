// The toolkit callbacks and the creation of the one Scene they all reach through g_scene.
#include "app/callbacks.h"

#include <GL/glut.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

Scene* g_scene = nullptr;
float g_frameIntervalMs = 5.0f;

void CreateScene() {
  SeedRandom(static_cast<std::uint32_t>(std::time(nullptr)));
  // Every callback dereferences g_scene, so running on without one would only crash later.
  g_scene = new (std::nothrow) Scene;
  if (g_scene == nullptr) {
    std::fputs("cubewalk: out of memory for the scene\n", stderr);
    std::exit(EXIT_FAILURE);
  }
  g_scene->Init();
}

// The interval is kept as a float and truncated to whole milliseconds for the toolkit.
void ArmFrameTimer(int value) {
  glutTimerFunc(static_cast<unsigned int>(g_frameIntervalMs), TimerCallback, value);
}

void DisplayCallback() { g_scene->Render(); }

void ReshapeCallback(int width, int height) { g_scene->Reshape(width, height); }

void TimerCallback(int value) {
  g_scene->Tick();
  ArmFrameTimer(value);
}

void KeyboardCallback(unsigned char key, int x, int y) { g_scene->OnKeyboard(key, x, y); }

void SpecialCallback(int key, int x, int y) { g_scene->OnSpecial(key, x, y); }

void IgnoreInput(int /*button*/, int /*state*/, int /*x*/, int /*y*/) {}

void IgnoreInput(int /*x*/, int /*y*/) {}
