// The GLUT pieces the browser's toolkit lacks that are drawing rather than events: the solid cube
// and the end of a frame. The rest of the toolkit is in glut.js.
#include <GL/glut.h>

#include "ports/solid_cube.h"
#include "web/fixed_function.h"

extern "C" {

void glutSolidCube(GLdouble size) {
  const auto half = static_cast<float>(size / 2.0);
  constexpr int kCorners = solid_cube::kFaceCount * 2 * 3;
  float corners[kCorners][3];
  int at = 0;
  for (const auto& face : solid_cube::kFaces) {
    for (const auto& triangle : solid_cube::kTriangles) {
      for (const int corner : triangle) {
        for (int k = 0; k < 3; ++k) {
          corners[at][k] = face[corner][k] * half;
        }
        ++at;
      }
    }
  }
  fixed_function::EmitMesh(corners, kCorners);
}

// The browser shows the canvas once the frame's task returns; all that is left is to draw what is
// batched.
void glutSwapBuffers() { fixed_function::Flush(); }

}  // extern "C"
