#pragma once
// The colour editor's 25 fixed curves: the temperature, tint, lights and wheel-weight tables its
// programs read, shared by every colour editor of the process and read once from the curve
// documents of a folder (the bundle's "preset/FixedCurve/").
//
// Loading reads all 25 documents before anything is replaced, and marks the curves loaded only
// when every one read: a failure leaves the curves and the flag as they were, so the next
// colour editor tries again instead of running on default shapes for the rest of the process.
// Threads: any. loadMutex_ serialises loading; curvesMutex_ guards the curves and the flag, so
// a replacement never tears a table the render thread is copying. Lock order: loadMutex_, then
// curvesMutex_.

#include <array>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "VideoBlockBaseEffect/effects/ColorEditor/SmoothBezierCurve.h"

class ColorEditorFixedCurves {
 public:
  static constexpr int kCount = 25;

  // Curves of the default shape (range 0 to 1), not loaded.
  ColorEditorFixedCurves();
  ColorEditorFixedCurves(const ColorEditorFixedCurves&) = delete;
  ColorEditorFixedCurves& operator=(const ColorEditorFixedCurves&) = delete;

  // The process-wide set every colour editor reads.
  static ColorEditorFixedCurves& Shared();
  // The document name of a curve ("TempUpR_Curve" ...), no extension; index 0 to 24.
  static const char* FileName(int index);
  // The bundle's folder of the curve documents.
  static std::string BundleFolder();

  // Reads the 25 documents from folder unless loaded. Throws what the first failing read throws
  // (SerializationException, FileOperations::FileException); nothing changes then.
  void EnsureLoaded(const std::string& folder);
  bool IsLoaded() const;

  // A copy of a curve; BVException for an index outside 0 to 24.
  SmoothBezierCurve Get(int index) const;
  // Replaces a curve (process-wide); BVException for an index outside 0 to 24.
  void Set(int index, const SmoothBezierCurve& curve);
  // The table of a curve, copied under the lock.
  std::array<uint8_t, 256> Table(int index) const;

 private:
  static void CheckIndex(int index);

  std::mutex loadMutex_;
  // Guards curves_ and loaded_. Taken inside loadMutex_, never the reverse.
  mutable std::shared_mutex curvesMutex_;
  std::array<SmoothBezierCurve, kCount> curves_;
  bool loaded_ = false;
};
