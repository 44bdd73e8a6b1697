#pragma once
// ZTModelInfoWndController: the page that describes the three super-resolution model styles and
// the x1 scale. The super-resolution panel shows it as a hover panel beside the control that
// asked for it (showBeside): it stays while the pointer is on that control, on the panel or on
// the way between the two, and goes as soon as the pointer moves anywhere else, on Escape, on a
// click elsewhere and when the application loses the focus. It never takes the focus.
// Threads: main thread.

#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

#include "WindowControllers/ZTThemeWindowController.h"

class QLabel;
class QPushButton;
class QTimer;

class ZTModelInfoWndController : public ZTThemeWindowController {
  Q_OBJECT

 public:
  explicit ZTModelInfoWndController(QWidget* parent = nullptr);

  // Shows the page as a hover panel beside opener (to its left when the screen has room there).
  void showBeside(QWidget* opener);
  // Whether the pointer, at that global point, keeps the hover panel.
  bool keepsPanel(const QPoint& global) const;

  // The x1 guide: shown only when the link table has a page for it (it has none yet).
  void x1learnMoreButtonAction();
  void setX1GuideURL(const QString& url);

  QLabel* modelInfoTitleLabel = nullptr;
  QLabel* moreDetailModelTitleLabel = nullptr;
  QLabel* moreDetailSummaryLabel = nullptr;
  QLabel* moreDetailDescriptionLabel = nullptr;
  QLabel* smoothModelTitleLabel = nullptr;
  QLabel* smoothSummaryLabel = nullptr;
  QLabel* smoothDescriptionLabel = nullptr;
  QLabel* photoModelTitleLabel = nullptr;
  QLabel* photoSummaryLabel = nullptr;
  QLabel* photoDescriptionLabel = nullptr;
  QLabel* x1ModelTitleLabel = nullptr;
  QLabel* x1SummaryLabel = nullptr;
  QLabel* x1DescriptionLabel = nullptr;
  QLabel* x1LearnMoreLabel = nullptr;
  QPushButton* x1LearnLinkButton = nullptr;
  QLabel* hereLabel = nullptr;

 protected:
  void windowDidLoad() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void FollowPointer();

  QString x1GuideURL_;
  QPointer<QWidget> opener_;
  // Where the pointer was when the panel showed, until it moves: shown from the keyboard, the
  // panel waits for the pointer to move.
  std::optional<QPoint> shownAt_;
  // Checks the pointer while the panel shows: it may leave for another application's window,
  // where this one gets no moves.
  QTimer* pointerCheck_ = nullptr;
};
