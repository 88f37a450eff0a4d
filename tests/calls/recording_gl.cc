// The recording stand-in itself: every function has the real header's signature, so the program
// compiles and links against it unchanged.
#include "tests/calls/recording_gl.h"

#include <cstdio>

namespace recording_gl {

namespace {

// Arguments arrive by value and keep their static types, which choose the Arg overload that
// formats each one. Recording() is tested before Call builds any string, so a call made while it
// is false costs only the test.
template <typename... Args>
void Record(const char* name, Args... args) {
  if (Recording()) {
    Calls().push_back(Call(name, args...));
  }
}

template <typename T>
std::string Printed(const char* format, T value) {
  // Ample for each format used here: the longest number, a negative double with a three-digit
  // exponent, takes 24 characters with its 17 digits. snprintf would cut off anything longer
  // instead of overrunning the array.
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// The text carries the value but not its type: 1, 1u, 1.0f and 1.0 all come out as "1". Expected
// calls must still pass the right type, since 0.1f gives 0.100000001 and 0.1 gives
// 0.10000000000000001.
std::string Arg(int value) { return Printed("%d", value); }
std::string Arg(unsigned int value) { return Printed("%u", value); }
std::string Arg(float value) { return Printed("%.9g", static_cast<double>(value)); }
// Infinity prints as "inf" and negative zero as "-0", so an infinite aspect ratio compares equal
// to itself and the sign of a zero still counts.
std::string Arg(double value) { return Printed("%.17g", value); }
// The quotes keep a string such as "7" distinct from the number 7. The pointer must not be null,
// because std::string is built from it.
std::string Arg(const char* text) { return "\"" + std::string(text) + "\""; }
std::string Arg(const void* pointer) { return Printed("%p", pointer); }

// Built on first use and shared by the whole process, so calls pile up from one test to the next
// until Reset clears them. The other accessors below hold their state the same way.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

bool& Recording() {
  static bool recording = true;
  return recording;
}

Registered& Callbacks() {
  static Registered registered;
  return registered;
}

std::map<GLenum, int>& GlutGetAnswers() {
  static std::map<GLenum, int> answers;
  return answers;
}

void Reset() {
  Recording() = true;
  Calls().clear();
  // A fresh Registered brings back the member defaults, null callbacks and a timerValue of 0, so
  // no test can invoke a callback left by an earlier one.
  Callbacks() = Registered{};
  GlutGetAnswers().clear();
}

}  // namespace recording_gl

using recording_gl::Callbacks;
using recording_gl::Calls;
using recording_gl::Record;

extern "C" {

// Written as the argv pointer and the count it points at: glutInit(0x...) argc=N. The count is
// not const because the toolkit's signature is not.
void glutInit(int* pargc, char** argv) {  // NOLINT(readability-non-const-parameter)
  // The count is read through pargc during the call, so the text keeps the value it had then;
  // pargc must point at a valid int.
  Calls().push_back(recording_gl::Call("glutInit", static_cast<const void*>(argv)) +
                    " argc=" + recording_gl::Arg(*pargc));
}
void glutInitDisplayMode(unsigned int mode) { Record("glutInitDisplayMode", mode); }
void glutInitWindowSize(int width, int height) { Record("glutInitWindowSize", width, height); }
void glutInitWindowPosition(int x, int y) { Record("glutInitWindowPosition", x, y); }
int glutCreateWindow(const char* title) {
  Record("glutCreateWindow", title);
  // A fixed, nonzero window number, the same however many windows are created.
  return 1;
}
void glutDisplayFunc(void (*callback)()) {
  Record("glutDisplayFunc", callback);
  // Stored whether or not recording is on, so a test can invoke the callback itself; a later
  // registration replaces this one. The other registration functions do the same.
  Callbacks().display = callback;
}
void glutReshapeFunc(void (*callback)(int, int)) {
  Record("glutReshapeFunc", callback);
  Callbacks().reshape = callback;
}
void glutMouseFunc(void (*callback)(int, int, int, int)) {
  Record("glutMouseFunc", callback);
  Callbacks().mouse = callback;
}
void glutKeyboardFunc(void (*callback)(unsigned char, int, int)) {
  Record("glutKeyboardFunc", callback);
  Callbacks().keyboard = callback;
}
void glutSpecialFunc(void (*callback)(int, int, int)) {
  Record("glutSpecialFunc", callback);
  Callbacks().special = callback;
}
void glutPassiveMotionFunc(void (*callback)(int, int)) {
  Record("glutPassiveMotionFunc", callback);
  Callbacks().passiveMotion = callback;
}
void glutMotionFunc(void (*callback)(int, int)) {
  Record("glutMotionFunc", callback);
  Callbacks().motion = callback;
}
void glutTimerFunc(unsigned int time, void (*callback)(int), int value) {
  Record("glutTimerFunc", time, callback, value);
  // Nothing waits or fires here: a test plays the timer by calling timer(timerValue). Only the
  // latest request is kept, so a callback that arms itself again overwrites both fields, while the
  // delay survives only in the recorded text.
  Callbacks().timer = callback;
  Callbacks().timerValue = value;
}
// Returns at once, so the program's entry runs to its end inside a test.
void glutMainLoop() { Record("glutMainLoop"); }
void glutSwapBuffers() { Record("glutSwapBuffers"); }
void glutSolidCube(double size) { Record("glutSolidCube", size); }
int glutGet(GLenum query) {
  Record("glutGet", query);
  // Looked up with find because operator[] would insert a 0 for each unlisted query, changing the
  // answers a test set and allocating.
  const auto answer = recording_gl::GlutGetAnswers().find(query);
  return answer == recording_gl::GlutGetAnswers().end() ? 0 : answer->second;
}
void glutFullScreen() { Record("glutFullScreen"); }
void glutReshapeWindow(int width, int height) { Record("glutReshapeWindow", width, height); }
void glutPositionWindow(int x, int y) { Record("glutPositionWindow", x, y); }

// Enums and bit masks are unsigned integers, so they are recorded in decimal: GL_DEPTH_TEST,
// 0x0B71, gives glEnable(2929).
void glEnable(GLenum capability) { Record("glEnable", capability); }
void glDepthFunc(GLenum function) { Record("glDepthFunc", function); }
void glClearDepth(GLclampd depth) { Record("glClearDepth", depth); }
void glBlendFunc(GLenum source, GLenum destination) { Record("glBlendFunc", source, destination); }
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  Record("glClearColor", red, green, blue, alpha);
}
void glMatrixMode(GLenum mode) { Record("glMatrixMode", mode); }
void glLoadIdentity() { Record("glLoadIdentity"); }
void glHint(GLenum target, GLenum mode) { Record("glHint", target, mode); }
void glFogf(GLenum name, GLfloat value) { Record("glFogf", name, value); }
// Only GL_FOG_COLOR is set through the vector form: four components.
void glFogfv(GLenum name, const GLfloat* values) {
  // The components are recorded in place of the pointer, so the text depends on the colour and not
  // on where it is stored. values must point at four or more floats.
  Record("glFogfv", name, values[0], values[1], values[2], values[3]);
}
void glClear(GLbitfield mask) { Record("glClear", mask); }
// No matrix stack or drawing state is kept; an unbalanced push or pop shows only when the sequence
// is compared with the expected one.
void glPushMatrix() { Record("glPushMatrix"); }
void glPopMatrix() { Record("glPopMatrix"); }
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { Record("glTranslatef", x, y, z); }
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  Record("glRotatef", angle, x, y, z);
}
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  Record("glColor4f", red, green, blue, alpha);
}
void glBegin(GLenum mode) { Record("glBegin", mode); }
void glEnd() { Record("glEnd"); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { Record("glVertex3f", x, y, z); }
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  Record("glViewport", x, y, width, height);
}

// These are doubles, recorded with 17 digits, so an expected aspect must be computed in double
// precision too: 640 by 480 gives 1.3333333333333333, which a float would not match.
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  Record("gluPerspective", fovy, aspect, zNear, zFar);
}

}  // extern "C"
