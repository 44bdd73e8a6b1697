#pragma once
// ZTStatusImageView: the status picture of the inference view, drawn by us: a turning arc
// (looping), a check that draws itself once, or a red cross.
// Threads: main thread.

#include <QTimer>
#include <QWidget>

class ZTStatusImageView : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { kNone, kProgress, kResult, kFailure };
  explicit ZTStatusImageView(QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  void setKind(Kind kind);
  bool isAnimating() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_ = Kind::kNone;
  int frame_ = 0;
  QTimer timer_;
};
