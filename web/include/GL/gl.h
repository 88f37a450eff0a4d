// The GL of cubewalk in the browser: exactly the calls and values the program uses, under their
// usual names. The fixed-function layer (web/fixed_function.cc) defines them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// GLenum must stay four bytes wide: WebGLDrawState in web/webgl.h holds two ints, three GLenums
// and an int ahead of fogDensity, which puts it at the asserted offset 24.
typedef unsigned int GLenum;
typedef unsigned int GLbitfield;
typedef int GLint;
typedef int GLsizei;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;

// The clear masks are separate bits, so one glClear can take both ORed together, as 0x4100.
#define GL_DEPTH_BUFFER_BIT 0x00000100
#define GL_COLOR_BUFFER_BIT 0x00004000
#define GL_QUADS 0x0007
#define GL_LEQUAL 0x0203
#define GL_SRC_ALPHA 0x0302
#define GL_ONE_MINUS_SRC_ALPHA 0x0303
#define GL_FOG 0x0B60
#define GL_FOG_DENSITY 0x0B62
// GL reads start and end only for linear fog; exponential fog depends on density alone.
#define GL_FOG_START 0x0B63
#define GL_FOG_END 0x0B64
#define GL_FOG_COLOR 0x0B66
#define GL_DEPTH_TEST 0x0B71
#define GL_BLEND 0x0BE2
#define GL_PERSPECTIVE_CORRECTION_HINT 0x0C50
#define GL_TEXTURE_2D 0x0DE1
#define GL_NICEST 0x1102
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701

void glBegin(GLenum mode);
void glBlendFunc(GLenum sfactor, GLenum dfactor);
void glClear(GLbitfield mask);
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
void glClearDepth(GLclampd depth);
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void glDepthFunc(GLenum func);
void glEnable(GLenum cap);
void glEnd(void);
void glFogf(GLenum pname, GLfloat param);
void glFogfv(GLenum pname, const GLfloat* params);
void glHint(GLenum target, GLenum mode);
void glLoadIdentity(void);
// Selects the stack that the load, push, pop, rotate and translate calls then act on.
void glMatrixMode(GLenum mode);
void glPopMatrix(void);
void glPushMatrix(void);
// The angle is in degrees. Rotations and translations multiply on the right, so the last one
// issued reaches the vertex first.
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void glTranslatef(GLfloat x, GLfloat y, GLfloat z);
void glVertex3f(GLfloat x, GLfloat y, GLfloat z);
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height);

#ifdef __cplusplus
}
#endif
