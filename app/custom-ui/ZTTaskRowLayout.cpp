#include "custom-ui/ZTTaskRowLayout.h"

#include <algorithm>

namespace {

double MaxX(const QRectF& r) { return r.x() + r.width(); }
double MidX(const QRectF& r) { return r.x() + r.width() / 2; }
QRectF At(double x, double y, QSizeF size) { return QRectF(QPointF(x, y), size); }
QRectF After(const QRectF& left, double y, QSizeF size) { return At(MaxX(left) + 4, y, size); }
QRectF LeftOf(const QRectF& right, double y, QSizeF size) { return At(right.x() - 4 - size.width(), y, size); }

void TwoLineSource(ZTTaskRowLayout& l, const ZTTaskRowContentSizes& s) {
  const double bw = l.beforeBox.width();
  l.beforeFormatIcon = At(4, 18, s.beforeFormatIcon);
  l.beforeFormat = After(l.beforeFormatIcon, 17, s.beforeFormat);
  l.beforeResolution = At(bw - 4 - s.beforeResolution.width(), 17, s.beforeResolution);
  l.beforeResolutionIcon = LeftOf(l.beforeResolution, 18, s.beforeResolutionIcon);
  l.beforeFramerateIcon = At(4, 3, s.beforeFramerateIcon);
  l.beforeFramerate = After(l.beforeFramerateIcon, 2, s.beforeFramerate);
}

void TwoLineOutput(ZTTaskRowLayout& l, const ZTTaskRowContentSizes& s) {
  const double bw = l.afterBox.width();
  l.afterFormatIcon = At(4, 18, s.afterFormatIcon);
  l.afterFormat = After(l.afterFormatIcon, 17, s.afterFormat);
  l.afterScale = At(bw - 4 - s.afterScale.width(), 17, s.afterScale);
  l.afterResolution = LeftOf(l.afterScale, 17, s.afterResolution);
  l.afterResolutionIcon = LeftOf(l.afterResolution, 18, s.afterResolutionIcon);
  l.afterFramerateIcon = At(4, 3, s.afterFramerateIcon);
  l.afterFramerate = After(l.afterFramerateIcon, 2, s.afterFramerate);
  // Under the resolution, unless a wide resolution in a narrow box (a list with a scroll bar)
  // would put the clock over the frame rate: then clear of it.
  l.afterDurationIcon = At(std::max(l.afterResolutionIcon.x(), MaxX(l.afterFramerate) + 6), 3, s.afterDurationIcon);
  l.afterDuration = After(l.afterDurationIcon, 2, s.afterDuration);
}

void OneLineSource(ZTTaskRowLayout& l, const ZTTaskRowContentSizes& s) {
  const double bw = l.beforeBox.width();
  l.beforeFormatIcon = At(4, 4, s.beforeFormatIcon);
  l.beforeFormat = After(l.beforeFormatIcon, 3, s.beforeFormat);
  l.beforeFramerate = At(bw - 4 - s.beforeFramerate.width(), 3, s.beforeFramerate);
  l.beforeFramerateIcon = LeftOf(l.beforeFramerate, 4, s.beforeFramerateIcon);
  const double group = s.beforeResolutionIcon.width() + 4 + s.beforeResolution.width();
  const double x = MaxX(l.beforeFormat) + (l.beforeFramerateIcon.x() - MaxX(l.beforeFormat) - group) / 2;
  l.beforeResolutionIcon = At(x, 4, s.beforeResolutionIcon);
  l.beforeResolution = After(l.beforeResolutionIcon, 3, s.beforeResolution);
}

void OneLineOutput(ZTTaskRowLayout& l, const ZTTaskRowContentSizes& s) {
  const double bw = l.afterBox.width();
  l.afterFormatIcon = At(4, 5, s.afterFormatIcon);
  l.afterFormat = After(l.afterFormatIcon, 4, s.afterFormat);
  l.afterDuration = At(bw - 4 - s.afterDuration.width(), 4, s.afterDuration);
  l.afterDurationIcon = LeftOf(l.afterDuration, 5, s.afterDurationIcon);
  const double groups = s.afterResolutionIcon.width() + 4 + s.afterResolution.width() + 4 + s.afterScale.width() +
                        s.afterFramerateIcon.width() + 4 + s.afterFramerate.width();
  const double g = (l.afterDurationIcon.x() - MaxX(l.afterFormat) - groups) / 3;
  l.afterResolutionIcon = At(MaxX(l.afterFormat) + g, 5, s.afterResolutionIcon);
  l.afterResolution = After(l.afterResolutionIcon, 4, s.afterResolution);
  l.afterScale = After(l.afterResolution, 4, s.afterScale);
  l.afterFramerate = At(l.afterDurationIcon.x() - g - s.afterFramerate.width(), 4, s.afterFramerate);
  l.afterFramerateIcon = LeftOf(l.afterFramerate, 5, s.afterFramerateIcon);
}

void StackedChips(ZTTaskRowLayout& l) {
  l.superResolutionChip = QRectF(2, 23, 138, 20);
  l.interpolationChip = QRectF(2, 2, 138, 20);
  l.audioDenoiseChip = QRectF(123, 2, 86, 41);
}

void ChipsInARow(ZTTaskRowLayout& l) {
  l.superResolutionChip = QRectF(2, 2, 138, 20);
  l.interpolationChip = QRectF(MaxX(l.superResolutionChip) - 15, 2, 138, 20);
  l.audioDenoiseChip = QRectF(MaxX(l.interpolationChip) + 8, 2, 86, 20);
}

// Small and the classes after it: the source side around the two thumbnails.
void WideSource(ZTTaskRowLayout& l, const ZTTaskRowContentSizes& s) {
  l.beforeBox = QRectF(MaxX(l.startThumbnail) + 4, 42, l.endThumbnail.x() - MaxX(l.startThumbnail) - 8, 22);
  l.fileName = QRectF(l.beforeBox.x(), 71, l.beforeBox.width(), 14);
  l.trimStart = QRectF(MaxX(l.startThumbnail) + 4, 26, s.trimStart.width(), 13);
  l.trimEnd = QRectF(l.endThumbnail.x() - 4 - s.trimEnd.width(), 26, s.trimEnd.width(), 13);
  l.trimDash = QRectF(MaxX(l.trimStart) + 8, 32, l.trimEnd.x() - MaxX(l.trimStart) - 16, 1);
  OneLineSource(l, s);
}

}  // namespace

qint64 ZTTaskRowDisplaySize(double width) {
  if (width < 1130) return 0;
  if (width < 1280) return 1;
  if (width < 1421) return 2;
  if (width < 1801) return 3;
  return 4;
}

const char* ZTTaskRowDisplaySizeName(qint64 sizeClass) {
  static const char* const kNames[] = {"Mini", "Small", "Medium", "Big", "Large"};
  return sizeClass >= 0 && sizeClass <= 4 ? kNames[sizeClass] : "";
}

ZTTaskRowLayout ZTLayoutTaskRow(QSizeF row, qint64 c, const ZTTaskRowContentSizes& s, double progressLineY,
                                double progressLineHeight) {
  ZTTaskRowLayout l;
  const double W = row.width(), H = row.height();
  l.statusDot = QRectF(14, 5, 8, 8);
  switch (c) {
    case 0: {
      const double sp = W - 900;
      l.startThumbnail = QRectF(8, 31, 84, 48);
      l.endThumbnail = QRectF(264 + 0.333333 * sp, 31, 84, 48);
      l.beforeBox = QRectF(MaxX(l.startThumbnail) + 4, 33, l.endThumbnail.x() - MaxX(l.startThumbnail) - 8, 33);
      l.fileName = QRectF(l.beforeBox.x(), 71, l.beforeBox.width(), 14);
      // Ends at the thumbnail's middle, but never out of the row (a time to the millisecond is
      // wider than the half thumbnail).
      l.trimStart = QRectF(std::max(4.0, MidX(l.startThumbnail) - s.trimStart.width()), 16, s.trimStart.width(), 13);
      l.trimEnd = QRectF(MidX(l.endThumbnail) - s.trimEnd.width() / 2, 16, s.trimEnd.width(), 13);
      l.trimDash = QRectF(MaxX(l.trimStart) + 8, 24, l.trimEnd.x() - MaxX(l.trimStart) - 16, 1);
      TwoLineSource(l, s);
      l.arrow = QRectF(l.endThumbnail.x() + 15, 18, 170, 64);
      l.afterBox = QRectF(MaxX(l.arrow) - 70, 33, 186 + 0.666667 * sp, 35);
      TwoLineOutput(l, s);
      l.modelBox = QRectF(MaxX(l.afterBox) + 17, 31, 211, 45);
      StackedChips(l);
      l.backOffset = 98;
      l.operationButton = QRectF(W - 98, 35, 90, 32);
      break;
    }
    case 1: {
      const double d = W - 1130;
      l.startThumbnail = QRectF(10, 26, 100, 56);
      l.endThumbnail = QRectF(340, 26, 100, 56);
      WideSource(l, s);
      l.arrow = QRectF(l.endThumbnail.x() + 30 + 0.15555 * d, 18, 170, 64);
      l.afterBox = QRectF(MaxX(l.arrow) - 70 + 0.15555 * d, 42, 317, 22);
      l.modelBox = QRectF(MaxX(l.afterBox) + 17, 31, 211, 45);
      StackedChips(l);
      l.backOffset = 110 + 0.3333333333333333 * d;
      l.operationButton = QRectF(W - 110 - 0.08 * d, 35, 90, 32);
      break;
    }
    case 2: {
      const double d = W - 1280;
      l.startThumbnail = QRectF(10, 26, 100, 56);
      l.endThumbnail = QRectF(340, 26, 100, 56);
      WideSource(l, s);
      l.arrow = QRectF(MaxX(l.endThumbnail) - 20, 18, 170, 64);
      l.afterBox = QRectF(MaxX(l.arrow) - 20, 42, 317, 22);
      l.modelBox = QRectF(MaxX(l.afterBox) + 17 + d, 31, 211, 45);
      StackedChips(l);
      l.backOffset = 132;
      l.operationButton = QRectF(W - 115, 35, 90, 32);
      break;
    }
    case 3:
    case 4: {
      const double d = W - (c == 3 ? 1421 : 1801);
      l.arrow = c == 3 ? QRectF(420 + 0.5 * 0.1763157894736842 * d, 18, 170, 64) : QRectF(420 + d + 33.5, 18, 170, 64);
      l.endThumbnail = QRectF(l.arrow.x() + 16 - 0.08157894736842106 * d - 100, 26, 100, 56);
      l.startThumbnail = QRectF(l.endThumbnail.x() - (c == 3 ? 326 : 332), 26, 100, 56);
      WideSource(l, s);
      l.afterBox = QRectF(MaxX(l.arrow) + 0.0868421052631579 * d, c == 3 ? 42 : 44, 317, 22);
      l.modelBox = QRectF(MaxX(l.afterBox) + (c == 3 ? 8 : 141) + 0.09210526315789473 * d, 44, 368, 24);
      ChipsInARow(l);
      l.backOffset = 132;
      l.operationButton = QRectF(W - 110, 35, 90, 32);
      break;
    }
    default:
      break;
  }
  if (c >= 1 && c <= 4) OneLineOutput(l, s);
  l.outputCaption = QRectF(l.afterBox.x(), 71, l.afterBox.width(), 14);
  l.stateLabel = l.viewClip = QRectF(l.operationButton.x(), 20, l.operationButton.width(), 13);
  // Beside the centred "Stopping", never over it.
  l.spinner = At(MidX(l.stateLabel) - s.stoppingText.width() / 2 - 4 - s.spinner.width(),
                 l.stateLabel.y() + l.stateLabel.height() / 2 - s.spinner.height() / 2, s.spinner);
  l.progressLine = QRectF(l.modelBox.x(), progressLineY, W - l.backOffset - l.modelBox.x(), progressLineHeight);
  l.statusLine = QRectF(MaxX(l.statusDot) + 8, 2, MaxX(l.modelBox) - MaxX(l.statusDot) - 8, 14);
  l.trash = QRectF(W - 20, H - 20, 16, 16);
  return l;
}
