// The GLU of cubewalk in the browser: the one call the program makes, which the fixed-function
// layer (web/fixed_function.cc) defines.
#pragma once

#include <GL/gl.h>

#ifdef __cplusplus
extern "C" {
#endif

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);

#ifdef __cplusplus
}
#endif
