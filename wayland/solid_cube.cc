// glutSolidCube on a Wayland desktop: freeglut's cube, face for face and corner for corner in its
// order (ports/solid_cube.h), drawn with the machine's own GL, so that the translucent faces cover
// one another as they do on X.
#include "ports/solid_cube.h"

#include <GL/glut.h>

extern "C" void glutSolidCube(GLdouble size) {
  const auto half = static_cast<GLfloat>(size / 2.0);
  glBegin(GL_TRIANGLES);
  for (const auto& face : solid_cube::kFaces) {
    for (const auto& triangle : solid_cube::kTriangles) {
      for (const int corner : triangle) {
        glVertex3f(face[corner][0] * half, face[corner][1] * half, face[corner][2] * half);
      }
    }
  }
  glEnd();
}
