/*
 * Paints sliders through interchangeable cells and samples pixels relative to the knob and bar
 * rectangles that the slider reports. Track, tint and knob have different colours, so one pixel
 * tells which part was drawn there. The samples cover both orientations, the disabled look and a
 * tick at a default value, and a last test checks the keyboard step.
 */
#include "custom-ui/ZTCustomSliderCell.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ControlTestSupport.h"

namespace {

// Gives any of the slider cells the same geometry and colours. The slot is 4 thick and the knob 12
// high, so a point 5 above the centre line can belong to the knob but not to the track.
template <class Cell>
std::unique_ptr<Cell> MakeCell() {
  auto cell = std::make_unique<Cell>();
  cell->slotSize = 4;
  cell->knobSize = QSizeF(6, 12);
  cell->backSlotColor = Qt::blue;
  cell->tintSlotColor = Qt::red;
  cell->knobColor = Qt::white;
  return cell;
}

// Turns the long side to match the orientation and sets a range of 0 to 100, so a value reads as a
// percentage.
struct SliderFixture {
  explicit SliderFixture(Qt::Orientation o) : slider(o) {
    slider.setAttribute(Qt::WA_TranslucentBackground);
    slider.setFocusPolicy(Qt::NoFocus);
    slider.resize(o == Qt::Horizontal ? QSize(200, 24) : QSize(24, 200));
    slider.setRange(0, 100);
  }
  ZTCellSlider slider;
};

TEST(SliderCellTest, HorizontalTrackIsTintedUpToTheKnobAndVeiledWhenDisabled) {
  SliderFixture f(Qt::Horizontal);
  f.slider.setCell(MakeCell<ZTCustomSliderCell>());
  f.slider.setValue(50);
  const QRectF knob = f.slider.knobRect();
  const int y = int(f.slider.barRect().center().y());
  QImage picture = controltest::Paint(f.slider);
  // Six pixels beyond the knob stays clear of its edge: red on the side of the minimum, blue on
  // the other.
  EXPECT_EQ(picture.pixelColor(int(knob.left()) - 6, y), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(int(knob.right()) + 6, y), QColor(Qt::blue));
  EXPECT_EQ(picture.pixelColor(int(knob.center().x()), y - 5), QColor(Qt::white));  // the knob, 12 high
  // Half the knob's width is 3, so 4 to the side of its centre is already outside it.
  EXPECT_EQ(picture.pixelColor(int(knob.center().x()) + 4, y - 5).alpha(), 0);     // and 6 wide
  f.slider.setEnabled(false);
  picture = controltest::Paint(f.slider);
  const QColor veiled = picture.pixelColor(int(knob.left()) - 6, y);
  // Pure red has green at 0. Less red and some green means that the disabled look mixes another
  // colour over the track.
  EXPECT_LT(veiled.red(), 255);
  EXPECT_GT(veiled.green(), 0);
}

TEST(SliderCellTest, VerticalTrackIsTintedFromTheStartAtTheBottom) {
  SliderFixture f(Qt::Vertical);
  f.slider.setCell(MakeCell<ZTCustomSliderCell>());
  f.slider.setValue(30);
  const QRectF knob = f.slider.knobRect();
  const int x = int(f.slider.barRect().center().x());
  const QImage picture = controltest::Paint(f.slider);
  // The minimum is at the bottom, so the tinted part lies below the knob, at larger y values.
  EXPECT_EQ(picture.pixelColor(x, int(knob.bottom()) + 6), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(x, int(knob.top()) - 6), QColor(Qt::blue));
}

TEST(SliderCellTest, DefaultTickTakesTheColourOfTheTrackPartItLiesIn) {
  // The tick stands at 75. With the value at 40 it lies beyond the knob and is blue; at 90 it is
  // red, and at exactly 75 it already counts as part of the tinted side.
  for (int value : {40, 75, 90}) {
    SliderFixture f(Qt::Horizontal);
    auto cell = MakeCell<ZTCustomDefaultValueSliderCell>();
    cell->defaultValue = 75;
    f.slider.setCell(std::move(cell));
    f.slider.setValue(value);
    const QRectF bar = f.slider.barRect();
    const int x = int(0.75 * bar.width());
    const QColor tick = controltest::Paint(f.slider).pixelColor(x, 1);  // above the track
    EXPECT_EQ(tick, value < 75 ? QColor(Qt::blue) : QColor(Qt::red)) << value;
  }
}

TEST(SliderCellTest, ArrowKeysMoveAHundredthOfTheRange) {
  // Built without the fixture, which turns focus off, because the default focus policy is checked
  // below.
  ZTCellSlider slider(Qt::Horizontal);
  slider.setRange(0, 1000);
  slider.setValue(500);
  QSignalSpy moved(&slider, &QSlider::valueChanged);
  QTest::keyClick(&slider, Qt::Key_Right);
  // One key press moves 1000 / 100 = 10. One step right and two left therefore end at 490 after
  // three value changes.
  EXPECT_EQ(slider.value(), 510);
  QTest::keyClick(&slider, Qt::Key_Left);
  QTest::keyClick(&slider, Qt::Key_Left);
  EXPECT_EQ(slider.value(), 490);
  EXPECT_EQ(moved.count(), 3);
  EXPECT_EQ(slider.focusPolicy(), Qt::StrongFocus);
}

}  // namespace
