/*
 * Turns a picture file or SVG bytes into a tightly packed buffer of premultiplied RGBA. Files go
 * by the ending of their name to the SVG or the raster decoder; SVG data in memory shares SvgSize
 * and RenderSvg with the file route but is fitted instead of covering. In the file decoders, width
 * and height carry the request in and the result out, so they are written only once a buffer
 * exists.
 */
#include "canvas/HostPictures.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

namespace canvas {
namespace {

// The null test comes first, so a path that passes is also fit for building a string from. Since
// stat follows links, a link to a regular file passes, while directories and pipes do not.
bool IsRegularFile(const char* path) {
  struct stat info {};
  return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The picture's own size in pixels: its width and height, else its view box.
bool SvgSize(RsvgHandle* handle, double* width, double* height) {
  // This fails for sizes with no pixel value, such as percentages. With width and height of 100%
  // and a view box of 0 0 24 16, the result is 24 x 16.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, width, height) && *width > 0 && *height > 0) return true;
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength w, h;
  RsvgRectangle viewBox;
  rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
  if (!hasViewBox || viewBox.width <= 0 || viewBox.height <= 0) return false;
  *width = viewBox.width;
  *height = viewBox.height;
  return true;
}

// Cairo's premultiplied native-endian ARGB words become bytes R, G, B, A in a new buffer.
void* ToRgbaBytes(cairo_surface_t* surface, int width, int height) {
  // Pending drawing must reach memory before the bytes are read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The cast widens the product before it is formed, so large sizes do not overflow int.
  auto* out = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 4));
  if (out == nullptr) return nullptr;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    uint8_t* dst = out + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      const uint32_t argb = row[x];
      // Shifting the word's value gives the same bytes on either endianness: 0x80402010 becomes
      // 40, 20, 10, 80 in hex.
      dst[4 * x + 0] = static_cast<uint8_t>(argb >> 16);
      dst[4 * x + 1] = static_cast<uint8_t>(argb >> 8);
      dst[4 * x + 2] = static_cast<uint8_t>(argb);
      dst[4 * x + 3] = static_cast<uint8_t>(argb >> 24);
    }
  }
  return out;
}

// Draws the picture with its box at (x, y, w, h) on a transparent width x height surface.
void* RenderSvg(RsvgHandle* handle, int width, int height, double x, double y, double w, double h) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  void* pixels = nullptr;
  // Cairo reports a failed creation through the status of a non-null surface, so the destroy below
  // is right on both paths.
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{x, y, w, h};
    GError* error = nullptr;
    if (rsvg_handle_render_document(handle, cr, &viewport, &error)) pixels = ToRgbaBytes(surface, width, height);
    if (error) g_error_free(error);
    cairo_destroy(cr);
  }
  cairo_surface_destroy(surface);
  return pixels;
}

void* DecodeSvgFile(const char* path, int* width, int* height) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path, &error);
  if (handle == nullptr) {
    if (error) g_error_free(error);
    return nullptr;
  }
  void* pixels = nullptr;
  double w = 0, h = 0;
  if (SvgSize(handle, &w, &h)) {
    int outW = *width, outH = *height;
    double scale = 1.0;
    if (outW <= 0 || outH <= 0) {
      // Rounding up keeps a fractional edge inside: a width of 10.2 gives 11 pixels, with the
      // drawing still 10.2 wide and 0.4 in from the left.
      outW = static_cast<int>(std::ceil(w));
      outH = static_cast<int>(std::ceil(h));
    } else if (outW != w || outH != h) {
      // The larger ratio makes the picture cover the box. A 100 x 50 picture for 80 x 80 gets
      // scale 1.6 and is drawn 160 x 80 at x = -40, losing 40 pixels on each side.
      scale = std::max(outW / w, outH / h);
    }
    const double drawnW = w * scale, drawnH = h * scale;
    if (outW > 0 && outH > 0) {
      pixels = RenderSvg(handle, outW, outH, (outW - drawnW) / 2.0, (outH - drawnH) / 2.0, drawnW, drawnH);
    }
    if (pixels) {
      *width = outW;
      *height = outH;
    }
  }
  g_object_unref(handle);
  return pixels;
}

// Any depth and channel count becomes 8-bit RGBA, premultiplied.
bool ToPremultipliedRgba(const cv::Mat& image, cv::Mat& rgba) {
  cv::Mat eight = image;
  if (image.depth() == CV_16U) {
    // 65535 / 257 is exactly 255, so full 16-bit range maps onto full 8-bit range.
    image.convertTo(eight, CV_8U, 1.0 / 257.0);
  } else if (image.depth() == CV_32F) {
    // Floats count 1.0 as full intensity; convertTo saturates what falls outside 0 to 255.
    image.convertTo(eight, CV_8U, 255.0);
  } else if (image.depth() != CV_8U) {
    return false;
  }
  switch (eight.channels()) {
    case 1: cv::cvtColor(eight, rgba, cv::COLOR_GRAY2RGBA); break;
    case 3: cv::cvtColor(eight, rgba, cv::COLOR_BGR2RGBA); break;
    case 4: cv::cvtColor(eight, rgba, cv::COLOR_BGRA2RGBA); break;
    default: return false;
  }
  for (int y = 0; y < rgba.rows; ++y) {
    auto* p = rgba.ptr<cv::Vec4b>(y);
    for (int x = 0; x < rgba.cols; ++x) {
      const int a = p[x][3];
      if (a == 255) continue;
      // Adding 127 rounds to nearest: 201 at alpha 128 becomes (25728 + 127) / 255 = 101, where
      // plain division gives 100.
      for (int c = 0; c < 3; ++c) p[x][c] = static_cast<uint8_t>((p[x][c] * a + 127) / 255);
    }
  }
  return true;
}

void* DecodeRaster(const char* path, int* width, int* height) {
  const cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
  if (image.empty()) return nullptr;
  const int W = image.cols, H = image.rows;
  const int rw = *width, rh = *height;
  int outW = W, outH = H;
  // Single precision and truncation, as the callers' size arithmetic expects.
  if (rw > 0 && rh > 0) {
    // A box relatively wider than the picture is limited by its height, otherwise by its width. A
    // 400 x 200 picture in 100 x 100 compares 1.0 with 2.0 and comes out 100 x 50.
    if (static_cast<float>(rw) / rh > static_cast<float>(W) / H) {
      outW = static_cast<int>(static_cast<float>(rh) / H * W);
      outH = rh;
    } else {
      outW = rw;
      outH = static_cast<int>(static_cast<float>(rw) / W * H);
    }
  } else if (rw > 0) {
    outW = rw;
    outH = static_cast<int>(static_cast<float>(rw) / W * H);
  } else if (rh > 0) {
    outW = static_cast<int>(static_cast<float>(rh) / H * W);
    outH = rh;
  }
  // Truncation can bring a thin picture to nothing: 1000 x 1 at width 100 gives a height of 0.1,
  // cut to 0, and fails here.
  if (outW <= 0 || outH <= 0) return nullptr;
  cv::Mat rgba;
  // Premultiplying before the resize keeps the colour of transparent pixels from bleeding into
  // their neighbours.
  if (!ToPremultipliedRgba(image, rgba)) return nullptr;
  if (outW != W || outH != H) {
    cv::Mat scaled;
    // Area averaging is used only when both sides shrink; a resize that enlarges or keeps one side
    // interpolates linearly.
    const bool shrinking = outW < W && outH < H;
    cv::resize(rgba, scaled, cv::Size(outW, outH), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    rgba = scaled;
  }
  const size_t bytes = static_cast<size_t>(outW) * outH * 4;
  void* pixels = std::malloc(bytes);
  if (pixels == nullptr) return nullptr;
  for (int y = 0; y < outH; ++y) {
    std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * outW * 4, rgba.ptr(y),
                static_cast<size_t>(outW) * 4);
  }
  *width = outW;
  *height = outH;
  return pixels;
}

}  // namespace

void ZTDecodeImageFile(const char* path, int* width, int* height, void** pixels) {
  if (width == nullptr || height == nullptr || pixels == nullptr) return;
  void* result = nullptr;
  if (IsRegularFile(path)) {
    try {
      // The comparison is case-sensitive, so a name ending in "SVG" goes to the raster decoder.
      result = EndsWith(path, "svg") ? DecodeSvgFile(path, width, height) : DecodeRaster(path, width, height);
    } catch (const cv::Exception&) {
      result = nullptr;
    }
  }
  *pixels = result;
  // The decoders leave the requested size in place when they fail, so it is cleared here.
  if (result == nullptr) *width = *height = 0;
}

void ZTRenderSVGData(const char* data, size_t length, int* width, int* height, void** pixels) {
  if (width == nullptr || height == nullptr || pixels == nullptr) return;
  *pixels = nullptr;
  const int W = *width, H = *height;
  if (W < 1 || H < 1 || data == nullptr || length == 0) return;
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data), length, &error);
  if (handle == nullptr) {
    if (error) g_error_free(error);
    return;
  }
  double w = 0, h = 0;
  if (SvgSize(handle, &w, &h)) {
    // The smaller ratio keeps the whole picture visible: 100 x 50 in 80 x 80 gets scale 0.8 and is
    // drawn 80 x 40 with 20 empty rows above and below.
    const float scale = std::min(static_cast<float>(W / w), static_cast<float>(H / h));
    const double drawnW = std::round(w * scale), drawnH = std::round(h * scale);
    // The rounded size only sets the offsets, and the min keeps them from going negative; the
    // drawing itself uses the unrounded size.
    const double x = (W - std::min<double>(W, drawnW)) / 2.0, y = (H - std::min<double>(H, drawnH)) / 2.0;
    *pixels = RenderSvg(handle, W, H, x, y, w * scale, h * scale);
  }
  g_object_unref(handle);
}

// Matches the calloc and malloc of the decoders; null is accepted.
void ZTReleaseImagePixels(void* pixels) { std::free(pixels); }
void ZTReleaseSVGPixels(void* pixels) { std::free(pixels); }

}  // namespace canvas
