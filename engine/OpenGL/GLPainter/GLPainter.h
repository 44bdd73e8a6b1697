#pragma once
// GLPainter: the device's drawing programs, each drawing one texture into the bound
// framebuffer. Declared with what the frame classes and render targets use; the GL runtime
// builds it, and until then every drawing operation throws.
//
// Threads: the device's GL thread only.

#include "Base/PairF.h"
#include "Base/ValueKey.h"

class ColorParameter;
class FrameBufferObject;
class Texture2D;
struct CanvasInfo;
struct FrameOrientation;

class GLPainter {
 public:
  GLPainter();
  virtual ~GLPainter();

  GLPainter(const GLPainter&) = delete;
  GLPainter& operator=(const GLPainter&) = delete;

  // The painter's framebuffer; may be null.
  FrameBufferObject* FBO();
  // Draws source with the orientation's size, rotation and flip, converted from the colour
  // parameters to the HDR or SDR canvas colour space.
  void ConvertColor(Texture2D* source, const FrameOrientation* orientation, ColorParameter* colours, bool hdr);
  // Draws colour with its alpha taken from the second texture.
  void MergeRGBA(Texture2D* colour, Texture2D* alpha);
  // Draws the region of the texture over the whole framebuffer.
  bool RenderCropper(Texture2D* texture, int x, int y, int width, int height, bool flag);
  // Draws the texture rotated by a multiple of 90 degrees.
  bool RenderTransform(Texture2D* texture, bool flipX, bool flipY, int degrees);
  // Draws the texture placed by anchor, scale and angle on a canvas; anchor (0.5, 0.5), scale
  // (1, 1), angle 0 and the framebuffer's size fill the framebuffer.
  bool RenderTextureMatrix(Texture2D* texture, const PairF& anchor, const PairF& scale, const ValueKey& angle,
                           const CanvasInfo& canvas, const ValueKey& opacity, bool flag);
};
