#pragma once
// ZTMediaInfoOpt: the panel naming the previewed file: thumbnail, resolution, duration, frame
// rate and file name, or "No video selected" in a dashed border when nothing is selected.
//
// Threads: main thread only.

#include <memory>

#include "options/ZTOptionBaseViewController.h"

class ZTDashBorderView;
class ZTImageView;
class ZTResourceVideoNode;

class ZTMediaInfoOpt : public ZTOptionBaseViewController {
  Q_OBJECT

 public:
  explicit ZTMediaInfoOpt(ZTPreviewPlayerWrapper* player, QWidget* parent = nullptr);

  void setWithSource(const std::shared_ptr<ZTResourceVideoNode>& source);
  void setAsEmptySource();
  void _showEmptyState(bool empty);
  void refreshPlayerViewPort();

  // "%4ld × %4ld %@ FPS:%.5g" of a source's numbers.
  static QString infoLine(double width, double height, int64_t milliseconds, double frameRate);
  // "MM:SS" below an hour, else "H:MM:SS", of whole seconds.
  static QString durationText(int64_t milliseconds);

  ZTImageView* videoThumbView() const { return videoThumbView_; }
  QLabel* videoInfo0Label() const { return videoInfo0Label_; }
  QLabel* videoInfo1Label() const { return videoInfo1Label_; }
  QLabel* videoInfo2Label() const { return videoInfo2Label_; }
  QLabel* noticeLabel() const { return noticeLabel_; }
  ZTDashBorderView* noticeView() const { return noticeView_; }

 private:
  ZTImageView* videoThumbView_;
  QLabel* videoInfo0Label_;
  QLabel* videoInfo1Label_;
  QLabel* videoInfo2Label_;
  QLabel* noticeLabel_;
  ZTDashBorderView* noticeView_;
};
