// The browser's fixed-function layer, compiled natively with a recording stand-in for WebGL: the
// cube it draws, the near-plane clipping, the eye distance fog is taken from, the projection and
// when a batch is drawn.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "web/fixed_function.h"
#include "web/webgl.h"

namespace {

// The layer draws triangles as well as the program's quads; the program's header names only quads.
constexpr GLenum kTriangles = 0x0004;  // GL_TRIANGLES
constexpr GLenum kLess = 0x0201;       // GL_LESS, GL's first depth test

struct Draw {
  std::vector<WebGLVertex> vertices;
  WebGLDrawState state;
};
std::vector<Draw> g_draws;
std::vector<GLbitfield> g_clears;
int g_frameWanted = 1;  // what the stand-in back end answers at each clear
int g_instancing = 0;   // whether the stand-in back end draws a mesh's placings

// A draw of a mesh's placings, as the back end is given it.
struct Placings {
  std::vector<float> corners;
  std::vector<WebGLInstance> placings;
  std::vector<float> projection;
  WebGLDrawState state;
};
std::vector<Placings> g_placings;
// Each draw in the order given: 'T' a batch of triangles, 'P' placings.
std::string g_order;

// The layer keeps its state between tests, as GL does: each test starts from identities.
void Reset() {
  glutSwapBuffers();
  g_frameWanted = 1;
  g_instancing = 0;
  glClear(GL_COLOR_BUFFER_BIT);
  g_draws.clear();
  g_clears.clear();
  g_placings.clear();
  g_order.clear();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

std::vector<WebGLVertex> Drawn() {
  glutSwapBuffers();
  std::vector<WebGLVertex> all;
  for (const Draw& draw : g_draws) {
    all.insert(all.end(), draw.vertices.begin(), draw.vertices.end());
  }
  return all;
}

// The corners of glutSolidCube(1.0) as the desktop toolkit hands them to GL, in order, read off
// the real stack with an interposer on glDrawElements (36 indices, GL_TRIANGLES).
constexpr float kDesktopCube[36][3] = {
    {.5, .5, .5},    {-.5, .5, .5},   {-.5, -.5, .5},  {.5, .5, .5},   {-.5, -.5, .5},
    {.5, -.5, .5},   {.5, .5, .5},    {.5, -.5, .5},   {.5, -.5, -.5}, {.5, .5, .5},
    {.5, -.5, -.5},  {.5, .5, -.5},   {.5, .5, .5},    {.5, .5, -.5},  {-.5, .5, -.5},
    {.5, .5, .5},    {-.5, .5, -.5},  {-.5, .5, .5},   {-.5, .5, .5},  {-.5, .5, -.5},
    {-.5, -.5, -.5}, {-.5, .5, .5},   {-.5, -.5, -.5}, {-.5, -.5, .5}, {-.5, -.5, -.5},
    {.5, -.5, -.5},  {.5, -.5, .5},   {-.5, -.5, -.5}, {.5, -.5, .5},  {-.5, -.5, .5},
    {.5, -.5, -.5},  {-.5, -.5, -.5}, {-.5, .5, -.5},  {.5, -.5, -.5}, {-.5, .5, -.5},
    {.5, .5, -.5},
};

TEST(SolidCube, IsTheDesktopCubeCornerForCornerAtEverySize) {
  for (const double size : {1.0, 2.0}) {
    Reset();
    glutSolidCube(size);
    const std::vector<WebGLVertex> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 36u);
    for (size_t i = 0; i < drawn.size(); ++i) {
      const auto scale = static_cast<float>(size);
      EXPECT_EQ(drawn[i].x, kDesktopCube[i][0] * scale) << "corner " << i << " size " << size;
      EXPECT_EQ(drawn[i].y, kDesktopCube[i][1] * scale) << "corner " << i << " size " << size;
      EXPECT_EQ(drawn[i].z, kDesktopCube[i][2] * scale) << "corner " << i << " size " << size;
      EXPECT_EQ(drawn[i].w, 1.0f);
    }
  }
}

TEST(SolidCube, HasTheSixFacesOfAUnitCubeAboutTheOrigin) {
  Reset();
  glutSolidCube(1.0);
  const std::vector<WebGLVertex> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 36u);
  bool seen[3][2] = {};
  for (size_t face = 0; face < 6; ++face) {
    // The face's six corners share one coordinate, +-0.5; the others take both signs.
    int axis = -1;
    for (int k = 0; k < 3; ++k) {
      bool shared = true;
      for (size_t i = 0; i < 6; ++i) {
        const WebGLVertex& v = drawn[face * 6 + i];
        const float c[3] = {v.x, v.y, v.z};
        const WebGLVertex& first = drawn[face * 6];
        const float f[3] = {first.x, first.y, first.z};
        EXPECT_EQ(std::fabs(c[k]), 0.5f);
        shared = shared && c[k] == f[k];
      }
      if (shared) {
        EXPECT_EQ(axis, -1) << "face " << face << " lies in two planes";
        axis = k;
      }
    }
    ASSERT_NE(axis, -1) << "face " << face << " is not flat";
    const float sign[3] = {drawn[face * 6].x, drawn[face * 6].y, drawn[face * 6].z};
    bool& side = seen[axis][sign[axis] > 0.0f ? 1 : 0];
    EXPECT_FALSE(side) << "face " << face << " repeats a side";
    side = true;
  }
}

// The floor as the program draws it: two halves meeting on the line under the eye.
void DrawFloor() {
  glTranslatef(0.0f, -0.3f, 0.0f);
  glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
  glBegin(GL_QUADS);
  for (const float y : {-100.0f, 0.0f}) {
    glVertex3f(-100.0f, y, 0.0f);
    glVertex3f(100.0f, y, 0.0f);
    glVertex3f(100.0f, y + 100.0f, 0.0f);
    glVertex3f(-100.0f, y + 100.0f, 0.0f);
  }
  glEnd();
}

TEST(NearPlane, NoVertexReachesWebGLInTheEyesPlaneOrBehindIt) {
  Reset();
  glMatrixMode(GL_PROJECTION);
  gluPerspective(45.0, 4.0 / 3.0, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  DrawFloor();
  const std::vector<WebGLVertex> drawn = Drawn();
  // The half ahead is cut at the near plane into a quad again; the half behind is gone.
  ASSERT_EQ(drawn.size(), 6u);
  for (const WebGLVertex& v : drawn) {
    EXPECT_GE(v.z + v.w, -1e-4f);  // on the plane, to the float rounding of the cut
    EXPECT_GT(v.w, 0.099f);
  }
  // The corners cut at the near plane keep their fog distance: the plane's, 0.1.
  int atNearPlane = 0;
  for (const WebGLVertex& v : drawn) {
    if (std::fabs(v.w - 0.1f) < 1e-5f) {
      EXPECT_NEAR(v.eyeDistance, 0.1f, 1e-5f);
      ++atNearPlane;
    }
  }
  EXPECT_EQ(atNearPlane, 3);  // two corners, one of them in both triangles
}

TEST(NearPlane, ClipsAsGLDoesCornerByCorner) {
  using fixed_function::ClipNear;
  using fixed_function::ClipVertex;
  auto corner = [](float z, float w, float red) {
    return ClipVertex{{0.0f, 0.0f, z, w}, {red, 0.0f, 0.0f, 1.0f}, w};
  };
  struct Case {
    const char* name;
    std::vector<ClipVertex> in;
    std::vector<float> outWs;  // w of each corner out, in order
  } const cases[] = {
      {"wholly in front", {corner(0, 1, 0), corner(0, 2, 0), corner(0, 3, 0)}, {1, 2, 3}},
      {"wholly behind", {corner(-2, -1, 0), corner(-3, -2, 0), corner(-2, -3, 0)}, {}},
      {"on the plane is kept", {corner(-1, 1, 0), corner(0, 2, 0), corner(0, 3, 0)}, {1, 2, 3}},
      {"one corner behind", {corner(-3, -1, 0), corner(1, 3, 0), corner(1, 3, 0)}, {1, 3, 3, 1}},
  };
  for (const Case& c : cases) {
    ClipVertex out[8];
    const int count = ClipNear(c.in.data(), static_cast<int>(c.in.size()), out);
    ASSERT_EQ(count, static_cast<int>(c.outWs.size())) << c.name;
    for (int i = 0; i < count; ++i) {
      EXPECT_NEAR(out[i].clip[3], c.outWs[static_cast<size_t>(i)], 1e-6f) << c.name;
      EXPECT_GE(out[i].clip[2] + out[i].clip[3], -1e-6f) << c.name;
    }
  }
  // Colour and fog distance are interpolated where an edge is cut: halfway here.
  const ClipVertex edge[3] = {corner(-3, -1, 0.0f), corner(1, 3, 1.0f), corner(1, 3, 1.0f)};
  ClipVertex out[8];
  ASSERT_EQ(ClipNear(edge, 3, out), 4);
  EXPECT_NEAR(out[0].color[0], 0.5f, 1e-6f);
  EXPECT_NEAR(out[0].eyeDistance, 1.0f, 1e-6f);
}

TEST(Projection, PerspectiveMapsTheFrustumOntoTheUnitCube) {
  Reset();
  glMatrixMode(GL_PROJECTION);
  gluPerspective(45.0, 2.0, 0.5, 50.0);
  glMatrixMode(GL_MODELVIEW);
  const double halfHeight = std::tan(22.5 * 3.14159265358979 / 180.0);
  struct Case {
    float eye[3];
    float ndc[3];
  } const cases[] = {
      {{0.0f, 0.0f, -0.5f}, {0.0f, 0.0f, -1.0f}},
      {{0.0f, 0.0f, -50.0f}, {0.0f, 0.0f, 1.0f}},
      {{0.0f, static_cast<float>(halfHeight * 10.0), -10.0f}, {0.0f, 1.0f, NAN}},
      {{static_cast<float>(-2.0 * halfHeight * 4.0), 0.0f, -4.0f}, {-1.0f, 0.0f, NAN}},
  };
  for (const Case& c : cases) {
    // A tiny triangle around the point, so it is drawn whole.
    glBegin(kTriangles);
    glVertex3f(c.eye[0], c.eye[1], c.eye[2]);
    glVertex3f(c.eye[0], c.eye[1], c.eye[2]);
    glVertex3f(c.eye[0], c.eye[1], c.eye[2]);
    glEnd();
    const std::vector<WebGLVertex> drawn = Drawn();
    g_draws.clear();
    ASSERT_EQ(drawn.size(), 3u);
    const WebGLVertex& v = drawn[0];
    EXPECT_NEAR(v.x / v.w, c.ndc[0], 1e-5f);
    EXPECT_NEAR(v.y / v.w, c.ndc[1], 1e-5f);
    if (!std::isnan(c.ndc[2])) {
      EXPECT_NEAR(v.z / v.w, c.ndc[2], 1e-5f);
    }
    EXPECT_NEAR(v.eyeDistance, -c.eye[2], 1e-5f);
  }
}

TEST(Matrices, RotationIsCounterClockwiseAndTheStackRestores) {
  Reset();
  glPushMatrix();
  glTranslatef(1.0f, 2.0f, 0.5f);
  glRotatef(90.0f, 0.0f, 1.0f, 0.0f);  // +x turns to -z
  glBegin(kTriangles);
  for (int i = 0; i < 3; ++i) {
    glVertex3f(1.0f, 0.0f, 0.0f);
  }
  glEnd();
  glPopMatrix();
  glBegin(kTriangles);
  for (int i = 0; i < 3; ++i) {
    glVertex3f(1.0f, 0.0f, 0.0f);
  }
  glEnd();
  const std::vector<WebGLVertex> drawn = Drawn();
  ASSERT_EQ(drawn.size(), 6u);
  EXPECT_NEAR(drawn[0].x, 1.0f, 1e-6f);
  EXPECT_NEAR(drawn[0].y, 2.0f, 1e-6f);
  EXPECT_NEAR(drawn[0].z, -0.5f, 1e-6f);
  EXPECT_EQ(drawn[3].x, 1.0f);
  EXPECT_EQ(drawn[3].z, 0.0f);
}

TEST(Batches, AStateChangeDrawsWhatCameBeforeItAndTexturingChangesNothing) {
  Reset();
  glEnable(GL_FOG);
  glFogf(GL_FOG_DENSITY, 0.1f);
  glutSolidCube(1.0);
  glEnable(GL_TEXTURE_2D);
  glutSolidCube(1.0);
  glEnable(GL_BLEND);
  glutSolidCube(1.0);
  glutSwapBuffers();
  ASSERT_EQ(g_draws.size(), 2u);
  EXPECT_EQ(g_draws[0].vertices.size(), 72u);
  EXPECT_EQ(g_draws[0].state.blend, 0);
  EXPECT_EQ(g_draws[1].vertices.size(), 36u);
  EXPECT_EQ(g_draws[1].state.blend, 1);
  for (const Draw& draw : g_draws) {
    EXPECT_EQ(draw.state.fog, 1);
    EXPECT_EQ(draw.state.fogDensity, 0.1f);
  }
}

// A frame the back end holds (the browser cannot show it now) reaches WebGL not at all, while its
// matrix calls still count: the next frame drawn is the one the program asked for.
TEST(HeldFrames, DrawNothingAndTheNextFrameDrawsInFull) {
  Reset();
  for (const int wanted : {0, 1}) {
    g_frameWanted = wanted;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTranslatef(1.0f, 0.0f, 0.0f);
    glutSolidCube(1.0);
    glutSwapBuffers();
  }
  ASSERT_EQ(g_clears.size(), 1u);
  ASSERT_EQ(g_draws.size(), 1u);
  ASSERT_EQ(g_draws[0].vertices.size(), 36u);
  // Both frames' translations apply, as in GL, whether or not the first frame was drawn.
  EXPECT_EQ(g_draws[0].vertices[0].x, 2.5f);
}

// Cubes as the program stands them: turned, coloured, some far ahead and one about the eye.
struct Placed {
  float x, z, angle, red, alpha;
};
void DrawCubes(const std::vector<Placed>& cubes) {
  for (const Placed& cube : cubes) {
    glPushMatrix();
    glColor4f(cube.red, 0.5f, 0.25f, cube.alpha);
    glTranslatef(cube.x, 0.1f, cube.z);
    glRotatef(cube.angle, 0.0f, 1.0f, 0.0f);
    glutSolidCube(1.0);
    glPopMatrix();
  }
}

void Perspective() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 4.0 / 3.0, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Column-major, as GL and the back end's shader take a matrix.
void Apply(const float* m, const float in[4], float out[4]) {
  for (int row = 0; row < 4; ++row) {
    out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
  }
}

// Where the back end draws instances, a cube in front of the near plane reaches it as a placing of
// the desktop's cube, and the back end, taking each corner through the placing's modelview and the
// projection (as its shader does), draws what the layer would have drawn corner by corner.
TEST(Placings, DrawWhatTheCornersWouldHaveBeen) {
  const std::vector<Placed> cubes = {
      {0.0f, -3.0f, 30.0f, 1.0f, 0.5f},
      {-4.0f, -12.5f, 200.0f, 0.2f, 0.0f},
      {6.0f, -40.0f, 359.0f, 0.7f, 1.0f},
      {1.5f, 2.0f, 45.0f, 0.0f, 0.25f},  // behind the eye
  };
  Reset();
  Perspective();
  glEnable(GL_FOG);
  DrawCubes(cubes);
  const std::vector<WebGLVertex> corners = Drawn();
  Reset();
  g_instancing = 1;
  Perspective();
  DrawCubes(cubes);
  glutSwapBuffers();
  ASSERT_EQ(g_order, "P");
  const Placings& drawn = g_placings[0];
  ASSERT_EQ(drawn.placings.size(), 3u);
  ASSERT_EQ(drawn.corners.size(), 36u * 3);
  EXPECT_EQ(drawn.state.fog, 1);
  // Behind the eye a cube is drawn nowhere: the corner-by-corner layer drops it, the placing is
  // beyond the near plane, where WebGL drops it too.
  ASSERT_EQ(corners.size(), 36u * 3);
  for (size_t cube = 0; cube < 3; ++cube) {
    const WebGLInstance& placing = drawn.placings[cube];
    for (size_t i = 0; i < 36; ++i) {
      const WebGLVertex& want = corners[cube * 36 + i];
      const float object[4] = {drawn.corners[i * 3], drawn.corners[i * 3 + 1],
                               drawn.corners[i * 3 + 2], 1.0f};
      EXPECT_EQ(object[0], kDesktopCube[i][0]);
      EXPECT_EQ(object[2], kDesktopCube[i][2]);
      float eye[4];
      float clip[4];
      Apply(placing.modelview, object, eye);
      Apply(drawn.projection.data(), eye, clip);
      const float got[] = {clip[0], clip[1], clip[2], clip[3], std::fabs(eye[2])};
      const float wanted[] = {want.x, want.y, want.z, want.w, want.eyeDistance};
      for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(got[k], wanted[k], 1e-5f * std::fabs(wanted[k]) + 1e-6f)
            << "cube " << cube << " corner " << i << " value " << k;
      }
      EXPECT_EQ(placing.red, want.red);
      EXPECT_EQ(placing.alpha, want.alpha);
    }
  }
}

// The placings keep the order the program draws in (a translucent cube drawn first hides what is
// behind it drawn later): a cube that reaches the near plane is cut and drawn as triangles between
// them, and a state or projection change, or a held frame, shows in what is drawn.
TEST(Placings, KeepTheProgramsOrderAndItsState) {
  struct Case {
    const char* name;
    void (*draw)();
    const char* order;
    std::vector<size_t> placings;  // in each draw of placings
  } const cases[] = {
      {"the floor, then cubes, one about the eye",
       [] {
         glPushMatrix();
         DrawFloor();
         glPopMatrix();
         DrawCubes({{0, -5, 0, 1, 1}, {1, -6, 0, 1, 1}, {0.2f, 0.0f, 10, 1, 1}, {0, -7, 0, 1, 1}});
       },
       "TPTP",
       {2, 1}},
      // Behind the eye or beside it out of view a cube draws nothing, and the placings around it
      // go in one draw.
      {"cubes before and after one behind the eye and one beside it",
       [] {
         DrawCubes({{0, -5, 0, 1, 1}, {0, 5, 0, 1, 1}, {-3, 0.2f, 20, 1, 1}, {0, -7, 0, 1, 1}});
       },
       "P",
       {2}},
      {"another depth test between two cubes",
       [] {
         glDepthFunc(kLess);
         DrawCubes({{0, -5, 0, 1, 1}});
         glDepthFunc(GL_LEQUAL);
         DrawCubes({{0, -6, 0, 1, 1}});
       },
       "PP",
       {1, 1}},
      {"a new projection between two cubes",
       [] {
         DrawCubes({{0, -5, 0, 1, 1}});
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         gluPerspective(60.0, 1.0, 1.0, 10.0);
         glMatrixMode(GL_MODELVIEW);
         DrawCubes({{0, -6, 0, 1, 1}});
       },
       "PP",
       {1, 1}},
      {"a cube of another size",
       [] {
         DrawCubes({{0, -5, 0, 1, 1}});
         glTranslatef(0.0f, 0.0f, -8.0f);
         glutSolidCube(2.0);
       },
       "PP",
       {1, 1}},
      {"a held frame",
       [] {
         g_frameWanted = 0;
         glClear(GL_COLOR_BUFFER_BIT);
         DrawCubes({{0, -5, 0, 1, 1}});
       },
       "",
       {}},
  };
  for (const Case& c : cases) {
    Reset();
    g_instancing = 1;
    Perspective();
    c.draw();
    glutSwapBuffers();
    EXPECT_EQ(g_order, c.order) << c.name;
    std::vector<size_t> counts;
    counts.reserve(g_placings.size());
    for (const Placings& drawn : g_placings) {
      counts.push_back(drawn.placings.size());
    }
    EXPECT_EQ(counts, c.placings) << c.name;
  }
  // Each draw has the state its cubes were drawn with.
  Reset();
  g_instancing = 1;
  Perspective();
  cases[2].draw();
  glutSwapBuffers();
  ASSERT_EQ(g_placings.size(), 2u);
  EXPECT_EQ(g_placings[0].state.depthFunc, kLess);
  EXPECT_EQ(g_placings[1].state.depthFunc, static_cast<GLenum>(GL_LEQUAL));
}

}  // namespace

extern "C" {

int WebGLFrameWanted() { return g_frameWanted; }
void WebGLClear(GLbitfield mask, float /*red*/, float /*green*/, float /*blue*/, float /*alpha*/,
                double /*depth*/) {
  g_clears.push_back(mask);
}
void WebGLViewport(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
void WebGLDraw(const WebGLVertex* vertices, int count, const WebGLDrawState* state) {
  g_draws.push_back(Draw{std::vector<WebGLVertex>(vertices, vertices + count), *state});
  g_order += 'T';
}
int WebGLInstancing() { return g_instancing; }
void WebGLDrawInstances(const float* corners, int cornerCount, const WebGLInstance* instances,
                        int count, const float* projection, const WebGLDrawState* state) {
  g_placings.push_back(
      Placings{std::vector<float>(corners, corners + static_cast<ptrdiff_t>(cornerCount) * 3),
               std::vector<WebGLInstance>(instances, instances + count),
               std::vector<float>(projection, projection + 16), *state});
  g_order += 'P';
}
}
