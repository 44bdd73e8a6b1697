#pragma once
// The task row's width classes and the frames of its subviews in each, in the upward system
// (origin bottom-left of the row, or of the parameter or model box for what lives in a box).
// Plain functions, so the rule can be checked against its numbers; the row flips once when it
// applies a frame.

#include <QRectF>
#include <QSizeF>

// 0 "Mini" below 1130, 1 "Small" below 1280, 2 "Medium" below 1421, 3 "Big" below 1801, 4 "Large".
qint64 ZTTaskRowDisplaySize(double width);
const char* ZTTaskRowDisplaySizeName(qint64 sizeClass);

// The natural sizes of what the layout places but does not size.
struct ZTTaskRowContentSizes {
  QSizeF trimStart, trimEnd;
  QSizeF beforeFormatIcon, beforeFormat, beforeResolutionIcon, beforeResolution, beforeFramerateIcon, beforeFramerate;
  QSizeF afterFormatIcon, afterFormat, afterResolutionIcon, afterResolution, afterScale, afterFramerateIcon,
      afterFramerate, afterDurationIcon, afterDuration;
  // The resolution texts without the padding of their numbers, which a tight box shows instead
  // (no width: the same as the padded text).
  double beforeResolutionCompact = 0, afterResolutionCompact = 0;
  QSizeF spinner{16, 16};
  QSizeF stoppingText{0, 0};  // the state label's "Stopping", which the spinner accompanies

  bool operator==(const ZTTaskRowContentSizes&) const = default;
};

struct ZTTaskRowLayout {
  // Row frames.
  QRectF startThumbnail, endThumbnail, fileName, beforeBox, trimStart, trimDash, trimEnd, arrow, outputCaption,
      afterBox, modelBox, operationButton, stateLabel, viewClip, spinner, statusDot, statusLine, progressLine, trash;
  // Inside the source box.
  QRectF beforeFormatIcon, beforeFormat, beforeResolutionIcon, beforeResolution, beforeFramerateIcon, beforeFramerate;
  // Inside the output box, on 1 to 3 lines: a narrow row's box grows to the left, then wraps
  // onto a third line rather than lay its texts over each other.
  QRectF afterFormatIcon, afterFormat, afterResolutionIcon, afterResolution, afterScale, afterFramerateIcon,
      afterFramerate, afterDurationIcon, afterDuration;
  int outputLines = 1;
  // Inside the model box.
  QRectF superResolutionChip, interpolationChip, audioDenoiseChip;
  // Drawing numbers of the band.
  double progressHeight = 14, lowerOffset = 7, transitionOffset = 6, backOffset = 0;
};

// The frames for a row of that size and class; progressLineY and progressLineHeight keep the
// progress line's own vertical place. Texts in the parameter boxes never overlap nor leave their
// box: where a line is too short for them, a label's frame is narrower than its text, which the
// row shows cut (the resolution first, without its padding).
ZTTaskRowLayout ZTLayoutTaskRow(QSizeF row, qint64 sizeClass, const ZTTaskRowContentSizes& sizes,
                                double progressLineY = 2, double progressLineHeight = 14);
