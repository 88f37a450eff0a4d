// freeglut's additions to GLUT that cubewalk uses, in the browser: the size of the window
// manager's frame, which a canvas does not have (glutGet answers 0 for both).
#pragma once

#include <GL/glut.h>

#define GLUT_WINDOW_BORDER_WIDTH 0x01FA
#define GLUT_WINDOW_HEADER_HEIGHT 0x01FB
