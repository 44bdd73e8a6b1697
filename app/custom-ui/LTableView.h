#pragma once
// LTableView: the task list's table: a dark panel with a rounded corner and bevelled edges
// behind its rows, a per-row context menu asked of a delegate, an optional background view
// (the owner's empty-list placeholder) over the visible area, and a toolbar in place of the
// column header (LTableHeaderView: a summary line and the list's buttons).
// Threads: main thread only.

#include <QImage>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QTableView>

class MouseOverButton;
class QMenu;
class LTableView;

class LTableViewDelegate {
 public:
  virtual ~LTableViewDelegate() = default;
  // row: -1 when no row is under the pointer. Null: no menu.
  virtual QMenu* tableviewMenuForRow(LTableView* table, int row) = 0;
};

class LTableHeaderView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double preferredHeight READ preferredHeight WRITE setPreferredHeight)

 public:
  explicit LTableHeaderView(QWidget* parent = nullptr);

  QLabel* informationLabel() const { return informationLabel_; }
  MouseOverButton* clearAllButton() const { return clearAllButton_; }
  MouseOverButton* deleteCompletedButton() const { return deleteCompletedButton_; }
  QLabel* sepLine() const { return sepLine_; }
  MouseOverButton* stopAllButton() const { return stopAllButton_; }
  MouseOverButton* startAllButton() const { return startAllButton_; }
  QImage knobImg() const { return knobImg_; }
  void setKnobImg(const QImage& image) {
    knobImg_ = image;
    update();
  }
  // Always 20: the toolbar's height does not follow the setter.
  double preferredHeight() const { return 20; }
  void setPreferredHeight(double height) { preferredHeight_ = height; }

  // The panel outline, in Qt's coordinates.
  QPainterPath PanelPath() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void setupInterface();
  void LayoutButtons();

  QLabel* informationLabel_ = nullptr;
  MouseOverButton* clearAllButton_ = nullptr;
  MouseOverButton* deleteCompletedButton_ = nullptr;
  QLabel* sepLine_ = nullptr;
  MouseOverButton* stopAllButton_ = nullptr;
  MouseOverButton* startAllButton_ = nullptr;
  QImage knobImg_;
  double preferredHeight_ = 20;
};

class LTableView : public QTableView {
  Q_OBJECT

 public:
  explicit LTableView(QWidget* parent = nullptr);

  void setMenuDelegate(LTableViewDelegate* delegate) { menuDelegate_ = delegate; }
  LTableViewDelegate* menuDelegate() const { return menuDelegate_; }
  // Placed over the visible area, sized with it. Null takes the previous one away (its owner
  // keeps it); a new one does not take the old one away.
  void setBackgroundView(QWidget* view);
  QWidget* backgroundView() const { return backgroundView_; }
  // The toolbar above the rows, in place of the column header.
  void setHeaderView(LTableHeaderView* header);
  // The rows start this far down: the header's height, at least its preferred 20.
  int HeaderHeight() const;
  LTableHeaderView* headerView() const { return header_; }
  // Lays every row out again (rows changed their size class).
  void invalidateLayout();
  bool HasRows() const;
  // The panel outline in the viewport's coordinates, for rows showing or not.
  QPainterPath PanelPath(bool rows) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceHeader();

  LTableViewDelegate* menuDelegate_ = nullptr;
  QPointer<QWidget> backgroundView_;
  LTableHeaderView* header_ = nullptr;
};
