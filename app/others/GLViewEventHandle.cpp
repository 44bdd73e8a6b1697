/*
 * Each handler here turns one Qt event into a call on the borrowed device, and ApplyShape then
 * sets the view's cursor from the shape the device answers; the wheel alone answers none. Mouse
 * and wheel events carry a position, which getLocalPoint01 converts; key events carry none, so
 * getCursorPos asks for the pointer's place and maps it to the canvas. A simulated drag runs
 * beside this: performFakeDragSimulate installs an application-wide filter, eventFilter feeds
 * moves to the drag handlers, and handleFakeMouseDown ends it at a click. While it runs,
 * simulateFakeDrag_ keeps the ordinary mouse handlers quiet.
 */
#include "others/GLViewEventHandle.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <map>

#include "OpenGL/GLDevice/GLDevice.h"
#include "fs/FileSystem.h"

namespace {

constexpr int kControl = 1;
constexpr int kAlt = 2;
constexpr int kShift = 4;

// The drag handlers pass such a shape to the device to be filled in. MOUSE_SHAPE_NONE has no case
// in CursorOf, so a shape left as it was shows the arrow.
MouseShape StartShape(MouseShapeType type) { return MouseShape(type, ValueKey(1.0)); }

// An image cursor from the resources, made once; arrow (and looked up again next time) while
// its picture is missing.
QCursor ImageCursor(const char* name, int hotX, int hotY) {
  static std::map<std::string, QCursor> cache;
  auto found = cache.find(name);
  if (found != cache.end()) return found->second;
  QPixmap picture(QString::fromStdString(BundlePath() + "/cursors/" + name + ".png"));
  if (picture.isNull()) return QCursor(Qt::ArrowCursor);
  // The hot spot counts in the scaled 16 x 16 picture: (8, 8) is its centre, (0, 0) its top left
  // corner.
  QCursor cursor(picture.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), hotX, hotY);
  cache.emplace(name, cursor);
  return cursor;
}

QCursor CursorOf(MouseShapeType type) {
  // Switching on the int lets the bare value 20 stand beside the named shapes.
  switch (static_cast<int>(type)) {
    case MOUSE_SHAPE_BLANK:
      return QCursor(Qt::BlankCursor);
    case MOUSE_SHAPE_SIZE_VER:
    case MOUSE_SHAPE_SPLIT_VER:
      return QCursor(Qt::SizeVerCursor);
    case MOUSE_SHAPE_SIZE_HOR:
    case MOUSE_SHAPE_SPLIT_HOR:
      return QCursor(Qt::SizeHorCursor);
    case MOUSE_SHAPE_SIZE_BDIAG:
      return QCursor(Qt::SizeBDiagCursor);
    case MOUSE_SHAPE_SIZE_FDIAG:
      return QCursor(Qt::SizeFDiagCursor);
    case MOUSE_SHAPE_MOVE:
      return QCursor(Qt::SizeAllCursor);
    case MOUSE_SHAPE_IBEAM:
      return QCursor(Qt::IBeamCursor);
    case MOUSE_SHAPE_OPEN_HAND:
      return QCursor(Qt::OpenHandCursor);
    case MOUSE_SHAPE_CLOSED_HAND:
    case 20:  // the closed hand while dragging
      return QCursor(Qt::ClosedHandCursor);
    case MOUSE_SHAPE_ROTATE:
      return ImageCursor("cursor_rotate", 8, 8);
    case MOUSE_SHAPE_CENTER_ROTATE:
      return ImageCursor("cursor_center_rotate", 8, 8);
    case MOUSE_SHAPE_POS_MOVE:
      return ImageCursor("cursor_pos_move", 0, 0);
    case MOUSE_SHAPE_KEY_TIME:
      return ImageCursor("cursor_key_time", 8, 8);
    case MOUSE_SHAPE_CROSS:
      return QCursor(Qt::CrossCursor);
    default:
      return QCursor(Qt::ArrowCursor);
  }
}

}  // namespace

GLViewEventHandle::GLViewEventHandle(QWidget* view, GLDevice* device) : view_(view), device_(device) {}

GLViewEventHandle::~GLViewEventHandle() {
  if (filterInstalled_ && qApp) qApp->removeEventFilter(this);
}

int GLViewEventHandle::EventModifier(Qt::KeyboardModifiers modifiers) {
  // The bits add up: Control with Shift gives 1 | 4 = 5.
  int mask = 0;
  if (modifiers & Qt::ControlModifier) mask |= kControl;
  if (modifiers & Qt::AltModifier) mask |= kAlt;
  if (modifiers & Qt::ShiftModifier) mask |= kShift;
  return mask;
}

int GLViewEventHandle::KeyCode(int qtKey) {
  // The punctuation the controls know, by character.
  static const char kCharacters[] = " !@#$%^&*()[];,./{}:\"<>?\\|`~-=_+";
  // Both bounds matter, because strchr looks at its argument as a char and also finds the closing
  // zero. Without the upper one Key_Shift (0x1000020) would shrink to 0x20 and pass as a space;
  // without the lower one key 0 would match the terminator.
  if (qtKey > 0 && qtKey < 0x80 && std::strchr(kCharacters, qtKey)) return qtKey;
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 0x1000005;
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      return qtKey;
    default:
      break;
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F10) return qtKey;
  // What is left, such as Tab or F11, gives 0, which handleKeyEvent answers with 0 so that the
  // view can pass the key on.
  return 0;
}

bool GLViewEventHandle::IsModifierKey(int qtKey) {
  return qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt || qtKey == Qt::Key_Shift || qtKey == Qt::Key_Meta ||
         qtKey == Qt::Key_AltGr || qtKey == Qt::Key_CapsLock;
}

int GLViewEventHandle::CodeOfMask(int mask) {
  if (mask & kControl) return 0x1000021;
  if (mask & kShift) return 0x1000020;
  if (mask & kAlt) return 0x1000023;
  return 0x1000000;
}

int GLViewEventHandle::WheelDelta(int angleX, int angleY) {
  // 240 gives 2 and 180 gives 1.5, cut to 1. A fine step of 30 gives 0.25 and is raised to 1,
  // since the cast would otherwise lose it; 5 gives about 0.04 and ends as 0.
  double delta = angleY / 120.0;
  if (std::fabs(delta) < 2.220446049250313e-16) delta = angleX / 120.0;
  if (delta > 0.05 && delta < 1) delta = 1;
  if (delta < -0.05 && delta > -1) delta = -1;
  return static_cast<int>(delta);
}

PairF GLViewEventHandle::getLocalPoint01(const QPointF& position) const {
  const double width = view_ ? view_->width() : 0;
  const double height = view_ ? view_->height() : 0;
  // A view without a size would divide by zero below, so it answers the origin.
  if (width <= 0 || height <= 0) return PairF(0, 0);
  // In a 200 x 100 view the position (50, 25) becomes (0.25, 0.75). Nothing is clamped: a position
  // outside the view gives values below 0 or above 1.
  return PairF(position.x() / width, (height - position.y()) / height);
}

// The result is in canvas terms, unlike the plain unit points the mouse handlers send; without a
// device it stays a unit point.
PairF GLViewEventHandle::getCursorPos() {
  if (!view_) return PairF(0, 0);
  const PairF unit = getLocalPoint01(view_->mapFromGlobal(QCursor::pos()));
  return device_ ? device_->ViewToCanvas(unit) : unit;
}

void GLViewEventHandle::handleMouseDownEvent(QMouseEvent* event, int clickCount) {
  if (simulateFakeDrag_ || !trackMouseEvent_ || !device_) return;
  const PairF point = getLocalPoint01(event->position());
  // Other buttons are still sent, as button 0.
  const int button = event->button() == Qt::RightButton ? 2 : event->button() == Qt::LeftButton ? 1 : 0;
  const int mask = EventModifier(event->modifiers());
  if (clickCount == 1) {
    ApplyShape(device_->OnMousePress(point, button, mask));
  } else if (clickCount == 2) {
    ApplyShape(device_->OnMouseDoubleClick(point, button, mask));
  } else {
    ApplyShape(StartShape(MOUSE_SHAPE_NONE));
  }
}

void GLViewEventHandle::handleMouseUpEvent(QMouseEvent* event) {
  // Tested before the guard below, because handleFakeMouseDown has already cleared
  // simulateFakeDrag_ when this release arrives.
  if (swallowNextRelease_) {
    // The release of the click that ended a simulated drag: its press never reached the controls.
    swallowNextRelease_ = false;
    return;
  }
  if (simulateFakeDrag_ || !trackMouseEvent_ || !device_) return;
  const int button = event->button() == Qt::RightButton ? 2 : event->button() == Qt::LeftButton ? 1 : 0;
  ApplyShape(device_->OnMouseRelease(getLocalPoint01(event->position()), button, EventModifier(event->modifiers())));
}

// Reads buttons(), the buttons held, since button() names none for a move. With both held the left
// one wins.
void GLViewEventHandle::handleMouseMoveEvent(QMouseEvent* event) {
  if (simulateFakeDrag_ || !trackMouseEvent_ || !device_) return;
  // A drag reports its button; a plain move none.
  const int button = (event->buttons() & Qt::LeftButton) ? 1 : (event->buttons() & Qt::RightButton) ? 2 : 0;
  ApplyShape(device_->OnMouseMove(getLocalPoint01(event->position()), button, EventModifier(event->modifiers())));
}

void GLViewEventHandle::handleScrollWheel(QWheelEvent* event) {
  // Neither trackMouseEvent_ nor a simulated drag holds the wheel back.
  if (!device_) return;
  const QPoint angle = event->angleDelta();
  device_->OnWheel(getLocalPoint01(event->position()), WheelDelta(angle.x(), angle.y()),
                   EventModifier(event->modifiers()));
}

void GLViewEventHandle::handleFlagsChanged(QKeyEvent* event, bool isDown) {
  if (!device_) return;
  // Platforms differ in whether a modifier key's own event already carries its flag: set it
  // from the key itself.
  int mask = EventModifier(event->modifiers());
  int own = 0;
  if (event->key() == Qt::Key_Control) own = kControl;
  if (event->key() == Qt::Key_Alt) own = kAlt;
  if (event->key() == Qt::Key_Shift) own = kShift;
  // Adds the key's own bit on a press and removes it on a release, whatever Qt reported. Meta,
  // AltGr and Caps Lock have no bit here and leave the mask as it is.
  mask = isDown ? (mask | own) : (mask & ~own);
  const PairF point = getCursorPos();
  MouseShape shape = StartShape(MOUSE_SHAPE_ARROW);
  // The mask that remains decides, not isDown. Releasing Control while Shift is held leaves 4 and
  // is sent as a press of Shift; only an empty mask is sent as a release, with the code of the
  // mask held before.
  if (mask != 0) {
    shape = device_->OnKeyPress(point, CodeOfMask(mask), mask);
  } else {
    shape = device_->OnKeyRelease(point, CodeOfMask(lastModifier_), 0);
  }
  ApplyShape(shape);
  // Stored after the calls, because the release branch needs the previous mask.
  lastModifier_ = mask;
}

int GLViewEventHandle::handleKeyEvent(QKeyEvent* event, bool isDown) {
  if (!device_) return 0;
  const int code = KeyCode(event->key());
  if (code == 0) return 0;
  // Qt repeats a held key as release-press pairs: the releases are not the user's.
  if (!isDown && event->isAutoRepeat()) return 1;
  // A held space reaches the controls as one press, while other held keys repeat theirs. Both
  // fields record the last key sent, whichever it was, so a space that follows another key goes
  // through.
  if (code == 32 && lastSpaceKeyDown_ == isDown && lastSpaceKeyValue_ == 32) return 1;
  const int mask = EventModifier(event->modifiers());
  const PairF point = getCursorPos();
  ApplyShape(isDown ? device_->OnKeyPress(point, code, mask) : device_->OnKeyRelease(point, code, mask));
  lastSpaceKeyDown_ = isDown;
  lastSpaceKeyValue_ = code;
  return 1;
}

void GLViewEventHandle::handleDragStart() {
  // (-1, -1) lies outside the view, so the first move over it is not mistaken for a repeat in
  // handleDragMove.
  lastDragPoint_ = PairF(-1, -1);
  if (!device_) return;
  MouseShape shape = StartShape(MOUSE_SHAPE_NONE);
  device_->OnDragEnter(shape);
  ApplyShape(shape);
}

void GLViewEventHandle::handleDragMove(const PairF& point) {
  // A move to the point sent last is dropped.
  if (point == lastDragPoint_ || !device_) return;
  MouseShape shape = StartShape(MOUSE_SHAPE_NONE);
  device_->OnDragMove(point, shape);
  ApplyShape(shape);
  lastDragPoint_ = point;
}

void GLViewEventHandle::handleDragExit() {
  lastDragPoint_ = PairF(-1, -1);
  if (!device_) return;
  MouseShape shape = StartShape(MOUSE_SHAPE_NONE);
  device_->OnDragLeave(shape);
  ApplyShape(shape);
}

// Leaves the simulated drag's state alone, which lets eventFilter drop on a click in another
// window and carry on.
void GLViewEventHandle::handleDragEnd() {
  if (!device_) return;
  MouseShape shape = StartShape(MOUSE_SHAPE_NONE);
  device_->OnDrop(shape);
  ApplyShape(shape);
}

void GLViewEventHandle::performFakeDragSimulate() {
  // Set before the device hears of the drag, so that ordinary mouse events are already held back.
  // A second call during a drag enters again but does not install the filter twice.
  simulateFakeDrag_ = true;
  handleDragStart();
  if (filterInstalled_ || !qApp) return;
  qApp->installEventFilter(this);
  filterInstalled_ = true;
}

void GLViewEventHandle::handleFakeMouseDown() {
  simulateFakeDrag_ = false;
  // The filter consumes the press but lets releases through, so the one belonging to this click
  // has to be dropped in handleMouseUpEvent.
  swallowNextRelease_ = true;
  handleDragEnd();
  if (filterInstalled_ && qApp) qApp->removeEventFilter(this);
  filterInstalled_ = false;
}

// Installed on the application, it sees events before their receivers do; true stops delivery,
// false lets the event go on. In another window a move passes untouched, and a press drops but is
// still delivered.
bool GLViewEventHandle::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress) return false;
  // The widget the event was delivered to decides by its window (the native window, a QWindow,
  // hands it on to that widget).
  auto* widget = qobject_cast<QWidget*>(watched);
  // Passing on what is not a widget also keeps one mouse action from being handled twice, at the
  // native window and again at the widget.
  if (!widget || !view_) return false;
  if (widget->window() != view_->window()) {
    if (type == QEvent::MouseButtonPress) handleDragEnd();
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (type == QEvent::MouseMove) {
    // Unlike a real drop target this point is not mapped to the canvas.
    handleDragMove(getLocalPoint01(view_->mapFromGlobal(mouse->globalPosition())));
  } else {
    handleFakeMouseDown();
  }
  return true;
}

void GLViewEventHandle::ApplyShape(const MouseShape& shape) {
  if (!view_) return;
  // lastCursorShape_ starts as MOUSE_SHAPE_NONE, so without cursorSet_ a first shape of that type
  // would count as already applied. Only the type is compared.
  if (cursorSet_ && shape.type == lastCursorShape_) return;
  view_->setCursor(CursorOf(shape.type));
  lastCursorShape_ = shape.type;
  cursorSet_ = true;
}
