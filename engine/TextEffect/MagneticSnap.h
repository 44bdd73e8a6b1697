#pragma once
// Magnetic snapping of dragged points to reference lines. A reference line is a 2-vector:
// (x, -1) the vertical line at x, (-1, y) the horizontal line at y. Each search fills an offset
// that the caller subtracts from its point, and returns the indices of the lines it snapped to
// (empty: nothing within the threshold, offset zero).

#include <vector>

#include <glm/vec2.hpp>

// Each axis on its own: the nearest line of that axis below the threshold wins; the offset's
// component is point minus line.
std::vector<int> MagneticSnapRect(const std::vector<glm::vec2>& lines, const glm::vec2& point, glm::vec2& offset,
                                  float threshold);
// Along the straight line through a and b: the crossing with a reference line nearest to the
// point's foot on that line wins below the threshold; the offset is point minus the crossing, and
// every line crossing at that same distance (within 2e-6) is returned.
std::vector<int> MagneticSnapPoint(const std::vector<glm::vec2>& lines, const glm::vec2& point, const glm::vec2& a,
                                   const glm::vec2& b, glm::vec2& offset, float threshold);
// Points moving together: per axis, the smallest distance of any point to a line of that axis
// snaps below the threshold; the indices of the lines at that distance for every point that
// reaches it are returned.
std::vector<int> MagneticSnapPoints(const std::vector<glm::vec2>& lines, const std::vector<glm::vec2>& points,
                                    glm::vec2& offset, float threshold);
