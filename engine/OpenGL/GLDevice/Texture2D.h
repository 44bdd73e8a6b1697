#pragma once
// Texture2D: one GL texture of the engine. Frames borrow textures from the device's texture
// pool and give them back with Reset; the pool or the texture registry owns them.
//
// Pixel format codes: 0 = 8-bit RGB, 2 = 8-bit RGBA (the default), 6 = RGBA of 16-bit floats.
//
// Threads: every operation that touches GL runs on the thread whose current context is the
// texture's device. The GL side (creation, read-back, fences, pools) belongs to the GL
// runtime; until it is built those operations throw.

class Texture2D {
 public:
  Texture2D();
  virtual ~Texture2D();

  Texture2D(const Texture2D&) = delete;
  Texture2D& operator=(const Texture2D&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  void GetSize(int& width, int& height) const {
    width = width_;
    height = height_;
  }
  int PixelFormat() const { return pixelFormat_; }

  // (Re)creates the texture from host pixels: row alignment 1, 4 or 8; pixel format 0, 2 or 6.
  void Create(const void* data, int width, int height, int alignment, int pixelFormat);
  // Reads the texture into buffer, which holds width x height pixels of its format.
  void ExportToHost(void* buffer, int plane, int alignment);
  // Gives the texture back to its pool or registry and clears its size and flags.
  void Reset();
  // Reset, then clears the pointer; nothing for a null pointer.
  static void ReleasePointer(Texture2D** texture);
  // Destroys the texture (through its pool when it has one) and clears the pointer.
  static void DestroyPointer(Texture2D** texture);

  // After rendering into the texture: flush and set a new fence.
  void SetFence();
  // Waits for the texture's fence and deletes it; nothing without a fence.
  void FinishFence();
  // True without a fence.
  bool IsFenceDone() const;

  // The owner tag shown in the texture registry's statistics; kept as a pointer, not copied.
  static void SetTag(Texture2D* texture, const char* tag);
  const char* Tag() const { return tag_; }

  // The default canvas pixel format is 6 (half-float RGBA).
  static bool IsDefaultCanvasHDR();

 protected:
  int width_ = 0;
  int height_ = 0;
  int pixelFormat_ = 2;
  const char* tag_ = nullptr;
  // Set by the GL runtime once the texture holds a GL object or a pending fence.
  unsigned int name_ = 0;
  void* fence_ = nullptr;
};
