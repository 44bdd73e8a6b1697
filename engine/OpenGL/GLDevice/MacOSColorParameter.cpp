/*
 * Fills one process-wide colour description from the main display, at most once. Instance queries
 * the display until a positive peak turns up, then init stores the values under a lock.
 */
#include "OpenGL/GLDevice/MacOSColorParameter.h"

#include <mutex>

#include "OpenGL/GLDevice/DisplayHDR.h"

namespace {
std::mutex g_initMutex;
}  // namespace

ColorParameter* MacOSColorParameter::Instance() {
  static MacOSColorParameter parameter;
  if (parameter.isGet()) return &parameter;
  MacOS::ColorPrimaries primaries;
  MacOS::GetDisplayColorPrimaries(primaries);
  const double peak = QueryDisplayEDR().pot;
  if (peak <= 0) return nullptr;
  parameter.init(primaries, peak);
  return &parameter;
}

void MacOSColorParameter::init(const MacOS::ColorPrimaries& primaries, double peak) {
  std::lock_guard<std::mutex> guard(g_initMutex);
  // Two threads can both pass the unlocked isGet test in Instance; this second test lets only the
  // first one write.
  if (got_) return;
  hasLuminance_ = true;
  minLuminance_ = Rational(0, 1);
  // A peak of 2.0 gives 406.
  maxLuminance_ = Rational(203.0 * peak);
  hasPrimaries_ = true;
  const auto& e = primaries.entries;
  displayPrimaries_ = {Rational(static_cast<double>(e[0].X)), Rational(static_cast<double>(e[0].Y)),
                       Rational(static_cast<double>(e[1].X)), Rational(static_cast<double>(e[1].Y)),
                       Rational(static_cast<double>(e[2].X)), Rational(static_cast<double>(e[2].Y))};
  whitePoint_ = {Rational(static_cast<double>(e[3].X)), Rational(static_cast<double>(e[3].Y))};
  // Set last, so a thread that reads true also sees every field above filled.
  got_ = true;
}
