/*
 * Checks a colour held as one 32-bit number: its byte order, its JSON form and its random
 * generator. The generator is tested by reseeding std::rand and predicting the hue, which ties the
 * test to the order in which the generator draws its numbers.
 */
#include "ResourceTree/CellColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <rapidjson/document.h>

TEST(CellColor, PacksRedFirstAndAlphaLast) {
  CellColor color(1, 2, 3, 4);
  // Red fills the top byte and alpha the lowest, so 1, 2, 3, 4 reads as 01 02 03 04 in hex.
  EXPECT_EQ(color.GetValue(), 0x01020304u);
  EXPECT_EQ(color.Red(), 1);
  EXPECT_EQ(color.Green(), 2);
  EXPECT_EQ(color.Blue(), 3);
  EXPECT_EQ(color.Alpha(), 4);
  EXPECT_EQ(CellColor().GetValue(), 0u);
  EXPECT_EQ(CellColor(255, 0, 0, 255).GetValue(), 0xFF0000FFu);

  CellColor copy(color);
  EXPECT_FALSE(copy != color);
  EXPECT_FALSE(CellColor(0x01020304u) != color);
  EXPECT_TRUE(CellColor(0x01020305u) != color);
}

TEST(CellColor, JsonIsThePackedUnsignedNumberAndAnythingElseIsRefused) {
  rapidjson::Document doc;
  CellColor red(255, 0, 0, 255);
  rapidjson::Value saved = red.Serialize(doc);
  ASSERT_TRUE(saved.IsUint());
  EXPECT_EQ(saved.GetUint(), 0xFF0000FFu);
  CellColor restored;
  restored.Unserialize(saved);
  EXPECT_EQ(restored.GetValue(), 0xFF0000FFu);

  // The last entry is 2^32, one more than an unsigned 32-bit number can hold.
  for (const char* bad : {"-1", "1.5", "\"red\"", "null", "{}", "4294967296"}) {
    SCOPED_TRACE(bad);
    doc.Parse(bad);
    ASSERT_FALSE(doc.HasParseError());
    try {
      restored.Unserialize(doc);
      ADD_FAILURE() << "nothing thrown";
    } catch (const CellException& e) {
      EXPECT_EQ(e.Message(), "Deserialization color error");
    }
    // A refused value leaves the colour from the earlier successful read in place.
    EXPECT_EQ(restored.GetValue(), 0xFF0000FFu);
  }
}

TEST(CellColor, RandomColoursFollowTheirHueAndBrightness) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(seed);
    std::srand(seed);
    // Predicts the hue by making the first draw of this seed; the same seed is set again below so
    // that Random starts from that very draw.
    const int hue = std::rand() % 360;
    for (bool bright : {true, false}) {
      std::srand(seed);
      CellColor color = CellColor::Random(bright);
      const int r = color.Red(), g = color.Green(), b = color.Blue();
      EXPECT_EQ(color.Alpha(), 255);
      // Together with the lower bound below, this pins the largest component to exactly 252 or 84.
      EXPECT_LE(std::max({r, g, b}), bright ? 252 : 84);
      // The component the hue's sector favours is the largest.
      const int sector = hue / 60;
      // Hue 130 gives sector 2 and so green, 200 gives 3 and blue, 310 gives 5 and wraps round to
      // red.
      const int favoured = (sector == 0 || sector == 5) ? r : (sector <= 2 ? g : b);
      EXPECT_EQ(favoured, std::max({r, g, b})) << "hue " << hue;
      EXPECT_GE(std::max({r, g, b}), bright ? 252 : 84);
    }
  }
}
