// The GLUT of cubewalk's ports that bring a toolkit of their own, the browser's (web/glut.js,
// web/glut.cc) and the Wayland desktop's (wayland/*.cc, over SDL2): the calls the program makes and
// the states it and the toolkits ask glutGet for, under their usual names and with freeglut's
// values, and GL and GLU as GLUT's header brings them (the machine's, or the page's in
// web/include). Each port's build puts this folder on the include path before the system's, so
// that the program's own sources compile unchanged against the port's toolkit.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GLUT_RGB 0
#define GLUT_DOUBLE 2
#define GLUT_DEPTH 16
#define GLUT_KEY_F11 0x000B
#define GLUT_WINDOW_X 0x0064
#define GLUT_WINDOW_Y 0x0065
#define GLUT_WINDOW_WIDTH 0x0066
#define GLUT_WINDOW_HEIGHT 0x0067
#define GLUT_SCREEN_WIDTH 0x00C8
#define GLUT_SCREEN_HEIGHT 0x00C9
#define GLUT_ELAPSED_TIME 0x02BC

void glutInit(int* argcp, char** argv);
void glutInitDisplayMode(unsigned int mode);
void glutInitWindowSize(int width, int height);
void glutInitWindowPosition(int x, int y);
int glutCreateWindow(const char* title);
void glutDisplayFunc(void (*func)(void));
void glutReshapeFunc(void (*func)(int width, int height));
void glutKeyboardFunc(void (*func)(unsigned char key, int x, int y));
void glutSpecialFunc(void (*func)(int key, int x, int y));
void glutMouseFunc(void (*func)(int button, int state, int x, int y));
void glutMotionFunc(void (*func)(int x, int y));
void glutPassiveMotionFunc(void (*func)(int x, int y));
void glutTimerFunc(unsigned int millis, void (*func)(int value), int value);
void glutMainLoop(void);
void glutSwapBuffers(void);
void glutPostRedisplay(void);
int glutGet(GLenum state);
void glutFullScreen(void);
void glutReshapeWindow(int width, int height);
void glutPositionWindow(int x, int y);
void glutSolidCube(GLdouble size);

#ifdef __cplusplus
}
#endif
