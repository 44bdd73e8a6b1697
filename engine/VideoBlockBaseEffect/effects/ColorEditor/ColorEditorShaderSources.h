#pragma once
// The colour editor's fragment program (GLSL 3.30), drawn with the painter's "vsrc_tex" vertex
// program as one full-frame pass over "TexSrc" (unit 0). The settings that are active at a frame
// pick the features compiled in, so a pixel runs only the steps that change it, in this order:
//   temperature and tint through the fixed Temp/Tint tables;
//   highlights, shadows, whites, blacks and exposure through the fixed Up/Down tables, then
//     contrast and saturation;
//   RGB curves, hue/saturation/luma curves, colour wheels, HSL qualifier entries (or the
//     qualifier test view).
// An HDR frame is converted from scRGB to PQ-coded BT.2020 on entry and back on exit; an SDR
// picture on the half-float canvas (SDR_LIGHT) to its BT.709 signal and back.
// A lookup T(x) reads entry floor(256 x) of a 256-entry table, clamped to 0..255. The per-frame
// tables and constants are worked out on the CPU (ColorEditor) and passed as uniforms; their
// names are the interface with the render pass.

#include <string>

// Feature bits of ColorEditorProgramSource, in the order of their "#define" names.
enum ColorEditorFeature : unsigned int {
  kColorEditorHDR = 1u << 0,
  kColorEditorTemperature = 1u << 1,
  kColorEditorTint = 1u << 2,
  kColorEditorLightTables = 1u << 3,
  kColorEditorContrast = 1u << 4,
  kColorEditorSaturation = 1u << 5,
  kColorEditorMasterCurve = 1u << 6,
  kColorEditorChannelCurves = 1u << 7,
  kColorEditorHueCurves = 1u << 8,
  kColorEditorLumSatCurve = 1u << 9,
  kColorEditorSatSatCurve = 1u << 10,
  kColorEditorWheel = 1u << 11,
  kColorEditorHSL = 1u << 12,
  kColorEditorHSLTest = 1u << 13,
  // An entry's band with its fall-offs spans more than a full turn (360 degrees, 100 percent).
  kColorEditorHSLWide = 1u << 14,
  // A half-float frame holding an SDR picture as display light (see ColorEditor): graded as its
  // 8-bit signal, what lies beyond the R'G'B' cube carried past the grade. Never with HDR.
  kColorEditorSDRLight = 1u << 15,
};
inline constexpr int kColorEditorFeatureCount = 16;

// Program and shader names are this prefix, the feature bits and the HSL entry count.
inline constexpr const char* kColorEditorProgram = "ColorEditorProgram";
inline constexpr const char* kColorEditorLabel = "fsrc_main_color_editor";

// The HSL entries the program holds (its uniform arrays' length).
inline constexpr int kColorEditorMaxHSLColors = 16;

// The program text with the given features and hslCount HSL entries (0 to 16; the qualifier test
// view reads entry 0 alone).
std::string ColorEditorProgramSource(unsigned int features, int hslCount);

// The one-pass program for the rest of the editor's work on "TexSrc" (unit 0): with table, each
// 8-bit colour is replaced by its entry in the 256^3 RGBA8 3-D texture "Table" (red fastest),
// alpha passing through; with a blend mode (0 to 24; -1 for none), the colour "BlendColour" is
// then blended as the painter's Blend does with opacity "uOpacity": over the picture when upper,
// else under it.
inline constexpr const char* kColorEditorLookupProgram = "ColorEditorLookupProgram";
inline constexpr const char* kColorEditorLookupLabel = "fsrc_main_color_editor_lookup";
// sdrLight: the frame is an SDR picture on the half-float canvas, blended as its signal (as
// SDR_LIGHT above); hdr is then ignored.
std::string ColorEditorLookupSource(bool table, int blendMode, bool upper, bool hdr, bool sdrLight = false);
