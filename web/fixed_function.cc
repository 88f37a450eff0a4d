// The fixed-function GL and gluPerspective over WebGL. Everything is single precision, as in the
// desktop GL, except gluPerspective, which computes its matrix in double and stores it as floats.
#include "web/fixed_function.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace fixed_function {

namespace {

constexpr int kMaxStackDepth = 32;
constexpr int kPolygonCapacity = 8;  // a quad gains at most one corner from the near plane
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerHalfTurn = 180.0;

// GL's initial state where the program relies on it or sets it: less-than depth, blending that
// takes the source as it is, density 1.
constexpr GLenum kInitialDepthFunc = 0x0201;    // GL_LESS
constexpr GLenum kInitialBlendSource = 1;       // GL_ONE
constexpr GLenum kInitialBlendDestination = 0;  // GL_ZERO
constexpr float kInitialFogDensity = 1.0f;

struct State {
  Matrix modelview[kMaxStackDepth] = {Identity()};
  Matrix projection[kMaxStackDepth] = {Identity()};
  int modelviewDepth = 0;
  int projectionDepth = 0;
  GLenum matrixMode = GL_MODELVIEW;
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  double clearDepth = 1.0;
  WebGLDrawState draw = {0,
                         0,
                         kInitialDepthFunc,
                         kInitialBlendSource,
                         kInitialBlendDestination,
                         0,
                         kInitialFogDensity,
                         {0.0f, 0.0f, 0.0f, 0.0f}};
  bool drawing = true;  // until a clear says otherwise
  GLenum primitive = 0;
  std::vector<float> pending;  // object-space corners of the primitive being given
  std::vector<WebGLVertex> batch;
  // The batch of placings of one mesh (its corners) under one projection; empty while `batch`
  // is not, and the other way round, so that the two draw in the order they were given.
  std::vector<float> mesh;
  Matrix meshProjection{};
  std::vector<WebGLInstance> placings;
};

State& Current() {
  static State state;
  return state;
}

Matrix& Top() {
  State& s = Current();
  return s.matrixMode == GL_PROJECTION ? s.projection[s.projectionDepth]
                                       : s.modelview[s.modelviewDepth];
}

void MultiplyTop(const Matrix& by) { Top() = Multiply(Top(), by); }

void Transform(const Matrix& a, const float in[4], float out[4]) {
  for (int row = 0; row < 4; ++row) {
    out[row] =
        a.m[row] * in[0] + a.m[4 + row] * in[1] + a.m[8 + row] * in[2] + a.m[12 + row] * in[3];
  }
}

// Sets a state that changes how a batch is drawn: what is already batched goes out first.
template <typename T>
void Change(T& field, T value) {
  if (field != value) {
    Flush();
    field = value;
  }
}

void SetCapability(GLenum cap, int on) {
  WebGLDrawState& draw = Current().draw;
  switch (cap) {
    case GL_BLEND:
      Change(draw.blend, on);
      break;
    case GL_DEPTH_TEST:
      Change(draw.depthTest, on);
      break;
    case GL_FOG:
      Change(draw.fog, on);
      break;
    default:
      // GL_TEXTURE_2D among them: the program never supplies a texture image, desktop GL then
      // textures nothing, so switching texturing on changes nothing here either.
      break;
  }
}

// Whether every corner lies beyond the same one of the four sides of the view volume (x or y
// beyond +-w in clip space).
bool OutsideASide(const ClipVertex* corners, int count) {
  for (int axis = 0; axis < 2; ++axis) {
    for (const float side : {-1.0f, 1.0f}) {
      bool outside = true;
      for (int i = 0; outside && i < count; ++i) {
        outside = side * corners[i].clip[axis] > corners[i].clip[3];
      }
      if (outside) {
        return true;
      }
    }
  }
  return false;
}

// Whether every corner, taken through `toClip`, lies in front of the near plane. A corner's
// distance in front of the plane, clip z + w, is a linear function of its object-space place: its
// least over the sphere about the origin that holds every corner bounds them all, without taking
// each corner through the matrix.
bool WhollyInFront(const float (*corners)[3], int count, const Matrix& toClip) {
  float radiusSquared = 0.0f;
  for (int i = 0; i < count; ++i) {
    radiusSquared =
        std::max(radiusSquared, corners[i][0] * corners[i][0] + corners[i][1] * corners[i][1] +
                                    corners[i][2] * corners[i][2]);
  }
  float slopeSquared = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float along = toClip.m[k * 4 + 2] + toClip.m[k * 4 + 3];
    slopeSquared += along * along;
  }
  const float atOrigin = toClip.m[14] + toClip.m[15];
  return atOrigin - std::sqrt(slopeSquared * radiusSquared) >= 0.0f;
}

}  // namespace

Matrix Identity() {
  return Matrix{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                 0.0f, 1.0f}};
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix product{};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) {
        sum += a.m[k * 4 + row] * b.m[column * 4 + k];
      }
      product.m[column * 4 + row] = sum;
    }
  }
  return product;
}

int ClipNear(const ClipVertex* in, int count, ClipVertex* out) {
  int written = 0;
  for (int i = 0; i < count; ++i) {
    const ClipVertex& a = in[i];
    const ClipVertex& b = in[(i + 1) % count];
    const float da = a.clip[2] + a.clip[3];
    const float db = b.clip[2] + b.clip[3];
    if (da >= 0.0f) {
      out[written++] = a;
    }
    if ((da >= 0.0f) != (db >= 0.0f)) {
      const float t = da / (da - db);
      ClipVertex& v = out[written++];
      for (int k = 0; k < 4; ++k) {
        v.clip[k] = a.clip[k] + t * (b.clip[k] - a.clip[k]);
        v.color[k] = a.color[k] + t * (b.color[k] - a.color[k]);
      }
      v.eyeDistance = a.eyeDistance + t * (b.eyeDistance - a.eyeDistance);
    }
  }
  return written;
}

void EmitPolygon(const float (*positions)[3], int count) {
  State& s = Current();
  if (!s.drawing) {
    return;
  }
  const Matrix& modelview = s.modelview[s.modelviewDepth];
  const Matrix& projection = s.projection[s.projectionDepth];
  ClipVertex polygon[kPolygonCapacity];
  for (int i = 0; i < count; ++i) {
    const float object[4] = {positions[i][0], positions[i][1], positions[i][2], 1.0f};
    float eye[4];
    Transform(modelview, object, eye);
    Transform(projection, eye, polygon[i].clip);
    for (int k = 0; k < 4; ++k) {
      polygon[i].color[k] = s.color[k];
    }
    // Fog is taken from the eye-space depth at the vertices, as the desktop GL does.
    polygon[i].eyeDistance = std::fabs(eye[2]);
  }
  // Wholly beyond one side of the view, the polygon would be clipped away by WebGL; where placings
  // wait to be drawn, it is dropped here rather than parting them from those that follow (a cube
  // beside the eye, cut at the near plane, between cubes ahead).
  if (!s.placings.empty() && OutsideASide(polygon, count)) {
    return;
  }
  ClipVertex clipped[kPolygonCapacity];
  const int corners = ClipNear(polygon, count, clipped);
  // Drawn after the placings before it; one wholly behind the eye, which draws nothing, leaves
  // them to be drawn with those that follow.
  if (corners >= 3 && !s.placings.empty()) {
    Flush();
  }
  for (int i = 1; i + 1 < corners; ++i) {
    for (const ClipVertex* v : {&clipped[0], &clipped[i], &clipped[i + 1]}) {
      s.batch.push_back(WebGLVertex{v->clip[0], v->clip[1], v->clip[2], v->clip[3], v->color[0],
                                    v->color[1], v->color[2], v->color[3], v->eyeDistance});
    }
  }
}

void EmitMesh(const float (*corners)[3], int count) {
  State& s = Current();
  if (!s.drawing) {
    return;
  }
  const Matrix& modelview = s.modelview[s.modelviewDepth];
  const Matrix& projection = s.projection[s.projectionDepth];
  // Placed whole only where no corner can need the near-plane cut (see ClipNear): the back end's
  // renderer would otherwise cut it, and some cut a corner in the eye's plane wrongly.
  if (WebGLInstancing() == 0 || !WhollyInFront(corners, count, Multiply(projection, modelview))) {
    for (int i = 0; i + 2 < count; i += 3) {
      EmitPolygon(corners + i, 3);
    }
    return;
  }
  const float* first = corners[0];
  const bool sameMesh = s.mesh.size() == static_cast<size_t>(count) * 3 &&
                        std::equal(s.mesh.begin(), s.mesh.end(), first) &&
                        std::equal(projection.m, projection.m + 16, s.meshProjection.m);
  if (!sameMesh || !s.batch.empty()) {
    Flush();
    s.mesh.assign(first, first + static_cast<ptrdiff_t>(count) * 3);
    s.meshProjection = projection;
  }
  WebGLInstance placing{};
  std::copy(modelview.m, modelview.m + 16, placing.modelview);
  placing.red = s.color[0];
  placing.green = s.color[1];
  placing.blue = s.color[2];
  placing.alpha = s.color[3];
  s.placings.push_back(placing);
}

void Flush() {
  State& s = Current();
  if (!s.batch.empty()) {
    WebGLDraw(s.batch.data(), static_cast<int>(s.batch.size()), &s.draw);
    s.batch.clear();
  }
  if (!s.placings.empty()) {
    WebGLDrawInstances(s.mesh.data(), static_cast<int>(s.mesh.size() / 3), s.placings.data(),
                       static_cast<int>(s.placings.size()), s.meshProjection.m, &s.draw);
    s.placings.clear();
  }
}

}  // namespace fixed_function

using fixed_function::Current;
using fixed_function::Matrix;
using fixed_function::MultiplyTop;

extern "C" {

void glMatrixMode(GLenum mode) { Current().matrixMode = mode; }

void glLoadIdentity() { fixed_function::Top() = fixed_function::Identity(); }

void glPushMatrix() {
  auto& s = Current();
  int& depth = s.matrixMode == GL_PROJECTION ? s.projectionDepth : s.modelviewDepth;
  Matrix* stack = s.matrixMode == GL_PROJECTION ? s.projection : s.modelview;
  // A push past the stack's end is an error in GL that leaves the stack as it was.
  if (depth + 1 < fixed_function::kMaxStackDepth) {
    stack[depth + 1] = stack[depth];
    ++depth;
  }
}

void glPopMatrix() {
  auto& s = Current();
  int& depth = s.matrixMode == GL_PROJECTION ? s.projectionDepth : s.modelviewDepth;
  if (depth > 0) {
    --depth;
  }
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  Matrix t = fixed_function::Identity();
  t.m[12] = x;
  t.m[13] = y;
  t.m[14] = z;
  MultiplyTop(t);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length == 0.0f) {
    return;
  }
  x /= length;
  y /= length;
  z /= length;
  const double radians =
      static_cast<double>(angle) * fixed_function::kPi / fixed_function::kDegreesPerHalfTurn;
  const auto s = static_cast<float>(std::sin(radians));
  const auto c = static_cast<float>(std::cos(radians));
  const float k = 1.0f - c;
  const Matrix r{{x * x * k + c, y * x * k + z * s, x * z * k - y * s, 0.0f,  //
                  x * y * k - z * s, y * y * k + c, y * z * k + x * s, 0.0f,  //
                  x * z * k + y * s, y * z * k - x * s, z * z * k + c, 0.0f,  //
                  0.0f, 0.0f, 0.0f, 1.0f}};
  MultiplyTop(r);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  const double half = fovy / 2.0 * fixed_function::kPi / fixed_function::kDegreesPerHalfTurn;
  const double depth = zFar - zNear;
  const double sine = std::sin(half);
  // A degenerate frustum leaves the matrix as it was.
  if (depth == 0.0 || sine == 0.0 || aspect == 0.0) {
    return;
  }
  const double cotangent = std::cos(half) / sine;
  Matrix p{};
  p.m[0] = static_cast<float>(cotangent / aspect);
  p.m[5] = static_cast<float>(cotangent);
  p.m[10] = static_cast<float>(-(zFar + zNear) / depth);
  p.m[11] = -1.0f;
  p.m[14] = static_cast<float>(-2.0 * zNear * zFar / depth);
  MultiplyTop(p);
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  float* color = Current().color;
  color[0] = red;
  color[1] = green;
  color[2] = blue;
  color[3] = alpha;
}

void glBegin(GLenum mode) {
  Current().primitive = mode;
  Current().pending.clear();
}

// A quad is complete at every fourth corner; the program gives nothing else between glBegin and
// glEnd.
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  auto& s = Current();
  s.pending.insert(s.pending.end(), {x, y, z});
  const size_t corners = s.primitive == GL_QUADS ? 4 : 3;
  if (s.pending.size() == corners * 3) {
    fixed_function::EmitPolygon(reinterpret_cast<const float(*)[3]>(s.pending.data()),
                                static_cast<int>(corners));
    s.pending.clear();
  }
}

void glEnd() { Current().pending.clear(); }

void glEnable(GLenum cap) { fixed_function::SetCapability(cap, 1); }

void glBlendFunc(GLenum sfactor, GLenum dfactor) {
  auto& draw = Current().draw;
  fixed_function::Change(draw.blendSource, sfactor);
  fixed_function::Change(draw.blendDestination, dfactor);
}

void glDepthFunc(GLenum func) { fixed_function::Change(Current().draw.depthFunc, func); }

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  float* color = Current().clearColor;
  color[0] = red;
  color[1] = green;
  color[2] = blue;
  color[3] = alpha;
}

void glClearDepth(GLclampd depth) { Current().clearDepth = depth; }

void glClear(GLbitfield mask) {
  fixed_function::Flush();
  auto& s = Current();
  s.drawing = WebGLFrameWanted() != 0;
  if (!s.drawing) {
    return;
  }
  WebGLClear(mask, s.clearColor[0], s.clearColor[1], s.clearColor[2], s.clearColor[3],
             s.clearDepth);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  fixed_function::Flush();
  WebGLViewport(x, y, width, height);
}

// WebGL has no such hint, and the layer interpolates with perspective correction anyway.
void glHint(GLenum /*target*/, GLenum /*mode*/) {}

void glFogf(GLenum pname, GLfloat param) {
  // Only exponential fog is drawn, so the linear fog's start and end are kept nowhere.
  if (pname == GL_FOG_DENSITY) {
    fixed_function::Change(Current().draw.fogDensity, param);
  }
}

void glFogfv(GLenum pname, const GLfloat* params) {
  if (pname == GL_FOG_COLOR) {
    fixed_function::Flush();
    for (int k = 0; k < 4; ++k) {
      Current().draw.fogColor[k] = params[k];
    }
  } else {
    glFogf(pname, params[0]);
  }
}

}  // extern "C"
