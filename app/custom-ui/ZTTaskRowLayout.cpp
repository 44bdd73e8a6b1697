#include "custom-ui/ZTTaskRowLayout.h"

#include <algorithm>

namespace {

double MaxX(const QRectF& r) { return r.x() + r.width(); }
double MidX(const QRectF& r) { return r.x() + r.width() / 2; }
QRectF At(double x, double y, QSizeF size) { return QRectF(QPointF(x, y), size); }
QRectF After(const QRectF& left, double y, QSizeF size) { return At(MaxX(left) + 4, y, size); }
QRectF LeftOf(const QRectF& right, double y, QSizeF size) { return At(right.x() - 4 - size.width(), y, size); }

// The least space between two groups of a line (an icon and its text).
constexpr double kGroupGap = 6;

QSizeF Width(QSizeF size, double width) { return QSizeF(width, size.height()); }

// The width a text gets in room: its own, else its compact form's, else the room (cut).
double Fit(double natural, double compact, double room) {
  if (natural <= room) return natural;
  if (compact > 0 && compact <= room) return compact;
  return std::max(0.0, room);
}
double Fit(QSizeF natural, double room) { return Fit(natural.width(), 0, room); }

// What a line lacks, taken from its texts in turn: each gives as much as it can (its padding
// first, then down to nothing).
struct Excess {
  double over;
  double giveWay(QSizeF natural, double compact = 0) {
    if (over <= 0) return natural.width();
    const double width = Fit(natural.width(), compact, natural.width() - over);
    over -= natural.width() - width;
    return width;
  }
};

// After left, and cut where it would pass the inner edge of a box boxWidth wide.
QRectF AfterWithin(const QRectF& left, double y, QSizeF size, double boxWidth, double compact = 0) {
  const double x = MaxX(left) + 4;
  return At(x, y, Width(size, Fit(size.width(), compact, boxWidth - 4 - x)));
}

// What one line of a box needs: a margin each side, each group (icon, 4, text), the gaps between.
double LineNeed(std::initializer_list<double> groups) {
  double need = 4 + 4;
  for (double g : groups) need += g;
  return need + kGroupGap * (groups.size() - 1);
}

double CompactOr(double compact, QSizeF natural) { return compact > 0 ? compact : natural.width(); }

// Format and resolution on the first line, the frame rate under them; where the resolution does
// not fit beside the format, the frame rate takes its place and the resolution the second line.
void TwoLineSource(ZTTaskRowLayout& l, const ZTTaskRowContentSizes& s) {
  const double bw = l.beforeBox.width();
  l.beforeFormatIcon = At(4, 18, s.beforeFormatIcon);
  l.beforeFormat = AfterWithin(l.beforeFormatIcon, 17, s.beforeFormat, bw);
  const double format = s.beforeFormatIcon.width() + 4 + s.beforeFormat.width();
  const double resolution = s.beforeResolutionIcon.width() + 4 + CompactOr(s.beforeResolutionCompact, s.beforeResolution);
  const bool besideFormat = LineNeed({format, resolution}) <= bw;
  QRectF& right = besideFormat ? l.beforeResolution : l.beforeFramerate;
  QRectF& rightIcon = besideFormat ? l.beforeResolutionIcon : l.beforeFramerateIcon;
  const QSizeF rightSize = besideFormat ? s.beforeResolution : s.beforeFramerate;
  const double rightCompact = besideFormat ? s.beforeResolutionCompact : 0;
  const QSizeF rightIconSize = besideFormat ? s.beforeResolutionIcon : s.beforeFramerateIcon;
  // Right-aligned, clear of the format.
  const double room = bw - 4 - (MaxX(l.beforeFormat) + kGroupGap + rightIconSize.width() + 4);
  const double width = Fit(rightSize.width(), rightCompact, room);
  right = At(bw - 4 - width, 17, Width(rightSize, width));
  rightIcon = LeftOf(right, 18, rightIconSize);
  QRectF& under = besideFormat ? l.beforeFramerate : l.beforeResolution;
  QRectF& underIcon = besideFormat ? l.beforeFramerateIcon : l.beforeResolutionIcon;
  underIcon = At(4, 3, besideFormat ? s.beforeFramerateIcon : s.beforeResolutionIcon);
  const QSizeF underSize = besideFormat ? s.beforeFramerate : s.beforeResolution;
  under = AfterWithin(underIcon, 2, underSize, bw, besideFormat ? 0 : s.beforeResolutionCompact);
}

void TwoLineOutput(ZTTaskRowLayout& l, const ZTTaskRowContentSizes& s) {
  const double bw = l.afterBox.width();
  l.afterFormatIcon = At(4, 18, s.afterFormatIcon);
  l.afterFormat = AfterWithin(l.afterFormatIcon, 17, s.afterFormat, bw);
  l.afterScale = At(bw - 4 - s.afterScale.width(), 17, s.afterScale);
  const double room = l.afterScale.x() - 4 - (MaxX(l.afterFormat) + kGroupGap + s.afterResolutionIcon.width() + 4);
  const double resolution = Fit(s.afterResolution.width(), s.afterResolutionCompact, room);
  l.afterResolution = LeftOf(l.afterScale, 17, Width(s.afterResolution, resolution));
  l.afterResolutionIcon = LeftOf(l.afterResolution, 18, s.afterResolutionIcon);
  l.afterFramerateIcon = At(4, 3, s.afterFramerateIcon);
  l.afterFramerate = After(l.afterFramerateIcon, 2, s.afterFramerate);
  // Under the resolution, unless a wide resolution in a narrow box (a list with a scroll bar)
  // would put the clock over the frame rate: then clear of it, and the time cut at the box's end.
  l.afterDurationIcon =
      At(std::max(l.afterResolutionIcon.x(), MaxX(l.afterFramerate) + kGroupGap), 3, s.afterDurationIcon);
  if (MaxX(l.afterDurationIcon) + 4 + s.afterDuration.width() > bw - 4)
    l.afterDurationIcon.moveLeft(std::max(4.0, MaxX(l.afterFramerate) + kGroupGap));
  l.afterDuration = AfterWithin(l.afterDurationIcon, 2, s.afterDuration, bw);
  l.outputLines = 2;
}

// A narrow row's output: format and frame rate, then the resolution with its scale, then the
// duration, each line from the left.
void ThreeLineOutput(ZTTaskRowLayout& l, const ZTTaskRowContentSizes& s) {
  const double bw = l.afterBox.width();
  l.afterFormatIcon = At(4, 33, s.afterFormatIcon);
  l.afterFormat = AfterWithin(l.afterFormatIcon, 32, s.afterFormat, bw);
  const double framerate =
      Fit(s.afterFramerate, bw - 4 - (MaxX(l.afterFormat) + kGroupGap + s.afterFramerateIcon.width() + 4));
  l.afterFramerate = At(bw - 4 - framerate, 32, Width(s.afterFramerate, framerate));
  l.afterFramerateIcon = LeftOf(l.afterFramerate, 33, s.afterFramerateIcon);
  l.afterResolutionIcon = At(4, 18, s.afterResolutionIcon);
  const double room = bw - 4 - s.afterScale.width() - 4 - (MaxX(l.afterResolutionIcon) + 4);
  l.afterResolution = After(l.afterResolutionIcon, 17,
                            Width(s.afterResolution, Fit(s.afterResolution.width(), s.afterResolutionCompact, room)));
  l.afterScale = After(l.afterResolution, 17, s.afterScale);
  l.afterDurationIcon = At(4, 3, s.afterDurationIcon);
  l.afterDuration = AfterWithin(l.afterDurationIcon, 2, s.afterDuration, bw);
  l.outputLines = 3;
}

// The Mini output box: where the row is too narrow for its two lines it takes the free room in
// front of it (after the end thumbnail, where its caption goes too) and some of the gap to the
// model box; where that is not enough, it grows downwards by a line.
void MiniOutput(ZTTaskRowLayout& l, const ZTTaskRowContentSizes& s) {
  const double resolution = CompactOr(s.afterResolutionCompact, s.afterResolution);
  const double need =
      std::max(LineNeed({s.afterFormatIcon.width() + 4 + s.afterFormat.width(),
                         s.afterResolutionIcon.width() + 4 + resolution + 4 + s.afterScale.width()}),
               LineNeed({s.afterFramerateIcon.width() + 4 + s.afterFramerate.width(),
                         s.afterDurationIcon.width() + 4 + s.afterDuration.width()}));
  QRectF box = l.afterBox;
  if (box.width() < need) {
    // As much as is lacking, within the room there is.
    auto take = [&](double room) { return std::max(0.0, std::min(need - box.width(), room)); };
    box.adjust(-take(box.x() - (MaxX(l.endThumbnail) + 6)), 0, 0, 0);
    box.adjust(0, 0, take(l.modelBox.x() - 5 - MaxX(box)), 0);
  }
  l.afterBox = box;
  if (box.width() >= need) {
    TwoLineOutput(l, s);
    return;
  }
  l.afterBox = QRectF(box.x(), box.y() + box.height() - 49, box.width(), 49);
  ThreeLineOutput(l, s);
}

void OneLineSource(ZTTaskRowLayout& l, const ZTTaskRowContentSizes& s) {
  const double bw = l.beforeBox.width();
  // The resolution gives way first, then the frame rate, then the format.
  const double fixed = 4 + s.beforeFormatIcon.width() + 4 + 2 * kGroupGap + s.beforeResolutionIcon.width() + 4 +
                       s.beforeFramerateIcon.width() + 4 + 4;
  Excess excess{fixed + s.beforeFormat.width() + s.beforeResolution.width() + s.beforeFramerate.width() - bw};
  const double resolution = excess.giveWay(s.beforeResolution, s.beforeResolutionCompact);
  const double framerate = excess.giveWay(s.beforeFramerate);
  const double format = excess.giveWay(s.beforeFormat);
  l.beforeFormatIcon = At(4, 4, s.beforeFormatIcon);
  l.beforeFormat = After(l.beforeFormatIcon, 3, Width(s.beforeFormat, format));
  l.beforeFramerate = At(bw - 4 - framerate, 3, Width(s.beforeFramerate, framerate));
  l.beforeFramerateIcon = LeftOf(l.beforeFramerate, 4, s.beforeFramerateIcon);
  const double group = s.beforeResolutionIcon.width() + 4 + resolution;
  const double x = MaxX(l.beforeFormat) + (l.beforeFramerateIcon.x() - MaxX(l.beforeFormat) - group) / 2;
  l.beforeResolutionIcon = At(x, 4, s.beforeResolutionIcon);
  l.beforeResolution = After(l.beforeResolutionIcon, 3, Width(s.beforeResolution, resolution));
}

void OneLineOutput(ZTTaskRowLayout& l, const ZTTaskRowContentSizes& s) {
  const double bw = l.afterBox.width();
  // Too little room for the least gaps: the resolution gives way first, then the frame rate, the
  // duration and the format.
  const double fixed = 4 + s.afterFormatIcon.width() + 4 + 3 * kGroupGap + s.afterResolutionIcon.width() + 4 + 4 +
                       s.afterScale.width() + s.afterFramerateIcon.width() + 4 + s.afterDurationIcon.width() + 4 + 4;
  Excess excess{fixed + s.afterFormat.width() + s.afterResolution.width() + s.afterFramerate.width() +
                s.afterDuration.width() - bw};
  const double resolution = excess.giveWay(s.afterResolution, s.afterResolutionCompact);
  const double framerate = excess.giveWay(s.afterFramerate);
  const double duration = excess.giveWay(s.afterDuration);
  const double format = excess.giveWay(s.afterFormat);
  l.afterFormatIcon = At(4, 5, s.afterFormatIcon);
  l.afterFormat = After(l.afterFormatIcon, 4, Width(s.afterFormat, format));
  l.afterDuration = At(bw - 4 - duration, 4, Width(s.afterDuration, duration));
  l.afterDurationIcon = LeftOf(l.afterDuration, 5, s.afterDurationIcon);
  const double groups = s.afterResolutionIcon.width() + 4 + resolution + 4 + s.afterScale.width() +
                        s.afterFramerateIcon.width() + 4 + framerate;
  const double g = (l.afterDurationIcon.x() - MaxX(l.afterFormat) - groups) / 3;
  l.afterResolutionIcon = At(MaxX(l.afterFormat) + g, 5, s.afterResolutionIcon);
  l.afterResolution = After(l.afterResolutionIcon, 4, Width(s.afterResolution, resolution));
  l.afterScale = After(l.afterResolution, 4, s.afterScale);
  l.afterFramerate = At(l.afterDurationIcon.x() - g - framerate, 4, Width(s.afterFramerate, framerate));
  l.afterFramerateIcon = LeftOf(l.afterFramerate, 5, s.afterFramerateIcon);
  l.outputLines = 1;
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
      l.modelBox = QRectF(MaxX(l.afterBox) + 17, 31, 211, 45);
      MiniOutput(l, s);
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
