// Subtitle lines: text replaced in the first character's style, placement near the bottom
// stacked by line, pending values taken over once, and the faults mended (a frame height of 0).
#include "TextEffect/SubtitleEffect.h"

#include <gtest/gtest.h>

#include "engine/TextEffect/TextItemTestSupport.h"

using namespace texttest;

namespace {

std::shared_ptr<SubtitleEffect> MakeSubtitle() {
  InstallTestRoot();
  return std::make_shared<SubtitleEffect>(nullptr, TitleResource(), nullptr, TimeKey(2000.0));
}

TEST(SubtitleEffectTest, ReplacedTextKeepsTheFirstCharactersStyle) {
  auto styled = Text(U"ab", 30, 0xFF112233u);
  styled[1].color = 0xFFFFFFFFu;
  auto longer = styled;
  SubtitleEffect::ReplaceText(longer, "xyz\xC3\xA9");
  ASSERT_EQ(longer.size(), 4u);
  EXPECT_EQ(longer[0].codepoint, U'x');
  EXPECT_EQ(longer[1].color, 0xFFFFFFFFu);  // existing characters keep their style
  EXPECT_EQ(longer[3].codepoint, 0xE9u);
  EXPECT_EQ(longer[3].color, 0xFF112233u);  // new ones copy the first
  EXPECT_EQ(longer[3].size, 30u);
  auto shorter = styled;
  SubtitleEffect::ReplaceText(shorter, "q");
  ASSERT_EQ(shorter.size(), 1u);
  std::vector<brevanto::CharData> none;
  SubtitleEffect::ReplaceText(none, "hi");
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[1].size, brevanto::DefaultCharSize);
  EXPECT_THROW(SubtitleEffect::ReplaceText(none, "\xFF"), std::range_error);
}

TEST(SubtitleEffectTest, PendingTextWaitsForThePartsAndIsTakenOnce) {
  auto subtitle = MakeSubtitle();
  subtitle->SetText("hello");
  EXPECT_EQ(subtitle->Text(), "hello");
  auto children = subtitle->GetChildren();  // the update before creation finds no parts
  EXPECT_EQ(subtitle->Text(), "hello");
  subtitle->GetChildren();
  EXPECT_EQ(subtitle->Text(), "");
  auto chars = std::dynamic_pointer_cast<StandInBaseInfo>(children[0]);
  ASSERT_EQ(chars->chars.chars.size(), 5u);
  EXPECT_EQ(chars->chars.chars[4].codepoint, U'o');
}

TEST(SubtitleEffectTest, LinesStackAboveTheBottom) {
  struct Case {
    int index, count;
    double height, want;
  };
  const Case cases[] = {
      {0, 2, 1080, 240.0 / 1080}, {1, 2, 1080, 140.0 / 1080}, {0, 0, 1080, 140.0 / 1080},
      {0, 20, 1080, 1 - 100.0 / 1080},  // clamped below the top
  };
  for (const Case& c : cases) {
    auto subtitle = MakeSubtitle();
    auto transform = std::dynamic_pointer_cast<StandInBaseInfo>(subtitle->GetChildren().at(2));
    subtitle->SetPlacement(c.index, c.count, PairF(1920, c.height));
    subtitle->GetChildren();
    EXPECT_NEAR(transform->position.y.Value(), c.want, 1e-9) << c.index << "/" << c.count;
    EXPECT_NEAR(transform->position.x.Value(), 0.5, 1e-12);
    EXPECT_NEAR(transform->anchor.y.Value(), c.want, 1e-9);
    EXPECT_EQ(transform->anchorAngle, 0.0f);
    // Taken once: moving the part afterwards sticks.
    transform->position = PairF(0.1, 0.1);
    subtitle->GetChildren();
    EXPECT_NEAR(transform->position.y.Value(), 0.1, 1e-12);
  }
  // A frame of height 0 leaves the placement alone.
  auto subtitle = MakeSubtitle();
  auto transform = std::dynamic_pointer_cast<StandInBaseInfo>(subtitle->GetChildren().at(2));
  subtitle->SetPlacement(0, 1, PairF(1920, 0));
  subtitle->GetChildren();
  EXPECT_NEAR(transform->position.y.Value(), 0.5, 1e-12);
}

TEST(SubtitleEffectTest, ACloneIsAPlainTextItem) {
  auto subtitle = MakeSubtitle();
  subtitle->GetChildren();
  auto copy = subtitle->Clone(nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<TextMainEffect>(copy));
  EXPECT_FALSE(std::dynamic_pointer_cast<SubtitleEffect>(copy));
  EXPECT_TRUE(subtitle->isText());
}

}  // namespace
