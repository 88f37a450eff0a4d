// The call sequences the program must produce, built from a scene's values, shared by the tests.
#pragma once

#include <string>
#include <vector>

#include "scene/scene.h"
#include "tests/calls/gl_double.h"

namespace expected {

using gl_double::Call;
using Calls = std::vector<std::string>;

inline void Append(Calls& to, const Calls& more) { to.insert(to.end(), more.begin(), more.end()); }

inline Calls Projection(double aspect) {
  return {
      Call("glMatrixMode", GL_PROJECTION),
      Call("glLoadIdentity"),
      Call("gluPerspective", 45.0, aspect, 0.10000000149011612, 100.0),
      Call("glMatrixMode", GL_MODELVIEW),
      Call("glLoadIdentity"),
  };
}

// The frame the scene must draw for its current camera and cubes.
inline Calls Frame(const Scene& scene) {
  Calls frame = {
      Call("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT),
      Call("glLoadIdentity"),
      Call("glPushMatrix"),
      Call("glTranslatef", 0.0f, -0.3f, 0.0f),
      Call("glColor4f", 1.0f, 1.0f, 1.0f, 1.0f),
      Call("glRotatef", -90.0f, 1.0f, 0.0f, 0.0f),
      Call("glBegin", GL_QUADS),
      // Two halves meeting under the viewer.
      Call("glVertex3f", -100.0f, -100.0f, 0.0f),
      Call("glVertex3f", 100.0f, -100.0f, 0.0f),
      Call("glVertex3f", 100.0f, 0.0f, 0.0f),
      Call("glVertex3f", -100.0f, 0.0f, 0.0f),
      Call("glVertex3f", -100.0f, 0.0f, 0.0f),
      Call("glVertex3f", 100.0f, 0.0f, 0.0f),
      Call("glVertex3f", 100.0f, 100.0f, 0.0f),
      Call("glVertex3f", -100.0f, 100.0f, 0.0f),
      Call("glEnd"),
      Call("glPopMatrix"),
      Call("glPushMatrix"),
      Call("glTranslatef", scene.cameraX, -0.3f, scene.cameraZ),
  };
  for (const Cube& cube : scene.cubes) {
    Append(frame, {
                      Call("glPushMatrix"),
                      Call("glColor4f", cube.red, cube.green, cube.blue, cube.alpha),
                      Call("glTranslatef", cube.x, 0.4f, cube.z),
                      Call("glRotatef", cube.angle, 0.0f, 1.0f, 0.0f),
                      Call("glutSolidCube", 1.0),
                      Call("glPopMatrix"),
                  });
  }
  Append(frame, {Call("glPopMatrix"), Call("glutSwapBuffers")});
  return frame;
}

}  // namespace expected
