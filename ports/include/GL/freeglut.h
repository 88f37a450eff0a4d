// freeglut's additions to GLUT that cubewalk's ports use: the size of the window manager's frame,
// which neither a canvas nor a Wayland client's window has around it (glutGet answers 0 for both),
// and the fullscreen state.
#pragma once

#include <GL/glut.h>

#define GLUT_WINDOW_BORDER_WIDTH 0x01FA
#define GLUT_WINDOW_HEADER_HEIGHT 0x01FB
#define GLUT_FULL_SCREEN 0x01FF
