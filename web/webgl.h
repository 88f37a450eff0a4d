// What the fixed-function layer asks of WebGL: a clear, a viewport, one draw of a batch of
// triangles already in clip space, and, where the back end can, one draw of a mesh at each of its
// placings. The browser build gets these from webgl.js; the layer's own tests record them instead.
#pragma once

#include <GL/gl.h>

#include <cstddef>

extern "C" {

// One vertex of a batch: clip-space position, colour, and the eye distance that fog is taken from.
struct WebGLVertex {
  float x, y, z, w;
  float red, green, blue, alpha;
  float eyeDistance;
};

// The state a batch is drawn with; fog applies when fogDensity > 0 is meant and fog is on.
struct WebGLDrawState {
  int blend;
  int depthTest;
  GLenum depthFunc;
  GLenum blendSource;
  GLenum blendDestination;
  int fog;
  float fogDensity;
  float fogColor[4];
};

// One placing of a mesh drawn whole (WebGLDrawInstances): the modelview matrix it is placed with
// (column-major, as GL keeps it) and its colour.
struct WebGLInstance {
  float modelview[16];
  float red, green, blue, alpha;
};

// Asked at the start of every frame (its clear): nonzero when the frame is to be drawn now. The
// browser draws a frame only when it can show it; a frame asked for at another time is held, and
// the back end sees that the program draws it again when the browser can.
int WebGLFrameWanted(void);
void WebGLClear(GLbitfield mask, float red, float green, float blue, float alpha, double depth);
void WebGLViewport(int x, int y, int width, int height);
void WebGLDraw(const WebGLVertex* vertices, int count, const WebGLDrawState* state);
// Nonzero when the back end draws instances: then the layer may hand it a mesh that lies wholly in
// front of the near plane as its object-space corners (three floats each, `cornerCount` of them,
// in triangles) and the placings it is drawn at, in order, all through one `projection`
// (column-major); the back end takes each corner through the placing's modelview and the
// projection, and the fog from the eye-space depth, as the layer does for a batch.
int WebGLInstancing(void);
void WebGLDrawInstances(const float* corners, int cornerCount, const WebGLInstance* instances,
                        int count, const float* projection, const WebGLDrawState* state);
}

// webgl.js reads these by offset.
static_assert(sizeof(WebGLVertex) == 36, "a vertex is nine floats");
static_assert(sizeof(WebGLInstance) == 80, "an instance is twenty floats");
static_assert(offsetof(WebGLDrawState, fogDensity) == 24 &&
                  offsetof(WebGLDrawState, fogColor) == 28,
              "webgl.js reads the draw state by these offsets");
