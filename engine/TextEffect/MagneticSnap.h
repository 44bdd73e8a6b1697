#pragma once
// Magnetic snapping of dragged points to reference lines. A reference line is a 2-vector:
// (x, -1) the vertical line at x, (-1, y) the horizontal line at y. Each search fills an offset
// that the caller subtracts from its point, and returns the indices of the lines it snapped to
// (empty: nothing within the threshold, offset zero).

#include <vector>

#include <glm/vec2.hpp>

// Each axis on its own: the nearest line of that axis snaps when strictly nearer than the
// threshold; the offset's component is point minus line. Among equally near lines the offset
// takes the later one and the reported index the earlier one. A line (x, y) with x > -2e-6 counts
// as vertical, else one with y > -2e-6 as horizontal.
std::vector<int> MagneticSnapRect(const std::vector<glm::vec2>& lines, const glm::vec2& point, glm::vec2& offset,
                                  float threshold);
// Along the straight line through a and b: each reference line gives a candidate, its crossing
// with the line (a line parallel to it gives the point straight across from the point); the
// candidate nearest to the point's foot on the line wins when no farther than the threshold (the
// first of equals). The offset is point minus that candidate, and every line whose candidate lies
// at that same distance (within 2e-6) is returned. Here x < 0 marks a horizontal line, else y < 0
// a vertical one. a = b: no snap.
std::vector<int> MagneticSnapPoint(const std::vector<glm::vec2>& lines, const glm::vec2& point, const glm::vec2& a,
                                   const glm::vec2& b, glm::vec2& offset, float threshold);
// Points moving together: per axis, the smallest distance of any point to a line of that axis
// snaps when strictly below the threshold; for every point at that distance the index of its
// line is returned, each line once.
std::vector<int> MagneticSnapPoints(const std::vector<glm::vec2>& lines, const std::vector<glm::vec2>& points,
                                    glm::vec2& offset, float threshold);
