// A 1080p picture through the preview's view: drawn into the view device, presented (read back
// into the view's picture) and painted on screen (repaint, then QGuiApplication::sync), per frame.
// Needs an X server of that size:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/ViewPresentBench
// Compare with FrameTransferBench's read-back of the same size.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <QApplication>
#include <QGuiApplication>

#include <memory>
#include <vector>

#include "Decoder/ColorParameterPresets.h"
#include "OpenGL/GLDevice/EGLViewDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLDevice/GenGLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GlobalOpenGL.h"
#include "OpenGL/Texture2D.h"
#include "others/GLSDRView.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

QApplication& App() {
  // QApplication keeps references to argc and argv for its whole life, so they are static like the
  // application itself. It is made on the first call and not deleted.
  static int argc = 1;
  static char name[] = "ViewPresentBench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

void BM_ViewDrawPresentPaint1080p(benchmark::State& state) {
  App();
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    state.SkipWithError("needs an X server: run under xvfb-run");
    return;
  }
  GlobalOpenGL registry;
  registry.SetHousekeepingEnabled(false);
  if (!registry.Init(nullptr)) {
    state.SkipWithError("no GL context on the surfaceless EGL platform");
    return;
  }
  std::unique_ptr<GLDevice> made(GenGLDevice(&registry, false, false));
  // device borrows the object that made owns. The cast gives null both for a null made and for
  // another kind of device, so the one test below covers both.
  auto* device = dynamic_cast<EGLViewDevice*>(made.get());
  if (device == nullptr) {
    state.SkipWithError("no view device");
    return;
  }
  GLPainter::SetSDROutputColorParameter(ColorParameterBT709::Instance());
  auto view = std::make_unique<GLSDRView>(device);
  view->setGeometry(0, 0, kWidth, kHeight);
  view->show();
  QApplication::processEvents();
  device->SetViewSize(kWidth, kHeight);

  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  // The bytes wrap modulo 256, so the picture is not one flat colour: byte 36 is 252 and byte 37
  // is 259 - 256 = 3.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
  std::unique_ptr<Texture2D> picture;
  {
    // Held for the texture's creation alone; the loop takes its own binding for each frame's draw.
    GLEnvironment binding(device);
    picture.reset(device->AcquireTexture(PairF(), "picture"));
    if (!picture || !picture->Create(rgba.data(), kWidth, kHeight, 1, PIXEL_FORMAT_RGBA)) {
      state.SkipWithError("the picture texture was not made");
      return;
    }
  }
  for (auto _ : state) {
    {
      GLEnvironment binding(device);
      GLPainter* painter = device->Painter();
      glBindFramebuffer(GL_FRAMEBUFFER, device->CurrentDrawFBO());
      glViewport(0, 0, device->ViewWidth(), device->ViewHeight());
      painter->RenderTransform(picture.get(), false, device->NeedsVerticalFlip(), 0);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Runs after the draw's binding has ended and before the repaint, so that the repaint shows
    // this frame's picture.
    device->Flush();
    view->repaint();
    QGuiApplication::sync();
  }
  // Reported with the times: 1920 here tells that a full-width picture really reached the view.
  state.counters["shown_w"] = view->shownImage().width();
  {
    // The texture goes while the device is bound and still exists. The view was given the raw
    // device pointer, so it goes before made frees the device.
    GLEnvironment binding(device);
    device->ReleaseResources();
    picture.reset();
  }
  view.reset();
  made.reset();
}
// Wall time is what counts, as CPU time of this process would leave out the X server's share and
// any waiting.
BENCHMARK(BM_ViewDrawPresentPaint1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
