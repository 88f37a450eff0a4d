// The GLUT pieces the browser's toolkit lacks that are drawing rather than events: the solid cube
// and the end of a frame. The rest of the toolkit is in glut.js.
#include <GL/glut.h>

#include "web/fixed_function.h"

namespace {

// The cube's six faces and the corners within them, in the order the desktop toolkit gives them
// to GL: +z, +x, +y, -x, -y, -z, each face as two triangles (a, b, c) and (a, c, d). The order
// shows: translucent faces are drawn with depth writes, so a face drawn first hides those behind
// it that come later.
constexpr int kFaceCount = 6;
constexpr float kFaces[kFaceCount][4][3] = {
    {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},
    {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}},
    {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}},
    {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
};
constexpr int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};

}  // namespace

extern "C" {

void glutSolidCube(GLdouble size) {
  const auto half = static_cast<float>(size / 2.0);
  for (const auto& face : kFaces) {
    for (const auto& triangle : kTriangles) {
      float corners[3][3];
      for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
          corners[i][k] = face[triangle[i]][k] * half;
        }
      }
      fixed_function::EmitPolygon(corners, 3);
    }
  }
}

// The browser shows the canvas once the frame's task returns; all that is left is to draw what is
// batched.
void glutSwapBuffers() { fixed_function::Flush(); }

}  // extern "C"
