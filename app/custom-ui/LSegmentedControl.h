#pragma once
// LSegmentedControl: a self-drawn row of equal-width segments (title, icon or both), exactly one
// of them selected, in the windows' own colours: hover and selected backgrounds, separators, a
// mark line on the selected segment, a green diamond after marked segments, and segments that
// can be made unavailable. A click or an arrow key reports the new selection by signal.
//
// Geometry is in the control's upward system (y from the bottom edge); the static layout
// functions give it for tests. Accessibility: a tab list whose tabs are the segments.
// Threads: main thread only.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QPainter;

class LSegmentedControl : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qlonglong currentSelectedIndex READ currentSelectedIndex WRITE setCurrentSelectedIndex)
  Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
  Q_PROPERTY(double cornerRadius MEMBER cornerRadius)
  Q_PROPERTY(QColor hoverItemBackgroundColor MEMBER hoverItemBackgroundColor)
  Q_PROPERTY(QColor highlightedItemBackgroundColor MEMBER highlightedItemBackgroundColor)
  Q_PROPERTY(QColor highlightedItemMarkColor MEMBER highlightedItemMarkColor)
  Q_PROPERTY(qlonglong highlightedMarkPosition MEMBER highlightedMarkPosition)
  Q_PROPERTY(QFont segmentedItemTitleFont MEMBER segmentedItemTitleFont)
  Q_PROPERTY(QColor segmentedItemTitleColor MEMBER segmentedItemTitleColor)
  Q_PROPERTY(QColor hoverSegmentedItemTitleColor MEMBER hoverSegmentedItemTitleColor)
  Q_PROPERTY(QFont highlightedItemTitleFont MEMBER highlightedItemTitleFont)
  Q_PROPERTY(QColor highlightedItemTitleColor MEMBER highlightedItemTitleColor)
  Q_PROPERTY(qlonglong imagePosition MEMBER imagePosition)
  Q_PROPERTY(bool displaySegmentLine MEMBER displaySegmentLine)
  Q_PROPERTY(QColor splitLineColor MEMBER splitLineColor)

 public:
  enum Mode { kIconOnly = 0, kIconAndTitle = 1, kTitleOnly = 2, kEmpty = 3 };

  explicit LSegmentedControl(QWidget* parent = nullptr);
  // icons: QImage entries, or (icon-only mode) QString asset names.
  LSegmentedControl(const QRectF& frame, const QStringList& titles, const QVariantList& icons,
                    QWidget* parent = nullptr);

  void insertTitleWithIcon(const QString& title, const QImage& icon, int index);
  void insertTitleWithIconName(const QString& title, const QString& iconName, int index);
  void updateTitles(const QStringList& titles, const QVariantList& icons);
  void disableSomeIndexes(const QSet<int>& indexes);
  void displayMarkup(bool display, const QSet<int>& indexes);
  // Stores only: the holder redraws when it needs to.
  void setCurrentSelectedIndex(qlonglong index) { currentSelectedIndex_ = index; }
  qlonglong currentSelectedIndex() const { return currentSelectedIndex_; }
  qlonglong currentHoverIndex() const { return currentHoverIndex_; }
  const QStringList& titles() const { return titles_; }
  const QVariantList& icons() const { return icons_; }
  int SegmentCount() const;
  Mode DrawingMode() const;
  bool IsUnavailable(int index) const { return unavailable_.contains(index); }

  // The first available segment containing the upward point, or -1.
  int mouseDownInSegIndex(const QPointF& upwardPoint) const;
  QRectF SegmentRect(int index) const;
  // The mark line of the selected segment in a cell, or an empty rectangle.
  QRectF MarkLineRect(int index, const QRectF& cell) const;
  // The icon-and-title arrangement: the icon and title rectangles for a cell (empty when not drawn).
  static void ArrangeIconAndTitle(int imagePosition, const QRectF& cell, QSizeF icon, QSizeF title, QRectF& iconRect,
                                  QRectF& titleRect);
  // An icon-only image's rectangle in a cell, scaled down keeping its aspect when it does not fit.
  static QRectF FitIcon(const QRectF& cell, double segmentX, QSizeF image);

  QColor backgroundColor{26, 26, 26};
  double cornerRadius = 0;
  QColor hoverItemBackgroundColor{55, 55, 55};
  QColor highlightedItemBackgroundColor{75, 75, 75};
  QColor highlightedItemMarkColor{255, 0, 0};
  qlonglong highlightedMarkPosition = 0;
  QFont segmentedItemTitleFont;
  QColor segmentedItemTitleColor;
  QColor hoverSegmentedItemTitleColor;
  QFont highlightedItemTitleFont;
  QColor highlightedItemTitleColor{255, 255, 255};
  qlonglong imagePosition = 3;
  bool displaySegmentLine = false;
  QColor splitLineColor{26, 26, 26};

 signals:
  void segmentedControlDidChangeSelection(LSegmentedControl* control);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void initSelfParams();
  void Select(int index);
  QImage IconImage(int index) const;
  QSizeF TitleSize(const QString& title, const QFont& font) const;
  void DrawSegments(QPainter& painter, Mode mode);
  void FillSegmentShape(QPainter& painter, const QRectF& cell, int index, const QColor& colour);
  void DrawDiamond(QPainter& painter, const QRectF& content);
  void DrawImage(QPainter& painter, const QImage& image, const QRectF& upward);
  void DrawTitle(QPainter& painter, const QString& title, const QFont& font, const QColor& colour,
                 const QRectF& upward, bool elide);

  QStringList titles_;
  QVariantList icons_;
  qlonglong currentSelectedIndex_ = 0;
  qlonglong currentHoverIndex_ = -1;
  QSet<int> unavailable_;
  bool displayMarkup_ = false;
  QSet<int> markupIndexes_;
};
