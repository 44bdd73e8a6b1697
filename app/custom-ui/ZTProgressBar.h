#pragma once
// ZTProgressBar: the time line under the preview: the resource's length as a bar, the playhead
// with its time, a trim range between two handles with their times, and a shaded highlight (the
// range of the task being edited). Clicks and drags seek, trim and shift the trim range, each
// reported by a signal; values the host sets are clamped and redrawn without a report.
//
// Geometry follows the time line's own rules, y growing upwards from the bottom edge; the
// static functions give it for tests. Times are milliseconds.
// Threads: main thread only.

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <QHash>

#include <array>
#include <utility>

class QColor;
class QPainter;

// One time label: formats and measures its text only when the time changes.
class ZTTextCache {
 public:
  // flag 0: left of the point, 1: right of it and inside maxX, 2: centred above it. The point
  // and the answer are in the upward system; the answer is the text's lower left corner.
  QPointF Place(qint64 time, const QFont& font, const QPointF& at, int flag, double maxX = 0);
  void Draw(QPainter& painter, double viewHeight, qint64 time, const QFont& font, const QColor& colour,
            const QPointF& at, int flag, double maxX = 0);
  // Draws the text last placed with its lower left corner at origin (upward system).
  void DrawAt(QPainter& painter, double viewHeight, const QFont& font, const QColor& colour, const QPointF& origin);
  // Trim points are set to the frame: their labels carry the milliseconds.
  void setShowsMilliseconds(bool on) {
    showsMilliseconds_ = on;
    currTextTime_ = -10000;
  }
  const QString& Text() const { return currText_; }
  QSizeF TextSize() const { return currTextSize_; }
  int Formats() const { return formats_; }

  // "MM:SS" below an hour, else "HH:MM:SS"; milliseconds truncated, or written after a point
  // ("MM:SS.mmm") when asked for.
  static QString Format(qint64 ms, bool milliseconds = false);

 private:
  QString currText_;
  qint64 currTextTime_ = -10000;
  QSizeF currTextSize_;
  int formats_ = 0;
  bool showsMilliseconds_ = false;
};

class ZTProgressBar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qint64 minTime READ minTime WRITE setMinTime)
  Q_PROPERTY(qint64 maxTime READ maxTime WRITE setMaxTime)
  Q_PROPERTY(qint64 currTime READ currTime WRITE setCurrTime)
  Q_PROPERTY(qint64 trimStartTime READ trimStartTime WRITE setTrimStartTime)
  Q_PROPERTY(qint64 trimStopTime READ trimStopTime WRITE setTrimStopTime)
  Q_PROPERTY(bool continues READ isContinues WRITE setContinues)
  Q_PROPERTY(bool enableTrim READ isEnableTrim WRITE setEnableTrim)

 public:
  enum class Hit { kNothing, kPlayhead, kLeftHandle, kRightHandle, kFreeSeek, kBar, kTrimRange };

  explicit ZTProgressBar(QWidget* parent = nullptr);

  qint64 minTime() const { return minTime_; }
  qint64 maxTime() const { return maxTime_; }
  qint64 currTime() const { return currTime_; }
  qint64 trimStartTime() const { return trimStartTime_; }
  qint64 trimStopTime() const { return trimStopTime_; }
  qint64 highlightStart() const { return highlightStart_; }
  qint64 highlightStop() const { return highlightStop_; }
  bool isContinues() const { return continues_; }
  bool isEnableTrim() const { return enableTrim_; }
  bool isMouseDown() const { return isMouseDown_; }
  bool isLeftInside() const { return isLeftInside_; }
  bool isRightInside() const { return isRightInside_; }
  bool isProgressModified() const { return modifiedState_; }

  void setMinTime(qint64 time);
  void setMaxTime(qint64 time);
  // Ignored during a press, so the user's drag is never overwritten by the player's reports.
  void setCurrTime(qint64 time);
  void setTrimStartTime(qint64 time);
  void setTrimStopTime(qint64 time);
  // (-1, -1) clears the highlight.
  void setHighlightRange(qint64 a, qint64 b);
  void setContinues(bool continues) { continues_ = continues; }
  void setEnableTrim(bool enable);
  void setProgressModifyState(bool modified);
  void resetProgressModify() { setProgressModifyState(false); }

  // Geometry in the upward system of a view of that width.
  QRectF BarRect() const;
  QRectF PlayheadRect() const;
  QRectF LeftHandleRect() const;
  QRectF RightHandleRect() const;
  QRectF TrimRangeRect() const;
  QRectF HighlightRect() const;
  Hit HitTest(const QPointF& upwardPoint) const;
  // The handle image's index in the list of twelve, for a handle (right or left).
  int HandleImageIndex(bool right) const;
  // Lower left corners (upward) of the trim start and stop labels, apart even on a short range.
  std::pair<QPointF, QPointF> TrimLabelOrigins();
  // The area a playhead move invalidates, upward.
  QRectF PlayheadStrip(const QRectF& playhead) const;

  static const std::array<const char*, 12>& TrimImageNames();

 signals:
  void timeChange(qint64 time);
  void trimStartTimeChange(qint64 time);
  void trimStopTimeChange(qint64 time);
  void trimTimeChange(qint64 start, qint64 stop);
  void timeCtrlChangeEnd();
  // Hosts connect their add-task command; the bar itself never sends it.
  void timeCtrlRequstAddTask();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Snapshot {
    QPointF press;
    qint64 minTime = 0, maxTime = 0, currTime = 0, trimStart = 0, trimStop = 0;
  };

  double Pos(qint64 t) const;
  QRectF RangeRect(qint64 start, qint64 stop) const;
  QPointF Upward(const QPointF& qtPoint) const;
  // Answers whether a value changed.
  bool DragStep(const QPointF& p, bool report);
  bool SeekTo(const QPointF& p, bool report);
  void ReportCurrent();
  void UpdateHover(const QPointF& p);
  void InvalidateUpward(const QRectF& r);
  void DrawBar(QPainter& painter, const QRectF& bar, const QRectF& dirty);
  void DrawImage(QPainter& painter, const char* name, const QRectF& upward);
  const QImage& Image(const char* name);

  qint64 minTime_ = 0;
  qint64 maxTime_ = 100;
  qint64 currTime_ = 0;
  qint64 trimStartTime_ = 0;
  qint64 trimStopTime_ = 100;
  qint64 highlightStart_ = 0;
  qint64 highlightStop_ = 0;
  bool continues_ = true;
  bool enableTrim_ = true;
  bool modifiedState_ = false;
  bool isMouseDown_ = false;
  bool isLeftInside_ = false;
  bool isRightInside_ = false;
  bool moved_ = false;
  bool unreported_ = false;  // the drag changed a value without reporting it
  Hit pressHit_ = Hit::kNothing;
  Snapshot snapshot_;
  QFont labelFont_;
  ZTTextCache leftCache_, rightCache_, timeCache_;
  // Rendered for imageRatio_; a ratio change renders them again.
  QHash<QString, QImage> images_;
  qreal imageRatio_ = 0;
};
