#pragma once
// GLViewEventHandle: turns a preview view's Qt events into the input of its GL device's
// on-screen controls, and sets the view's cursor from the shape the controls answer.
//
// Engine terms: points are unit points of the view (x / width, y / height, y counted from the
// bottom edge), which the device maps to the canvas; modifier mask 1 Control (the command key
// of the controls), 2 Alt, 4 Shift (Meta is not reported); buttons 1 left, 2 right, 0 none; key
// codes are Qt's, which are the engine's (Return and Enter both 0x1000005).
// The device is borrowed: the view drops the handle before the device goes (stopCallback).
// Threads: main thread only.

#include <QObject>
#include <QPointer>

#include "Base/PairF.h"
#include "OpenGL/GLController/MouseShape.h"

class GLDevice;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QWidget;

class GLViewEventHandle : public QObject {
  Q_OBJECT

 public:
  GLViewEventHandle(QWidget* view, GLDevice* device);
  ~GLViewEventHandle() override;

  // The mask of Qt modifiers.
  static int EventModifier(Qt::KeyboardModifiers modifiers);
  // The engine code of a Qt key, 0 for a key the controls do not take.
  static int KeyCode(int qtKey);
  // Whether the Qt key is a modifier key (its changes take the modifier path).
  static bool IsModifierKey(int qtKey);
  // The code a modifier change sends for a mask: Control 0x1000021, Shift 0x1000020, Alt
  // 0x1000023, none 0x1000000 (first match in that order).
  static int CodeOfMask(int mask);
  // Wheel angle in steps of 120 (y, or x when y is 0); a step strictly between 0.05 and 1 in size
  // becomes 1 of its sign; the device takes whole steps, so the rest is truncated.
  static int WheelDelta(int angleX, int angleY);

  GLDevice* currDevice() const { return device_; }
  bool simulateFakeDrag() const { return simulateFakeDrag_; }
  bool trackMouseEvent() const { return trackMouseEvent_; }
  void setTrackMouseEvent(bool track) { trackMouseEvent_ = track; }
  // The shape last applied to the view's cursor.
  MouseShapeType lastCursorShape() const { return lastCursorShape_; }

  void handleMouseDownEvent(QMouseEvent* event, int clickCount);
  void handleMouseUpEvent(QMouseEvent* event);
  void handleMouseMoveEvent(QMouseEvent* event);
  void handleScrollWheel(QWheelEvent* event);
  // A modifier key pressed or released.
  void handleFlagsChanged(QKeyEvent* event, bool isDown);
  // 1 when the controls took the key, 0 when the view should pass it on.
  int handleKeyEvent(QKeyEvent* event, bool isDown);
  void handleDragStart();
  void handleDragMove(const PairF& point);
  void handleDragExit();
  void handleDragEnd();
  // The cursor's unit point over the view, mapped to the canvas.
  PairF getCursorPos();
  // Unit point of a view position.
  PairF getLocalPoint01(const QPointF& position) const;

  // Drags the split line with the mouse until the next click in the view's window: moves anywhere
  // in the application become drag moves; a click elsewhere drops without ending the drag.
  void performFakeDragSimulate();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void handleFakeMouseDown();
  void ApplyShape(const MouseShape& shape);

  QPointer<QWidget> view_;
  GLDevice* device_;
  PairF lastDragPoint_{0, 0};
  int lastModifier_ = 0;
  bool simulateFakeDrag_ = false;
  bool filterInstalled_ = false;
  bool swallowNextRelease_ = false;
  bool trackMouseEvent_ = true;
  bool lastSpaceKeyDown_ = false;
  int lastSpaceKeyValue_ = -1;
  MouseShapeType lastCursorShape_ = MOUSE_SHAPE_NONE;
  bool cursorSet_ = false;
};
