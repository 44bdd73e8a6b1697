#pragma once
// Two task progress views.
//
// ZTProgressIndicator: a 1-point line along the bottom edge, as long as the progress fraction of
// the width, under a glow of the same width that fades upwards; its colour follows a state
// (0 normal, 1 succeeded, 2 creating the temporary file, any other failed; only the normal state
// shows the line). Width changes can be animated ("progressAnimation", 0.25 s in-out).
//
// VEVideoTaskProgressIndicator: a drawn card with hairlines along its bottom and top edges and
// the task band (ZTTaskBandGeometry.h) filled up to its progress, which it does not clamp.
//
// Threads: main thread.

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class LColorView;
class QPropertyAnimation;

class ZTProgressIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit ZTProgressIndicator(QWidget* parent = nullptr);

  void setProgress(double progress) { setProgress(progress, false); }
  void setProgress(double progress, bool animated);
  // The glow's width over the view's width: not a number for a view of zero width.
  double progress() const;

  QColor mainColor() const { return mainColor_; }
  void setMainColor(const QColor& colour);
  qint64 indicatorState() const { return indicatorState_; }
  void setIndicatorState(qint64 state);
  QColor shadowColor() const { return shadowColor_; }
  void setShadowColor(const QColor& colour) { shadowColor_ = colour; }
  LColorView* colorLine() const { return colorLine_; }
  // The glow's width as drawn now (follows the animation), and its target.
  double glowDisplayWidth() const { return glowDisplayWidth_; }
  double glowWidth() const { return glowWidth_; }
  // The running width animation, null when none runs.
  QVariantAnimation* progressAnimation() const { return progressAnimation_; }

  // The asset colour name of a state.
  static QString stateColorName(qint64 state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateLayerGradientColors();
  void setLineWidth(double width, bool animated);

  QColor mainColor_;
  QColor shadowColor_;
  qint64 indicatorState_ = 0;
  double glowWidth_ = 0;
  double glowDisplayWidth_ = 0;
  LColorView* colorLine_ = nullptr;
  QPointer<QVariantAnimation> progressAnimation_;
  QPointer<QPropertyAnimation> lineAnimation_;
};

class VEVideoTaskProgressIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit VEVideoTaskProgressIndicator(QWidget* parent = nullptr);

  double progress() const { return progress_; }
  void setProgress(double progress);

  // Plain stored values: setting them does not redraw.
  QColor mainBackground;
  double cornerRadius = 0;
  QColor outerShadowColor;
  QColor innerShadowColor;
  QColor progressBackground;
  double progressHeight = 0;
  double backOffset = 0;
  double lowerOffset = 0;
  double transitionOffset = 0;
  QColor progressLineTintColor;
  QColor progressRectTintColor;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double progress_ = 0;
};
