#pragma once
// ZTModelInfoWndController: the page that describes the three super-resolution model styles and
// the x1 scale.
// Threads: main thread.

#include <QString>

#include "WindowControllers/ZTThemeWindowController.h"

class QLabel;
class QPushButton;

class ZTModelInfoWndController : public ZTThemeWindowController {
  Q_OBJECT

 public:
  explicit ZTModelInfoWndController(QWidget* parent = nullptr);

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

 private:
  QString x1GuideURL_;
};
