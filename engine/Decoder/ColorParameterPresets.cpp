/*
 * Gives each preset its fixed codes by writing the inherited fields, and hands out one shared
 * object per preset through Instance.
 */
#include "Decoder/ColorParameterPresets.h"

ColorParameterBT2020::ColorParameterBT2020() {
  isImage_ = false;
  colorSpace_ = 9;
  colorRange_ = 1;
  colorPrimaries_ = 9;
  transferCharacteristic_ = 16;
  maxCLL_ = 1000;
  maxFALL_ = 400;
}

ColorParameterBT2020* ColorParameterBT2020::Instance() {
  // Only the pointer is static, so no destructor runs at exit and late readers still find the
  // object.
  static ColorParameterBT2020* instance = new ColorParameterBT2020();
  return instance;
}

ColorParameterBT709::ColorParameterBT709() {
  isImage_ = false;
  colorSpace_ = 1;
  colorRange_ = 1;
  colorPrimaries_ = 1;
  transferCharacteristic_ = 1;
}

ColorParameterBT709* ColorParameterBT709::Instance() {
  static ColorParameterBT709* instance = new ColorParameterBT709();
  return instance;
}

ColorParameterSRGB::ColorParameterSRGB() {
  isImage_ = false;
  colorSpace_ = 0;
  colorRange_ = 1;
  colorPrimaries_ = 1;
  transferCharacteristic_ = 13;
}

ColorParameterSRGB* ColorParameterSRGB::Instance() {
  static ColorParameterSRGB* instance = new ColorParameterSRGB();
  return instance;
}

ColorParameterSCRGB::ColorParameterSCRGB() {
  isImage_ = false;
  colorSpace_ = 0;
  colorRange_ = 2;
  // Primaries 1 and transfer 8 (linear) lie outside the codes the base class counts as wide gamut
  // or HDR; the overrides answer true regardless.
  colorPrimaries_ = 1;
  transferCharacteristic_ = 8;
}

ColorParameterSCRGB* ColorParameterSCRGB::Instance() {
  static ColorParameterSCRGB* instance = new ColorParameterSCRGB();
  return instance;
}

// A maximum of 0 still sets the flag, but HasMaxLuminance then stays false.
void ColorParameterScreen::SetDisplayLuminance(float maxLuminance, float minLuminance) {
  hasLuminance_ = true;
  maxLuminance_ = Rational(static_cast<double>(maxLuminance));
  minLuminance_ = Rational(static_cast<double>(minLuminance));
}
