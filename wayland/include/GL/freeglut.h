// freeglut's additions to GLUT that cubewalk uses, on a Wayland desktop: the size of the window
// manager's frame, which a Wayland client's window does not have around it (the compositor draws
// any frame outside the client's surface, or the client draws it outside its area asked for), and
// the fullscreen state. glutGet answers 0 for the frame's two.
#pragma once

#include <GL/glut.h>

#define GLUT_WINDOW_BORDER_WIDTH 0x01FA
#define GLUT_WINDOW_HEADER_HEIGHT 0x01FB
#define GLUT_FULL_SCREEN 0x01FF
