#pragma once
// GLSDRView: the widget that shows an on-screen GL device's picture and routes its input.
//
// Pictures: the device (an EGLViewDevice) draws off screen and, at each present, reads its
// picture into the back one of two QImages that this view's frame exchange hands out; a swap
// under a short lock makes it the newest and queues update(), unless a paint has shown it by
// then. A paint of the whole view copies the newest (implicitly shared, no pixel copy) under the
// same lock and paints it; finding the lock held it paints the previous picture and asks again,
// so neither side ever waits for the other. A paint of part of the view repaints the picture the
// rest of it shows, and asks for a whole paint when a newer one waits: the view never shows two
// pictures at once.
// Input: mouse, wheel, keys and split-line drops go to a GLViewEventHandle; with
// setIgnoreMouseEvent(true) mouse, wheel and keys go to QWidget's handling instead, modifier
// changes and drops still reach the device. Only the split-line drag type is accepted.
// Threads: the widget lives on the main thread; the exchange's flush side runs on the thread
// presenting the device. The device's destructor calls stopCallback: the view then routes nothing.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

#include "OpenGL/GLDevice/GLContentViewProtocol.h"

class GLDevice;
class GLSDRView;
class GLViewEventHandle;

// The drag type of the split line, shared with its drag source.
inline constexpr const char* kZTSplitLineDragType = "application/x-zentiq-playersplitline";

// The double buffer between the device's present and the view's painting.
class GLViewFrameExchange : public GLContentViewProtocol {
 public:
  explicit GLViewFrameExchange(GLSDRView* view);

  unsigned char* BeginFlush(int width, int height, int* bytesPerLine) override;
  void EndFlush(bool filled) override;
  void stopCallback() override;

  // Main thread: the newest picture into image and its number into serial; false (both
  // untouched) while the swap lock is held.
  bool TryTakeNewest(QImage* image, uint64_t* serial);
  // The number of the newest picture (counts the hand-overs).
  uint64_t NewestSerial() const { return serial_.load(); }
  // Main thread, from the view's destructor: no more updates are queued to it.
  void Detach();
  bool Stopped() const { return stopped_.load(); }

 private:
  QImage back_;  // presenting thread only
  // Guards front_ and view_; held only to swap or copy a QImage and to queue an update.
  std::mutex mutex_;
  QImage front_;
  std::atomic<uint64_t> serial_{0};  // written under mutex_
  GLSDRView* view_;
  std::atomic<bool> stopped_{false};
};

class GLSDRView : public QWidget {
  Q_OBJECT

 public:
  // Attaches itself to an EGLViewDevice (its size and pictures); any other device gets events only.
  explicit GLSDRView(GLDevice* device, QWidget* parent = nullptr);
  ~GLSDRView() override;

  void setIgnoreMouseEvent(bool ignore) { ignoreEvent_ = ignore; }
  bool ignoreMouseEvent() const { return ignoreEvent_; }
  // The frame and the scale last recorded (the screen's pixel ratio until the view is shown or
  // resized).
  QRect getViewFrame() const { return currFrame_; }
  double getViewScale() const { return currScale_.load(); }
  // The handle, or null after the device went.
  GLViewEventHandle* handle() const { return Router(); }
  // The picture last painted over the whole view (null before the first).
  const QImage& shownImage() const { return shown_; }

  // Called through the exchange when the device goes (any thread).
  void OnDeviceStopped();
  // Queued by each hand-over: repaints unless the newest picture was painted meanwhile.
  void OnPictureArrived();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The handle while the device is there.
  GLViewEventHandle* Router() const;
  void RecordFrame();
  void HandleKey(QKeyEvent* event, bool isDown);

  GLDevice* device_;
  bool ignoreEvent_ = false;
  QRect currFrame_;
  std::atomic<double> currScale_{1.0};  // read by GetDeviceViewScale from any thread
  std::unique_ptr<GLViewEventHandle> handle_;
  std::shared_ptr<GLViewFrameExchange> frames_;
  QImage shown_;
  uint64_t shownSerial_ = 0;
  QPointer<QObject> dragSource_;
};

// The view of an on-screen device, made on the main thread at the first call; null for a null
// device. The view is owned by whoever places it (or deleted with the application).
GLSDRView* GetDeviceView(GLDevice* device);
// The scale of the window that holds the device's view; 1.0 without a device or a view.
float GetDeviceViewScale(GLDevice* device);
