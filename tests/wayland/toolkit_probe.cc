// A GLUT program of three keys on the Wayland port's toolkit, for what the toolkit must do that
// cubewalk's own calls cannot show. cubewalk leaves fullscreen with glutReshapeWindow and then
// glutPositionWindow, one after the other, so either call alone could lose its way out of
// fullscreen and the program would never know. Here each goes alone:
//   F11  glutFullScreen
//   r    glutReshapeWindow to kAskedWidth by kAskedHeight
//   p    glutPositionWindow
// The window starts at kStartWidth by kStartHeight and shows plain grey.
#include <GL/glut.h>

namespace {

constexpr int kStartWidth = 320;
constexpr int kStartHeight = 240;
constexpr int kAskedWidth = 400;
constexpr int kAskedHeight = 300;
constexpr float kGrey = 0.5f;

void DisplayCallback() {
  glClearColor(kGrey, kGrey, kGrey, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glutSwapBuffers();
}

void KeyboardCallback(unsigned char key, int /*x*/, int /*y*/) {
  if (key == 'r') {
    glutReshapeWindow(kAskedWidth, kAskedHeight);
  } else if (key == 'p') {
    glutPositionWindow(0, 0);
  }
}

void SpecialCallback(int key, int /*x*/, int /*y*/) {
  if (key == GLUT_KEY_F11) {
    glutFullScreen();
  }
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE);
  glutInitWindowSize(kStartWidth, kStartHeight);
  glutCreateWindow("");
  glutDisplayFunc(DisplayCallback);
  glutKeyboardFunc(KeyboardCallback);
  glutSpecialFunc(SpecialCallback);
  glutMainLoop();
  return 0;
}
