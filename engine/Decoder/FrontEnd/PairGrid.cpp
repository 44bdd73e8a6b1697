#include "Decoder/FrontEnd/PairGrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>

namespace {

// The continued-fraction convergent p/q of x with q up to PairGrid::kMaxDenominator that equals it
// within a billionth: rates reach the merger as doubles (30000/1001 as 29.97002997...), and a
// convergent with a smaller denominator lies much further off than that.
std::optional<std::pair<int64_t, int64_t>> ExactFraction(double x) {
  // No frame rate comes near a million; below that no convergent's numerator overflows.
  if (!(x > 0) || !(x < 1e6)) return std::nullopt;
  int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double rest = x;
  for (int i = 0; i < 64; ++i) {
    const double whole = std::floor(rest);
    if (whole > 1e12) break;
    const auto a = static_cast<int64_t>(whole);
    const int64_t q2 = a * q1 + q0;
    if (q2 > PairGrid::kMaxDenominator) break;
    const int64_t p2 = a * p1 + p0;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    if (std::fabs(static_cast<double>(p1) / static_cast<double>(q1) - x) <= 1e-9 * x) return std::pair{p1, q1};
    const double fraction = rest - whole;
    if (fraction < 1e-15) break;
    rest = 1.0 / fraction;
  }
  return std::nullopt;
}

// 1000 / (p / q) ms as a reduced fraction n / d.
std::pair<int64_t, int64_t> IntervalOf(const std::pair<int64_t, int64_t>& rate) {
  const int64_t n = 1000 * rate.second, d = rate.first;
  const int64_t g = std::gcd(n, d);
  return {n / g, d / g};
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

int64_t Mod(int64_t a, int64_t b) {
  const int64_t r = a % b;
  return r < 0 ? r + b : r;
}

}  // namespace

PairGrid PairGrid::Make(double outputRate, double sourceRate, double passStartMs) {
  const auto output = ExactFraction(outputRate), source = ExactFraction(sourceRate);
  if (!output || !source || !std::isfinite(passStartMs)) return {};
  const auto [stepN, stepD] = IntervalOf(*output);
  const auto [spanN, spanD] = IntervalOf(*source);
  if (stepD > kMaxUnitsPerMs || spanD > kMaxUnitsPerMs) return {};
  const int64_t units = stepD / std::gcd(stepD, spanD) * spanD;
  if (units > kMaxUnitsPerMs) return {};
  PairGrid grid;
  grid.unitsPerMs_ = units;
  grid.step_ = stepN * (units / stepD);
  grid.span_ = spanN * (units / spanD);
  grid.cycle_ = grid.span_ / std::gcd(grid.step_, grid.span_);
  grid.passStart_ = std::llround(passStartMs * static_cast<double>(units));
  return grid;
}

bool PairGrid::IsLatticeStep(double spanMs) const {
  return Valid() && std::fabs(spanMs - static_cast<double>(span_) / static_cast<double>(unitsPerMs_)) <= 1.0 + 1e-9;
}

double PairGrid::Ratio() const { return Valid() ? static_cast<double>(span_) / static_cast<double>(step_) : 0.0; }

int64_t PairGrid::OffsetUnits(double tMs, double firstMs) const {
  if (!Valid()) return 0;
  const auto units = static_cast<double>(unitsPerMs_);
  const int64_t t = std::llround(tMs * units), first = std::llround(firstMs * units);
  // An output time's offset into the pair it fell in; one that lay within a frame time's
  // tolerance (1 ms) of the next frame was paired from that frame, at no offset.
  auto offset = [&](int64_t at) {
    const int64_t r = Mod(at - first, span_);
    return span_ - r > unitsPerMs_ ? r : 0;
  };
  int64_t least = offset(t);
  if (t >= passStart_) least = std::min(least, offset(passStart_));
  int64_t m = FloorDiv(t, step_);
  const int64_t lowest = std::max(FloorDiv(passStart_, step_) + 1, m - std::min(cycle_, kMaxCycle) + 1);
  for (; m >= lowest && least > 0; --m) least = std::min(least, offset(m * step_));
  return least;
}

double PairGrid::Fraction(double tMs, double firstMs) const {
  if (!Valid()) return 0.0;
  const auto units = static_cast<double>(unitsPerMs_);
  const int64_t into = std::clamp<int64_t>(std::llround(tMs * units) - std::llround(firstMs * units), 0, span_);
  const int64_t placed = std::clamp<int64_t>(into - OffsetUnits(tMs, firstMs), 0, span_);
  return static_cast<double>(placed) / static_cast<double>(span_);
}
