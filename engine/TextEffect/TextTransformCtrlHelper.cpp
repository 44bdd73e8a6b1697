/*
 * Turns, scales and measures directions for points in the plane, keeping no state between calls
 * that a caller could see. AngleOf rounds its arctangent through FixPrecision, and AnchoredCentre
 * converts the direction it returns into glm's turning sense. The matrices are built by
 * post-multiplication, so the last factor written is the first to act on a point.
 */
#include "TextEffect/TextTransformCtrlHelper.h"

#include <cassert>
#include <cmath>

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

float FixPrecision(float x, int n) {
  static const float kPowers[] = {1.0f, 10.0f, 100.0f, 1000.0f, 10000.0f, 100000.0f, 1000000.0f};
  assert(n > 0 && n < 6);
  // std::round takes halves away from zero.
  return std::round(x * kPowers[n]) / kPowers[n];
}

// For differences (-1, 1), (1, 1), (1, -1) and (-1, -1) the results are 45, 135, 225 and 315. The
// axis cases come first, which keeps a zero d.x out of the division; coincident points answer 270.
float AngleOf(const glm::vec2& a, const glm::vec2& b) {
  const glm::vec2 d = a - b;
  if (std::fabs(d.x) < 2e-8f) return d.y > 0.0f ? 90.0f : 270.0f;
  if (std::fabs(d.y) < 2e-8f) return d.x < 0.0f ? 0.0f : 180.0f;
  const float t = FixPrecision(glm::degrees(std::atan(std::fabs(d.y / d.x))), 2);
  if (d.x > 0.0f) return d.y > 0.0f ? 180.0f - t : 180.0f + t;
  return d.y > 0.0f ? t : 360.0f - t;
}

// About (0, 0) an angle of 90 becomes a turn of 270, which sends (1, 0) to (0, -1).
glm::mat4 RotateAbout(const glm::vec2& centre, float angle) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(centre, 0.0f));
  m = glm::rotate(m, glm::radians(360.0f - angle), glm::vec3(0.0f, 0.0f, 1.0f));
  return glm::translate(m, glm::vec3(-centre, 0.0f));
}

glm::mat4 ScaleAbout(const glm::vec2& centre, float factor) {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(centre, 0.0f));
  m = glm::scale(m, glm::vec3(factor, factor, 1.0f));
  return glm::translate(m, glm::vec3(-centre, 0.0f));
}

glm::vec2 RotatePoint(const glm::vec2& centre, const glm::vec2& point, float angle) {
  if (std::fabs(angle) < 2e-5f) return point;
  const glm::vec4 r = RotateAbout(centre, angle) * glm::vec4(point, 0.0f, 1.0f);
  return {r.x, r.y};
}

glm::vec2 AnchoredCentre(const glm::vec2& position, const glm::vec2& anchor, float anchorAngle) {
  if (std::fabs(position.x - anchor.x) < 0.001f && std::fabs(position.y - anchor.y) < 0.001f) return position;
  const float length = glm::length(position - anchor);
  // 360 - (AngleOf + 180) is the direction of position seen from the anchor.
  const float turn = 360.0f - (AngleOf(position, anchor) + 180.0f) - anchorAngle;
  // The turn starts from a point at the same distance on the anchor's +x side. Position (2, 0),
  // anchor (0, 0) and anchorAngle 90 give AngleOf 180, turn -90 and the result (0, -2).
  glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(anchor, 0.0f));
  m = glm::rotate(m, glm::radians(turn), glm::vec3(0.0f, 0.0f, 1.0f));
  m = glm::translate(m, glm::vec3(-anchor, 0.0f));
  const glm::vec4 r = m * glm::vec4(anchor.x + length, anchor.y, 0.0f, 1.0f);
  return {r.x, r.y};
}

float SnapRightAngle(float angle) {
  // Whole turns are kept: 448 has base 360 and remainder 88, so it becomes 450. The 360 entry
  // catches remainders just below a full turn: -3 has base -360 and remainder 357, and becomes 0.
  const float base = std::floor(angle / 360.0f) * 360.0f;
  for (float t : {0.0f, 90.0f, 180.0f, 270.0f, 360.0f}) {
    if (std::fabs(angle - base - t) < 5.0f) return base + t;
  }
  return angle;
}
