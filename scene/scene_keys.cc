// What the keys do: w, a, s, d walk, Esc quits, F11 switches fullscreen on and off.
// The handlers only change state; the next timer frame shows the change.
// freeglut's own header: the window frame queries are its additions to GLUT.
#include <GL/freeglut.h>

#include <cstdlib>

#include "scene/scene.h"

namespace {

constexpr unsigned char kEscape = 27;
// The camera offset moves the cubes, so stepping forward brings the field nearer.
constexpr float kWalkStep = 0.1f;

}  // namespace

void Scene::OnKeyboard(unsigned char key, int /*x*/, int /*y*/) {
  switch (key) {
    case kEscape:
      std::exit(EXIT_SUCCESS);
    case 'w':
      cameraZ += kWalkStep;
      break;
    case 's':
      cameraZ -= kWalkStep;
      break;
    case 'a':
      cameraX += kWalkStep;
      break;
    case 'd':
      cameraX -= kWalkStep;
      break;
    default:
      break;
  }
}

// F11 flips the flag; the window follows at once, or when the hold on the last request ends.
void Scene::OnSpecial(int key, int /*x*/, int /*y*/) {
  if (key != GLUT_KEY_F11) {
    return;
  }
  fullscreen = !fullscreen;
  if (holdFrames == 0) {
    ApplyFullscreen();
  }
}

// The toggle follows the flag alone: leaving fullscreen asks for the placement read on entry,
// size first and then position, whatever the window manager did in between.
//
// The toolkit reports where the window's own area is, but a window manager that frames the window
// may put the frame's outer corner where a move asks, which would leave the window lower and to
// the right by its border and title bar after every round trip. So the position kept is the one
// of the frame's corner: the reported position less the frame's left border and its title bar,
// both 0 when nothing frames the window.
void Scene::ApplyFullscreen() {
  windowFullscreen = fullscreen;
  // Started before the calls, so that a toolkit that reports the change from inside them still
  // shortens the hold.
  holdFrames = kHoldFrames;
  if (fullscreen) {
    savedX = glutGet(GLUT_WINDOW_X);
    savedY = glutGet(GLUT_WINDOW_Y);
    savedWidth = glutGet(GLUT_WINDOW_WIDTH);
    savedHeight = glutGet(GLUT_WINDOW_HEIGHT);
    savedX -= glutGet(GLUT_WINDOW_BORDER_WIDTH);
    savedY -= glutGet(GLUT_WINDOW_HEADER_HEIGHT);
    glutFullScreen();
  } else {
    glutReshapeWindow(savedWidth, savedHeight);
    glutPositionWindow(savedX, savedY);
  }
}
