#pragma once
// FrameBufferObject: the engine's render target, one GL framebuffer object whose colour
// attachment is pointed at a plane of a Texture2D for as long as something is drawn into it
// or read back from it. A frame attached through its shared pointer is held until the object
// is unbound; attaching a raw texture holds nothing. It also carries its own clear colour and
// a remembered size used while nothing is attached.
//
// A colour argument that is not valid (negative or NaN alpha; the default (-1, -1, -1, -1))
// stands for the object's own clear colour.
// Threads: one rendering thread at a time, inside its GLEnvironment, on the context that made
// the object (framebuffer objects are not shared between contexts).
// Errors: an incomplete framebuffer is logged as a warning and the attach answers false with
// the object unbound; an empty frame or a missing texture is not an error.

#include <cstddef>
#include <memory>

#include "OpenGL/PlayerColorF.h"

class PairF;
class Texture2D;
class VideoFrame;

class FrameBufferObject {
 public:
  // Needs a current context.
  FrameBufferObject();
  ~FrameBufferObject();
  FrameBufferObject(const FrameBufferObject&) = delete;
  FrameBufferObject& operator=(const FrameBufferObject&) = delete;

  static PlayerColorF OwnColor() { return PlayerColorF(-1.0f, -1.0f, -1.0f, -1.0f); }

  // Binds the framebuffer with the texture's plane as colour target, the viewport set to the
  // plane's size, and clears it when asked (the scissor test is off for the clear only). No
  // texture: unbinds and answers true.
  bool AttachTexture(Texture2D* texture, int plane, bool clear, const PlayerColorF& color = OwnColor());
  // The frame's texture; the frame is held while attached. An empty frame unbinds.
  bool AttachFrame(std::shared_ptr<VideoFrame> frame, int plane, bool clear, const PlayerColorF& color = OwnColor());

  bool Bind(std::shared_ptr<VideoFrame> frame);
  bool BindPlane(std::shared_ptr<VideoFrame> frame, int plane);
  bool AttachFramePlane(std::shared_ptr<VideoFrame> frame, int plane, bool clear);
  bool AttachShared(std::shared_ptr<VideoFrame> frame, bool clear);
  bool AttachSharedAndClear(std::shared_ptr<VideoFrame> frame, const PlayerColorF& color);
  // Fills the frame with the colour and unbinds.
  bool AttachAndDetach(std::shared_ptr<VideoFrame> frame, const PlayerColorF& color);
  bool AttachAndClear(Texture2D* texture);
  bool Attach(Texture2D* texture, bool clear);
  bool AttachPlane(Texture2D* texture, int plane);
  bool AttachTexturePlane(Texture2D* texture, int plane, bool clear);
  bool AttachAndClearWith(Texture2D* texture, const PlayerColorF& color);
  // Fills the texture with the colour and unbinds.
  bool ClearTexture(Texture2D* texture, const PlayerColorF& color);

  // Detaches the colour target, binds framebuffer 0 and drops the held frame; markContent
  // marks the attached texture as holding a picture (drawing passes), read-backs pass false.
  void Unbind(bool markContent);

  unsigned int Id() const { return id_; }
  // The framebuffer drawing goes to: the external one while bound through BindExternal, else
  // our own.
  unsigned int DrawFramebuffer() const { return external_ != 0 ? external_ : id_; }
  Texture2D* BoundTexture() const;
  std::shared_ptr<VideoFrame> BoundFrame(int* plane = nullptr) const;
  // The held frame's size, else the raw texture's plane-0 size, else the remembered size.
  int Width() const;
  int Height() const;
  PlayerColorF ClearColor() const { return clearColor_; }
  void SetClearColor(const PlayerColorF& color) { clearColor_ = color; }

  // Unbinds, sets the viewport and clears all of framebuffer 0; remembers the size.
  void ClearScreen(int x, int y, int width, int height, const PlayerColorF& color);
  // Binds a framebuffer made elsewhere (a view's), sets the viewport to the size and clears it
  // with the colour as given.
  void BindExternal(unsigned int framebuffer, const PairF& size, const PlayerColorF& color);

  // GPU copies of 8-bit RGB, 8-bit RGBA or half-float RGBA pictures; other sources clear the
  // destination with the own colour instead.
  void CopyToTexture(Texture2D* destination, Texture2D* source);
  void CopyFrame(std::shared_ptr<VideoFrame> destination, std::shared_ptr<VideoFrame> source);
  // Reads a plane of the frame's texture into destination (see Texture2D::ExportToHost).
  void Download(std::shared_ptr<VideoFrame> frame, void* destination, int plane, int alignment);
  // Reads an 8-bit or half-float RGBA frame into a new malloc'd buffer.
  void DownloadToBuffer(std::shared_ptr<VideoFrame> frame, void** buffer, size_t* size);

 private:
  void CopyPlaneZero(Texture2D* destination, Texture2D* source, int width, int height);

  unsigned int id_ = 0;
  unsigned int external_ = 0;  // set by BindExternal until the next attach or unbind
  PlayerColorF clearColor_;
  std::shared_ptr<VideoFrame> frame_;
  Texture2D* texture_ = nullptr;
  int plane_ = 0;
  int width_ = 1920;
  int height_ = 1080;
};
