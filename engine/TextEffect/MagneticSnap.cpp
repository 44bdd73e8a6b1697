#include "TextEffect/MagneticSnap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

namespace {

constexpr float kNone = std::numeric_limits<float>::max();  // no distance found, or no candidate
constexpr float kNoAxis = -6666666.0f;                      // a guide without distance on that axis
constexpr float kKindEpsilon = 2e-6f;
constexpr float kSame = 2e-6f;

// Signed distances from point to the nearest vertical and the nearest horizontal guide (kNone
// where there is none); the later of equally near guides wins. distances gets one (|dx|, |dy|)
// entry per guide, kNoAxis on the axis the guide does not measure.
glm::vec2 NearestGuideDeltas(const std::vector<glm::vec2>& guides, const glm::vec2& point,
                             std::vector<glm::vec2>& distances) {
  glm::vec2 delta(kNone, kNone);
  distances.clear();
  distances.reserve(guides.size());
  for (const glm::vec2& guide : guides) {
    if (guide.x > -kKindEpsilon) {
      const float diff = point.x - guide.x;
      if (std::fabs(diff) <= std::fabs(delta.x)) delta.x = diff;
      distances.emplace_back(std::fabs(diff), kNoAxis);
    } else if (guide.y > -kKindEpsilon) {
      const float diff = point.y - guide.y;
      if (std::fabs(diff) <= std::fabs(delta.y)) delta.y = diff;
      distances.emplace_back(kNoAxis, std::fabs(diff));
    } else {
      distances.emplace_back(kNoAxis, kNoAxis);
    }
  }
  return delta;
}

// The first guide measuring on axis at (about) value; unlike the deltas, the earlier one wins.
void AppendGuideAt(const std::vector<glm::vec2>& distances, int axis, float value, std::vector<int>& out) {
  for (size_t i = 0; i < distances.size(); ++i) {
    const float d = distances[i][axis];
    if (d > -1.0f && std::fabs(d - value) < 0.0001f) {
      out.push_back(static_cast<int>(i));
      return;
    }
  }
}

}  // namespace

std::vector<int> MagneticSnapRect(const std::vector<glm::vec2>& lines, const glm::vec2& point, glm::vec2& offset,
                                  float threshold) {
  offset = glm::vec2(0.0f);
  std::vector<glm::vec2> distances;
  const glm::vec2 delta = NearestGuideDeltas(lines, point, distances);
  std::vector<int> result;
  for (int axis = 0; axis < 2; ++axis) {
    const float distance = std::fabs(delta[axis]);
    if (distance < threshold) {
      offset[axis] = delta[axis];
      AppendGuideAt(distances, axis, distance, result);
    }
  }
  return result;
}

std::vector<int> MagneticSnapPoint(const std::vector<glm::vec2>& lines, const glm::vec2& point, const glm::vec2& a,
                                   const glm::vec2& b, glm::vec2& offset, float threshold) {
  offset = glm::vec2(0.0f);
  const glm::vec2 d = b - a;
  const float length = glm::length(a - b);
  // A line without direction has no foot to measure from.
  if (!(length > 0.0f)) return {};
  std::vector<glm::vec2> candidates;
  candidates.reserve(lines.size());
  for (const glm::vec2& guide : lines) {
    if (guide.x < 0.0f) {  // horizontal, y = guide.y
      if (std::fabs(d.y) < 2e-5f) {
        candidates.emplace_back(point.x, guide.y);  // parallel: straight across from the point
      } else if (std::fabs(d.x) < 2e-5f) {
        candidates.emplace_back(b.x, guide.y);
      } else {
        candidates.emplace_back(b.x - d.x * (b.y - guide.y) / d.y, guide.y);
      }
    } else if (guide.y < 0.0f) {  // vertical, x = guide.x
      if (std::fabs(d.x) < 2e-6f) {
        candidates.emplace_back(guide.x, point.y);
      } else if (std::fabs(d.y) < 2e-6f) {
        candidates.emplace_back(guide.x, b.y);
      } else {
        candidates.emplace_back(guide.x, b.y - d.y * (b.x - guide.x) / d.x);
      }
    } else {
      candidates.emplace_back(kNone, kNone);
    }
  }
  const glm::vec2 toPoint = point - b;
  const float projection = glm::length(toPoint) * length < 2e-6f ? 0.0f : glm::dot(toPoint, a - b) / length;
  const glm::vec2 foot = b + (a - b) * (projection / length);

  std::vector<float> distances(candidates.size());
  float minimum = kNone;
  int nearest = -1;
  for (size_t i = 0; i < candidates.size(); ++i) {
    distances[i] = glm::length(foot - candidates[i]);
    if (distances[i] < minimum) {
      minimum = distances[i];
      nearest = static_cast<int>(i);
    }
  }
  if (nearest < 0 || minimum > threshold) return {};
  offset = point - candidates[nearest];
  std::vector<int> result;
  for (size_t i = 0; i < distances.size(); ++i) {
    if (std::fabs(distances[i] - minimum) < kSame) result.push_back(static_cast<int>(i));
  }
  return result;
}

std::vector<int> MagneticSnapPoints(const std::vector<glm::vec2>& lines, const std::vector<glm::vec2>& points,
                                    glm::vec2& offset, float threshold) {
  offset = glm::vec2(0.0f);
  struct Measure {
    glm::vec2 delta;
    glm::vec2 absolute;
    std::vector<glm::vec2> distances;
  };
  std::vector<Measure> measures(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    Measure& m = measures[i];
    m.delta = NearestGuideDeltas(lines, points[i], m.distances);
    // Signed on purpose: a point far on the positive side of both axes takes no part.
    if (m.delta.x > threshold && m.delta.y > threshold) {
      m.absolute = glm::vec2(kNone, kNone);
    } else {
      m.absolute = glm::abs(m.delta);
    }
  }
  glm::vec2 best(kNone, kNone);
  glm::vec2 bestDelta(0.0f);
  for (const Measure& m : measures) {
    for (int axis = 0; axis < 2; ++axis) {
      if (m.absolute[axis] < best[axis]) {
        best[axis] = m.absolute[axis];
        bestDelta[axis] = m.delta[axis];
      }
    }
  }
  std::vector<int> collected;
  for (int axis = 0; axis < 2; ++axis) {
    if (!(best[axis] < threshold)) continue;
    for (const Measure& m : measures) {
      if (m.absolute[axis] <= best[axis]) AppendGuideAt(m.distances, axis, m.absolute[axis], collected);
    }
    offset[axis] = bestDelta[axis];
  }
  std::vector<int> result;
  for (int index : collected) {
    if (std::find(result.begin(), result.end(), index) == result.end()) result.push_back(index);
  }
  return result;
}
