/*
 * Fills in one fixed HDR colour description and shares a single instance of it.
 */
#include "Encoder/Video/DisplayP3.h"

DisplayP3::DisplayP3() {
  isImage_ = false;
  colorSpace_ = 9;
  colorRange_ = 1;
  colorPrimaries_ = 9;
  transferCharacteristic_ = 16;
  maxCLL_ = 1000;
  maxFALL_ = 400;
  hasPrimaries_ = true;
  // Pairs of x and y in the order red, green, blue: red is (0.68, 0.32).
  displayPrimaries_ = {Rational(0.68), Rational(0.32), Rational(0.265), Rational(0.69), Rational(0.15), Rational(0.06)};
  whitePoint_ = {Rational(0.31271), Rational(0.32902)};
  hasLuminance_ = true;
  minLuminance_ = Rational(0.0001);
  maxLuminance_ = Rational(1000.0);
}

DisplayP3* DisplayP3::Get() {
  static DisplayP3* instance = new DisplayP3();
  return instance;
}
