#pragma once
// GLPainter: the drawing service of one GL device. Every device makes one painter for its
// context on first use (GLDevice::Painter). This part holds the painter's GL resources: its
// framebuffer object, the two fixed vertex arrays over the process-wide quad and line
// buffers, named vertex arrays and framebuffer objects, the pool of temporary framebuffer
// objects, and the registry of named programs whose shader objects all painters share
// through GlobalOpenGL. Drawing operations bind their program for the call, look uniforms up
// by name, bind input textures to units from 0 and draw into whatever framebuffer the caller
// bound.
//
// Threads: only the thread on which the device's context is current (the device's binding).
// Ownership: the painter owns its vertex arrays, framebuffer objects and the programs of its
// fixed slots; programs registered by name with SetSpecificProgram stay their maker's. Shader
// objects and the two shared vertex buffers live as long as the process.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/PairF.h"
#include "Base/ValueKey.h"

class ColorParameter;
class PlayerColorF;
class FrameBufferObject;
class GlobalOpenGL;
class Texture2D;
struct CanvasInfo;
struct FrameOrientation;
struct SkiaInfo;
struct OpenCLInfo;
namespace cv::ocl {
class Context;
}
struct SkiaDirectContext;
namespace canvas {
class Canvas2D;
class Typeface;
}

// Scale (relative to the target) that makes a w x h rectangle, turned by the angle about its
// centre, cover a W x H target.
PairF RotatedCoverScale(const PairF& rectangle, const PairF& target, float angleDegrees);
// Scale kernel for a display ratio (display pixels per texel): 0 nearest for an exact 1:1
// draw, 2 box average, 4 triangular bicubic, 3 bilinear, 6 B-spline bicubic.
int ChooseScaleFilter(bool exact, float ratio);
// Row-major 3 x 3 texture-coordinate matrix for RenderAffineTransform: maps u to
// (0.5, 0.5) + S(1 / second) R(angle) S(1 / first) S(second) (u - offset).
void AffineTextureMatrix(const PairF& offset, const PairF& first, const PairF& second, float angle, float out[9]);

class GLPainter {
 public:
  // Needs the device's context current.
  explicit GLPainter(GlobalOpenGL* registry);
  virtual ~GLPainter();
  GLPainter(const GLPainter&) = delete;
  GLPainter& operator=(const GLPainter&) = delete;

  FrameBufferObject* FBO() const { return fbo_; }

  // The named program, linked on first request from shaders shared by key (compiled once per
  // process). With any source or key null it is a pure lookup (0 when unknown, nothing
  // stored). A failed link is remembered as 0 for the name.
  unsigned int GetProgram(const std::string& name, const char* vertexKey, const char* vertexSource,
                          const char* fragmentKey, const char* fragmentSource);
  // Registers a program built elsewhere; the name must be new and the program not 0 (a
  // programming error otherwise, which stops the process).
  void SetSpecificProgram(const std::string& name, unsigned int program);

  // Copies the texture's plane 0 onto the whole bound target.
  void DrawTexture(Texture2D* texture, bool linear);

  // The quad's vertex array (positions at attribute 0, texture coordinates at 1).
  unsigned int VAO() const { return rectVAO_; }
  unsigned int LineVAO() const { return lineVAO_; }
  unsigned int NamedVAO(const std::string& name);
  FrameBufferObject* NamedFBO(const std::string& name);
  FrameBufferObject* NewTempFBO();
  // Marks one of the painter's temporary objects released (true); it is destroyed at the next
  // PurgeTempFBOs, never during the pass that released it.
  bool ReleaseTempFBO(FrameBufferObject* fbo);
  void PurgeTempFBOs();

  // Camera of the transform programs: "projection" and "view" for the aspect ratio.
  void SetProjectionView(unsigned int program, float aspect);
  // "projection", "view" and "model" showing a frame upright: turned by its rotation,
  // mirrored by its flip, filling the target. Without an orientation all are the identity.
  // A rotation of 90 or 270 degrees swaps the record's width and height.
  void ApplyFrameGeometry(unsigned int program, FrameOrientation* geometry);

  // Export-side conversion of the RGBA canvas into one plane of a YUV(A) frame; plane 0-6:
  // Y, U, V, alpha, semi-planar Y, semi-planar UV, packed AYUV. convMatrix is RGB-to-YUV
  // column-major; colorMappingMatrix (column-major) applies to HDR sources. flipY reads the source
  // upside down, texel for texel as a nearest-sampled flipped copy of it. Ends with glFinish.
  void ToYUVA(unsigned int source, bool hdr, int outputBitsMinus8, const float convMatrix[16],
              const float colorMappingMatrix[9], int plane, bool flipY = false);
  void ToYPlane(unsigned int source, bool hdr, int bitsMinus8, const float conv[16], const float mapping[9]);
  void ToUPlane(unsigned int source, bool hdr, int bitsMinus8, const float conv[16], const float mapping[9]);
  void ToVPlane(unsigned int source, bool hdr, int bitsMinus8, const float conv[16], const float mapping[9]);
  void ToAlphaPlane(unsigned int source, bool hdr, int bitsMinus8, const float conv[16], const float mapping[9]);
  void ToSemiPlanarY(unsigned int source, bool hdr, int bitsMinus8, const float conv[16], const float mapping[9]);
  void ToSemiPlanarUV(unsigned int source, bool hdr, int bitsMinus8, const float conv[16], const float mapping[9]);
  void ToAYUV(unsigned int source, bool hdr, int bitsMinus8, const float conv[16], const float mapping[9]);
  // Draws the texture with its channels reversed (RGBA to ABGR); nothing for name 0.
  void ToARGB(unsigned int source);

  // Draws the texture converted from the input colour description (null: the HDR or SDR
  // output description by the texture's format) into the output description, over the whole
  // bound target, turned by the orientation.
  void NormalizeToRGBA(Texture2D* texture, ColorParameter* input, ColorParameter* output,
                       FrameOrientation* geometry);
  // A step of a caller's own on the normalised colour, in the same pass: source is GLSL 3.30 that
  // declares its uniforms and defines vec4 NormalizedStage(vec4 colour), whose answer is drawn;
  // name tells its programs apart. bind runs with the program in use and the painter's own
  // textures bound on the units below firstUnit; release runs after the draw with the same unit,
  // to unbind what bind bound.
  struct NormalizeStage {
    std::string name;
    std::string source;
    std::function<void(unsigned int program, int firstUnit)> bind;
    std::function<void(int firstUnit)> release;
  };
  // False when nothing was drawn (no program, or the texture's fence could not be waited on).
  bool NormalizeToRGBA(Texture2D* texture, ColorParameter* input, ColorParameter* output,
                       FrameOrientation* geometry, const NormalizeStage* stage);
  void ConvertColor(Texture2D* source, const FrameOrientation* orientation, ColorParameter* colours, bool hdr);
  void ConvertToCanvas(Texture2D* source, const FrameOrientation* orientation, ColorParameter* colours);
  void ConvertToSDR(Texture2D* source, const FrameOrientation* orientation, ColorParameter* colours);
  void ConvertToScreen(Texture2D* source, const FrameOrientation* orientation, ColorParameter* colours);
  // Process-wide output descriptions, written at start-up only.
  static ColorParameter* SDROutputColorParameter();
  static void SetSDROutputColorParameter(ColorParameter* parameter);
  static ColorParameter* HDROutputColorParameter();
  static void SetHDROutputColorParameter(ColorParameter* parameter);

  // Primitives, drawn into the bound target. Points are normalised target coordinates (y up),
  // lengths target pixels, targetSize the target's (width, height) in pixels.
  void DrawPureColor(const PlayerColorF& colour);
  void DrawGradiantColor(int angleDegrees, const PlayerColorF& begin, const PlayerColorF& end);
  void DrawPoint(const PairF& centre, const ValueKey& radius, const PairF& targetSize, float r, float g, float b);
  void DrawRing(const PairF& centre, const ValueKey& radius, const ValueKey& ringWidth, const ValueKey& antiWidth,
                const PairF& targetSize, const PlayerColorF& colour);
  void DrawLine(const PairF& start, const PairF& end, const ValueKey& width, const ValueKey& antiWidth,
                const PairF& targetSize, const PlayerColorF& colour);
  void DrawDotLine(const PairF& start, const PairF& end, const ValueKey& dash, const ValueKey& gap,
                   const PairF& targetSize, const PlayerColorF& dashColour, const PlayerColorF& gapColour);
  void DrawRect(const PairF& centre, float width, float height, const ValueKey& angle, const ValueKey& antiWidth,
                const PairF& targetSize, const PlayerColorF& colour);
  void DrawRectColorSeparation(const PairF& centre, float width, float height, const ValueKey& angle,
                               const ValueKey& antiWidth, const PairF& targetSize, const PlayerColorF& colour1,
                               const PlayerColorF& colour2);
  void DrawArc(const PairF& quadCentre, float quadWidth, float quadHeight, const PairF& circleCentre, float radius,
               const ValueKey& angle, const PairF& targetSize, const PlayerColorF& colour);
  void DrawAntiEdges(const PairF& p, const PairF& q, const PairF& r, const PairF& s, const PairF& quadSize,
                     unsigned int texture, const PairF& textureSize);
  void DrawAntiEdge(const PairF& start, const PairF& end, const PairF& border, unsigned int texture, bool extend,
                    float outer, const PairF& targetSize);
  void RenderTransparent(unsigned int texture, float alpha);
  void RenderGrayToAlpha(unsigned int texture);

  // Transforms and scaling.
  bool RenderTextureMatrix(Texture2D* texture, const PairF& centre, const PairF& size, const ValueKey& rotation,
                           const CanvasInfo& canvas, const ValueKey& extraAlpha, bool smooth);
  // The named program of a scale kernel (index 1 for an unknown one). The kernels read texels
  // with texelFetch, except the box average (2), which samples and wants linear filtering.
  unsigned int ScaleProgram(int filterIndex);
  unsigned int ScaleProgramFor(bool exact, float ratio);
  // Turned clockwise by a multiple of 90 degrees, mirrored first; another angle is logged and
  // refused (false).
  bool RenderTransform(Texture2D* texture, bool flipX, bool flipY, int rotation);
  bool RenderCropper(Texture2D* texture, int x, int y, int width, int height, bool linear);
  bool RenderCropperRect(Texture2D* texture, const PairF& centre, const PairF& size, const ValueKey& rotation,
                         bool linear);
  // The "Cropper" program of the two crop renderers ("iMatrix", "TexSrc"); 0 when it cannot be built.
  unsigned int CropperProgram();
  bool RenderAffineTransform(Texture2D* texture, const float matrix[9], int interpolationType);

  // Blending, masks and overlays.
  void Blend(Texture2D* base, Texture2D* blend, int mode, const ValueKey& opacity);
  // Blend's formulas as GLSL 3.30 text for another fragment program: the uniform "uOpacity" and
  // vec4 BlendLayers(vec4 base, vec4 layer) with the mode and HDR switch as constants (a mode
  // outside 1 to 24 is normal). It declares the globals B, L and o.
  static std::string BlendFunctionSource(int mode, bool hdr);
  void BlendMask1(unsigned int base, unsigned int blend, unsigned int mask);
  void BlendMask2(unsigned int base, unsigned int mask, bool reverse = false);
  void BlendMask3(unsigned int base, unsigned int mask, bool reverse, const float highlight[4]);
  void MergeRGBA(Texture2D* colour, Texture2D* alpha);
  void SplitToAlpha(Texture2D* source, bool linear);
  void DrawAlphaGrid(int interval, const float colour0[4], const float colour1[4]);
  void DrawAlphaGrid2(const PairF& centre, const PairF& size, int interval, const float colour0[4],
                      const float colour1[4]);
  void DrawPixelLine(Texture2D* source, const PairF& centre, const PairF& size, const ValueKey& scaleRatio);

  // 2D drawing on a framebuffer object, in its pixels with a top-left origin. InitSkia makes a
  // surface over the object (null: the painter's own), kept while the object's size, name and
  // attached texture stay; outside a layer every drawing operation blends what it drew over the object
  // (so 2D and GL drawing stack in call order), leaves no sampler bound on units 0 to 15 and
  // GL_BLEND disabled, and answers false without a surface. An invalid main colour draws
  // opaque white; a valid second colour dashes strokes in two colours (phases 0 and 7.5) or
  // outlines fills with a hairline. Angles are radians, clockwise on screen.
  bool InitSkia(FrameBufferObject* fbo = nullptr);
  void ReleaseSurface();
  // A layer gathers the 2D operations up to EndSkiaLayer into one picture, blended over the
  // object once instead of once per operation. The layer is kept by owner: when the owner's
  // next layer records the same operations on a surface of the same size, the kept picture is
  // blended again without drawing or uploading anything. GL drawing of one's own inside a layer
  // must end it first (it would otherwise land under the layer). Ending without an open layer
  // does nothing.
  void BeginSkiaLayer(const void* owner);
  void EndSkiaLayer();
  bool InSkiaLayer() const;
  // Layers drawn and uploaded anew so far (not the ones blended again from their kept picture).
  uint64_t SkiaLayerUploads() const { return skiaLayerUploads_; }
  SkiaDirectContext* SkiaContext() const;
  canvas::Canvas2D* SkiaCanvas() const;
  bool SkiaDrawLine(const PairF& start, const PairF& end, const ValueKey& width, const PlayerColorF& colour,
                    const PlayerColorF& second);
  bool SkiaStrokePolyline(const std::vector<PairF>& points, const ValueKey& width, const PlayerColorF& colour,
                          const PlayerColorF& second);
  bool SkiaDrawPolylines(const std::vector<std::vector<PairF>>& lines, const ValueKey& width,
                         const PlayerColorF& colour, const PlayerColorF& second);
  bool SkiaDrawCircle(const PairF& centre, const ValueKey& radius, const PlayerColorF& colour,
                      const PlayerColorF& second);
  bool SkiaDrawRotatedOval(const ValueKey& x, const ValueKey& y, const ValueKey& width, const ValueKey& height,
                           const ValueKey& angle, const PlayerColorF& colour, const PlayerColorF& second);
  // x of 0 becomes 1, in the caller's value too; the outline spans width - 1 by height - 1.
  bool SkiaDrawRect(ValueKey& x, const ValueKey& y, const ValueKey& width, const ValueKey& height,
                    const ValueKey& angle, const PlayerColorF& colour, const PlayerColorF& second, int strokeWidth,
                    int dashOn, int dashOff);
  // Segments of 2 to 4 points: a line, a quadratic, a cubic; another count is logged and skipped.
  bool SkiaRenderBezier(const std::vector<std::vector<PairF>>& segments, const PlayerColorF& colour,
                        const PlayerColorF& second);
  bool SkiaFillRect(const ValueKey& x, const ValueKey& y, const ValueKey& width, const ValueKey& height,
                    const ValueKey& angle, const PlayerColorF& fill, const PlayerColorF& outline);
  bool SkiaDrawOval(const ValueKey& x, const ValueKey& y, const ValueKey& width, const ValueKey& height,
                    const PlayerColorF& fill, const PlayerColorF& outline);
  // Fewer than 3 points: false, list unchanged. Otherwise the list is closed (the first point
  // appended) even without a surface.
  bool SkiaDrawPolyline(std::vector<PairF>& points, const PlayerColorF& fill, const PlayerColorF& outline);
  bool SkiaDrawDisc(const PairF& centre, const ValueKey& radius, const PlayerColorF& fill,
                    const PlayerColorF& outline);

  // Single lines of UTF-8 text, one glyph per code point. Sizes are pixels; a null typeface is
  // the default sans. The whole text is measured (drawing stops at a zero byte). Measuring needs
  // no surface.
  static int SkiaTextWidth(const std::string& text, const ValueKey& size,
                           const std::shared_ptr<canvas::Typeface>& typeface);
  // Height of the text's ink bounds, truncated.
  static int SkiaTextHeight(const std::string& text, const ValueKey& size,
                            const std::shared_ptr<canvas::Typeface>& typeface);
  // The largest size (bisection over 0..300, within 1) at which the text in "Tahoma" (fontconfig's
  // match) is at most targetWidth wide.
  static int SkiaFitFontSize(const std::string& text, int targetWidth);
  // point is (x, baseline); alignment 2 ends the text at x, 4 centres it there, else it starts at
  // x. outline above size 12 strokes the glyphs in black with the colour's alpha.
  bool SkiaDrawText(const std::string& text, const ValueKey& size, const PairF& point, int alignment, bool outline,
                    const PlayerColorF& colour, const std::shared_ptr<canvas::Typeface>& typeface);
  // Clipped to the rectangle. Flags: 4 centres horizontally, else 2 aligns right; 8 puts the
  // baseline one size below the top, else 16 on the bottom edge, else the text is centred.
  bool SkiaDrawTextInRect(const std::string& text, const ValueKey& size, const PairF& topLeft, const PairF& extent,
                          int flags, const PlayerColorF& colour, const std::shared_ptr<canvas::Typeface>& typeface);

  // OpenCV's OpenCL on this painter's thread. There is no GL sharing here: the context is made on
  // the OpenCL CPU device and data goes through host memory (cv::UMat). The first call makes the
  // attempt, whatever its outcome; true only for the call that made a context. Nothing in the
  // engine calls these yet.
  bool InitOpenCLContext();
  // True when a context was released; the painter may then set one up again.
  bool ReleaseOpenCLContext();
  std::shared_ptr<cv::ocl::Context> OpenCLContext() const;
  bool IsOpenCLReady() const;

  // Vertex and fragment sources of the plain copy program.
  static const char* const kVertexTexSource;
  static const char* const kFragmentTexSource;

 private:
  GlobalOpenGL* registry_;
  FrameBufferObject* fbo_ = nullptr;  // owned
  unsigned int rectVAO_ = 0;
  unsigned int lineVAO_ = 0;
  std::map<std::string, unsigned int> namedVAOs_;
  std::map<std::string, FrameBufferObject*> namedFBOs_;  // owned
  std::map<FrameBufferObject*, bool> tempFBOs_;           // owned; true once released
  // The painter's own programs, filled on first use of their operation; the first sixteen
  // are owned, the last nine copy named programs.
  std::array<unsigned int, 25> programSlots_{};
  std::map<std::string, unsigned int> programs_;

  SkiaInfo* skia_ = nullptr;  // owned; made by the first InitSkia
  uint64_t skiaLayerUploads_ = 0;
  std::shared_ptr<OpenCLInfo> openCL_;
  void DestroySkia();
  // Blends the surface's touched area over the target and hands GL state back.
  void EndSkiaDraw();
  // Blends the part of the texture's picture given by box (canvas pixels, top-left origin) over
  // the surface's framebuffer at the box's place.
  void BlendSkiaBox(unsigned int texture, int x, int y, int width, int height);

  // The program of a fixed slot, linked from shared shaders on first use; 0 (and tried again
  // next time) when it cannot be built.
  unsigned int SlotProgram(int slot, const char* label, const char* vertexKey, const char* vertexSource,
                           const char* fragmentKey, const char* fragmentSource);
};
