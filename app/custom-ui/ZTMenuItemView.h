#pragma once
// Menu item views, shown in QWidgetActions or as the rows of a pop-up's list: the
// badge-and-subtitle choice of the option panels' pop-ups, and the item views with their own
// highlight and enable flag (an icon item, the audio track check box and the track menu's tool
// row). Only an enabled item highlights and performs. The views find their item through
// setMenuItem(); a click closes the menu and triggers it. Inside a QMenu the item views share the
// menu's current item, so the pointer and the arrow keys move one highlight, and Return triggers
// what is highlighted; a pop-up's list tells its row views which row is highlighted.
// Threads: main thread only.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

class LRoundCornerColorView;
class QAction;
class QCheckBox;
class QLabel;
class QPushButton;

class ZTMenuItemView : public QWidget {
  Q_OBJECT

 public:
  explicit ZTMenuItemView(const QRect& frame, QWidget* parent = nullptr);
  LRoundCornerColorView* titleBGView() const { return titleBGView_; }
  QLabel* titleLabel() const { return titleLabel_; }
  QLabel* subtitleLabel() const { return subtitleLabel_; }
  void setMenuItem(QAction* item) { menuItem_ = item; }
  bool isPointerInside() const { return inside_; }
  // The badge's width: "Custom Resolution" in the 12-pixel font, plus 20.
  static double BadgeWidth();
  // The badge's frame in upward terms (from the bottom-left corner); the title label fills it.
  // By default (8, 1, BadgeWidth(), 20).
  void setBadgeFrame(const QRectF& upward);
  // For an owner that is not a QMenu (a pop-up's list): whether its item is the highlighted one.
  void setItemHighlighted(bool highlighted);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Layout();
  QRectF badge_;
  bool itemHighlighted_ = false;
  LRoundCornerColorView* titleBGView_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QLabel* subtitleLabel_ = nullptr;
  QPointer<QAction> menuItem_;
  bool inside_ = false;
};

class ZEMenuItemView : public QWidget {
  Q_OBJECT

 public:
  explicit ZEMenuItemView(const QRect& frame = QRect(), QWidget* parent = nullptr);
  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  bool validate() const { return validate_; }
  virtual void setValidate(bool validate);
  void makeMenuItemValidate(bool validate);
  QAction* menuItem() const { return menuItem_; }
  virtual void setMenuItem(QAction* item) { menuItem_ = item; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // The highlight's rectangle.
  virtual QRectF HighlightRect() const;

 private:
  void FollowMenu();
  bool highlighted_ = false;
  bool validate_ = false;
  QPointer<QAction> menuItem_;
  QMetaObject::Connection menuHovered_;
};

class ZTIconMenuItemView : public ZEMenuItemView {
  Q_OBJECT

 public:
  ZTIconMenuItemView(const QString& title, const QImage& enabledImage, const QImage& disabledImage,
                     QWidget* parent = nullptr);
  QString title() const { return title_; }
  QImage enabledImage, disabledImage;
  QLabel* titleLabel() const { return titleLabel_; }
  QLabel* iconView() const { return iconView_; }
  void setMenuItem(QAction* item) override;
  void setValidate(bool validate) override;
  void updateState();
  void refreshState();
  void drawBackgroundForHighlighted(bool highlighted);
  // The item's size in a menu.
  QSize sizeHint() const override;
  // The label colour, faint: readable as disabled on a light menu and on a dark one.
  static QColor TertiaryLabelColour();

 private:
  void setupSubviews();
  void SetLabelColour(const QColor& colour);
  QString title_;
  QLabel* titleLabel_ = nullptr;
  QLabel* iconView_ = nullptr;
};

// One audio track: a check box and its label; the highlight leaves the box uncovered.
class VETrackItemView : public ZEMenuItemView {
  Q_OBJECT

 public:
  explicit VETrackItemView(const QRect& frame, QWidget* parent = nullptr);
  QCheckBox* checkBtn() const { return checkBtn_; }
  QLabel* textLabel() const { return textLabel_; }
  // Wide enough for the box and the whole label: a menu takes it as the row's least width.
  QSize sizeHint() const override;

 protected:
  QRectF HighlightRect() const override;
  // The label keeps to the row's width, as a menu widens to its longest item.
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCheckBox* checkBtn_ = nullptr;
  QLabel* textLabel_ = nullptr;
};

// The track menu's tool row: "Select All" (with a mixed state) and "Reset". "Select All" is
// written in the menu's text colour, as the track rows' labels are; "Reset" never covers it.
class VEToolItemView : public ZEMenuItemView {
  Q_OBJECT

 public:
  explicit VEToolItemView(const QRect& frame, QWidget* parent = nullptr);
  QCheckBox* selectAllButton() const { return selectAllButton_; }
  QPushButton* resetAudioTrackBtn() const { return resetAudioTrackBtn_; }
  // Both buttons side by side: a menu takes it as the row's least width.
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Layout();
  void FollowMenuTextColour();
  QCheckBox* selectAllButton_ = nullptr;
  QPushButton* resetAudioTrackBtn_ = nullptr;
};
