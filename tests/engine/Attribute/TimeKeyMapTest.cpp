#include "plugin_base/TimeKeyMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Map = TimeKeyMap<std::string>;

std::vector<std::string> Values(const Map& map) {
  std::vector<std::string> values;
  for (auto it = map.begin(); it != map.end(); ++it) values.push_back(it.value());
  return values;
}

TEST(TimeKeyMapTest, TimesInOneMicrosecondSlotAreOneEntryThatKeepsTheFirstTimeAndPayload) {
  Map map;
  map.emplace(TimeKey(1000.0002), "first");
  auto again = map.emplace(TimeKey(1000.0004), "second");
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(again.value(), "first");
  auto found = map.find(TimeKey(1000.0004));
  ASSERT_NE(found, map.end());
  EXPECT_DOUBLE_EQ(found.key().Value(), 1000.0002);
}

TEST(TimeKeyMapTest, SlotIsTheNearestWholeMicrosecondWithHalvesAwayFromZero) {
  EXPECT_EQ(Map::IndexOf(TimeKey(0.0)), 0);
  EXPECT_EQ(Map::IndexOf(TimeKey(0.0004)), 0);
  EXPECT_EQ(Map::IndexOf(TimeKey(0.0006)), 1);
  EXPECT_EQ(Map::IndexOf(TimeKey(-0.0006)), -1);
  EXPECT_EQ(Map::IndexOf(TimeKey(2.5)), 2500);
  EXPECT_EQ(Map::IndexOf(TimeKey(-1.0015)), -1002);
}

TEST(TimeKeyMapTest, IterationIsInTimeOrderWhateverTheInsertionOrder) {
  Map map;
  map.emplace(TimeKey(30.0), "c");
  map.emplace(TimeKey(-5.0), "a");
  map.emplace(TimeKey(10.0), "b");
  EXPECT_EQ(Values(map), (std::vector<std::string>{"a", "b", "c"}));
  std::vector<std::string> backwards;
  for (auto it = map.rbegin(); it != map.rend(); ++it) backwards.push_back(it.value());
  EXPECT_EQ(backwards, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(TimeKeyMapTest, EmptyMapHasNothingToFind) {
  Map map;
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.begin(), map.end());
  EXPECT_EQ(map.rbegin(), map.rend());
  EXPECT_EQ(map.find(TimeKey(1.0)), map.end());
  EXPECT_EQ(map.upper_bound(TimeKey(1.0)), map.end());
}

TEST(TimeKeyMapTest, UpperBoundIsTheFirstEntryAfterTheSlotOfTheTime) {
  Map map;
  map.emplace(TimeKey(10.0), "a");
  map.emplace(TimeKey(20.0), "b");
  EXPECT_EQ(map.upper_bound(TimeKey(10.0)).value(), "b");
  EXPECT_EQ(map.upper_bound(TimeKey(10.0004)).value(), "b");  // same slot as 10
  EXPECT_EQ(map.upper_bound(TimeKey(5.0)), map.begin());
  EXPECT_EQ(map.upper_bound(TimeKey(20.0)), map.end());
}

TEST(TimeKeyMapTest, ReadOnlyMapWalksBackwardsAndUpperBoundOfAWritableOneEditsInPlace) {
  Map map;
  map.emplace(TimeKey(10.0), "a");
  map.emplace(TimeKey(20.0), "b");
  const Map& readOnly = map;
  std::vector<std::string> backwards;
  for (auto it = readOnly.rbegin(); it != readOnly.rend(); ++it) backwards.push_back(it.value());
  EXPECT_EQ(backwards, (std::vector<std::string>{"b", "a"}));
  EXPECT_DOUBLE_EQ(readOnly.rbegin().key().Value(), 20.0);

  auto segment = map.upper_bound(TimeKey(15.0));
  --segment;
  segment.value() = "edited";
  EXPECT_EQ(Values(map), (std::vector<std::string>{"edited", "b"}));
}

TEST(TimeKeyMapTest, SteppingPastEitherEndStaysThere) {
  Map map;
  map.emplace(TimeKey(1.0), "a");
  auto end = map.end();
  ++end;
  EXPECT_EQ(end, map.end());
  Map::const_iterator first = map.begin();
  --first;
  EXPECT_EQ(first, map.begin());
  auto rend = map.rend();
  ++rend;
  EXPECT_EQ(rend, map.rend());
}

TEST(TimeKeyMapTest, IteratorsOfTwoMapsNeverCompareEqual) {
  Map a;
  Map b;
  EXPECT_NE(a.end(), b.end());
  EXPECT_NE(a.begin(), b.begin());
  EXPECT_NE(a.rend(), b.rend());
}

TEST(TimeKeyMapTest, ErasingWhileWalkingVisitsEveryOtherEntryOnce) {
  Map map;
  for (int i = 0; i < 5; ++i) map.emplace(TimeKey(i * 10.0), std::to_string(i));
  std::vector<std::string> visited;
  for (auto it = map.begin(); it != map.end();) {
    auto current = it;
    ++it;
    visited.push_back(current.value());
    if (current.value() == "1" || current.value() == "3") map.erase(current);
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(Values(map), (std::vector<std::string>{"0", "2", "4"}));
  map.erase(map.rbegin());
  EXPECT_EQ(Values(map), (std::vector<std::string>{"0", "2"}));
  map.erase(TimeKey(0.0002));  // the slot of 0
  EXPECT_EQ(Values(map), (std::vector<std::string>{"2"}));
}

TEST(TimeKeyMapTest, CopiesAreIndependentAndKeepExactTimes) {
  Map original;
  original.emplace(TimeKey(1.0004), "a");
  Map copy = original;
  copy.find(TimeKey(1.0)).value() = "changed";
  copy.emplace(TimeKey(2.0), "b");
  EXPECT_EQ(Values(original), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Values(copy), (std::vector<std::string>{"changed", "b"}));
  EXPECT_DOUBLE_EQ(copy.begin().key().Value(), 1.0004);
  Map moved = std::move(copy);
  EXPECT_EQ(moved.size(), 2u);
}

}  // namespace
