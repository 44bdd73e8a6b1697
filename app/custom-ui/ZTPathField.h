#pragma once
// ZTPathField: a read-only field showing a folder's path. A path longer than the field keeps its
// end whole from a folder boundary on, behind an ellipsis ("…/Videos/Zentiq"); the whole path is
// the field's tooltip. text() is what is shown: callers read path().
// Threads: main thread only.

#include <QLineEdit>

class ZTPathField : public QLineEdit {
  Q_OBJECT

 public:
  explicit ZTPathField(QWidget* parent = nullptr);

  QString path() const { return path_; }
  void setPath(const QString& path);

  // What is shown of path in width pixels of metrics.
  static QString ShownPath(const QString& path, const QFontMetrics& metrics, int width);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  QString path_;
};
