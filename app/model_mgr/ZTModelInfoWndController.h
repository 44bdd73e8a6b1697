#pragma once
// ZTModelInfoWndController: the small window that describes the three super-resolution model
// styles and the x1 scale. showWindow centres it on its screen and shows it as the application's
// modal window without waiting for it: it is opened at the end of a loading, and the jobs of the
// main queue go on while it shows. Its close button or Escape closes it; dragging its background
// moves it. The super-resolution panel keeps one and shows it again on later requests.
// Threads: main thread.

#include <QPoint>
#include <QString>

#include <optional>

#include "WindowControllers/ZTThemeWindowController.h"

class QLabel;
class QPushButton;

class ZTModelInfoWndController : public ZTThemeWindowController {
  Q_OBJECT

 public:
  explicit ZTModelInfoWndController(QWidget* parent = nullptr);

  // Answers at once (0), the window still showing: nothing waits for it.
  int showWindow() override;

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
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString x1GuideURL_;
  // Where the pointer holds the window, from its top-left corner, while the background is
  // dragged without the window manager's help.
  std::optional<QPoint> dragOffset_;
};
