#pragma once
// Helpers shared by the painter's drawing files: slot numbers of the fixed programs, uniform
// setters that skip uniforms the program lacks, sampler binding with its debug log line, the
// camera and the vertex sources. Internal to engine/OpenGL/GLPainter.

#include <array>

class Texture2D;

namespace painter {

// The painter's fixed program slots, in their order.
enum ProgramSlot : int {
  kProInputTransf = 0,
  kProInputTransfVT,
  kProToARGB,
  kProToYUVA,
  kProPureColor,
  kProGradiantColor,
  kProPoint,
  kProRing,
  kProLine,
  kProDotLine,
  kProRect,
  kProRectColorSeparation,
  kProArc,
  kProAnti,
  kProTransparent,
  kProGrayToAlpha,
  kProBlend,
  kProBlendMask1,
  kProBlendMask2,
  kProBlendMask3,
  kProMergeRGBA,
  kProSplitToAlpha,
  kProAlphaGrid,
  kProAlphaGrid2,
  kProPixelLine,
};

extern const char* const kVertexTransformSource;

void SetInt(unsigned int program, const char* name, int value);
void SetFloat(unsigned int program, const char* name, float value);
void SetVec2(unsigned int program, const char* name, float x, float y);
void SetVec3(unsigned int program, const char* name, const float* values);
void SetVec4(unsigned int program, const char* name, const float* values);
void SetMat3(unsigned int program, const char* name, const float* values, bool transpose);
void SetMat4(unsigned int program, const char* name, const float* values);

// Binds a GL texture name to GL_TEXTURE_2D on the unit and points the sampler at it; a
// sampler the program lacks is logged at debug level with the program's label and the
// texture is not bound. True when bound.
bool BindSampler(unsigned int program, const char* label, const char* sampler, int unit, unsigned int texture);
// The same for plane 0 of a texture through Texture2D::BindToSampler.
bool BindTextureSampler(unsigned int program, const char* label, const char* sampler, int unit, Texture2D* texture);
// Unbinds GL_TEXTURE_2D on units 0 to count - 1 and leaves unit 0 active.
void UnbindUnits(int count);

// The painter's camera for an aspect ratio, as column-major matrices.
void Camera(float aspect, std::array<float, 16>& projection, std::array<float, 16>& view);

}  // namespace painter
