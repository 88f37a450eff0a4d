// Drawing a frame and fitting the projection to the window.
#include <GL/glut.h>

#include "scene/scene.h"

namespace {

constexpr GLdouble kFieldOfViewY = 45.0;
// The single-precision 0.1, widened: the near plane sits at 0.10000000149011612.
constexpr float kNearPlane = 0.1f;
constexpr GLdouble kFarPlane = 100.0;

constexpr GLfloat kFloorDrop = -0.3f;  // the floor plane lies this far below the eye
constexpr GLfloat kFloorHalfSize = 100.0f;
constexpr GLfloat kCubeLift = 0.4f;  // cube centre above the floor: the lowest 0.1 is sunk in it
constexpr GLdouble kCubeEdge = 1.0;
// The floor's square is given in its own x-y plane and turned down into the horizontal.
constexpr GLfloat kFloorTilt = -90.0f;

// The floor is one white square around the viewer, drawn as two halves that meet on the line
// under the eye. Fog is computed at the vertices and interpolated across a polygon, so a square
// with only its far corners would be fog grey all over; with vertices at the viewer's feet it is
// white there and fades into the grey with distance.
void DrawFloor() {
  glPushMatrix();
  glTranslatef(0.0f, kFloorDrop, 0.0f);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glRotatef(kFloorTilt, 1.0f, 0.0f, 0.0f);
  glBegin(GL_QUADS);
  glVertex3f(-kFloorHalfSize, -kFloorHalfSize, 0.0f);
  glVertex3f(kFloorHalfSize, -kFloorHalfSize, 0.0f);
  glVertex3f(kFloorHalfSize, 0.0f, 0.0f);
  glVertex3f(-kFloorHalfSize, 0.0f, 0.0f);
  glVertex3f(-kFloorHalfSize, 0.0f, 0.0f);
  glVertex3f(kFloorHalfSize, 0.0f, 0.0f);
  glVertex3f(kFloorHalfSize, kFloorHalfSize, 0.0f);
  glVertex3f(-kFloorHalfSize, kFloorHalfSize, 0.0f);
  glEnd();
  glPopMatrix();
}

}  // namespace

void LoadProjection(double aspect) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(kFieldOfViewY, aspect, static_cast<GLdouble>(kNearPlane), kFarPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Cubes are drawn in array order without sorting, with depth writes on: a translucent cube hides
// what lies behind it if that comes later in the array.
void Scene::Render() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();

  // The camera offset moves the cubes only; the floor stays centred under the viewer.
  DrawFloor();

  glPushMatrix();
  glTranslatef(cameraX, kFloorDrop, cameraZ);
  for (const Cube& cube : cubes) {
    glPushMatrix();
    glColor4f(cube.red, cube.green, cube.blue, cube.alpha);
    glTranslatef(cube.x, kCubeLift, cube.z);
    glRotatef(cube.angle, 0.0f, 1.0f, 0.0f);
    glutSolidCube(kCubeEdge);
    glPopMatrix();
  }
  glPopMatrix();

  glutSwapBuffers();
}

// A height of 0 makes the ratio infinite (or NaN for 0 by 0): the viewport is empty then, and the
// next reshape to a real size restores the picture.
void Scene::Reshape(int width, int height) {
  if (holdFrames > 0) {
    holdFrames = kFramesAfterReshape;
  }
  glViewport(0, 0, width, height);
  LoadProjection(static_cast<double>(width) / static_cast<double>(height));
  Render();
}

// F11 presses held while the window carried out the last one are applied once the hold ends.
void Scene::Tick() {
  if (holdFrames > 0) {
    --holdFrames;
    if (holdFrames == 0 && fullscreen != windowFullscreen) {
      ApplyFullscreen();
    }
  }
  Render();
}
