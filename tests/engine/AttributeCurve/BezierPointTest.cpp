/*
 * Checks the point that serves both as a curve's end point and as the handle on either side of it.
 * An end point owns its two handles, moves them along with itself and takes part in their saving,
 * cloning and restoring, while a handle only refers back to its end point without keeping it
 * alive. A handle starts without a position, and the tests follow that unset state through moves,
 * JSON and restores. Loading is checked as all or nothing: bad input throws and leaves the point
 * as it was.
 */
#include "Attribute/AttributeCurve/BezierPoint.h"

#include <rapidjson/document.h>
#include <gtest/gtest.h>

#include <string>

#include "Base/BVException.h"
#include "CurveTestSupport.h"

namespace {

// A time of -1.0 makes the point use its x as time.
std::shared_ptr<BezierPoint> BezierPointValuePoint(double x, double y) { return std::make_shared<BezierPoint>(x, y, -1.0); }

TEST(BezierPointTest, PointUsingXAsTimeMovesInXWhenRetimedAndKeepsItsStoredTime) {
  auto point = BezierPointValuePoint(2.5, 7);
  ASSERT_TRUE(point->UsingPosXAsTime());
  point->GetNextControl()->SetPos(PairF(3.0, 8.0));
  EXPECT_EQ(point->Time(), 2.5);

  // Retiming from 2.5 to 3.0 shifts x by 0.5, and the handle shifts with it from 3.0 to 3.5 so
  // that the curve keeps its form around the point.
  point->SetTime(3.0);
  EXPECT_EQ(point->Time(), 3.0);
  ExpectPos(point->GetNextControl()->GetPos(), 3.5, 8);
  EXPECT_FALSE(point->GetPrevControl()->HasValidPos());  // unset handles stay unset

  rapidjson::Document doc;
  rapidjson::Value json = point->Serialize(doc);
  // Only x moved: the stored time is written as it was at construction, so for such points PosX,
  // not "time", holds the current time.
  EXPECT_DOUBLE_EQ(json["time"].GetDouble(), 2.5);
  EXPECT_DOUBLE_EQ(json["PosX"].GetDouble(), 3.0);
}

TEST(BezierPointTest, PointWithItsOwnTimeIsRetimedWithoutMoving) {
  // Zero is a real time of its own here, unlike the -1.0 that hands timing over to x.
  auto point = std::make_shared<BezierPoint>(PairF(0.2, 0.3), 0.0);
  EXPECT_FALSE(point->UsingPosXAsTime());
  point->SetTime(4.0);
  EXPECT_EQ(point->Time(), 4.0);
  ExpectPos(point->GetPos(), 0.2, 0.3);
}

TEST(BezierPointTest, NewHandlesAreUnsetAndWrittenWithoutPosition) {
  auto point = BezierPointValuePoint(1, 1);
  // Moving the end point must not shift the placeholder in its handles, or they would stop reading
  // as unset.
  point->SetPos(PairF(2.0, 2.0));
  for (const auto& control : {point->GetPrevControl(), point->GetNextControl()}) {
    EXPECT_FALSE(control->HasValidPos());
    // The lowest value marks a missing position; it is not a coordinate to compute with.
    EXPECT_EQ(control->GetPosX(), ValueKey::Lowest());
    EXPECT_EQ(control->GetParent(), point);
  }
  rapidjson::Document doc;
  rapidjson::Value json = point->Serialize(doc);
  const rapidjson::Value& handle = json["prevControl"];
  // Leaving the position out is how an unset handle is stored. The other keys are still written,
  // since loading demands them.
  EXPECT_FALSE(handle.HasMember("PosX"));
  EXPECT_FALSE(handle.HasMember("PosY"));
  EXPECT_EQ(handle["time"].GetDouble(), 0.0);
  EXPECT_EQ(handle["curveType"].GetInt(), 0);
  EXPECT_EQ(handle["intpType"].GetInt(), 240);
  EXPECT_FALSE(handle["usePosXasTime"].GetBool());
  // Handles have no handles of their own, which ends the nesting.
  EXPECT_FALSE(handle.HasMember("prevControl"));
}

TEST(BezierPointTest, HandlesTravelWithTheirPointAndGiveTheirSlopeForm) {
  auto point = BezierPointValuePoint(1, 1);
  point->GetNextControl()->SetPos(PairF(2.0, 3.0));
  // The handle follows the same offset of (1, 1), from (2, 3) to (3, 4), so its direction and
  // distance from the point stay the same.
  point->SetPos(point->GetPos() + PairF(1.0, 1.0));
  ExpectPos(point->GetNextControl()->GetPos(), 3, 4);

  auto form = point->NextSlopeForm();
  // The x is the handle's and the y is the slope from the point: (4 - 2) / (3 - 2) = 2.
  ExpectPos(form->GetPos(), 3, 2);
  EXPECT_EQ(form->GetParent(), point);
  EXPECT_EQ(form->GetPrevControl(), nullptr);
}

TEST(BezierPointTest, NonFinitePositionsAreRefused) {
  auto point = BezierPointValuePoint(1, 1);
  // A handle straight above its point has no finite slope.
  point->GetPrevControl()->SetPos(PairF(1.0, 5.0));
  auto form = point->PrevSlopeForm();
  EXPECT_FALSE(form->HasValidPos());

  // SetPos reports the refusal through its result, and the handle stays put as well, so a NaN
  // can't spread from the point to it.
  EXPECT_FALSE(point->SetPos(PairF(std::nan(""), 1.0)));
  ExpectPos(point->GetPos(), 1, 1);
  ExpectPos(point->GetPrevControl()->GetPos(), 1, 5);
}

TEST(BezierPointTest, JsonRoundTripGivesAnEqualPointWithItsReferenceSpan) {
  auto source = BezierPointValuePoint(2, 3);
  // Equality ignores handles unless the point is curved, so without this the comparison below
  // would pass even if the handles were lost.
  source->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
  source->SetIntpType(INTERPOLATION_QUAD_IN);
  source->GetPrevControl()->SetPos(PairF(1.5, 2.0));
  source->GetNextControl()->SetPos(PairF(2.5, 4.0));
  source->GetNextControl()->SetRef(PairF(4.0, -1.0));

  rapidjson::Document doc;
  rapidjson::Value json = source->Serialize(doc);
  auto copy = std::make_shared<BezierPoint>(0.0, 0.0, -1.0);
  copy->Unserialize(json);
  EXPECT_TRUE(*copy == *source);
  ASSERT_TRUE(copy->GetNextControl()->HasRef());
  ExpectPos(copy->GetNextControl()->GetRef(), 4, -1);
  EXPECT_FALSE(copy->GetPrevControl()->HasRef());

  // Objects written before the span was marked with "ref" still give their span.
  rapidjson::Document old;
  // No position is given either, which is accepted: PosX and PosY may be missing together, but not
  // one alone.
  old.Parse(R"({"time":1.0,"curveType":0,"intpType":240,"usePosXasTime":false,"RefPosX":2.0,"RefPosY":3.0})");
  auto handle = std::make_shared<BezierPoint>(nullptr);
  handle->Unserialize(old);
  ASSERT_TRUE(handle->HasRef());
  ExpectPos(handle->GetRef(), 2, 3);
}

TEST(BezierPointTest, BadObjectsThrowAndChangeNothing) {
  struct Case {
    const char* json;
    const char* message;
  };
  // In order: not an object, no usePosXasTime, PosX without PosY, a time given as text, "ref"
  // without its span, and an incomplete nested handle. The last shows that a fault inside a handle
  // rejects the whole point.
  const Case cases[] = {
      {R"([1, 2])", "bezier point value is not object"},
      {R"({"PosX":5.0,"PosY":5.0,"time":1.0,"curveType":0,"intpType":240})", "bezier point value lost key information"},
      {R"({"PosX":5.0,"time":1.0,"curveType":0,"intpType":240,"usePosXasTime":true})",
       "bezier point value lost key information"},
      {R"({"time":"1","curveType":0,"intpType":240,"usePosXasTime":true})", "bezier point value lost key information"},
      {R"({"time":1.0,"curveType":0,"intpType":240,"usePosXasTime":true,"ref":true})",
       "bezier point value lost key information"},
      {R"({"time":1.0,"curveType":0,"intpType":240,"usePosXasTime":true,"nextControl":{"time":0.0}})",
       "bezier point value lost key information"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    rapidjson::Document doc;
    doc.Parse(c.json);
    auto point = BezierPointValuePoint(1, 1);
    try {
      point->Unserialize(doc);
      // Reached only if nothing was thrown. An exception of another type passes the handler below
      // and fails the test too.
      ADD_FAILURE() << "no exception";
    } catch (const SerializationException& e) {
      EXPECT_EQ(std::string(e.Message()), c.message);
      EXPECT_EQ(e.Function(), "Unserialize");
    }
    // The second and third objects carry PosX 5, so a loader that assigned fields before checking
    // them all would show up here.
    ExpectPos(point->GetPos(), 1, 1);
    EXPECT_TRUE(point->UsingPosXAsTime());
  }
}

TEST(BezierPointTest, CloneIsEqualButIndependent) {
  auto source = std::make_shared<BezierPoint>(PairF(1.0, 2.0), 5.0);
  // A curved type makes the handles count in equality, which both the equal check and the later
  // unequal check depend on.
  source->SetCurveType(BezierPoint::CURVE_TYPE_AUTOMATIC);
  source->GetNextControl()->SetPos(PairF(2.0, 2.0));
  source->GetNextControl()->SetRef(PairF(1.0, 1.0));
  source->MarkStretchBoundary();
  source->SaveStartPos(true);

  auto clone = source->Clone();
  EXPECT_TRUE(*clone == *source);
  EXPECT_TRUE(clone->IsStretchBoundary());
  EXPECT_FALSE(clone->UsingPosXAsTime());
  EXPECT_EQ(clone->Time(), 5.0);
  ASSERT_TRUE(clone->GetNextControl()->HasRef());
  ExpectPos(clone->GetNextControl()->GetRef(), 1, 1);
  EXPECT_FALSE(clone->GetPrevControl()->HasRef());
  EXPECT_NE(clone->GetNextControl(), source->GetNextControl());
  // The copied handle must refer to the clone, or its parent would still be the source point.
  EXPECT_EQ(clone->GetNextControl()->GetParent(), clone);

  clone->GetNextControl()->SetPos(PairF(9.0, 9.0));
  clone->GetNextControl()->SetRef(PairF(5.0, 5.0));
  ExpectPos(source->GetNextControl()->GetPos(), 2, 2);
  ExpectPos(source->GetNextControl()->GetRef(), 1, 1);
  EXPECT_TRUE(*clone != *source);
  // The recorded start position is not copied, so restoring leaves the clone's handle at (9, 9).
  clone->RestoreStartPos();  // nothing was recorded in the clone
  ExpectPos(clone->GetNextControl()->GetPos(), 9, 9);
}

TEST(BezierPointTest, StartPositionIsRestoredUntilDropped) {
  auto point = BezierPointValuePoint(1, 1);
  point->GetPrevControl()->SetPos(PairF(0.5, 1.0));
  point->SaveStartPos(true);
  // This also carries the previous handle from (0.5, 1) to (2.5, 4), so the restore has to bring
  // back both positions.
  point->SetPos(PairF(3.0, 4.0));
  point->RestoreStartPos();
  ExpectPos(point->GetPos(), 1, 1);
  ExpectPos(point->GetPrevControl()->GetPos(), 0.5, 1);
  EXPECT_FALSE(point->GetNextControl()->HasValidPos());

  // Passing false discards the record, after which a restore does nothing.
  point->SaveStartPos(false);
  point->SetPos(PairF(3.0, 4.0));
  point->RestoreStartPos();
  ExpectPos(point->GetPos(), 3, 4);
}

TEST(BezierPointTest, HandlesCountInEqualityOnlyForCurvedPoints) {
  auto a = BezierPointValuePoint(1, 1);
  auto b = BezierPointValuePoint(1, 1);
  a->GetNextControl()->SetPos(PairF(2.0, 2.0));
  EXPECT_TRUE(*a == *b);
  a->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
  b->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
  EXPECT_FALSE(*a == *b);
  b->GetNextControl()->SetPos(PairF(2.0, 2.0));
  EXPECT_TRUE(*a == *b);
}

TEST(BezierPointTest, HandleLosesItsParentWhenTheEndPointIsGone) {
  auto point = BezierPointValuePoint(1, 1);
  std::shared_ptr<BezierPoint> handle = point->GetPrevControl();
  point->GetNextControl()->SetPos(PairF(2.0, 2.0));
  std::shared_ptr<BezierPoint> form = point->NextSlopeForm();
  EXPECT_EQ(handle->GetParent(), point);
  EXPECT_EQ(point->GetParent(), nullptr);
  // The handle and the slope form are still held here, yet the point is destroyed because their
  // link to it is non-owning. An owning link would form a cycle and keep all of them alive.
  point.reset();
  EXPECT_EQ(handle->GetParent(), nullptr);
  EXPECT_EQ(form->GetParent(), nullptr);
}

}  // namespace
