// The fixed-function GL that WebGL lacks, for the calls cubewalk makes: matrix stacks, immediate
// mode, colour, blending, depth and exponential fog. Vertices are transformed here, on the CPU,
// and polygons are clipped against the near plane here too, as GL does before rasterising: a
// vertex exactly in the eye's plane (clip w = 0, where the floor's halves meet under the viewer)
// is drawn wrongly by some software WebGL renderers, and after clipping none reaches them.
#pragma once

#include <GL/gl.h>

#include "web/webgl.h"

namespace fixed_function {

// A column-major 4 by 4 matrix, as GL stores it.
struct Matrix {
  float m[16];
};

Matrix Identity();
Matrix Multiply(const Matrix& a, const Matrix& b);

// A vertex after the modelview matrix (eye space) and the projection (clip space).
struct ClipVertex {
  float clip[4];
  float color[4];
  float eyeDistance;
};

// Clips a convex polygon against the near plane (z >= -w in clip space), interpolating every
// attribute linearly in clip space. Returns the number of vertices written to out, at most
// count + 1; 0 when the polygon lies wholly behind the plane.
int ClipNear(const ClipVertex* in, int count, ClipVertex* out);

// Takes an object-space polygon (3 or 4 vertices) through the current matrices, colour and fog
// into the current batch, clipped and split into triangles; nothing in a frame the back end holds
// (WebGLFrameWanted, asked at each clear), whose state calls still take effect.
void EmitPolygon(const float (*positions)[3], int count);

// Takes a mesh of object-space triangles (`count` corners, three to a triangle) through the current
// matrices, colour and fog, as EmitPolygon takes each of its triangles. Where the back end draws
// instances and no corner lies behind the near plane, the mesh goes as one placing (its modelview
// and colour) of the mesh, batched with the placings of the same mesh under the same projection
// before and after it: a frame that moves the viewer changes a placing's 20 numbers rather than
// every corner's. Else, and in a frame the back end holds, as EmitPolygon.
void EmitMesh(const float (*corners)[3], int count);

// Draws and empties the current batch, of triangles or of placings: at every state change that
// affects drawing, and at the end of a frame.
void Flush();

}  // namespace fixed_function
