#pragma once
// The drawing steps the module's single-pass effects share: an output canvas of the input's
// size, the input bound for neighbourhood reads, uniforms by name and the full-target quad.
// Threads: the render thread with the device's context current.

#include <memory>

class FrameBufferObject;
class GLDevice;
class GLPainter;
class VideoFrame;

// A temporary frame of the device holding a fresh canvas texture of the input texture's size;
// null when the device gives none or the canvas cannot be made.
std::shared_ptr<VideoFrame> NewCanvasFrame(GLDevice* device, const VideoFrame& input);

// What every single-pass effect draws with: the device's painter, its framebuffer and a new
// output canvas for input. output is null when any of them is missing; the effect then hands
// its input on.
struct CanvasDraw {
  GLPainter* painter = nullptr;
  FrameBufferObject* fbo = nullptr;
  std::shared_ptr<VideoFrame> output;
};
CanvasDraw PrepareCanvasDraw(GLDevice* device, const VideoFrame& input);

// Binds the input texture's plane (TextureId(4)) to the unit with clamp-to-edge wrapping and the
// given filter for as long as it lives, then puts the texture's own sampling back: effects
// read beyond the frame edge, and every reader must find the edge texel there, not a mirror.
class EdgeClampedInput {
 public:
  EdgeClampedInput(const VideoFrame& input, bool linear, int unit = 0);
  ~EdgeClampedInput();
  EdgeClampedInput(const EdgeClampedInput&) = delete;
  EdgeClampedInput& operator=(const EdgeClampedInput&) = delete;

 private:
  unsigned int texture_ = 0;
  int unit_ = 0;
  int saved_[4] = {0, 0, 0, 0};  // min filter, mag filter, wrap s, wrap t
};

// Uniform setters that skip a uniform the program lacks (or the compiler removed).
void SetProgramInt(unsigned int program, const char* name, int value);
void SetProgramFloat(unsigned int program, const char* name, float value);
void SetProgramVec2(unsigned int program, const char* name, float x, float y);

// The painter's quad as a triangle fan over the bound target.
void DrawPainterQuad(GLPainter& painter);
