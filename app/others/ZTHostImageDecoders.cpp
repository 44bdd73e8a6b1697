/*
 * Turns image files and in-memory SVG data into malloc'd buffers of premultiplied RGBA, four bytes
 * a pixel with no row padding. SVG is drawn by librsvg onto a cairo surface and then copied; other
 * files go through Qt's image reader. Width and height carry the requested size in and, for files,
 * the delivered size out. A failed file decode clears the outputs, while a failed data render
 * leaves them as they were. Buffers belong to the caller until passed to a release function at the
 * end.
 */
#include "others/ZTHostImageDecoders.h"

// GLib before Qt: Qt's "signals" keyword would break GLib's headers.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Utilities/ZTUtilities.h"
#include "fs/ApplicationFolders.h"

namespace {

struct GObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using HandlePtr = std::unique_ptr<RsvgHandle, GObjectUnref>;
using StreamPtr = std::unique_ptr<GInputStream, GObjectUnref>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDestroy>;

// Sizes are multiplied in 64 bits: a plug-in may name any size.
bool WithinLimit(int64_t width, int64_t height) {
  // Divided, not multiplied: two sizes near 2^31 would overflow even 64 bits once times 4.
  return width >= 1 && height >= 1 && width <= static_cast<int64_t>(kZTHostImageByteLimit) / 4 / height;
}

// Only the last three letters count, in either case, so "a.SVG" matches and "a.svgz" goes to the
// raster reader. The length test keeps the pointer from starting before the string.
bool EndsWithSvg(const char* path) {
  const size_t length = std::strlen(path);
  return length >= 3 && strncasecmp(path + length - 3, "svg", 3) == 0;
}

// The natural size in pixels, or false when the document gives none.
bool NaturalSize(RsvgHandle* handle, double& width, double& height) {
  // Zero sizes are refused because the callers divide by both values to get their scale.
  return rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) && width > 0 && height > 0;
}

// Cairo's ARGB32 is premultiplied BGRA in memory on this little-endian machine: R and B swap.
void* CopySurfaceAsRgba(cairo_surface_t* surface, int width, int height) {
  // Cairo may hold back drawing; the flush brings it into memory before the bytes are read
  // directly.
  cairo_surface_flush(surface);
  const unsigned char* source = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  auto* target = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * height * 4));
  // Source is null when the surface is in an error state. Freeing a null target is harmless, so
  // one branch serves both failures.
  if (!source || !target) {
    std::free(target);
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    // Cairo's rows can be longer than width * 4, so the source advances by stride while the target
    // stays packed.
    const unsigned char* in = source + static_cast<ptrdiff_t>(y) * stride;
    unsigned char* out = target + static_cast<ptrdiff_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      // Bytes 10, 20, 30, 255 become 30, 20, 10, 255; the colours stay multiplied by alpha.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
  return target;
}

// Draws handle's document (natural size w × h) scaled by scale and moved by (dx, dy) into a new
// width × height buffer; null on failure.
void* DrawSvg(RsvgHandle* handle, int width, int height, double w, double h, double scale, double dx, double dy) {
  // A new surface starts fully transparent, so whatever the document does not cover stays zero.
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  // Cairo reports a failed creation through an object in an error state, not a null pointer, hence
  // the status tests here and below.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    ZTLogPrint(3, __FILE__, __LINE__, "Create SwCanvas failed.");
    return nullptr;
  }
  ContextPtr context(cairo_create(surface.get()));
  if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
    ZTLogPrint(3, __FILE__, __LINE__, "Binding canvas buffer failed, error code : %d", cairo_status(context.get()));
    return nullptr;
  }
  // The transform added last acts first on the document, so dx and dy are in target pixels. With
  // scale 2 and dx 10, x = 5 lands at 20; the other order would give 30.
  cairo_translate(context.get(), dx, dy);
  cairo_scale(context.get(), scale, scale);
  if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
    ZTLogPrint(3, __FILE__, __LINE__, "Add drawing object failed, error code : %d", cairo_status(context.get()));
    return nullptr;
  }
  const RsvgRectangle viewport{0, 0, w, h};
  GError* error = nullptr;
  if (!rsvg_handle_render_document(handle, context.get(), &viewport, &error)) {
    ZTLogPrint(3, __FILE__, __LINE__, "Run drawing failed, error code : %d", error ? error->code : -1);
    if (error) g_error_free(error);
    return nullptr;
  }
  return CopySurfaceAsRgba(surface.get(), width, height);
}

// Each pointer is tested because the public entry also calls this when some of its arguments are
// null.
void Fail(int* width, int* height, void** pixels) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (pixels) *pixels = nullptr;
}

bool DecodeSvgFile(const char* path, int* width, int* height, void** pixels) {
  GError* error = nullptr;
  HandlePtr handle(rsvg_handle_new_from_file(path, &error));
  if (!handle) {
    ZTLogPrint(3, __FILE__, __LINE__, "SVG data loading failed. Error code : %d", error ? error->code : -1);
    if (error) g_error_free(error);
    return false;
  }
  double w = 0;
  double h = 0;
  if (!NaturalSize(handle.get(), w, h)) {
    ZTLogPrint(3, __FILE__, __LINE__, "The SVG file gives no size of its own: %s", path);
    return false;
  }
  int64_t targetWidth = *width;
  int64_t targetHeight = *height;
  // One missing side discards the other too: a 100.2 × 50 document asked for at width 300 and
  // height 0 comes out 101 × 50.
  if (targetWidth <= 0 || targetHeight <= 0) {
    targetWidth = static_cast<int64_t>(std::ceil(w));
    targetHeight = static_cast<int64_t>(std::ceil(h));
  }
  if (!WithinLimit(targetWidth, targetHeight)) return false;
  // Cover the requested size, cutting the overflow equally from both sides.
  const double scale = std::max(targetWidth / w, targetHeight / h);
  // A 100 × 50 document in a 100 × 100 request gets scale 2 and is drawn 200 × 100; dx is -50, so
  // 50 pixels fall off each side.
  const double dx = (targetWidth - w * scale) / 2;
  const double dy = (targetHeight - h * scale) / 2;
  void* drawn = DrawSvg(handle.get(), static_cast<int>(targetWidth), static_cast<int>(targetHeight), w, h, scale, dx, dy);
  if (!drawn) return false;
  *width = static_cast<int>(targetWidth);
  *height = static_cast<int>(targetHeight);
  *pixels = drawn;
  return true;
}

bool DecodeRasterFile(const char* path, int* width, int* height, void** pixels) {
  QImageReader reader(QString::fromUtf8(path));
  reader.setAutoTransform(true);
  // The size is asked for before the pixels are decoded, so the limit can be checked first. A
  // format that cannot tell its size this way is refused.
  const QSize natural = reader.size();
  if (!natural.isValid() || natural.isEmpty()) return false;
  const float pictureWidth = static_cast<float>(natural.width());
  const float pictureHeight = static_cast<float>(natural.height());
  const float rw = static_cast<float>(*width);
  const float rh = static_cast<float>(*height);
  float targetWidth = pictureWidth;
  float targetHeight = pictureHeight;
  if (rw > 0 && rh > 0) {
    // Unlike the SVG file path, the picture is fitted inside the request and nothing is cut. A 400
    // × 200 picture in 300 × 300 is limited by width and becomes 300 × 150.
    if (rw / rh > pictureWidth / pictureHeight) {
      targetWidth = rh / pictureHeight * pictureWidth;
      targetHeight = rh;
    } else {
      targetWidth = rw;
      targetHeight = rw / pictureWidth * pictureHeight;
    }
  } else if (rw > 0) {
    targetWidth = rw;
    targetHeight = rw / pictureWidth * pictureHeight;
  } else if (rh > 0) {
    targetWidth = rh / pictureHeight * pictureWidth;
    targetHeight = rh;
  }
  // The casts cut fractions off. A 1000 × 1 picture asked for at width 100 gets height 0.1, thus
  // 0, and is refused by the limit test.
  const auto outWidth = static_cast<int64_t>(targetWidth);
  const auto outHeight = static_cast<int64_t>(targetHeight);
  // Both the picture as stored and as delivered must stay within the limit.
  if (!WithinLimit(outWidth, outHeight) || !WithinLimit(natural.width(), natural.height())) return false;
  if (outWidth != natural.width() || outHeight != natural.height()) {
    reader.setScaledSize(QSize(static_cast<int>(outWidth), static_cast<int>(outHeight)));
  }
  QImage image = reader.read();
  if (image.isNull()) return false;
  // This gives the same byte order and premultiplied alpha as the SVG path, so callers can treat
  // both results alike.
  image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  // The copy below reads exactly outWidth pixels per row and fills outHeight rows, so any other
  // size must be brought to these first.
  if (image.size() != QSize(static_cast<int>(outWidth), static_cast<int>(outHeight))) {
    image = image.scaled(static_cast<int>(outWidth), static_cast<int>(outHeight), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
  }
  const size_t rowBytes = static_cast<size_t>(outWidth) * 4;
  auto* buffer = static_cast<unsigned char*>(std::malloc(rowBytes * static_cast<size_t>(outHeight)));
  if (!buffer) return false;
  for (int y = 0; y < image.height(); ++y) std::memcpy(buffer + rowBytes * y, image.constScanLine(y), rowBytes);
  *width = static_cast<int>(outWidth);
  *height = static_cast<int>(outHeight);
  *pixels = buffer;
  return true;
}

}  // namespace

void ZTDecodeImageFile(const char* path, int* width, int* height, void** pixels) {
  if (!width || !height || !pixels) {
    Fail(width, height, pixels);
    return;
  }
  if (!path || !ZTIsRegularFile(path)) {
    Fail(width, height, pixels);
    return;
  }
  const bool decoded =
      EndsWithSvg(path) ? DecodeSvgFile(path, width, height, pixels) : DecodeRasterFile(path, width, height, pixels);
  // A failing decoder leaves the requested width and height in place; clearing them here keeps
  // them from passing for a result.
  if (!decoded) Fail(width, height, pixels);
}

// Renders at exactly the given size and never writes width or height. Since failure changes
// nothing, a caller can detect it only by setting *pixels to null beforehand.
void ZTRenderSVGData(const char* data, size_t length, int* width, int* height, void** pixels) {
  if (!data || !width || !height || !pixels) return;
  const int targetWidth = *width;
  const int targetHeight = *height;
  // Zero or negative sizes end here; there is no fallback to the natural size as for files.
  if (!WithinLimit(targetWidth, targetHeight)) return;
  // The stream neither copies nor frees data, which must stay valid until this function returns.
  StreamPtr stream(g_memory_input_stream_new_from_data(data, static_cast<gssize>(length), nullptr));
  if (!stream) {
    ZTLogPrint(3, __FILE__, __LINE__, "Create tvg::Picture object failed.");
    return;
  }
  GError* error = nullptr;
  HandlePtr handle(rsvg_handle_new_from_stream_sync(stream.get(), nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error));
  if (!handle) {
    ZTLogPrint(3, __FILE__, __LINE__, "SVG data loading failed. Error code : %d", error ? error->code : -1);
    if (error) g_error_free(error);
    return;
  }
  double w = 0;
  double h = 0;
  if (!NaturalSize(handle.get(), w, h)) {
    ZTLogPrint(3, __FILE__, __LINE__, "SVG data loading failed. Error code : %d", -1);
    return;
  }
  // The smaller ratio keeps the whole document visible, leaving transparent bars where the
  // proportions differ.
  const float scale = std::min(static_cast<float>(targetWidth / w), static_cast<float>(targetHeight / h));
  const double drawnWidth = std::round(w * scale);
  const double drawnHeight = std::round(h * scale);
  // A 100 × 50 document in 200 × 200 is drawn 200 × 100, giving dx 0 and dy 50. The min keeps
  // rounding from making an offset negative.
  const double dx = (targetWidth - std::min<double>(targetWidth, drawnWidth)) / 2;
  const double dy = (targetHeight - std::min<double>(targetHeight, drawnHeight)) / 2;
  void* drawn = DrawSvg(handle.get(), targetWidth, targetHeight, w, h, scale, dx, dy);
  if (!drawn) return;
  ZTLogPrint(1, __FILE__, __LINE__, "Rernder finished.");
  *pixels = drawn;
}

// Pairs with the malloc in both decoders; the null left by a failed decode may be passed too.
void ZTReleaseImagePixels(void* pixels) { std::free(pixels); }

void ZTReleaseSVGPixels(void* pixels) { std::free(pixels); }
