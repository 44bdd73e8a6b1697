/*
 * Checks colour text parsing and formatting: "#FF1020" lacks its last byte and becomes 0xFF1020FF,
 * while null, empty or "#"-less text gives opaque white.
 */
#include "Decoder/FrameColorText.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameColorTextTest, ParseReadsAlphaFirstAndFillsMissingBytesWith255) {
  struct Case {
    const char* text;
    uint32_t colour;
  } cases[] = {
      {"#FF102030", 0xFF102030u}, {"#FF1020", 0xFF1020FFu}, {"#80FF0000", 0x80FF0000u},
      {nullptr, 0xFFFFFFFFu},     {"", 0xFFFFFFFFu},        {"102030", 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(ParseColorHex(c.text), c.colour);
  }
}

TEST(FrameColorTextTest, MarkupIsUpperCaseHexAlphaFirst) {
  EXPECT_EQ(ColorToMarkup(0x80FF0000u), "#80FF0000");
  EXPECT_EQ(ColorToMarkup(0x0A0b0c0du), "#0A0B0C0D");
  // A round trip with four different bytes would expose swapped channels.
  EXPECT_EQ(ParseColorHex(ColorToMarkup(0x12345678u).c_str()), 0x12345678u);
}

}  // namespace
