#include "others/GLSDRView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>

#include <future>
#include <map>
#include <memory>

#include "Base/RaceDetectorHandOver.h"
#include "OpenGL/GLDevice/EGLViewDevice.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "others/GLViewEventHandle.h"
#include "Utilities/ZTMainQueue.h"

namespace {
// The views made by GetDeviceView, by device. Entries go when the device goes.
std::mutex g_viewsMutex;
std::map<GLDevice*, QPointer<GLSDRView>> g_views;

void ForgetView(GLSDRView* view) {
  std::lock_guard<std::mutex> guard(g_viewsMutex);
  for (auto it = g_views.begin(); it != g_views.end();) {
    it = it->second == view || it->second.isNull() ? g_views.erase(it) : std::next(it);
  }
}

void CallDragSource(QObject* source, const char* method) {
  if (source && source->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(method)) >= 0) {
    QByteArray name(method);
    name.chop(2);  // "()"
    QMetaObject::invokeMethod(source, name.constData());
  }
}
}  // namespace

GLViewFrameExchange::GLViewFrameExchange(GLSDRView* view) : view_(view) {}

unsigned char* GLViewFrameExchange::BeginFlush(int width, int height, int* bytesPerLine) {
  if (width <= 0 || height <= 0 || !bytesPerLine) return nullptr;
  if (back_.width() != width || back_.height() != height) back_ = QImage(width, height, QImage::Format_RGB32);
  if (back_.isNull()) return nullptr;
  *bytesPerLine = static_cast<int>(back_.bytesPerLine());
  // The view lets a picture go (TryTakeNewest, its destructor) through Qt's own count, which the
  // race detector cannot see: what it read of it comes before this thread writes it again.
  RaceDetectorTakeOver(back_.constBits());
  // bits() detaches first when the painter still shares this picture.
  return back_.bits();
}

void GLViewFrameExchange::EndFlush(bool filled) {
  if (!filled) return;
  std::lock_guard<std::mutex> guard(mutex_);
  std::swap(front_, back_);
  ++serial_;
  if (GLSDRView* view = view_) ZTInvokeQueued(view, [view] { view->OnPictureArrived(); });
}

void GLViewFrameExchange::stopCallback() {
  stopped_ = true;
  std::lock_guard<std::mutex> guard(mutex_);
  if (view_) view_->OnDeviceStopped();
}

bool GLViewFrameExchange::TryTakeNewest(QImage* image, uint64_t* serial) {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  if (!front_.isNull()) {
    if (!image->isNull()) RaceDetectorHandOver(image->constBits());  // the picture let go
    *image = front_;
  }
  *serial = serial_.load();
  return true;
}

void GLViewFrameExchange::Detach() {
  std::lock_guard<std::mutex> guard(mutex_);
  view_ = nullptr;
}

GLSDRView::GLSDRView(GLDevice* device, QWidget* parent)
    : QWidget(parent), device_(device), currFrame_(0, 0, 400, 300) {
  setObjectName(QStringLiteral("GLSDRView"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  resize(400, 300);
  // Not a fixed Retina factor: a view asked before it is shown answers for the screen it will be on.
  currScale_ = devicePixelRatioF();
  handle_ = std::make_unique<GLViewEventHandle>(this, device);
  if (auto* viewDevice = dynamic_cast<EGLViewDevice*>(device)) {
    frames_ = std::make_shared<GLViewFrameExchange>(this);
    viewDevice->SetContentView(frames_);
  }
}

GLSDRView::~GLSDRView() {
  if (!shown_.isNull()) RaceDetectorHandOver(shown_.constBits());  // as TryTakeNewest lets it go
  ForgetView(this);
  if (frames_) {
    frames_->Detach();
    // A device that is still there stops presenting into this view.
    if (!frames_->Stopped()) {
      if (auto* viewDevice = dynamic_cast<EGLViewDevice*>(device_)) viewDevice->SetContentView(nullptr);
    }
  }
}

void GLSDRView::OnDeviceStopped() {
  ForgetView(this);
  ZTInvokeQueued(this, [this] {
    handle_.reset();
    device_ = nullptr;
  });
  // Until the queued reset runs on the main thread, the stopped flag keeps events from the device.
  if (QThread::currentThread() == thread()) {
    handle_.reset();
    device_ = nullptr;
  }
}

void GLSDRView::OnPictureArrived() {
  // A paint asked for by someone else (repaint, an expose) may have shown this picture already.
  if (frames_ && frames_->NewestSerial() != shownSerial_) update();
}

GLViewEventHandle* GLSDRView::Router() const {
  return frames_ && frames_->Stopped() ? nullptr : handle_.get();
}

void GLSDRView::RecordFrame() {
  currFrame_ = geometry();
  currScale_ = devicePixelRatioF();
  const double scale = currScale_;
  if (frames_ && !frames_->Stopped()) {
    if (auto* viewDevice = dynamic_cast<EGLViewDevice*>(device_)) {
      // The device's picture has the widget's pixel size; a change notifies the device.
      viewDevice->SetViewSize(qRound(width() * scale), qRound(height() * scale));
      return;
    }
  }
  if (device_ && Router()) device_->OnFrameChanged();
}

void GLSDRView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  RecordFrame();
}

void GLSDRView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  RecordFrame();
}

void GLSDRView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (frames_) {
    if (!(QRegion(rect()) - event->region()).isEmpty()) {
      // Part of the view only (a label or a box over it redrawn or hidden): the rest keeps the
      // picture it shows, so this part repaints that one too. A newer picture taken here would
      // show in this patch alone, and its own update would then find it painted.
      if (frames_->NewestSerial() != shownSerial_) update();
    } else if (!frames_->TryTakeNewest(&shown_, &shownSerial_)) {
      // The device is handing a picture over right now: show the previous one, and come back.
      update();
    }
  }
  if (shown_.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  painter.drawImage(rect(), shown_);
}

void GLSDRView::mousePressEvent(QMouseEvent* event) {
  GLViewEventHandle* router = Router();
  if (ignoreEvent_ || !router) return QWidget::mousePressEvent(event);
  router->handleMouseDownEvent(event, 1);
}

void GLSDRView::mouseDoubleClickEvent(QMouseEvent* event) {
  GLViewEventHandle* router = Router();
  if (ignoreEvent_ || !router) return QWidget::mouseDoubleClickEvent(event);
  router->handleMouseDownEvent(event, 2);
}

void GLSDRView::mouseReleaseEvent(QMouseEvent* event) {
  GLViewEventHandle* router = Router();
  if (ignoreEvent_ || !router) return QWidget::mouseReleaseEvent(event);
  router->handleMouseUpEvent(event);
}

void GLSDRView::mouseMoveEvent(QMouseEvent* event) {
  GLViewEventHandle* router = Router();
  if (ignoreEvent_ || !router) return QWidget::mouseMoveEvent(event);
  router->handleMouseMoveEvent(event);
}

void GLSDRView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  GLViewEventHandle* router = Router();
  if (!ignoreEvent_ && !(router && router->simulateFakeDrag())) setCursor(Qt::ArrowCursor);
}

void GLSDRView::wheelEvent(QWheelEvent* event) {
  GLViewEventHandle* router = Router();
  if (ignoreEvent_ || !router) return QWidget::wheelEvent(event);
  router->handleScrollWheel(event);
}

void GLSDRView::HandleKey(QKeyEvent* event, bool isDown) {
  GLViewEventHandle* router = Router();
  if (GLViewEventHandle::IsModifierKey(event->key())) {
    // Modifier changes reach the controls even while mouse events are ignored.
    if (router && !event->isAutoRepeat()) router->handleFlagsChanged(event, isDown);
    return;
  }
  if (!ignoreEvent_ && router && router->handleKeyEvent(event, isDown) != 0) return;
  if (isDown) {
    QWidget::keyPressEvent(event);
  } else {
    QWidget::keyReleaseEvent(event);
  }
}

void GLSDRView::keyPressEvent(QKeyEvent* event) { HandleKey(event, true); }
void GLSDRView::keyReleaseEvent(QKeyEvent* event) { HandleKey(event, false); }

void GLSDRView::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData() || !event->mimeData()->hasFormat(QString::fromLatin1(kZTSplitLineDragType))) {
    event->ignore();
    return;
  }
  dragSource_ = event->source();
  CallDragSource(dragSource_, "startCreatingLine()");
  if (GLViewEventHandle* router = Router()) router->handleDragStart();
  event->acceptProposedAction();
}

void GLSDRView::dragMoveEvent(QDragMoveEvent* event) {
  // The device maps the unit point to the canvas itself.
  if (GLViewEventHandle* router = Router()) router->handleDragMove(router->getLocalPoint01(event->position()));
  event->acceptProposedAction();
}

void GLSDRView::dragLeaveEvent(QDragLeaveEvent* event) {
  if (GLViewEventHandle* router = Router()) router->handleDragExit();
  CallDragSource(dragSource_, "endCreatingLine()");
  dragSource_ = nullptr;
  event->accept();
}

void GLSDRView::dropEvent(QDropEvent* event) {
  if (GLViewEventHandle* router = Router()) router->handleDragEnd();
  CallDragSource(dragSource_, "endCreatingLine()");
  dragSource_ = nullptr;
  event->acceptProposedAction();
}

GLSDRView* GetDeviceView(GLDevice* device) {
  if (!device) return nullptr;
  {
    std::lock_guard<std::mutex> guard(g_viewsMutex);
    auto found = g_views.find(device);
    if (found != g_views.end() && !found->second.isNull()) return found->second.data();
  }
  GLSDRView* view = nullptr;
  if (QThread::currentThread() == qApp->thread()) {
    view = new GLSDRView(device);
  } else {
    // Qt's blocking call hands the new view back through a semaphore the race detector cannot
    // see; the promise's hand-over it does. A job dropped with the application gives no view.
    auto made = std::make_shared<std::promise<GLSDRView*>>();
    std::future<GLSDRView*> result = made->get_future();
    ZTInvokeQueued(qApp, [made, device] { made->set_value(new GLSDRView(device)); });
    made.reset();
    try {
      view = result.get();
    } catch (const std::future_error&) {
      return nullptr;
    }
  }
  std::lock_guard<std::mutex> guard(g_viewsMutex);
  g_views[device] = view;
  return view;
}

float GetDeviceViewScale(GLDevice* device) {
  if (!device) return 1.0f;
  QPointer<GLSDRView> view;
  {
    std::lock_guard<std::mutex> guard(g_viewsMutex);
    auto found = g_views.find(device);
    if (found != g_views.end()) view = found->second;
  }
  return view ? static_cast<float>(view->getViewScale()) : 1.0f;
}
