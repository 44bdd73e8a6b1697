#pragma once
// Projection, view and model matrices of one block draw (GLM column-major, as GL takes them),
// the function that places a block rectangle on a canvas, and the small value helpers the
// renderers and on-screen controls share.
//
// The block is always the quad (-1, -1)..(1, 1) in the plane z = 0; the camera looks from
// (0, 0, 1) at the origin with a 90-degree vertical field of view, so that plane shows x in
// [-aspect, aspect] and y in [-1, 1]. Canvas positions are normalised with y up: centre y = 0 is
// clip y = -1.
// Threads: value types and free functions; ApplyMVPUniforms needs a current GL context.

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "Base/PairF.h"
#include "Base/ValueKey.h"

struct CanvasInfo;

struct GLMatrix {
  GLMatrix() = default;
  GLMatrix(const GLMatrix&) = default;
  GLMatrix& operator=(const GLMatrix&) = default;

  // projection x view x model: quad coordinates to clip space.
  glm::mat4 matrix() const { return projection * view * model; }

  bool valid = true;  // false: the canvas or the block has no area; the matrices are identity
  glm::mat4 projection{1.0f};
  glm::mat4 view{1.0f};
  glm::mat4 model{1.0f};
};

// Sets the "projection", "view" and "model" uniforms of program when the record is valid and
// returns the valid flag; an invalid record touches no GL state.
bool ApplyMVPUniforms(const GLMatrix& matrices, unsigned int program);

// Camera of the canvas for an aspect ratio (width / height).
void SetCameraMatrices(GLMatrix& matrices, float aspect);

// Matrices of a block on a canvas. centre: normalised canvas position; size: fractions of the
// canvas width and height, a negative component mirrors; rotation: radians, counter-clockwise
// with y up. inverse: the matrices that draw the canvas as seen from the block rectangle, so the
// rectangle fills the viewport (crop). Invalid, with identity matrices, on an invalid canvas or
// a size component within tolerance of 0.
GLMatrix CalcBlockMVP(const CanvasInfo& canvas, const PairF& centre, const PairF& size, const ValueKey& rotation,
                      bool inverse);

float ValueKeyToFloat(const ValueKey& value);
// Degrees to float radians.
float ValueKeyToRadians(const ValueKey& degrees);
glm::vec2 MakeVec2(const ValueKey& x, const ValueKey& y);
glm::vec3 MakeVec3(const ValueKey& x, const ValueKey& y, const ValueKey& z);
glm::vec4 MakeVec4(const ValueKey& x, const ValueKey& y, const ValueKey& z, const ValueKey& w);

// Whether b lies within 5 x tolerance of a along both axes once the differences are multiplied
// by scale (strict, tolerant comparisons): with the canvas size as scale and the canvas scale as
// tolerance, two normalised points within five view pixels of each other.
bool PointsWithinTolerance(const PairF& scale, const ValueKey& tolerance, const PairF& a, const PairF& b);
