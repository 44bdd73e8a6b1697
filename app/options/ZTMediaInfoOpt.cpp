#include "options/ZTMediaInfoOpt.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

#include <cmath>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTImageUtilities.h"
#include "custom-ui/DragView.h"
#include "custom-ui/ZTDashBorderView.h"
#include "custom-ui/ZTImageView.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "others/ZTResourceNode.h"

namespace {
QLabel* MakeLabel(QWidget* parent, const QRect& frame) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // file names are the user's, never markup
  label->setGeometry(frame);
  return label;
}

// The panel is narrow: a long line (a 1080p clip's) is drawn smaller until it fits, and what
// still does not fit is cut in the middle with the whole line in the tip, never clipped.
void SetFittedText(QLabel* label, const QString& text, const QFont& base) {
  constexpr int kSmallestPixelSize = 9;
  QFont font = base;
  const int room = label->contentsRect().width();
  if (font.pixelSize() <= 0) font.setPixelSize(QFontInfo(base).pixelSize());
  while (QFontMetrics(font).horizontalAdvance(text) > room && font.pixelSize() > kSmallestPixelSize)
    font.setPixelSize(font.pixelSize() - 1);
  label->setFont(font);
  const QFontMetrics metrics(font);
  const bool fits = metrics.horizontalAdvance(text) <= room;
  label->setText(fits ? text : metrics.elidedText(text, Qt::ElideMiddle, room));
  label->setToolTip(fits ? QString() : text);
}
}  // namespace

ZTMediaInfoOpt::ZTMediaInfoOpt(ZTPreviewPlayerWrapper* player, QWidget* parent) : ZTOptionBaseViewController(player, parent) {
  optionHeaderContainer_->hide();
  QWidget* box = optionParamsContainer_;
  box->resize(box->width(), 72);
  noticeView_ = new ZTDashBorderView(box);
  noticeView_->setGeometry(0, 0, 276, 72);
  videoThumbView_ = new ZTImageView(box);
  videoThumbView_->setGeometry(6, 6, 107, 60);
  videoInfo0Label_ = MakeLabel(box, QRect(120, 8, 156, 16));
  videoInfo1Label_ = MakeLabel(box, QRect(120, 28, 156, 16));
  videoInfo2Label_ = MakeLabel(box, QRect(120, 48, 156, 16));
  noticeLabel_ = MakeLabel(box, QRect(120, 28, 156, 16));
  // No header: the information fills the panel.
  setViewHeight(box->height());
  videoInfo0Label_->setText(ZTLocalizedString("Video Info : "));
  noticeLabel_->setText(ZTLocalizedString("No video selected"));
  setAsEmptySource();
}

QString ZTMediaInfoOpt::durationText(int64_t milliseconds) {
  const int64_t seconds = std::max<int64_t>(0, milliseconds / 1000);
  const int hours = int(seconds / 3600);
  const int minutes = int(seconds % 3600 / 60);
  const int rest = int(seconds % 60);
  if (hours == 0) return QString::asprintf("%02d:%02d", minutes, rest);
  return QString::asprintf("%d:%02d:%02d", hours, minutes, rest);
}

QString ZTMediaInfoOpt::infoLine(double width, double height, int64_t milliseconds, double frameRate) {
  return QString::asprintf("%s %s FPS:%.5g", ZTResolutionText(std::trunc(width), std::trunc(height)).toUtf8().constData(),
                           durationText(milliseconds).toUtf8().constData(), frameRate);
}

void ZTMediaInfoOpt::_showEmptyState(bool empty) {
  noticeLabel_->setVisible(empty);
  noticeView_->setDisplayBorder(empty);
  noticeView_->update();
  for (QLabel* label : {videoInfo0Label_, videoInfo1Label_, videoInfo2Label_}) label->setVisible(!empty);
}

void ZTMediaInfoOpt::setAsEmptySource() {
  videoThumbView_->setImage(ZTNamedImage("ZEMediaThumbPlaceholder"));
  _showEmptyState(true);
}

void ZTMediaInfoOpt::setWithSource(const std::shared_ptr<ZTResourceVideoNode>& source) {
  _showEmptyState(!source);
  if (!source) {
    videoThumbView_->setImage(ZTNamedImage("ZEMediaThumbPlaceholder"));
    return;
  }
  SetFittedText(videoInfo1Label_,
                infoLine(source->displayResolution().width(), source->displayResolution().height(), source->duration(),
                         source->framerate()),
                videoInfo0Label_->font());
  SetFittedText(videoInfo2Label_, ZTShownPath(QFileInfo(source->path()).fileName()), videoInfo0Label_->font());
  auto block = mainPlayer_ ? mainPlayer_->currentBlock() : nullptr;
  // Unturned and unflipped, the edited thumbnail is the file's own. Drawing it anyway took GL
  // work on this thread just as the preview drew a new file's first frame, which then stayed
  // black.
  const QImage edited = block && block->cropRotateFlipValueChanged() ? block->editedThumbnail() : QImage();
  videoThumbView_->setImage(edited.isNull() ? source->thumb() : edited);
}

void ZTMediaInfoOpt::refreshPlayerViewPort() {
  if (!mainPlayer_ || !mainPlayer_->currentResource()) setAsEmptySource();
}
