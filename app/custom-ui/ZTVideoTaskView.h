#pragma once
// ZTVideoTaskView: one row of the task list (90 points high): the trimmed range's first and last
// frames with the source's name and parameters, the output parameters, the model chips, the
// operation button with its state text, and along the bottom the status dot, the status line and
// the progress-and-time line over a drawn progress band. The layout follows the row's width
// class (ZTTaskRowLayout.h); the band is drawn, not stacked from views.
//
// RightClickEventHandlerView lies over the row below its buttons: clicks on the buttons reach
// them, every other click selects the row's task, and a right click opens the row's menu unless
// some task is being modified.
//
// Threads: main thread.

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "custom-ui/ZTTaskRowLayout.h"

class LCircleView;
class LShadowRoundCornerColorViewNew;
class MouseOverButton;
class QLabel;
class QPropertyAnimation;
class QMenu;
class ZTCutCornerProgressLabel;
class ZTImageView;
class ZTVideoTask;
class ZTVideoTaskView;

class ZTVideoTaskViewDelegate {
 public:
  virtual ~ZTVideoTaskViewDelegate() = default;
  virtual QMenu* menuForTaskCellView(ZTVideoTaskView* row) = 0;
  virtual void makeTaskCellViewTaskAsSelected(ZTVideoTaskView* row) = 0;
  virtual bool anyTaskInEditState() = 0;
};

// A small spinning indicator, shown while a task stops.
class ZTStoppingIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit ZTStoppingIndicator(QWidget* parent = nullptr);
  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return timer_ != 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  int timer_ = 0;
  int angle_ = 0;
};

class RightClickEventHandlerView : public QWidget {
  Q_OBJECT
 public:
  explicit RightClickEventHandlerView(QWidget* parent = nullptr);
  std::function<void(QEvent*)> enterExitEventHandler;
  std::function<void(QMouseEvent*)> mouseDownEventHandler;
  // Asked on a right mouse-down: false lets the menu open.
  std::function<bool(QMouseEvent*)> displayMenuForItem;
  void setMenu(QMenu* menu) { menu_ = menu; }
  QMenu* menu() const { return menu_; }
  // The last menu popped (tests).
  QMenu* lastPoppedMenu() const { return lastPopped_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QPointer<QMenu> menu_;
  QPointer<QMenu> lastPopped_;
};

// What a failed task's status line says, kept to fit it again to the line's width.
struct ZTFailedLine {
  QString status, error, hint;
  QString guide, link;  // the hint's words that link, and where to
  QString errorColour;
};

class ZTVideoTaskView : public QWidget {
  Q_OBJECT

 public:
  explicit ZTVideoTaskView(QWidget* parent = nullptr);
  ~ZTVideoTaskView() override;

  void setupInterfaceWithTask(std::shared_ptr<ZTVideoTask> task);
  std::shared_ptr<ZTVideoTask> videoTask() const { return videoTask_; }
  void updateInterface();
  void prepareForReuse();
  qint64 displaySize() const;
  // The frame change, then the layout of the new width's class (also for a row never shown, as
  // the table's painting view is).
  void setFrame(const QRect& frame);
  void layoutContentsWithDisplaySize(qint64 sizeClass);
  void calculateModelPositionWithDisplaySize(qint64 sizeClass);
  // The width of the HDR chip when it follows the audio-denoise chip in a row.
  static constexpr double kRowHdrChipWidth = 36;

  // Status and progress.
  void updateTaskStatus(qint64 status, const QString& errorInfo);
  void updateTaskStateLabelForStatus(qint64 status);
  void updateTaskProgress(double progress, double fps, qint64 timeUsed, qint64 estimatedTime);
  // The status line and the figures of a progress report, without the band and the frame rate
  // (a painted row has set those from its task already).
  void showProgressFigures(double progress, double fps, qint64 timeUsed, qint64 estimatedTime);
  // Narrows the status line where the progress figures sit on the same strip.
  void keepStatusClearOfProgress();
  void updateTaskModelInfo(const QString& model, double percent);
  void updateOperationButtonState(qint64 status);

  // Shakes the row left and right n times (0.05 s each way) and leaves it at its resting frame.
  void startShakeAnimation(qint64 times) { startShakeAnimationWithTimes(times); }
  void startShakeAnimationWithTimes(qint64 times);
  void stopShakeAnimation();
  bool isShaking() const { return isShaking_; }
  qint64 shakeCount() const { return shakeCount_; }
  QRect originalFrame() const { return originalFrame_; }

  ZTVideoTaskViewDelegate* delegate() const { return delegate_; }
  void setDelegate(ZTVideoTaskViewDelegate* delegate) { delegate_ = delegate; }
  QMenu* menu() const { return menu_; }

  // Drawing.
  double progress() const { return progress_; }
  void setProgress(double progress);
  bool bordered() const { return bordered_; }
  void setBordered(bool bordered);
  QColor mainBackground;
  double cornerRadius = 6;
  QColor borderColor;
  QColor outerShadowColor;
  QSizeF outerShadowOffset{0, 0};
  double outerShadowBlur = 0;
  QColor innerShadowColor;
  QSizeF innerShadowOffset{0, 0};
  double innerShadowBlur = 0;
  QColor progressBackground;
  double progressHeight = 14;
  double backOffset = 98;
  double lowerOffset = 7;
  double transitionOffset = 6;
  QColor progressInnerShadowColor;
  QColor progressLineTintColor;
  QColor progressRectTintColor;
  // The area the drawing uses, in the upward system.
  QRectF drawingRect() const;

  // Outlets.
  ZTImageView* taskStartThumbnailView = nullptr;
  QLabel* taskFileNameLabel = nullptr;
  LShadowRoundCornerColorViewNew* taskBeforeParamsContainer = nullptr;
  ZTImageView *taskBeforeFormatIconView = nullptr, *taskBeforeResolutionIconView = nullptr,
              *taskBeforeFramerateIconView = nullptr;
  QLabel *taskBeforeFormatLabel = nullptr, *taskBeforeResolutionLabel = nullptr, *taskBeforeFramerateLabel = nullptr;
  QLabel *taskBeforeTrimStartLabel = nullptr, *taskBeforeTrimEndLabel = nullptr;
  QWidget* taskBeforeTrimDashLine = nullptr;
  ZTImageView* taskProcessingArrowView = nullptr;
  ZTImageView* taskAfterThumbnailView = nullptr;
  QLabel* taskOutputNameLabel = nullptr;
  LShadowRoundCornerColorViewNew* taskAfterParamsContainerView = nullptr;
  ZTImageView *taskAfterFormatIconView = nullptr, *taskAfterResolutionIconView = nullptr,
              *taskAfterFramerateIconView = nullptr, *taskAfterDurationIconView = nullptr;
  QLabel *taskAfterFormatLabel = nullptr, *taskAfterResolutionLabel = nullptr, *taskAfterScaleLabel = nullptr,
         *taskAfterFramerateLabel = nullptr, *taskAfterDurationLabel = nullptr;
  QWidget* taskModelInfosContainerView = nullptr;
  ZTCutCornerProgressLabel *taskSuperResolutionModelLabel = nullptr, *taskInterpolationModelLabel = nullptr,
                           *taskAudioDenoiseLabel = nullptr, *taskHDRModelLabel = nullptr;
  MouseOverButton* taskOperationButton = nullptr;
  QLabel* taskStateLabel = nullptr;
  MouseOverButton* taskTempFileOpenBtn = nullptr;
  MouseOverButton* trashButton = nullptr;
  ZTStoppingIndicator* taskStoppingIndicator = nullptr;
  LCircleView* taskStatsuCircleView = nullptr;
  QLabel* taskProcessingInfoLabel = nullptr;
  QLabel* taskProcessingFPSLabel = nullptr;
  RightClickEventHandlerView* eventView = nullptr;
  // The layout last applied (tests).
  const ZTTaskRowLayout& currentLayout() const { return layout_; }

 signals:
  void operationButtonClicked(ZTVideoTaskView* row);
  void openTemporaryFileClicked(ZTVideoTaskView* row);
  void trashClicked(ZTVideoTaskView* row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void setupIcons();
  void setupCustomViews();
  void setupEventView();
  void rightMouseDown(QMouseEvent* event);
  void setStatusText(const QString& text, const QColor& colour);
  void setStatusColour(const QColor& colour);
  ZTTaskRowContentSizes contentSizes() const;
  // "Processing" and the running step's name, without the figures the progress line gives.
  QString processingStatus() const;
  void applyFrame(QWidget* view, const QRectF& upward, const QWidget* parent);
  // A text the layout gave less room than it needs carries its whole as its tip.
  void tipCutTexts();
  // The audio-denoise and HDR chips, which share one place, for the chips shown.
  void placeThirdChips(qint64 sizeClass, bool denoise, bool hdr);
  // The chip of a processing step's model (0 super resolution, 1 interpolation, 2 HDR).
  ZTCutCornerProgressLabel* chipOfStep(qint64 step) const;

  void doShakeAnimation();
  void animateTo(const QRect& frame, std::function<void()> done);

  qint64 shakeCount_ = 0;
  bool isShaking_ = false;
  QRect originalFrame_;
  QPointer<QPropertyAnimation> shakeAnimation_;
  std::shared_ptr<ZTVideoTask> videoTask_;
  ZTVideoTaskViewDelegate* delegate_ = nullptr;
  QPointer<QMenu> menu_;
  double progress_ = 0;
  // Width of the progress figures as last set, for the status line beside them.
  double progressFiguresWidth_ = 0;
  bool bordered_ = false;
  ZTTaskRowLayout layout_;
  ZTTaskRowContentSizes layoutSizes_;  // what layout_ was made for
  QColor statusColour_;
  QString statusPlain_;
  std::optional<ZTFailedLine> failedLine_;  // while the line tells a failure
};
