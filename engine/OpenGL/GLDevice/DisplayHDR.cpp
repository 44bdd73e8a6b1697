/*
 * Answers HDR queries from one cached record in which only edr is ever raised, so pot stays at -1.
 */
#include "OpenGL/GLDevice/DisplayHDR.h"

#include <algorithm>

#include "Base/LogSink.h"

namespace {
DisplayEDRInfo QueryScreens() {
  DisplayEDRInfo info;
  // No screen here reports extended-range values, so the maxima over the screens stay -1.
  info.edr = std::max(info.edr, 1.0625);
  LogPrint(LOG_INFO, "OpenGL/GLDevice/DisplayHDR", __LINE__, "Query Info: edr:%g, ref:%g, pot:%g", info.edr,
           info.ref, info.pot);
  return info;
}
}  // namespace

const DisplayEDRInfo& QueryDisplayEDR() {
  static const DisplayEDRInfo info = QueryScreens();
  return info;
}

bool IsDisplayHDRSupported() {
  // With pot at -1 the test -1 > 1 fails.
  const bool supported = QueryDisplayEDR().pot > 1.0;
  LogPrint(LOG_INFO, "OpenGL/GLDevice/DisplayHDR", __LINE__, "Display support hdr mode:%d", supported ? 1 : 0);
  return supported;
}

void GetDisplayEDRRange(float* potential, float* reference) {
  // Either pointer may be null and is then skipped; pot is written unraised, as -1.
  if (potential) *potential = static_cast<float>(QueryDisplayEDR().pot);
  if (reference) *reference = 1.0f;
}

std::pair<float, float> DisplayLuminanceRange() {
  // Unlike GetDisplayEDRRange this raises pot to 1: max(1, -1) gives (1, 1).
  return {std::max(1.0f, static_cast<float>(QueryDisplayEDR().pot)), 1.0f};
}
