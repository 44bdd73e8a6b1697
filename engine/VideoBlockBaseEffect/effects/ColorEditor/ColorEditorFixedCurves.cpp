/*
 * Keeps one table of curves, addressed by index, that starts at a default shape and is filled from
 * documents named after the same index. EnsureLoaded reads into a local vector first, and readers
 * then get copies, so no caller holds a reference into the shared array. Indexes passed by callers
 * go through CheckIndex before the array or the name list is touched.
 */
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorFixedCurves.h"

#include <memory>
#include <vector>

#include "Base/BVException.h"
#include "Base/StringUtils.h"
#include "fs/FileSystem.h"

namespace {

// Position is the curve index: entry 12, "ExposureUp_Curve", fills curves_[12]. Reordering names
// would load curves into the wrong slots, and a dropped name would still compile, leaving a null
// last entry.
const char* const kFileNames[ColorEditorFixedCurves::kCount] = {
    "TempUpR_Curve",      "TempUpG_Curve",        "TempUpB_Curve",     "TempDownR_Curve",     "TempDownG_Curve",
    "TempDownB_Curve",    "TintUpR_Curve",        "TintUpG_Curve",     "TintUpB_Curve",       "TintDownR_Curve",
    "TintDownG_Curve",    "TintDownB_Curve",      "ExposureUp_Curve",  "ExposureDown_Curve",  "HighLightsUp_Curve",
    "HighLightsDown_Curve", "ShadowsUp_Curve",    "ShadowsDown_Curve", "WhitesUp_Curve",      "WhitesDown_Curve",
    "BlacksUp_Curve",     "BlacksDown_Curve",     "HighLights_Curve",  "Halftone_Curve",      "Shadows_Curve",
};

}  // namespace

ColorEditorFixedCurves::ColorEditorFixedCurves() {
  curves_.fill(SmoothBezierCurve(0.0, 1.0, false));
}

ColorEditorFixedCurves& ColorEditorFixedCurves::Shared() {
  static ColorEditorFixedCurves curves;
  return curves;
}

const char* ColorEditorFixedCurves::FileName(int index) {
  CheckIndex(index);
  return kFileNames[index];
}

std::string ColorEditorFixedCurves::BundleFolder() { return JoinPath(BundlePath(), "preset/FixedCurve", "/"); }

void ColorEditorFixedCurves::EnsureLoaded(const std::string& folder) {
  std::lock_guard<std::mutex> loadLock(loadMutex_);
  // Checked under loadMutex_, so a caller that waited out another's successful load returns
  // without reading again.
  if (IsLoaded()) return;
  std::vector<SmoothBezierCurve> read(kCount, SmoothBezierCurve(0.0, 1.0, false));
  for (int i = 0; i < kCount; ++i) read[static_cast<size_t>(i)].Load(JoinPath(folder, kFileNames[i], "/"));
  // Taken only after the file reads, so Get and Table wait for the copying, not the disk. The copy
  // also overwrites any curve Set before the first load; later Sets stay.
  std::unique_lock<std::shared_mutex> lock(curvesMutex_);
  for (int i = 0; i < kCount; ++i) curves_[static_cast<size_t>(i)] = read[static_cast<size_t>(i)];
  loaded_ = true;
}

bool ColorEditorFixedCurves::IsLoaded() const {
  std::shared_lock<std::shared_mutex> lock(curvesMutex_);
  return loaded_;
}

SmoothBezierCurve ColorEditorFixedCurves::Get(int index) const {
  CheckIndex(index);
  std::shared_lock<std::shared_mutex> lock(curvesMutex_);
  return curves_[static_cast<size_t>(index)];
}

void ColorEditorFixedCurves::Set(int index, const SmoothBezierCurve& curve) {
  CheckIndex(index);
  std::unique_lock<std::shared_mutex> lock(curvesMutex_);
  curves_[static_cast<size_t>(index)] = curve;
}

std::array<uint8_t, 256> ColorEditorFixedCurves::Table(int index) const {
  CheckIndex(index);
  std::shared_lock<std::shared_mutex> lock(curvesMutex_);
  return curves_[static_cast<size_t>(index)].Table();
}

void ColorEditorFixedCurves::CheckIndex(int index) {
  if (index < 0 || index >= kCount) {
    // The 24 is kCount - 1 written out, so it must change with kCount.
    throw BVException("fixed curve index " + std::to_string(index) + " is outside 0 to 24", "ColorEditorFixedCurves",
                      __FILE__, __LINE__);
  }
}
