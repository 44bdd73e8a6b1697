// The transform's editing operations: numeric edits in canvas pixels and the drags of the
// on-screen control with their snapping.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/LogSink.h"
#include "Base/Math2D.h"
#include "TransformTestSupport.h"
#include "plugin_base/EffectSetting.h"

namespace {

using namespace transformtest;

const PairF kCanvasPx(1920, 1080);
const CanvasInfo kCanvas(1920, 1080, 1.0);
const CanvasInfo kSquare(1000, 1000, 1.0);

void ExpectPair(const PairF& actual, const PairF& expected, const char* what, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x.Value(), expected.x.Value(), tolerance) << what;
  EXPECT_NEAR(actual.y.Value(), expected.y.Value(), tolerance) << what;
}

class TransformEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    ServeConfiguration(nullptr);
    b_ = MakeTransformBlock();
  }
  Transformer& T() { return *b_.transformer; }
  TransformBlock b_;
};

TEST_F(TransformEdit, PixelWidthFollowsTypeAndRelation) {
  struct Case {
    const char* name;
    int type;
    bool relation;
    double width;
    double wantWidthFactor, wantHeightFactor;
  };
  const Case cases[] = {
      {"centre, free", ResizeRefCenter, false, 960.0, 0.5, 1.0},
      {"centre, related", ResizeRefCenter, true, 960.0, 0.5, 0.5},
      {"anchor, free", ResizeRefAnchor, false, 960.0, 0.5, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    T().GetResizeTypeSetting()->SetValue(0.0, c.type);
    T().GetSizeRelationSetting()->SetValue(0.0, c.relation);
    T().BeginExtraSettingsFix(kCanvasPx, 0.0, "width");
    T().SetPixelWidth(1500.0);  // acts from the fix's start, so only the last call counts
    T().SetPixelWidth(c.width);
    ASSERT_NE(T().EndExtraSettingsFix(true), nullptr);
    EXPECT_NEAR(T().GetWidthFactorSetting()->GetValue(0.0).Value(), c.wantWidthFactor, 1e-9);
    EXPECT_NEAR(T().GetHeightFactorSetting()->GetValue(0.0).Value(), c.wantHeightFactor, 1e-9);
    EXPECT_NEAR(T().GetPixelWidthAt(kCanvasPx, 0.0).Value(), c.width, 1e-6);
  }
}

TEST_F(TransformEdit, ResizeByAnchorKeepsTheAnchoredSideInPlace) {
  T().GetResizeTypeSetting()->SetValue(0.0, ResizeRefAnchor);
  T().GetSizeRelationSetting()->SetValue(0.0, false);
  // The anchor on the left side (kind 2), the block where it was.
  T().BeginExtraSettingsFix(kCanvasPx, 0.0, "anchor");
  T().SetAnchorPixelPos(PairF(0.0, 540.0));
  T().EndExtraSettingsFix(true);
  ExpectPair(T().GetCenterPixelPos(kCanvasPx, 0.0), PairF(960, 540), "centre stays");

  T().BeginExtraSettingsFix(kCanvasPx, 0.0, "width");
  T().SetPixelWidth(1920.0);  // the recorded width: nothing moves
  ExpectPair(T().GetCenterPixelPos(kCanvasPx, 0.0), PairF(960, 540), "same width", 1e-6);
  T().SetPixelWidth(960.0);
  T().EndExtraSettingsFix(true);
  ExpectPair(T().HandlePoint(0.0, kCanvas, 2).position, PairF(0.0, 0.5), "left side", 1e-9);
  ExpectPair(T().GetCenterPixelPos(kCanvasPx, 0.0), PairF(480, 540), "centre", 1e-6);
}

TEST_F(TransformEdit, AnchorEditsLeaveTheBlockWhereItIs) {
  T().GetRotationSetting()->SetValue(0.0, 90.0);
  T().GetCenterOffsetSetting()->SetValue(0.0, PairF(0.1, 0.0));
  // Turned with x stretched by 16/9: the offset becomes (0, 0.1 * 16/9).
  const PairF centre(0.5, 0.5 + 0.1 * 16.0 / 9.0);
  ExpectPair(T().GetCenterPixelPos(kCanvasPx, 0.0).normalize(kCanvasPx), centre, "turned offset");

  T().BeginExtraSettingsFix(kCanvasPx, 0.0, "anchor");
  T().SetAnchorPixelPos(PairF(100, 200));
  ExpectPair(T().GetAnchorPixelPos(kCanvasPx, 0.0), PairF(100, 200), "anchor", 1e-6);
  ExpectPair(T().GetCenterPixelPos(kCanvasPx, 0.0).normalize(kCanvasPx), centre, "centre kept");
  T().MoveAnchorToCenter();
  T().EndExtraSettingsFix(true);
  ExpectPair(T().GetCenterOffsetSetting()->GetValue(0.0), PairF(0, 0), "no offset");
  EXPECT_TRUE(T().IsAnchorAtCenterAt(kCanvasPx, 0.0));
  EXPECT_FALSE(T().IsCenteredAt(kCanvasPx, 0.0));
  T().BeginExtraSettingsFix(kCanvasPx, 0.0, "centre");
  T().CenterOnCanvas();
  T().EndExtraSettingsFix(true);
  EXPECT_TRUE(T().IsCenteredAt(kCanvasPx, 0.0));
}

TEST_F(TransformEdit, FixSettersNeedAnOpenFixAndARepeatedBeginWarns) {
  T().SetCenterRotation(30.0);
  T().SetPixelWidth(10.0);
  EXPECT_DOUBLE_EQ(T().GetCenterRotationAt(0.0).Value(), 0.0);
  EXPECT_DOUBLE_EQ(T().GetWidthFactorSetting()->GetValue(0.0).Value(), 1.0);
  EXPECT_EQ(T().EndExtraSettingsFix(true), nullptr);

  std::vector<std::string> lines;
  static std::vector<std::string>* sink = nullptr;
  sink = &lines;
  SetLogCallback([](void*, int level, const char* text, const char*, int, void*) {
    if (level == LOG_WARN && sink) sink->push_back(text);
  });
  InitLog(LOG_DEBUG, 8192, nullptr);
  T().BeginExtraSettingsFix(kCanvasPx, 0.0, "first");
  T().BeginExtraSettingsFix(PairF(960, 540), 1000.0, "second");
  SetLogCallback(nullptr);
  sink = nullptr;
  bool named = false;
  for (const std::string& line : lines) named |= line.find("last: first, new: second") != std::string::npos;
  EXPECT_TRUE(named);
  // The second fix's canvas and time are in force: 480 of 960 pixels is the middle.
  T().SetPixelWidth(480.0);
  EXPECT_NEAR(T().GetWidthFactorSetting()->GetValue(1000.0).Value(), 0.5, 1e-9);
  EXPECT_NE(T().EndExtraSettingsFix(true), nullptr);
}

TEST_F(TransformEdit, AFixThatCannotStartLeavesTheSettersWithoutEffect) {
  // Outside a block no undo snapshot can be taken, so the fix never opens.
  auto loose = std::make_shared<Transformer>(0.0, 4000.0, std::make_shared<TransformerResource>(), nullptr);
  EXPECT_ANY_THROW(loose->BeginExtraSettingsFix(kCanvasPx, 0.0, "width"));
  loose->SetPixelWidth(480.0);
  loose->SetCenterRotation(30.0);
  EXPECT_DOUBLE_EQ(loose->GetWidthFactorSetting()->GetValue(0.0).Value(), 1.0);
  EXPECT_DOUBLE_EQ(loose->GetCenterRotationAt(0.0).Value(), 0.0);
}

TEST_F(TransformEdit, RotationsFollowTheRelation) {
  for (bool relation : {true, false}) {
    SCOPED_TRACE(relation ? "related" : "free");
    SetUp();
    T().GetRotateRelationSetting()->SetValue(0.0, relation);
    T().GetRotationSetting()->SetValue(0.0, 10.0);
    T().GetCenterRotationSetting()->SetValue(0.0, 10.0);
    T().BeginExtraSettingsFix(kCanvasPx, 0.0, "rotate");
    T().SetCenterRotation(30.0);
    T().EndExtraSettingsFix(true);
    EXPECT_DOUBLE_EQ(T().GetCenterRotationAt(0.0).Value(), 30.0);
    EXPECT_DOUBLE_EQ(T().GetAnchorRotationAt(0.0).Value(), relation ? 30.0 : 10.0);
  }
}

TEST_F(TransformEdit, CancelledFixRestoresTheEffect) {
  T().BeginExtraSettingsFix(kCanvasPx, 0.0, "cancel");
  T().SetPixelWidth(100.0);
  T().SetCenterRotation(45.0);
  EXPECT_EQ(T().EndExtraSettingsFix(false), nullptr);
  EXPECT_DOUBLE_EQ(T().GetWidthFactorSetting()->GetValue(0.0).Value(), 1.0);
  EXPECT_DOUBLE_EQ(T().GetCenterRotationAt(0.0).Value(), 0.0);
}

TEST_F(TransformEdit, AnchorRotationSnapsToRightAnglesAndKeepsWholeTurns) {
  // Pointer angles about the anchor (0.5, 0.5) on a square canvas; the press is at 0 degrees.
  auto at = [](double degrees) {
    return Math2D::PointOnCircle(PairF(0.5, 0.5), Math2D::DegreeToRadian(degrees), 0.2);
  };
  struct Case {
    const char* name;
    double stored;
    double pointer;
    double want;
  };
  const Case cases[] = {
      {"88 becomes 90", 0.0, 88.0, 90.0},     {"86.9 stays", 0.0, 86.9, 86.9},
      {"357.5 becomes 0", 0.0, 357.5, 0.0},   {"2.9 becomes 0", 10.0, -7.1, 0.0},
      {"3 stays", 0.0, 3.0, 3.0},             {"350 to 10 adds 20", 350.0, 20.0, 370.0},
      {"370 plus 20 is 390", 370.0, 20.0, 390.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    T().GetCenterOffsetSetting()->SetValue(0.0, PairF(0.1, 0.0));
    T().GetRotationSetting()->SetValue(0.0, c.stored);
    T().BeginPlayerFix({}, {});
    T().RotateAboutAnchor(0.0, kSquare, at(c.pointer), at(0.0), 0);
    T().EndPlayerFix();
    EXPECT_NEAR(T().GetAnchorRotationAt(0.0).Value(), c.want, 1e-6);
    EXPECT_DOUBLE_EQ(T().GetCenterRotationAt(0.0).Value(), 0.0);
  }
  // Without an offset nothing turns; with the first modifier the block turns along.
  SetUp();
  T().RotateAboutAnchor(0.0, kSquare, at(45.0), at(0.0), 0);
  EXPECT_DOUBLE_EQ(T().GetAnchorRotationAt(0.0).Value(), 0.0);
  T().GetCenterOffsetSetting()->SetValue(0.0, PairF(0.1, 0.0));
  T().RotateAboutAnchor(0.0, kSquare, at(45.0), at(0.0), Transformer::kModifierFirst);
  EXPECT_NEAR(T().GetAnchorRotationAt(0.0).Value(), 45.0, 1e-6);
  EXPECT_NEAR(T().GetCenterRotationAt(0.0).Value(), 45.0, 1e-6);
}

TEST_F(TransformEdit, CentreRotationMeasuresFromTheDragStart) {
  auto at = [](double degrees) {
    return Math2D::PointOnCircle(PairF(0.5, 0.5), Math2D::DegreeToRadian(degrees), 0.2);
  };
  T().RotateAboutCentre(0.0, kSquare, at(100.0), at(90.0));
  T().RotateAboutCentre(0.0, kSquare, at(130.0), at(90.0));  // against the start, not the last move
  EXPECT_NEAR(T().GetCenterRotationAt(0.0).Value(), 40.0, 1e-6);
  EXPECT_DOUBLE_EQ(T().GetAnchorRotationAt(0.0).Value(), 0.0);
}

TEST_F(TransformEdit, MoveRectSnapsCornersOnlyWhileAFixIsOpen) {
  T().GetWidthFactorSetting()->SetValue(0.0, 0.5);
  T().GetHeightFactorSetting()->SetValue(0.0, 0.5);
  // Left edge at 0.25; a vertical guide at 0.2, the drag puts the edge 5 pixels right of it.
  const std::vector<RefLine> vertical = {RefLine(LineF::VERTICAL, 0.2)};
  const PairF moved(0.5 - 0.05 + 5.0 / 1920.0, 0.5);
  T().MoveRect(0.0, kCanvas, moved, 0);
  EXPECT_TRUE(T().GetSnappedLines().empty());
  ExpectPair(T().GetAnchorAt(0.0), moved, "no fix");

  SetUp();
  T().GetWidthFactorSetting()->SetValue(0.0, 0.5);
  T().GetHeightFactorSetting()->SetValue(0.0, 0.5);
  T().SetCenterSnapping(false);
  T().BeginPlayerFix({}, vertical);
  T().MoveRect(0.0, kCanvas, moved, 0);
  ExpectPair(T().GetAnchorAt(0.0), PairF(0.45, 0.5), "snapped");
  ASSERT_EQ(T().GetSnappedLines().size(), 1u);
  EXPECT_DOUBLE_EQ(T().GetSnappedLines()[0].position.Value(), 0.2);
  T().EndPlayerFix();
  EXPECT_TRUE(T().GetSnappedLines().empty());
}

TEST_F(TransformEdit, MoveRectModifiers) {
  const PairF target(0.6, 0.4);
  // Move rect only: the anchor stays and the offset carries the move (both flags: the first wins).
  for (int modifiers : {Transformer::kModifierFirst, Transformer::kModifierFirst | Transformer::kModifierSecond}) {
    SetUp();
    T().MoveRect(0.0, kCanvas, target, modifiers);
    ExpectPair(T().GetAnchorAt(0.0), PairF(0.5, 0.5), "anchor stays");
    ExpectPair(T().GetCanvasPositionAt(0.0, kCanvas), target, "centre");
  }
  // Move all keys: every key moves by the same amount.
  SetUp();
  auto anchor = T().GetAnchorPositionSetting();
  anchor->SetKeyTime(1000.0);
  anchor->SetKeyTime(3000.0);
  anchor->SetValue(3000.0, PairF(0.2, 0.2));
  T().MoveRect(1000.0, kCanvas, target, Transformer::kModifierSecond);
  ExpectPair(T().GetAnchorAt(1000.0), target, "key at the time");
  ExpectPair(T().GetAnchorAt(3000.0), PairF(0.3, 0.1), "other key");
  // ...and without keys the constant anchor moves.
  SetUp();
  T().MoveRect(0.0, kCanvas, target, Transformer::kModifierSecond);
  ExpectPair(T().GetAnchorAt(2000.0), target, "constant anchor");
}

TEST_F(TransformEdit, MoveAnchorOnlySnapsToTheBlocksCentreLines) {
  T().MoveAnchorOnly(0.0, kCanvas, PairF(0.5 + 3.0 / 1920.0, 0.3));
  ExpectPair(T().GetAnchorAt(0.0), PairF(0.5, 0.3), "snapped to x = centre");
  ExpectPair(T().GetCanvasPositionAt(0.0, kCanvas), PairF(0.5, 0.5), "block stays");
}

TEST_F(TransformEdit, ResizeBySidesCornersAndAcrossTheReference) {
  struct Case {
    const char* name;
    int kind;
    PairF pointer;
    int modifiers;
    double wantW, wantH;
    PairF wantCentre;
  };
  // A square canvas and source: the block covers it; handle 3 is the right side at x = 1.
  const Case cases[] = {
      {"side, opposite fixed", 3, PairF(0.75, 0.5), 0, 0.75, 1.0, PairF(0.375, 0.5)},
      {"side, about the centre", 3, PairF(0.75, 0.5), Transformer::kModifierSecond, 0.5, 1.0, PairF(0.5, 0.5)},
      {"corner, opposite fixed", 6, PairF(0.5, 0.5), 0, 0.5, 0.5, PairF(0.25, 0.25)},
      {"side across the opposite side", 3, PairF(-0.5, 0.5), 0, -0.5, 1.0, PairF(-0.25, 0.5)},
      {"anchor on the centre refers to the centre", 3, PairF(0.75, 0.5), Transformer::kModifierFirst, 0.5, 1.0,
       PairF(0.5, 0.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    T().BeginPlayerFix({}, {});
    T().Resize(0.0, kSquare, PairF(1000, 1000), c.kind, c.pointer, RectPoint::IsCornerKind(c.kind), c.modifiers);
    T().EndPlayerFix();
    EXPECT_NEAR(T().GetWidthFactorSetting()->GetValue(0.0).Value(), c.wantW, 1e-9);
    EXPECT_NEAR(T().GetHeightFactorSetting()->GetValue(0.0).Value(), c.wantH, 1e-9);
    ExpectPair(T().GetCanvasPositionAt(0.0, kSquare), c.wantCentre, "centre");
  }
}

TEST_F(TransformEdit, HandlesAndInsideTest) {
  T().GetWidthFactorSetting()->SetValue(0.0, 0.5);
  T().GetHeightFactorSetting()->SetValue(0.0, 0.5);
  ExpectPair(T().HandlePoint(0.0, kCanvas, 6).position, PairF(0.75, 0.75), "corner 6");
  ExpectPair(T().HandlePoint(0.0, kCanvas, 11).position, PairF(0.5, 0.25 - 40.0 / 1080.0), "rotation handle");
  EXPECT_EQ(T().GetOppositeHandlePoint(0.0, kCanvas, 4).kind, 7);
  EXPECT_EQ(T().GetOppositeHandlePoint(0.0, kCanvas, 9).kind, RectPoint::kNone);
  EXPECT_TRUE(T().IsInsideRect(0.0, kCanvas, PairF(0.5, 0.5)));
  EXPECT_FALSE(T().IsInsideRect(0.0, kCanvas, PairF(0.25, 0.5)));  // on the border

  // The anchor is a candidate only with the first modifier; kind 10 only away from the centre.
  EXPECT_EQ(T().HitTestHandle(0.0, kCanvas, PairF(0.5, 0.5), 0).kind, RectPoint::kNone);
  EXPECT_EQ(T().HitTestHandle(0.0, kCanvas, PairF(0.5, 0.5), Transformer::kModifierFirst).kind, RectPoint::kAnchor);
  T().GetCenterOffsetSetting()->SetValue(0.0, PairF(0.1, 0.0));
  const PairF ring = T().HandlePoint(0.0, kCanvas, 10).position;
  EXPECT_EQ(T().HitTestHandle(0.0, kCanvas, ring, 0).kind, RectPoint::kAnchorRotate);
}

TEST_F(TransformEdit, ResetToBackgroundOrOriginal) {
  b_ = MakeTransformBlock(MakeStream(960, 540, 0));
  T().GetWidthFactorSetting()->SetValue(0.0, 0.3);
  T().GetRotationSetting()->SetValue(0.0, 20.0);
  T().GetCenterRotationSetting()->SetValue(0.0, 20.0);
  T().GetHFlipSetting()->SetValue(0.0, true);
  T().ResetTransform(0.0, kCanvas, false);
  EXPECT_DOUBLE_EQ(T().GetWidthFactorSetting()->GetValue(0.0).Value(), 1.0);
  EXPECT_DOUBLE_EQ(T().GetAnchorRotationAt(0.0).Value(), 20.0);
  EXPECT_DOUBLE_EQ(T().GetCenterRotationAt(0.0).Value(), 0.0);
  EXPECT_FALSE(T().GetHFlipSetting()->GetValue(0.0));
  T().ResetTransform(0.0, kCanvas, true);  // one picture pixel per canvas pixel
  EXPECT_DOUBLE_EQ(T().GetWidthFactorSetting()->GetValue(0.0).Value(), 0.5);
  EXPECT_DOUBLE_EQ(T().GetHeightFactorSetting()->GetValue(0.0).Value(), 0.5);
}

TEST_F(TransformEdit, SourceSizeFallsBackToDetachedSizeThenCanvas) {
  Transformer loose(0.0, 4000.0, nullptr, nullptr);
  ExpectPair(loose.GetSourceSize(kCanvasPx), kCanvasPx, "canvas");
  loose.SetDetachedSourceSize(100, 100);
  ExpectPair(loose.GetSourceSize(kCanvasPx), PairF(1080, 1080), "detached, fitted");
  T().SetDetachedSourceSize(100, 100);  // owned by an attribute: ignored
  ExpectPair(T().GetSourceSize(kCanvasPx), kCanvasPx, "owned");
}

}  // namespace
