#pragma once
// VEScaleController: the preview's zoom control, a small view in the preview's corner showing the
// scale as a percentage (1.0 is 100%). A click opens, after 0.3 s, a pop-over with a slider,
// zoom-out and zoom-in steps of 0.1 and presets (Fit, 50%, 100%, 150%, 200%); a double click
// resets to 100%. Every scale the user picks goes to the host through updatePreviewScale (Fit
// sends 0); the host writes the player's actual scale back with setPreviewScale.
// ZTPreviewScalePopoverController is the pop-over's content.
//
// The slider holds the scale in hundredths from 0 (so Fit reaches the player as 0) to 2.0, and
// its range clamps every step.
// Threads: main thread only.

#include <QFrame>
#include <QTimer>
#include <QWidget>

#include <functional>

class MouseOverButton;
class QLabel;
class QSlider;

class ZTPreviewScalePopoverController : public QWidget {
  Q_OBJECT

 public:
  explicit ZTPreviewScalePopoverController(QWidget* parent = nullptr);

  MouseOverButton* scaleDownBtn() const { return scaleDownBtn_; }
  MouseOverButton* scaleUpBtn() const { return scaleUpBtn_; }
  MouseOverButton* scale_fit_btn() const { return scaleFitBtn_; }
  MouseOverButton* scale_0_5_btn() const { return scale05Btn_; }
  MouseOverButton* scale_1_0_btn() const { return scale10Btn_; }
  MouseOverButton* scale_1_5_btn() const { return scale15Btn_; }
  MouseOverButton* scale_2_0_btn() const { return scale20Btn_; }
  QSlider* scaleSlider() const { return scaleSlider_; }
  // The slider's value as a scale, and a scale written to it (clamped by its range).
  double sliderScale() const;
  void setSliderScale(double scale);

  // The four presets titled in the grey "808080".
  void resetAllButtonNorColors();
  void viewDidAppear();

 private:
  MouseOverButton* scaleDownBtn_;
  MouseOverButton* scaleUpBtn_;
  MouseOverButton* scaleFitBtn_;
  MouseOverButton* scale05Btn_;
  MouseOverButton* scale10Btn_;
  MouseOverButton* scale15Btn_;
  MouseOverButton* scale20Btn_;
  QSlider* scaleSlider_;
};

class VEScaleController : public QWidget {
  Q_OBJECT

 public:
  explicit VEScaleController(QWidget* parent = nullptr);
  ~VEScaleController() override;

  double previewScale() const { return previewScale_; }
  // Stores the scale and shows it ("%.0lf%%" of scale × 100); the host is not told.
  void setPreviewScale(double scale);
  using ScaleHandler = std::function<void(double scale)>;
  void setUpdatePreviewScale(ScaleHandler handler) { updatePreviewScale_ = std::move(handler); }

  QLabel* scaleLabel() const { return scaleLabel_; }
  MouseOverButton* scalePulldownBtn() const { return scalePulldownBtn_; }
  ZTPreviewScalePopoverController* popoverController() const { return popoverController_; }
  QFrame* clickPopover() const { return clickPopover_; }

  void popoverControllerButtonAction(QObject* sender);
  void popoverControllerSliderAction(QObject* sender);
  void showPopoverAction();
  void pullDownScalePopup(QObject* sender);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void viewDidLoad();
  void connectPopoverControllerActions();

  double previewScale_ = 1.0;
  ScaleHandler updatePreviewScale_;
  QLabel* scaleLabel_;
  MouseOverButton* scalePulldownBtn_;
  QFrame* clickPopover_ = nullptr;  // a transient pop-up window; deleted with this object
  ZTPreviewScalePopoverController* popoverController_ = nullptr;
  QTimer showTimer_;
};
