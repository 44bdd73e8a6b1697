#include "ZTShadow.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Weights of a Gaussian of σ = radius / 2 over ±3σ, in 1/65536 steps summing to 65536.
std::vector<uint32_t> Kernel(double blurRadius, int reach) {
  const double sigma = blurRadius / 2;
  std::vector<double> w(size_t(2 * reach + 1));
  double sum = 0;
  for (int i = -reach; i <= reach; ++i) sum += w[size_t(i + reach)] = std::exp(-(i * i) / (2 * sigma * sigma));
  std::vector<uint32_t> kernel(w.size());
  uint32_t total = 0;
  for (size_t i = 0; i < w.size(); ++i) total += kernel[i] = uint32_t(std::lround(w[i] / sum * 65536));
  kernel[size_t(reach)] += 65536 - total;  // rounding goes to the centre
  return kernel;
}

// One vertical pass over rows of width w: dst row y is the weighted sum of src rows y - reach
// to y + reach (missing rows count as 0). Rows of a run are contiguous, so the inner loop
// vectorises.
void BlurColumns(const uint8_t* src, uint8_t* dst, int w, int h, size_t srcStride, size_t dstStride,
                 const std::vector<uint32_t>& kernel, int reach) {
  std::vector<uint32_t> acc(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    std::fill(acc.begin(), acc.end(), 0u);
    const int from = std::max(0, y - reach), to = std::min(h - 1, y + reach);
    for (int k = from; k <= to; ++k) {
      const uint32_t weight = kernel[size_t(k - y + reach)];
      const uint8_t* row = src + size_t(k) * srcStride;
      for (int x = 0; x < w; ++x) acc[size_t(x)] += weight * row[x];
    }
    uint8_t* out = dst + size_t(y) * dstStride;
    for (int x = 0; x < w; ++x) out[x] = uint8_t((acc[size_t(x)] + 32768) >> 16);
  }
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
QImage Colourise(const QImage& alpha, const QColor& colour, double scale) {
  QImage out(alpha.size(), QImage::Format_ARGB32_Premultiplied);
  const QRgb c = colour.rgba();
  const uint32_t a0 = uint32_t(std::lround(qAlpha(c) * scale));
  const uint32_t r = uint32_t(qRed(c)), g = uint32_t(qGreen(c)), b = uint32_t(qBlue(c));
  for (int y = 0; y < alpha.height(); ++y) {
    const uint8_t* in = alpha.constScanLine(y);
    auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < alpha.width(); ++x) {
      const uint32_t a = (a0 * in[x] + 127) / 255;
      px[x] = qRgba(int((r * a + 127) / 255), int((g * a + 127) / 255), int((b * a + 127) / 255), int(a));
    }
  }
  return out;
}

void DrawAt(QPainter& painter, const QImage& image, const QPointF& logicalOrigin, qreal ratio) {
  painter.save();
  painter.resetTransform();
  QImage scaled = image;
  scaled.setDevicePixelRatio(ratio);
  painter.drawImage(logicalOrigin, scaled);
  painter.restore();
}

}  // namespace

int ZTShadow::Reach(double blurRadius) { return blurRadius > 0 ? int(std::ceil(1.5 * blurRadius)) : 0; }

void ZTShadow::BlurAlpha(QImage& image, double blurRadius) {
  if (blurRadius <= 0 || image.isNull() || image.format() != QImage::Format_Alpha8) return;
  const int reach = Reach(blurRadius);
  const std::vector<uint32_t> kernel = Kernel(blurRadius, reach);
  const int w = image.width(), h = image.height();
  const size_t stride = size_t(image.bytesPerLine());
  std::vector<uint8_t> once(size_t(w) * size_t(h)), turned(size_t(w) * size_t(h)), turnedOnce(turned.size());
  BlurColumns(image.constBits(), once.data(), w, h, stride, size_t(w), kernel, reach);
  // Rows are blurred as columns of the transposed image.
  Transpose(once.data(), turned.data(), w, h, size_t(w), size_t(h));
  BlurColumns(turned.data(), turnedOnce.data(), h, w, size_t(h), size_t(h), kernel, reach);
  Transpose(turnedOnce.data(), image.bits(), h, w, size_t(h), stride);
}

void ZTShadow::DrawDropShadow(QPainter& painter, const QPainterPath& path, const ZTShadowStyle& style,
                              double sourceAlpha) {
  if (style.isNull() || path.isEmpty() || style.colour.alpha() == 0) return;
  const int reach = Reach(style.blurRadius);
  Mask mask = MakeMask(painter, path, reach + 1);
  if (mask.alpha.isNull()) return;
  BlurAlpha(mask.alpha, style.blurRadius * mask.ratio);
  const QTransform world = painter.worldTransform();
  const QPointF offset(style.offset.width() * std::hypot(world.m11(), world.m12()),
                       -style.offset.height() * std::hypot(world.m21(), world.m22()));
  DrawAt(painter, Colourise(mask.alpha, style.colour, std::clamp(sourceAlpha, 0.0, 1.0)), mask.origin + offset,
         mask.ratio);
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
  DrawAt(painter, Colourise(inner, colour, 1.0), shape.origin, shape.ratio);
}
