// The call sequences the program must produce, stated as data or built from a scene's values,
// shared by the tests.
#pragma once

#include <string>
#include <vector>

#include "scene/scene.h"
#include "tests/calls/recording_gl.h"

namespace expected {

using recording_gl::Call;
using Calls = std::vector<std::string>;

// Copies the strings of `more` onto the end of `to`, keeping their order. The two must be
// different vectors, since a vector may not insert a range of its own elements.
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

// Setting up: display mode, window, fixed GL state, projection for the requested size, and fog.
inline Calls Setup() {
  // The tests compare whole vectors, so order counts as much as content. The mode 18 is GLUT_RGB
  // (0), GLUT_DOUBLE (2) and GLUT_DEPTH (16) combined. The window comes before the first GL call
  // because creating it provides the context.
  Calls setup = {
      Call("glutInitDisplayMode", 18u),
      Call("glutInitWindowSize", 640, 480),
      Call("glutInitWindowPosition", 100, 100),
      Call("glutCreateWindow", ""),
      Call("glEnable", GL_TEXTURE_2D),
      Call("glEnable", GL_BLEND),
      Call("glEnable", GL_DEPTH_TEST),
      Call("glDepthFunc", GL_LEQUAL),
      Call("glClearDepth", 1.0),
      Call("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
      Call("glClearColor", 0.5f, 0.5f, 0.5f, 0.0f),
  };
  // This is 640 / 480 as a double, equal to the program's 4.0 / 3.0.
  Append(setup, Projection(1.3333333333333333));
  Append(setup, {
                    Call("glHint", GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST),
                    Call("glEnable", GL_FOG),
                    Call("glFogf", GL_FOG_START, -100.0f),
                    Call("glFogf", GL_FOG_END, -200.0f),
                    Call("glFogf", GL_FOG_DENSITY, 0.1f),
                    Call("glFogfv", GL_FOG_COLOR, 0.5f, 0.5f, 0.5f, 0.5f),
                });
  return setup;
}

// The frame the scene must draw for its current camera and cubes.
inline Calls Frame(const Scene& scene) {
  // Camera and cube values are read when Frame is called, so a test builds it from the state that
  // was drawn. The second glPushMatrix stays open across all the cubes.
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
  // Six calls per cube, in array order; the inner push and pop keep one cube's offset and turn
  // from carrying into the next.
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
  // This pop closes the camera's push, leaving the matrix stack balanced before the swap.
  Append(frame, {Call("glPopMatrix"), Call("glutSwapBuffers")});
  return frame;
}

}  // namespace expected
