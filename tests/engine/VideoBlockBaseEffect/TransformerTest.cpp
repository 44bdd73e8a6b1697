// The transform effect: its settings and configuration defaults, where it puts a block on the
// canvas (fit, streams, rotations, flips), cloning and its resource.

#include "VideoBlockBaseEffect/effects/Transformer/Transformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "OpenGL/GLController/GLCtrlBase.h"
#include "TransformTestSupport.h"
#include "plugin_base/EffectSetting.h"

namespace {

using namespace transformtest;

void ExpectPair(const PairF& actual, double x, double y, const char* what) {
  EXPECT_NEAR(actual.x.Value(), x, 1e-9) << what;
  EXPECT_NEAR(actual.y.Value(), y, 1e-9) << what;
}

TEST(Transformer, FreshEffectHasTheTableDefaultsAndFillsACanvasOfItsOwnShape) {
  ServeConfiguration(nullptr);
  TransformBlock b = MakeTransformBlock();
  Transformer& t = *b.transformer;
  const char* ids[] = {"TransformAnchorPosition", "TransformRotation",     "TransformCenterOffset",
                       "TransformCenterRotation", "TransformWidthFactor",  "TransformHeightFactor",
                       "TransformHFlip",          "TransformVFlip",        "TransformSizeRelation",
                       "TransformRotateRelation", "TransformResizeType"};
  std::vector<std::shared_ptr<EffectSettingBase>> settings = t.GetSettings();
  ASSERT_EQ(settings.size(), 11u);
  for (size_t i = 0; i < settings.size(); ++i) {
    EXPECT_EQ(settings[i]->GetId(), ids[i]);
    EXPECT_EQ(settings[i]->GetTimeReference(), REFERENCE_SOURCE_BLOCK_TIME);
    EXPECT_EQ(settings[i]->IsAffectGLCtrlGraph(), i != 8 && i != 9) << ids[i];
  }
  ExpectPair(t.GetAnchorAt(0.0), 0.5, 0.5, "anchor");
  EXPECT_TRUE(t.GetSizeRelationSetting()->GetValue(0.0));
  EXPECT_TRUE(t.GetRotateRelationSetting()->GetValue(0.0));
  EXPECT_EQ(t.GetResizeTypeSetting()->GetValue(0.0), ResizeRefCenter);
  // No stream: the canvas's own shape, so the block covers it.
  const CanvasInfo canvas(1920, 1080, 1.0);
  ExpectPair(t.GetCanvasPositionAt(1000.0, canvas), 0.5, 0.5, "centre");
  ExpectPair(t.GetCanvasSizeAt(1000.0, canvas, true), 1.0, 1.0, "size");
  EXPECT_EQ(t.GetGLCtrlName(), "GLTransformer");
  std::unique_ptr<GLCtrlBase> ctrl(t.CreateGLCtrl("GLTransformer"));
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->GetName(), "GLTransformer");
}

TEST(Transformer, ConfigurationStoreSetsTheEditDefaultsOnce) {
  struct Case {
    const char* name;
    int zoomMode;  // -1: key absent
    int lineWH;    // -1: key absent
    int pointLine;
    int resizeType;
    bool sizeRelation;
    bool rotateRelation;
  };
  const Case cases[] = {
      {"empty store", -1, -1, -1, 0, true, false},  // a store without "DefPointLine" turns it off
      {"zoom mode 5", 5, -1, -1, 1, true, false},
      {"all set", 0, 0, 1, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapConfiguration store;
    if (c.zoomMode >= 0) store.SetInt("ZoomMode", c.zoomMode);
    if (c.lineWH >= 0) store.SetBool("DefLineWH", c.lineWH != 0);
    if (c.pointLine >= 0) store.SetBool("DefPointLine", c.pointLine != 0);
    ServeConfiguration(&store);
    Transformer t(0.0, 4000.0, nullptr, nullptr);
    ServeConfiguration(nullptr);
    EXPECT_EQ(t.GetResizeTypeSetting()->GetValue(0.0), c.resizeType);
    EXPECT_EQ(t.GetSizeRelationSetting()->GetValue(0.0), c.sizeRelation);
    EXPECT_EQ(t.GetRotateRelationSetting()->GetValue(0.0), c.rotateRelation);
  }
}

TEST(Transformer, SourceIsFittedIntoTheCanvasWithItsOwnAspect) {
  struct Case {
    const char* name;
    int width, height, rotation;
    int canvasW, canvasH;
    double sx, sy;
  };
  const Case cases[] = {
      {"4:3 on 16:9", 640, 480, 0, 1920, 1080, 0.75, 1.0},
      {"16:9 on 4:3", 1920, 1080, 0, 640, 480, 1.0, 0.75},
      {"16:9 on 16:9", 1280, 720, 0, 1920, 1080, 1.0, 1.0},
      {"16:9 turned 90 on 16:9", 1920, 1080, 90, 1920, 1080, 0.31640625, 1.0},
      {"16:9 turned 270 on 16:9", 1920, 1080, 270, 1920, 1080, 0.31640625, 1.0},
      {"16:9 turned 180 on 16:9", 1920, 1080, 180, 1920, 1080, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransformBlock b = MakeTransformBlock(MakeStream(c.width, c.height, c.rotation));
    ExpectPair(b.transformer->GetCanvasSizeAt(0.0, CanvasInfo(c.canvasW, c.canvasH, 1.0), true), c.sx, c.sy, "size");
  }
  // An override wins over the stream.
  TransformBlock b = MakeTransformBlock(MakeStream(640, 480, 0));
  b.transformer->SetSourceSizeOverride(std::make_shared<PairF>(1920, 1080));
  ExpectPair(b.transformer->GetCanvasSizeAt(0.0, CanvasInfo(1920, 1080, 1.0), true), 1.0, 1.0, "override");
}

TEST(Transformer, OffsetTurnsAboutTheAnchorInPictureSpaceAndFlipsSignTheSize) {
  TransformBlock b = MakeTransformBlock();
  Transformer& t = *b.transformer;
  t.GetCenterOffsetSetting()->SetValue(0.0, PairF(0.25, 0.0));
  t.GetRotationSetting()->SetValue(0.0, 90.0);
  ExpectPair(t.GetPositionAt(0.0, 1.0), 0.5, 0.75, "square");
  ExpectPair(t.GetPositionAt(0.0, 2.0), 0.5, 1.0, "2:1");
  const PairF anchor(0.2, 0.2);
  ExpectPair(t.GetPositionAt(0.0, 1.0, &anchor), 0.2, 0.45, "anchor override");

  t.GetHFlipSetting()->SetValue(0.0, true);
  t.GetWidthFactorSetting()->SetValue(0.0, 0.5);
  ExpectPair(t.GetSizeAt(0.0, 16.0 / 9.0, true), -0.5, 1.0, "flipped");
  ExpectPair(t.GetSizeAt(0.0, 16.0 / 9.0, false), 0.5, 1.0, "unflipped");
}

TEST(Transformer, KeysAreMillisecondsOfTheBlock) {
  TransformBlock b = MakeTransformBlock();
  Transformer& t = *b.transformer;
  auto width = t.GetWidthFactorSetting();
  width->SetKeyTime(1000.0);
  width->SetValue(1000.0, 1.0);
  width->SetKeyTime(3000.0);
  width->SetValue(3000.0, 2.0);
  const CanvasInfo canvas(1920, 1080, 1.0);
  EXPECT_NEAR(t.GetCanvasSizeAt(2000.0, canvas, false).x.Value(), 1.5, 1e-9);
  EXPECT_NEAR(t.GetCanvasSizeAt(3500.0, canvas, false).x.Value(), 2.0, 1e-9);
}

TEST(Transformer, CloneKeepsTimesResourceAndValuesAndIsIndependent) {
  TransformBlock b = MakeTransformBlock();
  b.transformer->GetCenterRotationSetting()->SetValue(0.0, 30.0);
  auto copy = std::dynamic_pointer_cast<Transformer>(b.transformer->Clone(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetResource(), b.transformer->GetResource());
  EXPECT_DOUBLE_EQ(copy->Times().second.Value(), 4000.0);
  EXPECT_DOUBLE_EQ(copy->GetSettingValueAt(0.0).Value(), 30.0);
  copy->GetCenterRotationSetting()->SetValue(0.0, 45.0);
  EXPECT_DOUBLE_EQ(b.transformer->GetSettingValueAt(0.0).Value(), 30.0);
}

TEST(TransformerResource, MakesTheEffectKeyedToTheBlocksTime) {
  auto resource = std::make_shared<TransformerResource>();
  EXPECT_EQ(resource->UUIDRef(), "Transformer");
  EXPECT_THROW(resource->CreateEffect(nullptr), BVException);
  for (bool withCurve : {false, true}) {
    SCOPED_TRACE(withCurve ? "speed curve" : "no speed curve");
    auto attribute = BlockAttribute::Create(nullptr, TimeKey(4000.0), withCurve, {});
    auto effect = std::dynamic_pointer_cast<Transformer>(resource->CreateEffect(attribute->GetBlockDuration()));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetResource(), resource);
    EXPECT_EQ(effect->GetPrimarySetting()->GetTimeReference(),
              withCurve ? REFERENCE_FILE_TIME : REFERENCE_SOURCE_BLOCK_TIME);
  }
}

}  // namespace
