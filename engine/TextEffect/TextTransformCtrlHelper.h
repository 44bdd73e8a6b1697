#pragma once
// Plane geometry shared by the text controls and the text placement: angles in degrees, points
// as float 2-vectors, matrices acting on (x, y, 0, 1). Angles of AngleOf run clockwise on screen
// (y grows downwards): the direction of a - b, 0 when a lies left of b, 90 when below it.

#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

// A shape's points, in order.
using ShapePointList = std::vector<glm::vec2>;

// x rounded to n decimals (1 to 5), halves away from zero.
float FixPrecision(float x, int n);
// The direction of a - b in [0, 360), the arctangent rounded to two decimals.
float AngleOf(const glm::vec2& a, const glm::vec2& b);
// Turning about centre by 360 - angle degrees.
glm::mat4 RotateAbout(const glm::vec2& centre, float angle);
glm::mat4 ScaleAbout(const glm::vec2& centre, float factor);
// point turned by RotateAbout(centre, angle); unchanged for |angle| < 2e-5.
glm::vec2 RotatePoint(const glm::vec2& centre, const glm::vec2& point, float angle);
// Signed length of the projection of p - a on the direction from a to b; 0 when either
// length is (nearly) 0. Shared with the mask controls, which define it.
float ProjectedLength(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b);
// The item's box centre: position turned about anchor by minus anchorAngle degrees; position
// itself when the two lie within 0.001 of each other.
glm::vec2 AnchoredCentre(const glm::vec2& position, const glm::vec2& anchor, float anchorAngle);

// The angle a rotation drag reaches at newAngle, counted on from previous past 360 and below 0
// instead of jumping back. Shared with the mask controls, which define it.
float ContinueAngle(float previous, float newAngle);
// Snaps to the nearest multiple of 90 within 5 degrees.
float SnapRightAngle(float angle);
