// Setting up the scene: the display mode and window, the GL state that never changes afterwards,
// the fog, and the random cubes with the generator they are drawn from.
#include <GL/glut.h>

#include "scene/scene.h"

const char g_windowTitle[] = "";

namespace {

std::uint32_t g_randomState;

constexpr std::uint32_t kRandomMultiplier = 214013u;
constexpr std::uint32_t kRandomIncrement = 2531011u;
// A draw is bits 16 to 30 of the new state.
constexpr int kDrawShift = 16;
constexpr std::uint32_t kDrawMask = 0x7FFFu;
// Single precision on purpose: as a float, 1/32767 is exactly 2^-15 + 2^-30, and the product with
// a 15-bit draw is exact in double, so the largest draw gives 1 - 2^-30 rather than 1.
constexpr float kRandomScale = 1.0f / 32767.0f;

constexpr unsigned int kDisplayMode = GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH;
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kWindowX = 100;
constexpr int kWindowY = 100;

constexpr float kStartCameraZ = -1.0f;
constexpr float kStartCameraX = 0.0f;

constexpr GLclampf kClearGrey = 0.5f;
constexpr GLclampf kClearAlpha = 0.0f;

// The ratio of the requested window size; the first reshape replaces it with the real one.
constexpr double kStartAspect = 4.0 / 3.0;

// Exponential fog (the GL default mode) is what shows: start and end only matter for linear fog.
constexpr GLfloat kFogStart = -100.0f;
constexpr GLfloat kFogEnd = -200.0f;
constexpr GLfloat kFogDensity = 0.1f;
constexpr GLfloat kFogColor[4] = {0.5f, 0.5f, 0.5f, 0.5f};

constexpr double kFieldSpan = 30.0;
constexpr double kFieldHalfSpan = 15.0;
constexpr double kFullTurn = 360.0;

}  // namespace

void SeedRandom(std::uint32_t seed) { g_randomState = seed; }

int RandomDraw() {
  g_randomState = g_randomState * kRandomMultiplier + kRandomIncrement;
  return static_cast<int>((g_randomState >> kDrawShift) & kDrawMask);
}

double RandomUnit() { return RandomDraw() * static_cast<double>(kRandomScale); }

// Each value is computed in double from the unrounded draw and rounded once, when stored:
// rounding the draw first would move most positions and many headings by one float step.
Cube RandomCube() {
  Cube cube{};
  cube.red = static_cast<float>(RandomUnit());
  cube.green = static_cast<float>(RandomUnit());
  cube.blue = static_cast<float>(RandomUnit());
  cube.alpha = static_cast<float>(RandomUnit());
  cube.x = static_cast<float>(RandomUnit() * kFieldSpan - kFieldHalfSpan);
  cube.z = static_cast<float>(RandomUnit() * kFieldSpan - kFieldHalfSpan);
  cube.angle = static_cast<float>(RandomUnit() * kFullTurn);
  return cube;
}

void Scene::Init() {
  fullscreen = false;
  windowFullscreen = false;
  holdFrames = 0;
  glutInitDisplayMode(kDisplayMode);
  cameraZ = kStartCameraZ;
  cameraX = kStartCameraX;
  glutInitWindowSize(kWindowWidth, kWindowHeight);
  glutInitWindowPosition(kWindowX, kWindowY);
  glutCreateWindow(g_windowTitle);

  // Texturing is switched on but no texture image is ever supplied, so it has no effect.
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClearDepth(1.0);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(kClearGrey, kClearGrey, kClearGrey, kClearAlpha);

  LoadProjection(kStartAspect);

  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

  glEnable(GL_FOG);
  glFogf(GL_FOG_START, kFogStart);
  glFogf(GL_FOG_END, kFogEnd);
  glFogf(GL_FOG_DENSITY, kFogDensity);
  glFogfv(GL_FOG_COLOR, kFogColor);

  for (Cube& cube : cubes) {
    cube = RandomCube();
  }
}
