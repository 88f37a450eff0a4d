// glutSolidCube as freeglut 3.4 hands it to GL, for the ports whose toolkit draws the cube itself
// (web/glut.cc, wayland/solid_cube.cc): one table, so that every port draws the desktop's cube.
#pragma once

namespace solid_cube {

// The cube's six faces and the corners within them, in the order the desktop toolkit gives them
// to GL: +z, +x, +y, -x, -y, -z, each face as two triangles (a, b, c) and (a, c, d), corners of a
// cube of edge 2 about the origin, scaled by half the edge asked for. The order shows: translucent
// faces are drawn with depth writes, so a face drawn first hides those behind it that come later.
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

}  // namespace solid_cube
