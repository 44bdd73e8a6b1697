#pragma once
// Drawing surfaces of the text, sticker and shape effects.
//
// TextGpuSurface: one drawing pass over the GL framebuffer a frame is rendered into. MakeSurface
// saves the GL state and opens a transparent canvas of the framebuffer's size; the effect draws
// on it; Finish blends the drawn area over the framebuffer (premultiplied source-over, canvas
// top row at the framebuffer's top) and restores the GL state it saved, including the scissor
// and blend state, the program, bindings and viewport, and unbinds the samplers of units 0-15.
// Drawing with source-over equals drawing into the frame; destination-over lands under what the
// pass drew and over the video. The canvas records a pass and draws it only when it differs
// from the previous pass; an equal pass reuses the previous pixels.
// TextRasterSurface: a CPU canvas for off-screen drawing and its PNG thumbnail.
//
// Threads: a surface belongs to one effect and is used on the render thread whose GL context is
// current; MakeSurface and Finish always come in pairs.

#include <cstdint>
#include <memory>
#include <string>

#include "canvas/Canvas2D.h"

// Saved by glGetIntegerv at the start of a pass.
struct GLStateSnapshot {
  int32_t scissorTest = 0;
  int32_t scissorBox[4] = {0, 0, 0, 0};
  int32_t blend = 0;
  int32_t blendSrcRgb = 0;
  int32_t blendDstRgb = 0;
  int32_t blendSrcAlpha = 0;
  int32_t blendDstAlpha = 0;
  int32_t blendEquationRgb = 0;
  int32_t blendEquationAlpha = 0;
  // What the blend of the drawn area changes besides.
  int32_t framebuffer = 0;
  int32_t viewport[4] = {0, 0, 0, 0};
  int32_t program = 0;
  int32_t vertexArray = 0;
  int32_t arrayBuffer = 0;
  int32_t activeTexture = 0;
  int32_t texture2D = 0;
  int32_t unpackAlignment = 4;
  int32_t unpackRowLength = 0;
  int32_t unpackSkipPixels = 0;
  int32_t unpackSkipRows = 0;
};

class TextGpuSurface {
 public:
  TextGpuSurface();
  ~TextGpuSurface();
  TextGpuSurface(const TextGpuSurface&) = delete;
  TextGpuSurface& operator=(const TextGpuSurface&) = delete;

  // formatIndex: 0 RGBA8, 1 RGB10_A2, 2 RGBA16F, 3 RGBA32F (the framebuffer's format; the canvas
  // itself is 8-bit). False (state saved all the same) for a size of 0 or less or another index.
  bool MakeSurface(uint32_t fbo, int width, int height, int formatIndex);
  // The canvas of the pass; null outside one.
  canvas::Canvas2D* Canvas() const { return _canvas; }
  void Finish();

 private:
  bool EnsureProgram();
  void Compose();
  void Upload(canvas::Canvas2D& surface, const canvas::Box& box);

  std::unique_ptr<canvas::Canvas2D> _surface;  // kept between passes of one size
  canvas::Canvas2D* _canvas = nullptr;
  GLStateSnapshot _savedGL;
  uint32_t _fbo = 0;
  int _width = 0;
  int _height = 0;
  // GL objects of the compositing draw, made on first use on the pass's context.
  uint32_t _program = 0;
  uint32_t _vao = 0;
  uint32_t _vbo = 0;
  uint32_t _texture = 0;
  int _textureWidth = 0;  // the layer texture's size; 0 before the first upload
  int _textureHeight = 0;
  bool _programFailed = false;
  // The last pass's recording hash and the area its pixels fill in _texture: a pass that
  // records the same drawing blends that texture again without drawing or uploading.
  bool _reusable = false;
  uint64_t _lastHash = 0;
  canvas::Box _lastBox;
  int _lastWidth = 0;
  int _lastHeight = 0;
};

class TextRasterSurface {
 public:
  // False for a size of 0 or less.
  bool Create(int width, int height);
  canvas::Canvas2D* Canvas() const { return _surface.get(); }
  // Writes the surface scaled so its shorter side is 200 pixels as PNG, then releases it.
  // Nothing is written without a surface or path.
  void SaveThumbnail(const std::string& path);

 private:
  std::unique_ptr<canvas::Canvas2D> _surface;
  int32_t _width = 0;
  int32_t _height = 0;
};
