// Snapping dragged points to guide lines: per axis, along a line, and for points moving together.
#include "TextEffect/MagneticSnap.h"

#include <gtest/gtest.h>

namespace {

struct SnapCase {
  const char* name;
  std::vector<glm::vec2> guides;
  glm::vec2 p;
  float threshold;
  glm::vec2 offset;
  std::vector<int> lines;
};

TEST(MagneticSnapTest, RectSnapsEachAxisOnItsOwn) {
  const std::vector<glm::vec2> two = {{100, -1}, {-1, 50}};
  const SnapCase cases[] = {
      {"vertical only", two, {103, 80}, 5, {3, 0}, {0}},
      {"both", two, {103, 52}, 5, {3, 2}, {0, 1}},
      {"horizontal only", two, {120, 52}, 5, {0, 2}, {1}},
      {"too far", two, {120, 80}, 5, {0, 0}, {}},
      {"at the threshold", two, {105, 55}, 5, {0, 0}, {}},
      {"no guides", {}, {1, 1}, 5, {0, 0}, {}},
      // Equally near: the offset follows the later guide, the index names the earlier one.
      {"tie", {{98, -1}, {102, -1}}, {100, 0}, 5, {-2, 0}, {0}},
      // Any guide with x above -2e-6 is vertical, whatever its y; (-1, -1) is neither kind.
      {"vertical with a y", {{-1, -1}, {100, 7}}, {103, 9}, 5, {3, 0}, {1}},
  };
  for (const SnapCase& c : cases) {
    SCOPED_TRACE(c.name);
    glm::vec2 offset{9, 9};
    EXPECT_EQ(MagneticSnapRect(c.guides, c.p, offset, c.threshold), c.lines);
    EXPECT_EQ(offset, c.offset);
  }
}

TEST(MagneticSnapTest, PointSnapsAlongItsLine) {
  struct LineCase {
    SnapCase snap;
    glm::vec2 a, b;
  };
  const glm::vec2 left(0, 20), right(200, 20), top(50, 0), bottom(50, 200);
  const LineCase cases[] = {
      // A horizontal line meets a vertical guide at the line's own height.
      {{"crossing", {{100, -1}}, {103, 21}, 5, {3, 1}, {0}}, left, right},
      {{"too far", {{100, -1}}, {110, 20}, 5, {0, 0}, {}}, left, right},
      {{"at the threshold", {{100, -1}}, {105, 20}, 5, {5, 0}, {0}}, left, right},
      // Equal candidates: the first gives the offset, both are reported.
      {{"tie", {{100, -1}, {110, -1}}, {105, 20}, 6, {5, 0}, {0, 1}}, left, right},
      // A vertical line parallel to a vertical guide: the candidate is across at the point's height.
      {{"parallel", {{53, -1}}, {52, 80}, 5, {-1, 0}, {0}}, top, bottom},
      {{"parallel horizontal", {{-1, 23}}, {90, 21}, 5, {0, -2}, {0}}, left, right},
      {{"no direction", {{100, -1}}, {103, 21}, 5, {0, 0}, {}}, {5, 5}, {5, 5}},
      {{"no guides", {}, {103, 21}, 5, {0, 0}, {}}, left, right},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.snap.name);
    glm::vec2 offset{9, 9};
    EXPECT_EQ(MagneticSnapPoint(c.snap.guides, c.snap.p, c.a, c.b, offset, c.snap.threshold), c.snap.lines);
    EXPECT_EQ(offset, c.snap.offset);
  }
}

TEST(MagneticSnapTest, PointsSnapTogetherAndReportAGuideOnce) {
  const std::vector<glm::vec2> two = {{100, -1}, {-1, 50}};
  struct PointsCase {
    const char* name;
    std::vector<glm::vec2> guides;
    std::vector<glm::vec2> points;
    glm::vec2 offset;
    std::vector<int> lines;
  };
  const PointsCase cases[] = {
      {"same guide twice", two, {{102, 0}, {102, 300}}, {2, 0}, {0}},
      {"nearest point wins", two, {{104, 0}, {98, 53}}, {-2, 3}, {0, 1}},
      {"equal distances on both sides", two, {{98, 0}, {102, 0}}, {-2, 0}, {0}},
      {"at the threshold", two, {{105, 0}}, {0, 0}, {}},
      {"vertical with a y", {{100, 7}}, {{103, 9}}, {3, 0}, {0}},
      {"no guides", {}, {{1, 1}}, {0, 0}, {}},
  };
  for (const PointsCase& c : cases) {
    SCOPED_TRACE(c.name);
    glm::vec2 offset{9, 9};
    EXPECT_EQ(MagneticSnapPoints(c.guides, c.points, offset, 5), c.lines);
    EXPECT_EQ(offset, c.offset);
  }
}

}  // namespace
