#pragma once
// Projection, view and model matrices of a block on the GL canvas (column-major, as GL takes
// them), and their placement of the unit quad. The camera looks from (0, 0, 1) at the origin
// with a 90-degree vertical field of view, so the plane z = 0 shows x in [-aspect, aspect]
// and y in [-1, 1].

#include <array>

#include "Base/PairF.h"
#include "Base/ValueKey.h"

struct CanvasInfo;

struct MVPMatrices {
  MVPMatrices();

  bool valid;
  std::array<float, 16> projection;
  std::array<float, 16> view;
  std::array<float, 16> model;
};

// Sets the "projection", "view" and "model" uniforms of the program in use when the record
// is valid; returns the valid flag.
bool ApplyMVPUniforms(const MVPMatrices& matrices, unsigned int program);

// Camera of the canvas for an aspect ratio (width / height).
void SetCameraMatrices(MVPMatrices& matrices, float aspect);

// Places the unit quad on the block: centre normalised on the canvas (y up, GL's
// convention), size relative to the canvas, rotation in radians (clockwise on screen).
// Invalid for a canvas without area or a zero size component.
MVPMatrices CalcBlockMVP(const CanvasInfo& canvas, const PairF& centre, const PairF& size, const ValueKey& rotation,
                         bool inverseOrder);
