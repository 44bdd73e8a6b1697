/*
 * Keeps a picture as a premultiplied Cairo surface, either copied from pixels at once or decoded
 * from encoded bytes when first needed. An image starts with surface_ filled and tried_ set, or
 * with encoded_ filled and tried_ clear. Decode takes the second state to its final one under
 * mutex_, and the accessors pass through it before touching surface_.
 */
#include "canvas/Image.h"

#include <cairo.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <fstream>
#include <iterator>

namespace canvas {

Image::~Image() {
  // The image owns this reference; pointers from Surface and Pixels are borrowed and end with it.
  if (surface_) cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> Image::FromPixels(int width, int height, const uint8_t* bgra, int stride) {
  if (width <= 0 || height <= 0 || bgra == nullptr) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  const int ownStride = cairo_image_surface_get_stride(surface);
  // Source and surface may pad their rows differently, so each row is copied alone.
  for (int y = 0; y < height; ++y) std::memcpy(data + y * ownStride, bgra + y * stride, width * 4);
  cairo_surface_mark_dirty(surface);
  std::shared_ptr<Image> image(new Image());
  image->surface_ = surface;
  // Marks decoding as done, so Decode returns this surface and never looks at the empty encoded_.
  image->tried_ = true;
  return image;
}

std::shared_ptr<Image> Image::FromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  // The whole file is read now, so later changes to it have no effect; whether it is a picture
  // shows only in Decode.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return FromEncoded(std::move(bytes));
}

std::shared_ptr<Image> Image::FromEncoded(std::vector<uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  std::shared_ptr<Image> image(new Image());
  image->encoded_ = std::move(bytes);
  return image;
}

bool Image::Decode() const {
  std::lock_guard<std::mutex> guard(mutex_);
  if (tried_) return surface_ != nullptr;
  // Set before the work, so a failure is final and later calls do not try again.
  tried_ = true;
  cv::Mat decoded;
  try {
    // The Mat only wraps encoded_, which must therefore stay intact until imdecode returns.
    decoded = cv::imdecode(cv::Mat(1, static_cast<int>(encoded_.size()), CV_8U, encoded_.data()),
                           cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    return false;
  }
  encoded_.clear();
  // clear alone would keep the capacity allocated.
  encoded_.shrink_to_fit();
  if (decoded.empty() || decoded.depth() != CV_8U) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, decoded.cols, decoded.rows);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int channels = decoded.channels();
  for (int y = 0; y < decoded.rows; ++y) {
    const uint8_t* src = decoded.ptr<uint8_t>(y);
    uint8_t* dst = data + y * stride;
    for (int x = 0; x < decoded.cols; ++x, src += channels, dst += 4) {
      uint8_t b, g, r, a = 255;
      if (channels == 1) {
        b = g = r = src[0];
      } else {
        // OpenCV's B, G, R order is also the byte order of ARGB32 on little-endian machines, so
        // nothing is swapped.
        b = src[0], g = src[1], r = src[2];
        if (channels == 4) a = src[3];
      }
      // Cairo keeps premultiplied pixels.
      dst[0] = static_cast<uint8_t>((b * a + 127) / 255);
      // Rounds to nearest: 101 at alpha 128 gives (12928 + 127) / 255 = 51.
      dst[1] = static_cast<uint8_t>((g * a + 127) / 255);
      dst[2] = static_cast<uint8_t>((r * a + 127) / 255);
      dst[3] = a;
    }
  }
  // Tells Cairo that the pixels were changed behind its back.
  cairo_surface_mark_dirty(surface);
  surface_ = surface;
  return true;
}

int Image::Width() const { return Decode() ? cairo_image_surface_get_width(surface_) : 0; }
int Image::Height() const { return Decode() ? cairo_image_surface_get_height(surface_) : 0; }

const uint8_t* Image::Pixels() const {
  if (!Decode()) return nullptr;
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}

int Image::Stride() const { return Decode() ? cairo_image_surface_get_stride(surface_) : 0; }

_cairo_surface* Image::Surface() const { return Decode() ? surface_ : nullptr; }

bool Image::WritePng(const std::string& path) const {
  if (path.empty() || !Decode()) return false;
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace canvas
