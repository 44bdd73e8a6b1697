#pragma once
// ZMInfereceProcessingVC: the panel over the preview that tells what the one-frame preview
// inference does: needed, models loading or downloading, waiting, completed, failed, stopping.
// The main window owns the actions of "Preview" and of the "Auto Start Inference" box.
// Threads: main thread.

#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class LShadowRoundCornerColorView;
class MouseOverButton;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class ZTStatusImageView;

class ZMInfereceProcessingVC : public QWidget {
  Q_OBJECT

 public:
  explicit ZMInfereceProcessingVC(QWidget* parent = nullptr);

  void updateProcessingStep(int64_t step);
  int64_t currentInferenceStep() const { return step_; }
  void updateLoadingModelProgress(double percent, int64_t totalCount, int64_t current);
  void cancelButtonClicked();
  void setupCheckButtonImage();
  void setDisplayType(int64_t type);
  // Opens the slow-inference guide; the button shows only when there is one to open.
  void slowInferenceTipButtonAction();
  void setSlowInferenceGuideURL(const QString& url) { slowInferenceGuideURL_ = url; }

  void startProcessingTimer();
  void processingTimerAction();
  void cancelProcessingTimer();
  bool isProcessingTimerRunning() const { return processingTimer_.isActive(); }
  int64_t timerCount() const { return timerCount_; }

  LShadowRoundCornerColorView* contentView = nullptr;
  QLabel* inferenceIconView = nullptr;
  QLabel* inferenceTitleLabel = nullptr;
  QLabel* inferenceLoadModelLabel = nullptr;
  ZTStatusImageView* inferenceLoadModelImageView = nullptr;
  QPushButton* inferenceRetryButton = nullptr;
  QLabel* cancelingInferenceLabel = nullptr;
  ZTStatusImageView* cancelingInferenceImageView = nullptr;
  QPushButton* startInferenceButton = nullptr;
  QPushButton* slowInferenceTipButton = nullptr;
  QProgressBar* indicator = nullptr;
  QCheckBox* autoPreviewButton = nullptr;

 protected:
  bool event(QEvent* event) override;

 private:
  void viewDidLoad();
  // Takes the size its contents ask for, keeping its right edge where the window placed it.
  void fitToContents();

  int64_t step_ = 0;
  int64_t timerCount_ = 0;
  QTimer processingTimer_;
  QString slowInferenceGuideURL_;
};

// The status text of a step.
QString ZMInferenceStepText(int64_t step);
