/*
 * Scales an oversized width and height down in place.
 */
#include "Attribute/BlockAttribute/FitSizeWithin4096.h"

#include "Base/PairF.h"

void FitSizeWithin4096(PairF& size) {
  constexpr int kLimit = 4096;
  if (!(size.x > kLimit) && !(size.y > kLimit)) return;
  // Fit into the square box: the wider side decides.
  const ValueKey aspect = size.x / size.y;
  const ValueKey limit(static_cast<double>(kLimit));
  // 8192 x 2048 has aspect 4 and becomes 4096 x 1024; 2000 x 8000 becomes 1024 x 4096.
  PairF fitted = aspect > 1 ? PairF(limit, limit / aspect) : PairF(limit * aspect, limit);
  size = PairF(static_cast<double>(fitted.x.ToInt()), static_cast<double>(fitted.y.ToInt()));
}
