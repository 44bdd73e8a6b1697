/*
 * Computes k1 from the struct's three fields on each call.
 */
#include "VideoBlockBaseEffect/effects/LensCorrection/LensProfile.h"

LensProfile::LensProfile(const std::shared_ptr<VideoStream>&) {}

float LensProfile::K1() const { return -first / second * third / 1000.0f; }
