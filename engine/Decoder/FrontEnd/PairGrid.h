#pragma once
// PairGrid: an output grid (a frame at every whole multiple of 1000 / outputRate ms of block time)
// against a source's frame lattice (a frame every 1000 / sourceRate ms), both rates as exact
// fractions and every time counted in whole units of 1 / UnitsPerMs() ms, so that 30000/1001 and
// 24000/1001 sources meet a 60 or 50 fps grid without drift however long the clip.
//
// It gives where an output time lies between the two frames of its pair as the merger's pass
// that began at passStartMs places it: the offset into a pair is the smallest one that pass met
// since its first output time, so that a grid which meets the frames off their start keeps even
// steps within each pair (a slow motion begun between two frames). That smallest offset follows
// from the output time alone, so a pass resumed at a restart point places every frame as the one
// that ran from the start did, without the frames before its restart point. The grid meets every
// offset it ever will within one cycle of itself against the lattice (1001 output frames for a
// 30000/1001 source at 60 fps), and at most kMaxCycle output frames are looked back at, which
// only rates without a short cycle reach.
//
// Threads: a plain value type.

#include <cstdint>

class PairGrid {
 public:
  static constexpr int64_t kMaxDenominator = 100000;  // of a rate's fraction
  static constexpr int64_t kMaxUnitsPerMs = 10000000;
  static constexpr int64_t kMaxCycle = 1 << 16;  // output frames

  // Invalid (Valid() false).
  PairGrid() = default;
  // Invalid when a rate is not positive or has no fraction with a denominator up to
  // kMaxDenominator within a billionth of it, or when the units would get too fine.
  static PairGrid Make(double outputRate, double sourceRate, double passStartMs);

  bool Valid() const { return step_ > 0; }
  int64_t UnitsPerMs() const { return unitsPerMs_; }
  int64_t StepUnits() const { return step_; }   // one output frame
  int64_t SpanUnits() const { return span_; }   // one source frame
  // Output frames in one cycle of the grid against the lattice (before the kMaxCycle cut).
  int64_t Cycle() const { return cycle_; }
  // Whether a pair spanning spanMs of block time is one step of the lattice, as frame times
  // compare (within 1 ms).
  bool IsLatticeStep(double spanMs) const;
  // One source frame over one output frame.
  double Ratio() const;
  // The offset (units) into its pair that the pass has met by output time tMs (itself
  // included), the pair's first frame lying at firstMs on the lattice.
  int64_t OffsetUnits(double tMs, double firstMs) const;
  // Where tMs lies between its pair's first frame (at firstMs, 0) and the next one (1), less the
  // offset the pass has met by then.
  double Fraction(double tMs, double firstMs) const;

 private:
  int64_t unitsPerMs_ = 0;
  int64_t step_ = 0;
  int64_t span_ = 0;
  int64_t cycle_ = 0;
  int64_t passStart_ = 0;  // units
};
