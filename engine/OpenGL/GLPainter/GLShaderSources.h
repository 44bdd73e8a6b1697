#pragma once
// The painter's built-in fragment sources that are assembled from shared pieces. Each text
// is built once, on first use, and kept for the life of the process; pieces named alike are
// one and the same text in every source that uses them.
//
// Built so far: the eight scale programs (a scale header, a sampling piece, and a shared main
// whose taps are centred on texels so a picture keeps its place). Threads: any.

#include <string>

constexpr int kScaleFilterCount = 8;

// Filter index 0..7 -> "Scale_Nearest", "Scale_Linear", "Scale_LinearEx", "Scale_BiLinear",
// "Scale_BiCubic_Triangular", "Scale_BiCubic_Bell", "Scale_BiCubic_BSpline",
// "Scale_BiCubic_CatMullRom"; any other index is treated as 1 (linear).
const char* ScaleProgramName(int filterIndex);
// The fragment shader's key in the registry's shared-shader store ("fsrc_scale_Nearest", ...).
const char* ScaleShaderKey(int filterIndex);
const std::string& ScaleShaderSource(int filterIndex);
