// The rectangle value's copies, its base JSON entry and its centre.

#include "plugin_base/Rect2DInfo.h"

#include <gtest/gtest.h>

#include "Base/LogSink.h"
#include "Base/ValueJson.h"
#include "GLTestSupport.h"

namespace {

TEST(Rect2DInfoValueTest, CopiesTakeEveryFieldWithTheDefaultTolerance) {
  Rect2DInfo source;
  // The explicit tolerances 0.01 and 0.1 are there to be dropped: the copies below keep the values
  // but report kEpsilon.
  source.anchor = PairF(ValueKey(0.3, 0.01), ValueKey(0.4, 0.01));
  source.anchorRotate = 12.0;
  source.centerOffset = PairF(0.0, 0.0);
  source.centerRotate = ValueKey(-30.0);
  source.size = PairF(ValueKey(0.5, 0.1), 0.25);
  for (const Rect2DInfo& copy : {Rect2DInfo(source), Rect2DInfo(Rect2DInfo(source))}) {
    EXPECT_EQ(copy, source);
    EXPECT_EQ(copy.anchor.x.Epsilon(), ValueKey::kEpsilon);
    EXPECT_EQ(copy.size.x.Epsilon(), ValueKey::kEpsilon);
    EXPECT_EQ(copy.centerRotate.Value(), -30.0);
  }
  Rect2DInfo moved(std::move(source));
  EXPECT_EQ(source.anchor.x.Value(), 0.3) << "the move leaves the source as it was";

  // The base entry writes what the value's own writer writes.
  rapidjson::Document doc;
  CustomSettingData& base = moved;
  // One side is called through the base type, the other on the rectangle itself. Comparing text
  // makes member order count too.
  EXPECT_EQ(CompactJsonText(base.Serialize(doc)), CompactJsonText(moved.ToJsonValue(doc)));
  // An unsigned 64-bit operand must keep the fraction: 5.5 - 2 = 3.5.
  EXPECT_EQ((ValueKey(5.5) - 2ull).Value(), 3.5);
}

TEST(Rect2DInfoValueTest, TheCentreOfAnOffsetRectangleIsLoggedAndAnsweredByTheAnchor) {
  LogCapture log;
  Rect2DInfo plain(PairF(0.3, 0.4), PairF(0.5, 0.5), 0.0);
  EXPECT_EQ(plain.Center(), PairF(0.3, 0.4));
  // Looked up before the offset rectangle is asked, so that a message found later can only come
  // from that second call. The returned points are equal and do not tell the two cases apart.
  EXPECT_FALSE(log.Contains("Error fuction for rect with anchor.", LOG_ERR));
  Rect2DInfo offset = plain;
  offset.centerOffset = PairF(0.1, 0.0);
  EXPECT_EQ(offset.Center(), PairF(0.3, 0.4));
  EXPECT_TRUE(log.Contains("Error fuction for rect with anchor.", LOG_ERR));
}

}  // namespace
