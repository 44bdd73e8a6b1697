/*
 * Shrinks a size in place to its limits, truncating the side derived from the aspect ratio and
 * rounding odd sides up only afterwards.
 */
#include "Decoder/FFmpegDecoder/FitEvenSize.h"

bool FitEvenSize(int maxWidth, int maxHeight, int& width, int& height) {
  if (width <= 0 || height <= 0) return false;
  if (width == maxWidth && height == maxHeight) return false;
  double aspect = 1.0 * width / height;
  if (maxWidth > 0 && maxHeight > 0) {
    if (width <= maxWidth && height <= maxHeight) return false;
    if (aspect >= static_cast<double>(maxWidth) / maxHeight) {
      width = maxWidth;
      height = static_cast<int>(width / aspect);
    } else {
      height = maxHeight;
      width = static_cast<int>(height * aspect);
    }
  } else if (maxWidth > 0 && width > maxWidth) {
    width = maxWidth;
    height = static_cast<int>(width / aspect);
  } else if (maxHeight > 0 && height > maxHeight) {
    height = maxHeight;
    width = static_cast<int>(height * aspect);
  } else {
    return false;
  }
  // Limits of 853 x 480 turn 1920 x 1080 into 853 x 479 (479.8 truncated), and this step then
  // gives 854 x 480.
  if (width % 2 != 0) ++width;
  if (height % 2 != 0) ++height;
  return true;
}
