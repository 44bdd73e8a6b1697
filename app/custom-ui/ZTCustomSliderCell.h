#pragma once
// Slider cells: a thin two-colour track (tinted from the start to the knob, the rest in the back
// colour), a flat knob, and optionally a mark at a default value. Only the drawing is the cell's;
// the value, keys and dragging stay QSlider's. Geometry is the slider's Qt geometry (y down).
// Threads: main thread only.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QSlider>

#include <memory>

class ZTCustomSliderCell {
 public:
  virtual ~ZTCustomSliderCell() = default;
  double slotSize = 0;
  QSizeF knobSize;
  QColor backSlotColor;
  QColor tintSlotColor;
  QColor knobColor;
  double cornerRadius = 0;

  // r: the track's rectangle; bar and knob: the slider's groove and handle rectangles.
  virtual void drawBarInside(QPainter& painter, const QRectF& r, const QRectF& bar, const QRectF& knob,
                             const QSlider& slider) const;
  void drawKnob(QPainter& painter, const QRectF& knob, const QSlider& slider) const;
  static QColor Veil();
};

class ZTCustomDefaultValueSliderCell : public ZTCustomSliderCell {
 public:
  double defaultValue = 0;
  QImage defaultValueTag;  // null: a 2-point tick
  void drawBarInside(QPainter& painter, const QRectF& r, const QRectF& bar, const QRectF& knob,
                     const QSlider& slider) const override;
};

class ZTCellSlider : public QSlider {
  Q_OBJECT

 public:
  explicit ZTCellSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~ZTCellSlider() override;
  // Setting the cell's properties does not redraw: the owner calls update().
  void setCell(std::unique_ptr<ZTCustomSliderCell> cell);
  ZTCustomSliderCell* cell() const { return cell_.get(); }
  QRectF barRect() const;
  QRectF knobRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<ZTCustomSliderCell> cell_;
};
