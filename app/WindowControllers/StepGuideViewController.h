#pragma once
// StepGuideViewController: the first-start guide over the empty library: a button that opens the
// file chooser and a drop area for local files.
// Threads: main thread.

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QMimeData;
class QPushButton;

class StepGuideViewController : public QWidget {
  Q_OBJECT

 public:
  using DragHandler = std::function<void(const QStringList&)>;
  explicit StepGuideViewController(QWidget* parent = nullptr);

  // Called with the paths of the local files dropped on the guide, never with an empty list.
  void setDragHandler(DragHandler handler) { dragHandler_ = std::move(handler); }
  // The local paths a drop carries (other URLs are left out).
  static QStringList LocalPaths(const QMimeData* mime);

  QPushButton* addBtn = nullptr;
  QLabel* tipLabel = nullptr;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  DragHandler dragHandler_;
};
