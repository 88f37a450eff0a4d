// GL, GLU and GLUT functions that do nothing, linked into the micro-benchmarks in place of the real
// libraries, so that what they time is the program's own code and its calls, not the drawing.
#include <GL/glut.h>

extern "C" {

int glutCreateWindow(const char* /*title*/) { return 1; }
void glutFullScreen() {}
int glutGet(GLenum /*query*/) { return 0; }
void glutInitDisplayMode(unsigned int /*mode*/) {}
void glutInitWindowPosition(int /*x*/, int /*y*/) {}
void glutInitWindowSize(int /*width*/, int /*height*/) {}
void glutPositionWindow(int /*x*/, int /*y*/) {}
void glutReshapeWindow(int /*width*/, int /*height*/) {}
void glutSolidCube(double /*size*/) {}
void glutSwapBuffers() {}
void glutTimerFunc(unsigned int /*milliseconds*/, void (* /*callback*/)(int), int /*value*/) {}

void glBegin(GLenum /*mode*/) {}
void glBlendFunc(GLenum /*source*/, GLenum /*destination*/) {}
void glClear(GLbitfield /*mask*/) {}
void glClearColor(GLclampf /*red*/, GLclampf /*green*/, GLclampf /*blue*/, GLclampf /*alpha*/) {}
void glClearDepth(GLclampd /*depth*/) {}
void glColor4f(GLfloat /*red*/, GLfloat /*green*/, GLfloat /*blue*/, GLfloat /*alpha*/) {}
void glDepthFunc(GLenum /*function*/) {}
void glEnable(GLenum /*capability*/) {}
void glEnd() {}
void glFogf(GLenum /*name*/, GLfloat /*value*/) {}
void glFogfv(GLenum /*name*/, const GLfloat* /*values*/) {}
void glHint(GLenum /*target*/, GLenum /*mode*/) {}
void glLoadIdentity() {}
void glMatrixMode(GLenum /*mode*/) {}
void glPopMatrix() {}
void glPushMatrix() {}
void glRotatef(GLfloat /*angle*/, GLfloat /*x*/, GLfloat /*y*/, GLfloat /*z*/) {}
void glTranslatef(GLfloat /*x*/, GLfloat /*y*/, GLfloat /*z*/) {}
void glVertex3f(GLfloat /*x*/, GLfloat /*y*/, GLfloat /*z*/) {}
void glViewport(GLint /*x*/, GLint /*y*/, GLsizei /*width*/, GLsizei /*height*/) {}

void gluPerspective(GLdouble /*fovy*/, GLdouble /*aspect*/, GLdouble /*zNear*/, GLdouble /*zFar*/) {
}

}  // extern "C"
