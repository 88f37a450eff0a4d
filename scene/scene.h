// The walk-through's one state object: the viewer's camera offset, the fullscreen toggle and the
// field of cubes, with the operations that set it up, draw it and react to keys.
#pragma once

#include <cstdint>

constexpr int kCubeCount = 100;

// F11 asks the window for fullscreen or back and then holds any further request until the window
// has reported the change (its reshape) and a few frames have passed. freeglut carries out a
// fullscreen request only after a resize and move asked later in the same pass of its event loop,
// so a second F11 arriving in that pass (a quick double press, key repeat, a busy machine) would
// leave the window fullscreen while the flag says windowed, and the placement saved from the
// fullscreen window. Held, the later presses only flip the flag, and the window is asked for what
// the flag says once the hold ends. One frame after the reshape was not always enough.
constexpr int kFramesAfterReshape = 2;
// Ends a hold when no reshape comes, as when the window already has the size asked for.
constexpr int kHoldFrames = 100;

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
  // Asks the window for what `fullscreen` says: the calls of one F11.
  void ApplyFullscreen();

  bool fullscreen;        // what the user has asked for with F11
  bool windowFullscreen;  // what the window has last been asked to be
  int holdFrames;         // frames before the window may be asked again; 0 when it may now
  int savedX;             // where the window's frame goes back to when fullscreen ends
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
