// Snapping dragged points to guide lines: per axis, along a line, and for points moving together.
#include "TextEffect/MagneticSnap.h"

#include <gtest/gtest.h>

namespace {

TEST(MagneticSnapTest, RectSnapsEachAxisOnItsOwn) {
  const std::vector<glm::vec2> guides = {{100, -1}, {-1, 50}};
  struct Case {
    glm::vec2 p;
    glm::vec2 offset;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {{103, 80}, {3, 0}, {0}},
      {{103, 52}, {3, 2}, {0, 1}},
      {{120, 52}, {0, 2}, {1}},
      {{120, 80}, {0, 0}, {}},
  };
  for (const Case& c : cases) {
    glm::vec2 offset{9, 9};
    EXPECT_EQ(MagneticSnapRect(guides, c.p, offset, 5), c.lines);
    EXPECT_EQ(offset, c.offset);
  }
  glm::vec2 offset{9, 9};
  EXPECT_TRUE(MagneticSnapRect({}, {1, 1}, offset, 5).empty());
  EXPECT_EQ(offset, glm::vec2(0, 0));
}

TEST(MagneticSnapTest, PointSnapsAlongItsLine) {
  const std::vector<glm::vec2> guides = {{100, -1}};
  glm::vec2 offset;
  // A horizontal line at height 20 crosses the vertical guide at (100, 20).
  EXPECT_EQ(MagneticSnapPoint(guides, {103, 21}, {0, 20}, {200, 20}, offset, 5), std::vector<int>{0});
  EXPECT_EQ(offset, glm::vec2(3, 1));
  // No direction: no snap.
  EXPECT_TRUE(MagneticSnapPoint(guides, {103, 21}, {5, 5}, {5, 5}, offset, 5).empty());
  EXPECT_EQ(offset, glm::vec2(0, 0));
  // Too far from the crossing.
  EXPECT_TRUE(MagneticSnapPoint(guides, {110, 20}, {0, 20}, {200, 20}, offset, 5).empty());
}

TEST(MagneticSnapTest, PointsReportAGuideOnce) {
  const std::vector<glm::vec2> guides = {{100, -1}, {-1, 50}};
  glm::vec2 offset;
  auto lines = MagneticSnapPoints(guides, {{102, 0}, {102, 300}}, offset, 5);
  EXPECT_EQ(lines, std::vector<int>{0});
  EXPECT_EQ(offset, glm::vec2(2, 0));
}

}  // namespace
