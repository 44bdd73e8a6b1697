#pragma once
// One decoded picture in host memory, in one of the layer's picture formats. Shared through
// std::shared_ptr: the last holder frees it. Immutable after the session made it, so any thread
// may read it while it holds a reference.

#include <cstdint>
#include <memory>

struct AVFrame;

class PictureBuffer {
 public:
  struct Plane {
    const uint8_t* data = nullptr;
    int stride = 0;  // bytes from one row to the next
    int width = 0;   // samples per row; an interleaved CbCr pair counts once
    int height = 0;  // rows
  };

  // Colour description carried over from the decoded stream (FFmpeg's AVCOL_* values).
  struct Color {
    int primaries = 2;  // 2 = unspecified
    int transfer = 2;
    int matrix = 2;
    bool fullRange = false;
  };

  // Takes ownership of frame, whose format must be the FFmpeg layout of pixelFormat
  // (kPixelFormat422YpCbCr8 or kPixelFormat422YpCbCr10BiPlanar). Null for a null frame.
  static std::shared_ptr<PictureBuffer> Adopt(AVFrame* frame, uint32_t pixelFormat, const Color& color);

  ~PictureBuffer();
  PictureBuffer(const PictureBuffer&) = delete;
  PictureBuffer& operator=(const PictureBuffer&) = delete;

  uint32_t PixelFormat() const { return pixelFormat_; }
  int Width() const;
  int Height() const;
  int PlaneCount() const;  // 3 for '2vuy', 2 for 'x422'
  // An empty plane for an index out of range.
  Plane GetPlane(int index) const;
  const Color& GetColor() const { return color_; }

 private:
  PictureBuffer(AVFrame* frame, uint32_t pixelFormat, const Color& color);

  AVFrame* frame_;
  uint32_t pixelFormat_;
  Color color_;
};
