// The walk-through's one state object: the viewer's camera offset, the fullscreen toggle and the
// field of cubes, with the operations that set it up, draw it and react to keys.
#pragma once

#include <cstdint>

constexpr int kCubeCount = 100;

// One cube standing on the floor. Edge length and height above the floor belong to the renderer.
struct Cube {
  float red;
  float green;
  float blue;
  float alpha;
  float x;      // ground position, before the camera offset
  float z;      // ground position, before the camera offset
  float angle;  // heading about the vertical axis, in degrees
};

// Allocated once and never freed; it has no constructor on purpose: Init sets every field that is
// read before it is written, and the saved placement is written on the first switch to fullscreen.
class Scene {
 public:
  void Init();
  void Render();
  void Reshape(int width, int height);
  void Tick();
  void OnKeyboard(unsigned char key, int x, int y);
  void OnSpecial(int key, int x, int y);

  bool fullscreen;
  int savedX;  // where the window's frame goes back to when fullscreen ends
  int savedY;
  int savedWidth;
  int savedHeight;
  float cameraZ;
  float cameraX;
  Cube cubes[kCubeCount];
};

extern const char g_windowTitle[];

// Replaces the projection with the viewer's perspective at this width-to-height ratio and leaves
// an identity modelview matrix current.
void LoadProjection(double aspect);

// The program's own pseudo-random source, so that a seed gives the same cubes everywhere.
void SeedRandom(std::uint32_t seed);
// The next draw: an integer from 0 to 32767.
int RandomDraw();
// The next draw scaled into [0, 1 - 2^-30], exact in double.
double RandomUnit();
// Seven draws, in field order, for one cube.
Cube RandomCube();
