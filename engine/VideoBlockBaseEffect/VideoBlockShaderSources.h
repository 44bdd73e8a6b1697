#pragma once
// Shader texts the single-pass effects of the video-block module share. They all draw the
// painter's full-target quad with its "vsrc_tex" vertex program (GLPainter::kVertexTexSource:
// clip-space positions handed through, texture coordinates as texuv).
//
// The HDR prelude lets a fragment program work on HDR frames in a perceptual space: with the
// uniform IsHDR set, samples are taken from linear scRGB (BT.709 primaries, 1.0 = 80 cd/m2) to
// BT.2020 primaries encoded with the PQ curve (scRGBToBt2020), worked on, and brought back
// (Bt2020ToscRGB); alpha is never converted. Negative components (colours outside BT.2020) are
// clamped at 0 before PQ's powers, which are undefined for them.

#include <string>

inline constexpr const char* kVertexTexName = "vsrc_tex";

// "float SDRWhite = 203.0;" and the prelude body: the IsHDR uniform, the PQ constants, the
// primaries matrices and linearPQ, delinearPQ, ColorMapBt709ToBt2020, ColorMapBt2020ToBt709,
// scRGBToBt2020 and Bt2020ToscRGB, then the YUV matrices RGB2YUV709 / YUV2RGB709 (full range,
// chroma centred at 0.502) and RGB2YUV2020 / YUV2RGB2020 (limited range).
extern const char* const kHDRPreludeSource;

// header (the "#version 330" line, inputs, outputs, uniforms), the prelude, then body. Effects
// keep the result for the life of the process.
std::string ComposeHDRFragmentSource(const char* header, const char* body);
