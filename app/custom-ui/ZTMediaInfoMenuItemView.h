#pragma once
// A menu item showing a media file: its name over its resolution, frame rate and duration.
// Threads: main thread only.

#include <QSizeF>
#include <QString>

#include "ZTMenuItemView.h"

class ZTResourceVideoNode;

class ZTMediaInfoMenuItemView : public ZEMenuItemView {
  Q_OBJECT

 public:
  ZTMediaInfoMenuItemView(const QRect& frame, const ZTResourceVideoNode& node, QWidget* parent = nullptr);
  // The same from the node's figures: path, resolution, frame rate and duration in milliseconds.
  ZTMediaInfoMenuItemView(const QRect& frame, const QString& path, QSizeF resolution, double framerate,
                          qint64 duration, QWidget* parent = nullptr);
  QLabel* titleLabel() const { return titleLabel_; }
  QLabel* mediaInfoLabel() const { return mediaInfoLabel_; }
  // The info text: "Resolution : …\nFPS: …\nTime: …".
  static QString InfoText(QSizeF resolution, double framerate, qint64 duration);
  QLabel* createLabelWithFrame(const QRect& frame, bool isTitleLabel);

 private:
  QLabel* titleLabel_ = nullptr;
  QLabel* mediaInfoLabel_ = nullptr;
};
