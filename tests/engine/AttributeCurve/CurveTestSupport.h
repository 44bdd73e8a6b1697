#pragma once
// What the curve tests share: a point compared with the expected one, each axis on its own.

#include <gtest/gtest.h>

#include "Base/PairF.h"

inline void ExpectPos(const PairF& actual, double x, double y, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x.Value(), x, tolerance);
  EXPECT_NEAR(actual.y.Value(), y, tolerance);
}
