// The custom controls' two drawing costs that matter while the preview plays:
// - a 480x270 LShadowRoundCornerColorViewNew with two 12-point blurred shadows painted into an
//   image, beside the same rounded shape under one QGraphicsDropShadowEffect of blur 12 (and our
//   view with that one shadow, for a like-for-like figure). Repaints reuse the blurred shape;
//   the uncached figures blur on every paint, as after each resize;
// - one playhead step of a 1920-point ZTProgressBar (only the two strips it invalidates
//   repainted) beside a full repaint of the bar.
// Widgets are painted through QWidget::render on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "custom-ui/LShadowRoundCornerColorView.h"
#include "custom-ui/ZTDrawing.h"
#include "custom-ui/ZTProgressBar.h"
#include "custom-ui/ZTShadow.h"
#include "custom-ui/ZTViewGeometry.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "CustomControlsBench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  (void)app;
}

constexpr int kPanelW = 480;
constexpr int kPanelH = 270;
constexpr double kRadius = 12;

// The same rounded panel, drawn plainly; Qt's shadow effect goes on top of it.
class PlainPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ZTRoundedRectPath(QRectF(rect()).adjusted(0, 2, 0, 0), kRadius), QColor(42, 42, 46));
  }
};

void RenderLoop(benchmark::State& state, QWidget& widget) {
  QImage image(kPanelW, kPanelH, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void ShadowPanelTwoShadows(benchmark::State& state) {
  EnsureApplication();
  LShadowRoundCornerColorViewNew view;
  view.resize(kPanelW, kPanelH);
  view.setCornerPosition(15);
  view.setCornerRadius(kRadius);
  view.setBackgroundColor(QColor(42, 42, 46));
  view.setOuterShadow({QColor(0, 0, 0, 102), QSizeF(0, -2), 12});
  view.setInnerShadow({QColor(0, 0, 0, 128), QSizeF(0, 1), 12});
  RenderLoop(state, view);
}
BENCHMARK(ShadowPanelTwoShadows)->Unit(benchmark::kMicrosecond);

// Every paint blurs again: a panel whose shape changes each frame (a resize).
void ShadowPanelTwoShadowsUncached(benchmark::State& state) {
  ZTShadow::SetMaskCacheEnabled(false);
  ShadowPanelTwoShadows(state);
  ZTShadow::SetMaskCacheEnabled(true);
}
BENCHMARK(ShadowPanelTwoShadowsUncached)->Unit(benchmark::kMicrosecond);

void ShadowPanelOneShadow(benchmark::State& state) {
  EnsureApplication();
  LShadowRoundCornerColorViewNew view;
  view.resize(kPanelW, kPanelH);
  view.setCornerPosition(15);
  view.setCornerRadius(kRadius);
  view.setBackgroundColor(QColor(42, 42, 46));
  view.setOuterShadow({QColor(0, 0, 0, 102), QSizeF(0, -2), 12});
  RenderLoop(state, view);
}
BENCHMARK(ShadowPanelOneShadow)->Unit(benchmark::kMicrosecond);

void ShadowPanelOneShadowUncached(benchmark::State& state) {
  ZTShadow::SetMaskCacheEnabled(false);
  ShadowPanelOneShadow(state);
  ZTShadow::SetMaskCacheEnabled(true);
}
BENCHMARK(ShadowPanelOneShadowUncached)->Unit(benchmark::kMicrosecond);

void QtDropShadowEffect(benchmark::State& state) {
  EnsureApplication();
  PlainPanel panel;
  panel.resize(kPanelW, kPanelH);
  auto* effect = new QGraphicsDropShadowEffect;
  effect->setBlurRadius(12);
  effect->setOffset(0, 2);
  effect->setColor(QColor(0, 0, 0, 102));
  panel.setGraphicsEffect(effect);
  RenderLoop(state, panel);
}
BENCHMARK(QtDropShadowEffect)->Unit(benchmark::kMicrosecond);

constexpr int kBarW = 1920;
constexpr int kBarH = 60;

struct BarFixture {
  BarFixture() {
    EnsureApplication();
    bar.resize(kBarW, kBarH);
    bar.setMaxTime(3600000);
    bar.setTrimStartTime(600000);
    bar.setTrimStopTime(3000000);
    bar.setCurrTime(1000000);
    image = QImage(kBarW, kBarH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    bar.render(&image);
  }
  ZTProgressBar bar;
  QImage image;
};

// One 40 ms frame of playback: the playhead moves about 0.02 points, or a point now and then;
// a step of 2 s moves it a whole point each time, so every step redraws both strips.
void PlayheadStep(benchmark::State& state) {
  BarFixture f;
  qint64 t = 1000000;
  for (auto _ : state) {
    const QRectF before = f.bar.PlayheadStrip(f.bar.PlayheadRect());
    t = t >= 3000000 ? 1000000 : t + 2000;
    f.bar.setCurrTime(t);
    const QRectF after = f.bar.PlayheadStrip(f.bar.PlayheadRect());
    const QRegion dirty = QRegion(ZTToQtRect(before, kBarH).toAlignedRect()) +
                          QRegion(ZTToQtRect(after, kBarH).toAlignedRect());
    f.bar.render(&f.image, dirty.boundingRect().topLeft(), dirty);
    benchmark::DoNotOptimize(f.image.constBits());
  }
}
BENCHMARK(PlayheadStep)->Unit(benchmark::kMicrosecond);

void FullRepaint(benchmark::State& state) {
  BarFixture f;
  qint64 t = 1000000;
  for (auto _ : state) {
    t = t >= 3000000 ? 1000000 : t + 2000;
    f.bar.setCurrTime(t);
    f.bar.render(&f.image);
    benchmark::DoNotOptimize(f.image.constBits());
  }
}
BENCHMARK(FullRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
