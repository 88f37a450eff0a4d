// cubewalk: a walk-through among 100 translucent cubes on a white floor in grey fog.
//
// Keys:
//   w / s   step forward / back
//   a / d   step left / right
//   F11     fullscreen on and off
//   Esc     quit
//
// The command line goes to the toolkit, which takes its own options (-display, -geometry, ...).
#include <GL/glut.h>

#include <csignal>

#include "app/callbacks.h"

int main(int argc, char** argv) {
  // When the X server goes away, a write to its socket would otherwise end the program by
  // SIGPIPE, silently; ignored, the write fails and Xlib says the connection is lost and exits.
  std::signal(SIGPIPE, SIG_IGN);
  glutInit(&argc, argv);
  CreateScene();

  glutDisplayFunc(DisplayCallback);
  glutReshapeFunc(ReshapeCallback);
  glutMouseFunc(IgnoreInput);
  glutKeyboardFunc(KeyboardCallback);
  glutSpecialFunc(SpecialCallback);
  glutPassiveMotionFunc(IgnoreInput);
  glutMotionFunc(IgnoreInput);

  ArmFrameTimer(0);
  glutMainLoop();
  return 0;
}
