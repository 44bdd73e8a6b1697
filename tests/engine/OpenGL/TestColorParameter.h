/*
 * Fills the inherited fields of a colour description by hand, so that code reading one can be
 * tested without a decoder; the optional metadata stays as the base class left it until its setter
 * is called.
 */
#pragma once

#include <cstdint>

#include "Decoder/ColorParameter.h"
#include "OpenGL/color_util.h"

// A colour description with its fields set directly, as a decoder fills them.
class TestColorParameter : public ColorParameter {
 public:
  TestColorParameter(int space, int range, int primaries, int transfer, bool image = false) {
    isImage_ = image;
    colorSpace_ = space;
    colorRange_ = range;
    colorPrimaries_ = primaries;
    transferCharacteristic_ = transfer;
  }
  void SetLightLevels(uint32_t cll, uint32_t fall) {
    maxCLL_ = cll;
    maxFALL_ = fall;
  }
  // Raises the flag together with the value, for readers that look at the flag first.
  void SetMaxLuminance(double nits) {
    hasLuminance_ = true;
    maxLuminance_ = Rational(nits);
  }
  void SetDisplayPrimaries(const RawPrimaries& p) {
    hasPrimaries_ = true;
    displayPrimaries_ = {Rational(p.redX), Rational(p.redY), Rational(p.greenX),
                         Rational(p.greenY), Rational(p.blueX), Rational(p.blueY)};
    whitePoint_ = {Rational(p.whiteX), Rational(p.whiteY)};
  }
};
