#include "ZTShadow.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <vector>

namespace {

// The box size whose three passes stand for a Gaussian of σ = radius / 2 (the SVG filter
// rule), made odd so each pass is centred.
int BoxSize(double blurRadius) {
  const double sigma = blurRadius / 2;
  int d = int(std::floor(sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
  if (d % 2 == 0) ++d;
  return std::max(d, 1);
}

// One vertical box pass of radius b over rows of width w (rows beyond the image count as 0).
// Rows are contiguous, so the inner loops vectorise; the pointers are restrict-qualified since
// bytes may alias anything and would keep the compiler from it.
// Sums stay within 16 bits (255 × a box of at most 257), so the divide is one high-half
// multiply: floor(sum × ceil(65536 / d) / 65536) is sum / d rounded down, exact for 0 and full.
inline __attribute__((always_inline)) void AddRow(uint16_t* __restrict sum, const uint8_t* __restrict row, int w) {
  for (int x = 0; x < w; ++x) sum[x] = uint16_t(sum[x] + row[x]);
}

inline __attribute__((always_inline)) void SubtractRow(uint16_t* __restrict sum, const uint8_t* __restrict row, int w) {
  for (int x = 0; x < w; ++x) sum[x] = uint16_t(sum[x] - row[x]);
}

inline __attribute__((always_inline)) void StoreRow(uint8_t* __restrict out, const uint16_t* __restrict sum, uint16_t inverse, int w) {
  for (int x = 0; x < w; ++x) out[x] = uint8_t((uint32_t(sum[x]) * inverse) >> 16);
}

// Built for AVX2 as well: the baseline's 16-byte vectors leave half the speed unused. Not under
// ThreadSanitizer: the loader runs the clones' resolver, which it instruments, before its runtime
// is set up, and every executable linking this died before main.
#if defined(__SANITIZE_THREAD__)
#define ZT_SHADOW_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZT_SHADOW_CLONES
#endif
#endif
#ifndef ZT_SHADOW_CLONES
#define ZT_SHADOW_CLONES __attribute__((target_clones("avx2", "default")))
#endif
ZT_SHADOW_CLONES
void BoxColumns(const uint8_t* src, uint8_t* dst, int w, int h, size_t stride, int b) {
  const uint32_t d = uint32_t(2 * b + 1);
  const auto inverse = uint16_t((65536u + d - 1) / d);
  std::vector<uint16_t> sums(static_cast<size_t>(w), 0);
  uint16_t* sum = sums.data();
  for (int k = 0; k < std::min(b, h); ++k) AddRow(sum, src + size_t(k) * stride, w);
  for (int y = 0; y < h; ++y) {
    if (y + b < h) AddRow(sum, src + size_t(y + b) * stride, w);
    StoreRow(dst + size_t(y) * stride, sum, inverse, w);
    if (y - b >= 0) SubtractRow(sum, src + size_t(y - b) * stride, w);
  }
}

// Three box passes down the columns, ping-ponging between buf and tmp; the result ends in buf.
void ThreeBoxColumns(uint8_t* buf, uint8_t* tmp, int w, int h, size_t stride, int b) {
  BoxColumns(buf, tmp, w, h, stride, b);
  BoxColumns(tmp, buf, w, h, stride, b);
  BoxColumns(buf, tmp, w, h, stride, b);
  std::copy(tmp, tmp + size_t(h) * stride, buf);
}

void Transpose(const uint8_t* src, uint8_t* dst, int w, int h, size_t srcStride, size_t dstStride) {
  constexpr int kBlock = 32;
  for (int by = 0; by < h; by += kBlock)
    for (int bx = 0; bx < w; bx += kBlock)
      for (int y = by; y < std::min(h, by + kBlock); ++y)
        for (int x = bx; x < std::min(w, bx + kBlock); ++x) dst[size_t(x) * dstStride + size_t(y)] = src[size_t(y) * srcStride + size_t(x)];
}

// The painter's device pixel ratio: masks are made at device resolution.
qreal DeviceRatio(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  return device ? device->devicePixelRatio() : 1.0;
}

// The path's coverage at device resolution over the path's logical bounds grown by margin.
struct Mask {
  QImage alpha;      // Alpha8, device pixels
  QPointF origin;    // logical position of its top-left corner (identity world transform)
  qreal ratio = 1;
};

Mask MakeMask(const QPainter& painter, const QPainterPath& path, int margin) {
  Mask mask;
  const QPainterPath logical = painter.worldTransform().map(path);
  const QRectF bounds = logical.boundingRect();
  mask.ratio = DeviceRatio(painter);
  mask.origin = QPointF(std::floor(bounds.left()) - margin, std::floor(bounds.top()) - margin);
  const QSizeF logicalSize(std::ceil(bounds.right()) + margin - mask.origin.x(),
                           std::ceil(bounds.bottom()) + margin - mask.origin.y());
  const QSize size = (logicalSize * mask.ratio).toSize();
  if (size.isEmpty()) return mask;
  mask.alpha = QImage(size, QImage::Format_Alpha8);
  mask.alpha.fill(0);
  QPainter p(&mask.alpha);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(mask.ratio, mask.ratio);
  p.translate(-mask.origin);
  p.fillPath(logical, QColor(0, 0, 0, 255));
  return mask;
}

// The colour at each pixel's alpha, premultiplied.
// Large buffers are kept per thread: fresh ones of this size cost a page fault per 4 KiB.
QImage& ColourScratch(const QSize& size) {
  thread_local QImage scratch;
  if (scratch.size() != size || !scratch.isDetached()) scratch = QImage(size, QImage::Format_ARGB32_Premultiplied);
  return scratch;
}

QImage& Colourise(const QImage& alpha, const QColor& colour, double scale, qreal ratio) {
  QImage& out = ColourScratch(alpha.size());
  out.setDevicePixelRatio(ratio);
  const QRgb c = colour.rgba();
  const uint32_t a0 = uint32_t(std::lround(qAlpha(c) * scale));
  const uint32_t r = uint32_t(qRed(c)), g = uint32_t(qGreen(c)), b = uint32_t(qBlue(c));
  QRgb table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t a = (a0 * i + 127) / 255;
    table[i] = qRgba(int((r * a + 127) / 255), int((g * a + 127) / 255), int((b * a + 127) / 255), int(a));
  }
  const int w = alpha.width(), h = alpha.height();
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = alpha.constScanLine(y);
    auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) px[x] = table[in[x]];
  }
  return out;
}

void DrawAt(QPainter& painter, const QImage& image, const QPointF& logicalOrigin) {
  painter.save();
  painter.resetTransform();
  painter.drawImage(logicalOrigin, image);
  painter.restore();
}

}  // namespace

int ZTShadow::Reach(double blurRadius) { return blurRadius > 0 ? 3 * std::min(BoxSize(blurRadius) / 2, 128) : 0; }

void ZTShadow::BlurAlpha(QImage& image, double blurRadius) {
  if (blurRadius <= 0 || image.isNull() || image.format() != QImage::Format_Alpha8) return;
  // Box sizes past 257 would overflow the 16-bit sums; no control blurs that far.
  const int b = std::min(BoxSize(blurRadius) / 2, 128);
  if (b == 0) return;
  const int w = image.width(), h = image.height();
  const size_t stride = size_t(image.bytesPerLine());
  thread_local std::vector<uint8_t> plain, turned, tmp;
  const size_t bytes = size_t(w) * size_t(h);
  for (std::vector<uint8_t>* buffer : {&plain, &turned, &tmp})
    if (buffer->size() < bytes) buffer->resize(bytes);
  for (int y = 0; y < h; ++y) std::copy_n(image.constScanLine(y), w, plain.data() + size_t(y) * size_t(w));
  ThreeBoxColumns(plain.data(), tmp.data(), w, h, size_t(w), b);
  // Rows are blurred as columns of the transposed image.
  Transpose(plain.data(), turned.data(), w, h, size_t(w), size_t(h));
  ThreeBoxColumns(turned.data(), tmp.data(), h, w, size_t(h), b);
  Transpose(turned.data(), image.bits(), h, w, size_t(h), stride);
}

namespace {

// Blurred masks of the last few shapes: a panel repaints the same shape, and a view with two
// shadows of one radius blurs its shape once. Per thread, so painters on other threads never
// share it.
struct CachedMask {
  QPainterPath logicalPath;
  double blurRadius = 0;
  qreal ratio = 1;
  Mask mask;
};
constexpr size_t kCachedMasks = 4;
thread_local std::vector<CachedMask> tCache;
thread_local bool tCacheEnabled = true;

const Mask& BlurredMask(const QPainter& painter, const QPainterPath& path, double blurRadius) {
  const QPainterPath logical = painter.worldTransform().map(path);
  const qreal ratio = DeviceRatio(painter);
  if (!tCacheEnabled) tCache.clear();
  for (size_t i = 0; i < tCache.size(); ++i) {
    if (tCache[i].blurRadius == blurRadius && tCache[i].ratio == ratio && tCache[i].logicalPath == logical) {
      std::rotate(tCache.begin(), tCache.begin() + long(i), tCache.begin() + long(i) + 1);  // most recent first
      return tCache.front().mask;
    }
  }
  CachedMask entry{logical, blurRadius, ratio, MakeMask(painter, path, ZTShadow::Reach(blurRadius) + 1)};
  if (!entry.mask.alpha.isNull()) ZTShadow::BlurAlpha(entry.mask.alpha, blurRadius * entry.mask.ratio);
  if (tCache.size() == kCachedMasks) tCache.pop_back();
  tCache.insert(tCache.begin(), std::move(entry));
  return tCache.front().mask;
}

}  // namespace

void ZTShadow::SetMaskCacheEnabled(bool enabled) {
  tCacheEnabled = enabled;
  tCache.clear();
}

void ZTShadow::DrawDropShadow(QPainter& painter, const QPainterPath& path, const ZTShadowStyle& style,
                              double sourceAlpha) {
  if (style.isNull() || path.isEmpty() || style.colour.alpha() == 0) return;
  const Mask& mask = BlurredMask(painter, path, style.blurRadius);
  if (mask.alpha.isNull()) return;
  const QTransform world = painter.worldTransform();
  const QPointF offset(style.offset.width() * std::hypot(world.m11(), world.m12()),
                       -style.offset.height() * std::hypot(world.m21(), world.m22()));
  DrawAt(painter, Colourise(mask.alpha, style.colour, std::clamp(sourceAlpha, 0.0, 1.0), mask.ratio),
         mask.origin + offset);
}

void ZTShadow::DrawInnerShadow(QPainter& painter, const QPainterPath& path, const QColor& colour, double blurRadius) {
  if (!colour.isValid() || path.isEmpty()) return;
  Mask shape = MakeMask(painter, path, 1);
  if (shape.alpha.isNull()) return;
  QImage blurred = shape.alpha.copy();
  BlurAlpha(blurred, blurRadius * shape.ratio);
  // Source-out: the shape where the blurred shape does not cover it.
  QImage inner(shape.alpha.size(), QImage::Format_Alpha8);
  for (int y = 0; y < inner.height(); ++y) {
    const uint8_t* s = shape.alpha.constScanLine(y);
    const uint8_t* b = blurred.constScanLine(y);
    uint8_t* o = inner.scanLine(y);
    for (int x = 0; x < inner.width(); ++x) o[x] = uint8_t((uint32_t(s[x]) * (255u - b[x]) + 127) / 255);
  }
  DrawAt(painter, Colourise(inner, colour, 1.0, shape.ratio), shape.origin);
}
