#include "TextEffect/MagneticSnap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace {

bool IsVertical(const glm::vec2& line) { return line.y == -1.0f && line.x != -1.0f; }
bool IsHorizontal(const glm::vec2& line) { return line.x == -1.0f && line.y != -1.0f; }
constexpr float kSame = 2e-6f;

}  // namespace

std::vector<int> MagneticSnapRect(const std::vector<glm::vec2>& lines, const glm::vec2& point, glm::vec2& offset,
                                  float threshold) {
  offset = glm::vec2(0.0f);
  std::vector<int> result;
  for (int axis = 0; axis < 2; ++axis) {
    int best = -1;
    float bestDistance = std::numeric_limits<float>::max();
    for (size_t i = 0; i < lines.size(); ++i) {
      const bool matches = axis == 0 ? IsVertical(lines[i]) : IsHorizontal(lines[i]);
      if (!matches) continue;
      const float distance = std::fabs(point[axis] - lines[i][axis]);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = static_cast<int>(i);
      }
    }
    if (best >= 0 && bestDistance < threshold) {
      offset[axis] = point[axis] - lines[best][axis];
      result.push_back(best);
    }
  }
  return result;
}

std::vector<int> MagneticSnapPoint(const std::vector<glm::vec2>& lines, const glm::vec2& point, const glm::vec2& a,
                                   const glm::vec2& b, glm::vec2& offset, float threshold) {
  offset = glm::vec2(0.0f);
  const glm::vec2 direction = b - a;
  const float lengthSquared = glm::dot(direction, direction);
  if (lengthSquared <= 0.0f) return {};
  const glm::vec2 foot = a + direction * (glm::dot(point - a, direction) / lengthSquared);
  std::vector<std::pair<float, int>> crossings;
  std::vector<glm::vec2> at(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const int axis = IsVertical(lines[i]) ? 0 : (IsHorizontal(lines[i]) ? 1 : -1);
    if (axis < 0 || direction[axis] == 0.0f) continue;  // parallel: no crossing
    const float t = (lines[i][axis] - a[axis]) / direction[axis];
    at[i] = a + direction * t;
    crossings.emplace_back(glm::length(at[i] - foot), static_cast<int>(i));
  }
  if (crossings.empty()) return {};
  auto best = std::min_element(crossings.begin(), crossings.end());
  if (best->first >= threshold) return {};
  offset = point - at[best->second];
  std::vector<int> result;
  for (const auto& [distance, index] : crossings) {
    if (std::fabs(distance - best->first) < kSame) result.push_back(index);
  }
  return result;
}

std::vector<int> MagneticSnapPoints(const std::vector<glm::vec2>& lines, const std::vector<glm::vec2>& points,
                                    glm::vec2& offset, float threshold) {
  offset = glm::vec2(0.0f);
  std::vector<int> result;
  for (int axis = 0; axis < 2; ++axis) {
    float best = std::numeric_limits<float>::max();
    float signedBest = 0.0f;
    for (const glm::vec2& p : points) {
      for (const glm::vec2& line : lines) {
        if (!(axis == 0 ? IsVertical(line) : IsHorizontal(line))) continue;
        const float d = p[axis] - line[axis];
        if (std::fabs(d) < best) {
          best = std::fabs(d);
          signedBest = d;
        }
      }
    }
    if (best >= threshold) continue;
    offset[axis] = signedBest;
    for (const glm::vec2& p : points) {
      for (size_t i = 0; i < lines.size(); ++i) {
        if (!(axis == 0 ? IsVertical(lines[i]) : IsHorizontal(lines[i]))) continue;
        if (std::fabs(std::fabs(p[axis] - lines[i][axis]) - best) < kSame &&
            std::find(result.begin(), result.end(), static_cast<int>(i)) == result.end()) {
          result.push_back(static_cast<int>(i));
        }
      }
    }
  }
  return result;
}
