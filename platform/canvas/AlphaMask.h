#pragma once
// Filled shapes kept as 8-bit coverage, so a shape drawn many times (a glyph of a title, say) is
// filled once and then only composited (Canvas2D::FillMask). AlphaMaskCache keeps masks under
// keys the caller makes (glyph, size, style and sub-pixel phase).
// Threads: a mask is read-only once made; a cache is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

struct _cairo_surface;

namespace canvas {

class Path;

class AlphaMask {
 public:
  // The path filled with non-zero winding and anti-aliasing, in the path's own pixels; null for
  // a path that covers nothing. Left and Top place the mask in those pixels.
  static std::shared_ptr<AlphaMask> FromPath(const Path& path);
  ~AlphaMask();
  AlphaMask(const AlphaMask&) = delete;
  AlphaMask& operator=(const AlphaMask&) = delete;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Coverage at a pixel of the mask (0..255); 0 outside.
  int CoverageAt(int x, int y) const;
  _cairo_surface* Surface() const { return surface_; }

 private:
  AlphaMask() = default;
  _cairo_surface* surface_ = nullptr;  // A8
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

class AlphaMaskCache {
 public:
  // Beyond capacity masks the cache is emptied and starts again: titles reuse few shapes.
  explicit AlphaMaskCache(size_t capacity = 4096) : capacity_(capacity) {}
  // The mask under key, made from make() on first request (null when the shape covers nothing).
  std::shared_ptr<AlphaMask> Get(uint64_t key, const std::function<Path()>& make);
  size_t Size() const { return masks_.size(); }
  void Clear() { masks_.clear(); }

 private:
  size_t capacity_;
  std::unordered_map<uint64_t, std::shared_ptr<AlphaMask>> masks_;
};

}  // namespace canvas
