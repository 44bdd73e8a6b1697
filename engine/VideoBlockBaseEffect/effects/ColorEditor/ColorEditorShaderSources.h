#pragma once
// The colour editor's three fragment programs (GLSL 3.30), each drawn with the painter's
// "vsrc_tex" vertex program as one full-frame pass over "TexSrc" (unit 0):
//   temperature: temperature and tint through the fixed Temp/Tint tables;
//   lights: highlights, shadows, whites, blacks and exposure through the fixed Up/Down tables,
//     then contrast and saturation;
//   advanced: RGB curves, hue/saturation/luma curves, colour wheels, HSL qualifier entries.
// Each converts an HDR frame ("IsHDR") from scRGB to PQ-coded BT.2020 on entry and back on exit.
// A lookup T(x) reads a 256-texel nearest, clamp-to-edge 1-D table: entry floor(256 x) of 0..255.
// Uniform and sampler names are the interface with the render pass (ColorEditor).

inline constexpr const char* kColorEditorTempProgram = "ColorEditorTempProgram";
inline constexpr const char* kColorEditorLightsProgram = "ColorEditorLightsProgram";
inline constexpr const char* kColorEditorAdvancedProgram = "ColorEditorAdvancedProgram";
inline constexpr const char* kColorEditorTempLabel = "fsrc_main_color_temp";
inline constexpr const char* kColorEditorLightsLabel = "fsrc_main_color_lights";
inline constexpr const char* kColorEditorAdvancedLabel = "fsrc_main_color_advanced";

// The HSL entries the advanced program holds (its uniform arrays' length).
inline constexpr int kColorEditorMaxHSLColors = 16;

// The joined program texts, built on first use and kept for the life of the process.
const char* ColorEditorTempSource();
const char* ColorEditorLightsSource();
const char* ColorEditorAdvancedSource();
