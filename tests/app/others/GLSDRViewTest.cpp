// The preview view showing its device's picture: the device draws a picture upright on its
// surface (GL's y upwards, as a window's), presents it, and the widget shows it upright.

#include "others/GLSDRView.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "OpenGL/GLDevice/EGLViewDevice.h"
#include "OpenGL/GLDevice/GenGLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "engine/OpenGL/GLTestSupport.h"

namespace {

class GLSDRViewTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    made_.reset(GenGLDevice(registry_.get(), false, false));
    viewDevice_ = dynamic_cast<EGLViewDevice*>(made_.get());
    ASSERT_NE(viewDevice_, nullptr);
  }
  void TearDown() override {
    made_.reset();
    GLTest::TearDown();
  }

  // Draws a picture whose rows are stored top first (as decoded frames are) upright into the
  // view device, whose surface has GL's y upwards as a window's has (the pointer is mapped so
  // too), and presents it.
  void DrawAndPresent(const std::vector<uint8_t>& rgba, int width, int height) {
    {
      GLEnvironment binding(viewDevice_);
      Texture2D* picture = viewDevice_->AcquireTexture(PairF(), "picture");
      ASSERT_TRUE(picture->Create(rgba.data(), width, height, 1, PIXEL_FORMAT_RGBA));
      // Made first: making the painter leaves no framebuffer bound.
      GLPainter* painter = viewDevice_->Painter();
      ASSERT_NE(painter, nullptr);
      const unsigned int fbo = viewDevice_->CurrentDrawFBO();
      ASSERT_NE(fbo, 0u);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glViewport(0, 0, viewDevice_->ViewWidth(), viewDevice_->ViewHeight());
      ASSERT_FALSE(viewDevice_->NeedsVerticalFlip());
      ASSERT_TRUE(painter->RenderTransform(picture, false, true, 0));
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glFinish();
      viewDevice_->ReleaseResources();
      Texture2D::DestroyPointer(&picture);
    }
    viewDevice_->Flush();
  }

  std::unique_ptr<GLDevice> made_;
  EGLViewDevice* viewDevice_ = nullptr;
};

// Red top left, green top right, blue bottom left, white bottom right; rows top first.
std::vector<uint8_t> Quadrants(int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2, bottom = y >= height / 2;
      // red, green, blue, white by quadrant
      const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
      const uint8_t* c = colours[(bottom ? 2 : 0) + (right ? 1 : 0)];
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = 255;
    }
  }
  return rgba;
}

std::vector<uint8_t> Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
    rgba[i + 3] = 255;
  }
  return rgba;
}

}  // namespace

TEST_F(GLSDRViewTest, QuadrantsFlushedByTheDeviceShowUprightAndAResizeReachesTheDevice) {
  GLSDRView* view = GetDeviceView(viewDevice_);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(GetDeviceView(viewDevice_), view);
  EXPECT_DOUBLE_EQ(view->getViewScale(), view->devicePixelRatioF());  // the screen's, until shown
  std::unique_ptr<GLSDRView> owner(view);
  int frameChanges = 0;
  viewDevice_->SetFrameChangedCallback([&] { ++frameChanges; });

  view->resize(64, 48);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  const double scale = view->devicePixelRatioF();
  EXPECT_FLOAT_EQ(GetDeviceViewScale(viewDevice_), static_cast<float>(scale));
  EXPECT_EQ(viewDevice_->ViewWidth(), qRound(64 * scale));
  EXPECT_EQ(viewDevice_->ViewHeight(), qRound(48 * scale));
  EXPECT_GE(frameChanges, 1);

  DrawAndPresent(Quadrants(64, 48), 64, 48);
  // The hand-over queues the repaint; nothing is painted before the event loop runs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->shownImage().isNull(); }, 5000));
  const QImage grabbed = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(grabbed.size(), QSize(qRound(64 * scale), qRound(48 * scale)));
  struct Probe {
    int x, y;
    QRgb colour;
    const char* where;
  };
  const int w = grabbed.width(), h = grabbed.height();
  const Probe probes[] = {
      {w / 4, h / 4, qRgb(255, 0, 0), "top left"},
      {3 * w / 4, h / 4, qRgb(0, 255, 0), "top right"},
      {w / 4, 3 * h / 4, qRgb(0, 0, 255), "bottom left"},
      {3 * w / 4, 3 * h / 4, qRgb(255, 255, 255), "bottom right"},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(grabbed.pixel(p.x, p.y), p.colour) << p.where << ": " << std::hex << grabbed.pixel(p.x, p.y);
  }

  frameChanges = 0;
  view->resize(100, 40);
  QCoreApplication::processEvents();
  EXPECT_EQ(viewDevice_->ViewWidth(), qRound(100 * scale));
  EXPECT_EQ(viewDevice_->ViewHeight(), qRound(40 * scale));
  EXPECT_EQ(frameChanges, 1);
  // The next present has the new size.
  DrawAndPresent(Quadrants(64, 48), 64, 48);
  const QSize resized(qRound(100 * scale), qRound(40 * scale));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->shownImage().size() == resized; }, 5000));
  EXPECT_EQ(view->shownImage().size(), resized);
}

// A render thread asking for its device's view gets one the main thread made and keeps: widgets
// belong to the main thread, and the render thread waits for it while the event loop runs.
TEST_F(GLSDRViewTest, AViewAskedForOnAnotherThreadIsMadeOnTheMainThread) {
  GLSDRView* asked = nullptr;
  std::atomic<bool> answered{false};
  std::thread renderThread([&] {
    asked = GetDeviceView(viewDevice_);
    answered = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 10000));
  renderThread.join();
  ASSERT_NE(asked, nullptr);
  std::unique_ptr<GLSDRView> owner(asked);
  EXPECT_EQ(asked->thread(), qApp->thread());
  EXPECT_EQ(GetDeviceView(viewDevice_), asked);
}

TEST_F(GLSDRViewTest, AViewOutlivingItsDeviceRoutesNothing) {
  auto view = std::make_unique<GLSDRView>(viewDevice_);
  EXPECT_NE(view->handle(), nullptr);
  made_.reset();  // the device's destructor stops the view
  viewDevice_ = nullptr;
  EXPECT_EQ(view->handle(), nullptr);
  QTest::mouseClick(view.get(), Qt::LeftButton);  // must not reach the destroyed device
  view->resize(10, 10);
  QCoreApplication::processEvents();
}

// Whatever alpha the drawing leaves, the shown picture is opaque (its format promises it), and a
// picture already painted by a direct repaint is not painted again by its queued update.
TEST_F(GLSDRViewTest, PicturesShowOpaqueAndEachIsPaintedOnce) {
  auto view = std::make_unique<GLSDRView>(viewDevice_);
  view->resize(32, 32);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  QCoreApplication::processEvents();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  view->installEventFilter(&counter);

  std::vector<uint8_t> rgba = Quadrants(32, 32);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = (i / 4) % 2 ? 0 : 128;
  DrawAndPresent(rgba, 32, 32);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->shownImage().isNull(); }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(counter.paints, 1) << "the hand-over asks for one paint";
  const QImage& shown = view->shownImage();
  int translucent = 0;
  for (int y = 0; y < shown.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(shown.constScanLine(y));
    for (int x = 0; x < shown.width(); ++x) translucent += (row[x] >> 24) != 0xff;
  }
  EXPECT_EQ(translucent, 0);

  counter.paints = 0;
  DrawAndPresent(Quadrants(32, 32), 32, 32);
  view->repaint();
  QTest::qWait(50);
  EXPECT_EQ(counter.paints, 1) << "the repaint showed the newest picture already";
}

// A label over the view (the zoom control's, the "Generate Preview" box) redrawn after a picture
// was handed over, before the view's own repaint: the label's patch is all the view repaints
// then, and the screen must not show the new picture there and the old one all around it. The
// screen is read back from the X server, as the user sees it.
TEST_F(GLSDRViewTest, ALabelRedrawnOverTheViewNeverLeavesTwoPicturesOnScreen) {
  QWidget window;
  window.resize(64, 48);
  auto* view = new GLSDRView(viewDevice_, &window);
  view->setGeometry(0, 0, 64, 48);
  auto* label = new QLabel(QStringLiteral("100%"), &window);
  label->setGeometry(36, 4, 24, 12);
  label->raise();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const double scale = view->devicePixelRatioF();
  const int width = qRound(64 * scale), height = qRound(48 * scale);
  auto screen = [&] {
    QCoreApplication::processEvents();
    return window.screen()->grabWindow(window.winId(), 0, 0, 64, 48).toImage().convertToFormat(QImage::Format_RGB32);
  };
  // A probe of each quarter, away from the label.
  const QPoint probes[] = {{8, 8}, {56, 24}, {8, 40}, {56, 40}};
  // Waits until the screen shows the colour at every probe (the queued repaints have run); the
  // screen last seen.
  auto waitFor = [&](QRgb colour) {
    QImage seen;
    QElapsedTimer waited;
    waited.start();
    auto shows = [&] {
      seen = screen();
      for (const QPoint& p : probes)
        if (seen.pixel(p) != colour) return false;
      return true;
    };
    while (!shows() && waited.elapsed() < 3000) QTest::qWait(20);
    return seen;
  };

  DrawAndPresent(Solid(width, height, 255, 0, 0), width, height);
  ASSERT_EQ(waitFor(qRgb(255, 0, 0)).pixel(probes[0]), qRgb(255, 0, 0)) << "the first picture never showed";
  DrawAndPresent(Solid(width, height, 0, 0, 255), width, height);
  label->setText(QStringLiteral("150%"));
  label->repaint();
  const QImage seen = waitFor(qRgb(0, 0, 255));
  for (const QPoint& p : probes)
    EXPECT_EQ(seen.pixel(p), qRgb(0, 0, 255)) << "at " << p.x() << "," << p.y() << ": " << std::hex << seen.pixel(p);
}
