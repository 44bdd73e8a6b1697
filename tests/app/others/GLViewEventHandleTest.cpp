// The preview view's input reaching a device's controls: points, buttons, modifiers, keys, wheel
// steps, drags and the cursor the controls answer.

#include "others/GLViewEventHandle.h"

#include <gtest/gtest.h>

#include <QDrag>
#include <QMimeData>
#include <QTest>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OpenGL/GLDevice/GLDevice.h"
#include "others/GLSDRView.h"

namespace {

// A device without a context that writes down every event it gets, in view terms.
class RecordingDevice : public GLDevice {
 public:
  RecordingDevice() : GLDevice(nullptr) {
    auto input = [this](const char* kind) {
      return [this, kind](const PairF& p, int code, int mask) {
        Record(kind, p, code, mask);
        return MouseShape(answer, ValueKey(1.0));
      };
    };
    SetEventCallbacks(
        input("press"), input("move"), input("release"), input("double"), input("keydown"), input("keyup"),
        [](const std::u16string&) { return false; }, [] {},
        [this](MouseShape& shape) {
          events.push_back("dragenter");
          shape = answer;
          return true;
        },
        [this](const PairF& p, MouseShape&) {
          Record("dragmove", p, 0, 0);
          return true;
        },
        [this](MouseShape&) {
          events.push_back("dragleave");
          return true;
        },
        [this](MouseShape&) {
          events.push_back("drop");
          return true;
        },
        [this](const PairF& p, int delta, int mask) {
          Record("wheel", p, delta, mask);
          return true;
        });
    SetFrameChangedCallback([this] { events.push_back("frame"); });
  }

  int ViewWidth() override { return 0; }
  int ViewHeight() override { return 0; }
  unsigned int CurrentDrawFBO() override { return 0; }
  PairF CursorCanvasPos() override { return PairF(); }
  void PlatformHookA() override {}
  void PlatformHookB() override {}
  void MakeCurrent() override {}
  void DoneCurrent() override {}

  void Record(const char* kind, const PairF& p, int code, int mask) {
    std::ostringstream line;
    line.precision(3);
    line << kind << " " << p.x.Value() << "," << p.y.Value() << " " << std::hex << code << std::dec << " " << mask;
    events.push_back(line.str());
  }
  // Events without their points (keys use the cursor position, which the test does not set).
  std::vector<std::string> Kinds() const {
    std::vector<std::string> kinds;
    for (const std::string& e : events) {
      std::istringstream in(e);
      std::string kind, point, code, mask;
      in >> kind >> point >> code >> mask;
      kinds.push_back(code.empty() ? kind : kind + " " + code + " " + mask);
    }
    return kinds;
  }

  std::vector<std::string> events;
  MouseShapeType answer = MOUSE_SHAPE_ARROW;
};

struct ViewFixture {
  RecordingDevice device;
  std::unique_ptr<GLSDRView> view;
  ViewFixture() : view(std::make_unique<GLSDRView>(&device)) {
    view->resize(200, 100);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->activateWindow();
    view->setFocus();
    device.events.clear();
  }
};

}  // namespace

TEST(GLViewEventHandle, CodeTables) {
  EXPECT_EQ(GLViewEventHandle::EventModifier(Qt::ControlModifier | Qt::ShiftModifier), 5);
  EXPECT_EQ(GLViewEventHandle::EventModifier(Qt::AltModifier | Qt::MetaModifier), 2);

  struct KeyCase {
    int qtKey;
    int code;
  };
  const KeyCase keys[] = {
      {Qt::Key_A, 65},        {Qt::Key_Z, 90},           {Qt::Key_5, '5'},          {Qt::Key_At, 64},
      {Qt::Key_Space, 32},    {Qt::Key_QuoteDbl, '"'},   {Qt::Key_Backslash, '\\'}, {Qt::Key_AsciiTilde, '~'},
      {Qt::Key_Return, 0x1000005}, {Qt::Key_Enter, 0x1000005}, {Qt::Key_Backspace, 0x1000003},
      {Qt::Key_Escape, 0x1000000}, {Qt::Key_Delete, 0x1000007}, {Qt::Key_F1, 0x1000030}, {Qt::Key_F10, 0x1000039},
      {Qt::Key_Left, 0x1000012}, {Qt::Key_Down, 0x1000015},
      // Not the controls' keys: passed on.
      {Qt::Key_F11, 0},       {Qt::Key_Tab, 0},          {Qt::Key_Home, 0},         {Qt::Key_Apostrophe, 0},
  };
  for (const KeyCase& k : keys) EXPECT_EQ(GLViewEventHandle::KeyCode(k.qtKey), k.code) << std::hex << k.qtKey;

  EXPECT_EQ(GLViewEventHandle::CodeOfMask(1 | 4), 0x1000021);
  EXPECT_EQ(GLViewEventHandle::CodeOfMask(4 | 2), 0x1000020);
  EXPECT_EQ(GLViewEventHandle::CodeOfMask(2), 0x1000023);
  EXPECT_EQ(GLViewEventHandle::CodeOfMask(0), 0x1000000);

  struct WheelCase {
    int x, y, steps;
  };
  const WheelCase wheels[] = {
      {0, 120, 1}, {0, -240, -2}, {0, 36, 1},  // 0.3 of a step is one step
      {0, -2, 0},                              // -0.017: too small to round up, truncated
      {-300, 0, -2},                           // no vertical part: the horizontal one
      {0, 300, 2},
  };
  for (const WheelCase& w : wheels) EXPECT_EQ(GLViewEventHandle::WheelDelta(w.x, w.y), w.steps) << w.x << "," << w.y;
}

TEST(GLViewEventHandle, MouseReachesTheDeviceAsUnitPointsWithYUp) {
  ViewFixture f;
  QTest::mousePress(f.view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(50, 25));
  QTest::mouseMove(f.view.get(), QPoint(100, 75));
  QTest::mouseRelease(f.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
  QTest::mouseClick(f.view.get(), Qt::RightButton, Qt::ShiftModifier | Qt::AltModifier, QPoint(0, 100));
  // Without a button QTest moves the real pointer, which arrives late: send the move itself.
  QMouseEvent plainMove(QEvent::MouseMove, QPointF(150, 50), f.view->mapToGlobal(QPointF(150, 50)), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(f.view.get(), &plainMove);
  QTest::mouseDClick(f.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 0));

  const std::vector<std::string> expected = {
      "press 0.25,0.75 1 1",  // Control-click stays a left click
      "move 0.5,0.25 1 0",    // a drag reports its button
      "release 0.5,0.25 1 0", "press 0,0 2 6", "release 0,0 2 6",
      "move 0.75,0.5 0 0",    // a plain move has no button
      "double 1,1 1 0",       // QTest sends the double click alone
  };
  EXPECT_EQ(f.device.events, expected);

  f.device.events.clear();
  f.view->setIgnoreMouseEvent(true);
  QTest::mouseClick(f.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  QTest::keyClick(f.view.get(), Qt::Key_A);
  QTest::keyPress(f.view.get(), Qt::Key_Shift);
  EXPECT_EQ(f.device.Kinds(), std::vector<std::string>{"keydown 1000020 4"});  // only the modifier
}

TEST(GLViewEventHandle, KeysModifiersAndSpaceRepeat) {
  ViewFixture f;
  QTest::keyPress(f.view.get(), Qt::Key_Control, Qt::NoModifier);
  QTest::keyRelease(f.view.get(), Qt::Key_Control, Qt::NoModifier);
  QTest::keyClick(f.view.get(), Qt::Key_At, Qt::ShiftModifier);  // QTest presses and releases Shift around it
  // A held space bar: Qt repeats it as release-press pairs marked auto-repeat.
  QTest::keyPress(f.view.get(), Qt::Key_Space);
  QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", true);
  QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(f.view.get(), &repeatRelease);
  QApplication::sendEvent(f.view.get(), &repeatPress);
  QTest::keyRelease(f.view.get(), Qt::Key_Space);
  QTest::keyRelease(f.view.get(), Qt::Key_Space);  // a second release is swallowed too
  // Not a key of the controls: passed on, the device hears nothing.
  QTest::keyClick(f.view.get(), Qt::Key_Tab);

  const std::vector<std::string> expected = {
      "keydown 1000021 1", "keyup 1000021 0", "keydown 1000020 4", "keydown 40 4", "keyup 40 4",
      "keyup 1000020 0",   "keydown 20 0",    "keyup 20 0",
  };
  EXPECT_EQ(f.device.Kinds(), expected);
}

TEST(GLViewEventHandle, WheelDragsFrameAndCursor) {
  ViewFixture f;
  QWheelEvent wheel(QPointF(50, 50), f.view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 36), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(f.view.get(), &wheel);

  GLViewEventHandle* handle = f.view->handle();
  ASSERT_NE(handle, nullptr);
  f.device.answer = MOUSE_SHAPE_SPLIT_HOR;
  handle->handleDragStart();
  EXPECT_EQ(f.view->cursor().shape(), Qt::SizeHorCursor);  // the controls' answer
  handle->handleDragMove(PairF(0.5, 0.5));
  handle->handleDragMove(PairF(0.5, 0.5));  // the same point again: nothing
  handle->handleDragExit();
  handle->handleDragEnd();
  EXPECT_EQ(f.view->cursor().shape(), Qt::ArrowCursor);  // no shape answered: the arrow

  f.view->resize(300, 100);
  const std::vector<std::string> expected = {"wheel 0.25,0.5 1 1", "dragenter", "dragmove 0.5,0.5 0 0", "dragleave",
                                             "drop", "frame"};
  EXPECT_EQ(f.device.events, expected);

  // Only the split line may be dropped on the view.
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/a.mp4")});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view.get(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  QMimeData line;
  line.setData(kZTSplitLineDragType, QByteArray());
  QDragEnterEvent lineEnter(QPoint(5, 5), Qt::MoveAction, &line, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view.get(), &lineEnter);
  EXPECT_TRUE(lineEnter.isAccepted());
}

TEST(GLViewEventHandle, SimulatedDragFollowsTheMouseUntilAClickInItsWindow) {
  ViewFixture f;
  QWidget other;
  other.resize(50, 50);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  GLViewEventHandle* handle = f.view->handle();
  ASSERT_NE(handle, nullptr);

  handle->performFakeDragSimulate();
  EXPECT_TRUE(handle->simulateFakeDrag());
  {
    // Sent, not moved through the X server: a cursor move arrives whenever the server gets to it.
    const QPointF local(100, 50);
    QMouseEvent move(QEvent::MouseMove, local, f.view->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.get(), &move);
  }
  QTest::mouseClick(f.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));  // ends it
  QTest::mouseClick(f.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 50));  // an ordinary click again
  EXPECT_FALSE(handle->simulateFakeDrag());

  handle->performFakeDragSimulate();
  QTest::mouseClick(&other, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));  // elsewhere: a drop, still dragging
  EXPECT_TRUE(handle->simulateFakeDrag());
  QTest::mouseClick(f.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));

  std::vector<std::string> got = f.device.events;
  std::erase_if(got, [](const std::string& e) { return e.rfind("move", 0) == 0; });
  const std::vector<std::string> expected = {
      "dragenter", "dragmove 0.5,0.5 0 0", "drop", "press 0.1,0.5 1 0", "release 0.1,0.5 1 0",
      "dragenter", "drop",                 "drop",
  };
  EXPECT_EQ(got, expected);
}

// The controls' own shapes are our 16 x 16 pictures with their hot spots, not the arrow.
TEST(GLViewEventHandle, ImageShapesShowTheirPictures) {
  ViewFixture f;
  GLViewEventHandle* handle = f.view->handle();
  ASSERT_NE(handle, nullptr);
  struct ShapeCase {
    MouseShapeType shape;
    QPoint hotSpot;
  };
  const ShapeCase cases[] = {{MOUSE_SHAPE_ROTATE, {8, 8}},
                             {MOUSE_SHAPE_CENTER_ROTATE, {8, 8}},
                             {MOUSE_SHAPE_POS_MOVE, {0, 0}},
                             {MOUSE_SHAPE_KEY_TIME, {8, 8}}};
  for (const ShapeCase& c : cases) {
    f.device.answer = c.shape;
    handle->handleDragStart();
    const QCursor cursor = f.view->cursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << c.shape;
    EXPECT_EQ(cursor.pixmap().size(), QSize(16, 16)) << c.shape;
    EXPECT_EQ(cursor.hotSpot(), c.hotSpot) << c.shape;
    handle->handleDragExit();
  }
}
