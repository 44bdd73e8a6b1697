#include "OpenGL/GLDevice/MacOSColorParameter.h"

#include <mutex>

namespace {
std::mutex g_initMutex;
}  // namespace

ColorParameter* MacOSColorParameter::Instance() {
  // Reading the display's ICC primaries has no counterpart under X11 here: nothing to describe.
  return nullptr;
}

void MacOSColorParameter::init(const MacOS::ColorPrimaries& primaries, double peak) {
  std::lock_guard<std::mutex> guard(g_initMutex);
  if (got_) return;
  hasLuminance_ = true;
  minLuminance_ = Rational(0, 1);
  maxLuminance_ = Rational(203.0 * peak);
  hasPrimaries_ = true;
  const auto& e = primaries.entries;
  displayPrimaries_ = {Rational(static_cast<double>(e[0].X)), Rational(static_cast<double>(e[0].Y)),
                       Rational(static_cast<double>(e[1].X)), Rational(static_cast<double>(e[1].Y)),
                       Rational(static_cast<double>(e[2].X)), Rational(static_cast<double>(e[2].Y))};
  whitePoint_ = {Rational(static_cast<double>(e[3].X)), Rational(static_cast<double>(e[3].Y))};
  got_ = true;
}
