#pragma once
// VEUnprocessPreviewVC: the tip the main window lays over the preview while a video plays: the
// picture shown is the source, not the processed result. Its view is a label sized to its two
// lines, with 12 points left and right of the label and 8 above and below (10 on top).
//
// Threads: main thread only.

#include <QWidget>

class QLabel;

class VEUnprocessPreviewVC : public QWidget {
  Q_OBJECT

 public:
  explicit VEUnprocessPreviewVC(QWidget* parent = nullptr);

  QLabel* displayTextLabel() const { return displayTextLabel_; }
  // The label's size for the two texts: their bounding rectangle (18-point title, 11-point
  // subtitle, 5 points between the lines) plus 8 each way.
  static QSize LabelSizeFor(const QString& title, const QString& subtitle);

 private:
  void viewDidLoad();

  QLabel* displayTextLabel_ = nullptr;
};
