#pragma once
// Images of the canvas layer: premultiplied 8-bit BGRA pixels, rows top first. A picture read
// from a file keeps its encoded bytes and decodes on first use (PNG, JPEG, WebP, BMP and the
// other formats OpenCV reads).
// Threads: an image may be shared; its first decode is guarded.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _cairo_surface;

namespace canvas {

class Image {
 public:
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Copies premultiplied BGRA rows; null for a size of 0 or less.
  static std::shared_ptr<Image> FromPixels(int width, int height, const uint8_t* bgra, int stride);
  // The file's bytes, decoded later; null when the file is missing or empty.
  static std::shared_ptr<Image> FromFile(const std::string& path);
  // Encoded bytes, decoded later; null when empty.
  static std::shared_ptr<Image> FromEncoded(std::vector<uint8_t> bytes);

  // Decodes when needed; false when the bytes are no picture.
  bool Decode() const;
  // 0 while undecoded or undecodable.
  int Width() const;
  int Height() const;
  // Null while undecodable. Premultiplied BGRA, Stride bytes per row.
  const uint8_t* Pixels() const;
  int Stride() const;
  _cairo_surface* Surface() const;
  // PNG of the pixels; false when there are none or the file cannot be written.
  bool WritePng(const std::string& path) const;

 private:
  Image() = default;

  mutable std::mutex mutex_;
  mutable std::vector<uint8_t> encoded_;
  mutable bool tried_ = false;
  mutable _cairo_surface* surface_ = nullptr;
};

}  // namespace canvas
