// The mask plug-in's resources, the shape and main mask effects and list editing, on a block
// without GL.

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <thread>
#include <vector>

#include "Attribute/EffectEnableRangeSetting.h"
#include "engine/MaskEffect/MaskTestSupport.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"

using namespace masktest;

namespace {

// Checks the mask data without drawing: how shape resources load, what a shape effect stores, and
// how the main effect keeps its list of masks, current index and naming counter in step. Each test
// gets a fresh MaskBlock, while the loaded shape list and the folder service switch are shared by
// the whole process. New masks go in at the front, so Child(0) is the latest one added and older
// masks move up by one. Tests that need another state, such as a second block or a shorter
// duration, build their own MaskBlock beside the fixture's.
class MaskEffectTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadMasks(); }
  MaskBlock block_;
};

TEST(MaskPluginTest, ShapesLoadInFolderOrderAndResourcesAnswerTheirKind) {
  LoadMasks();
  auto shapes = GetMaskResources();
  const char* names[] = {"line", "dline", "quad", "circle", "broken"};
  for (size_t i = 0; i < shapes.size(); ++i) {
    EXPECT_EQ(shapes[i]->maskName, names[i]);
    EXPECT_EQ(shapes[i]->UUIDRef(), std::string("mask-") + names[i]);
    EXPECT_EQ(MaskResourceIndex(shapes[i]), static_cast<int>(i));
  }
  // The entity gives only "circle/shape.glsl"; the resource must resolve it under the folder that
  // the host service returned.
  EXPECT_EQ(shapes[3]->GetFullPath(), Folder().folder.Path() + "/Buildin/filter/circle/shape.glsl");
  // A resource that is not in the shape list has index -1, even though it belongs to the same
  // plug-in.
  EXPECT_EQ(MaskResourceIndex(std::make_shared<MaskMainRes>()), -1);

  // A plug-in answers with its own entry whatever it is asked for.
  MaskPlugin plugin("circle");
  auto made = plugin.CreateResource("line");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->UUIDRef(), "mask-circle");
  EXPECT_FALSE(MaskPlugin("missing").CreateResource("missing"));
  std::string menu;
  EXPECT_TRUE(plugin.GetFoldersAndMenu(&menu).empty());
  // The menu name is the title of the top entry in configure.json.
  EXPECT_EQ(menu, "Masks");
}

TEST(MaskPluginTest, StartWithoutServicesOrFolderService) {
  // A failed start must leave the lists as they are: they are neither emptied nor filled twice, so
  // the count stays 5 after both failures.
  LoadMasks();
  // No record: nothing loaded, no exit function.
  EXPECT_EQ(InitBuildinMaskPlugin(nullptr), nullptr);
  EXPECT_EQ(GetMaskResources().size(), 5u);
  // No folder service: the start fails and a plug-in makes no resource.
  FolderServiceOn() = false;
  EXPECT_EQ(InitBuildinMaskPlugin(Services()), nullptr);
  EXPECT_FALSE(MaskPlugin("circle").CreateResource("circle"));
  // The switch is a process-wide static, so it must go back on or later tests would run without
  // the service. The checks in between are EXPECTs, which do not leave the test early.
  FolderServiceOn() = true;
  EXPECT_EQ(GetMaskResources().size(), 5u);
}

TEST(MaskPluginTest, MainResourceStoresNothing) {
  MaskMainRes resource;
  rapidjson::Document doc;
  // Reading is as inert as writing: the parsed uuid and title are ignored and the fixed "Mask"
  // identity stays.
  EXPECT_TRUE(resource.Serialize(doc).IsNull());
  rapidjson::Document value;
  value.Parse(R"({"uuid": "other", "title": "x"})");
  resource.Unserialize(value);
  EXPECT_EQ(resource.UUIDRef(), "Mask");
  EXPECT_EQ(resource.TitleRef(), "Mask");
}

TEST_F(MaskEffectTest, ShapeEffectSettingsColourAndKind) {
  auto shape = std::dynamic_pointer_cast<MaskChildEffect>(
      GetMaskResources()[3]->CreateEffect(block_.attribute->GetBlockDuration()));
  ASSERT_TRUE(shape);
  EXPECT_TRUE(shape->IsCycleKind());
  EXPECT_FALSE(shape->IsQuadKind());
  auto settings = shape->GetSettings();
  // The circle's own two options, position and diameter, come first. The skip and visible-range
  // settings are added after them, so the option indices used by the tests stay valid.
  ASSERT_EQ(settings.size(), 4u);
  EXPECT_TRUE(settings[0]->IsAffectGLCtrlGraph());
  EXPECT_EQ(settings[2]->GetId(), "mask-skip-rendering-setting-uuid");
  EXPECT_EQ(settings[3]->GetId(), "mask-visible-range-setting-uuid");
  EXPECT_FALSE(settings[2]->IsVisible());
  for (float c : {shape->Color().v0, shape->Color().v1, shape->Color().v2}) {
    EXPECT_GE(c, 0.0f);
    EXPECT_LE(c, 255.0f);
  }
  // Without a main effect a shape is active even when skipped.
  shape->SetShown(false);
  EXPECT_FALSE(shape->IsNotSkipped());
  EXPECT_TRUE(shape->IsActiveAt(TimeKey(0.0)));

  shape->SetColor(ColorF(10, 20, 30));
  // The colour is a member outside the settings list, so the clone has to copy it separately.
  auto clone = std::dynamic_pointer_cast<MaskChildEffect>(shape->Clone(nullptr));
  EXPECT_EQ(clone->Color().v2, 30.0f);
}

TEST_F(MaskEffectTest, ShapeJsonKeepsColourAndNameAndReadsPartialColours) {
  block_.mask->AddMaskOfShape(3, TimeKey(0.0));
  auto shape = block_.Child(0);
  shape->SetColor(ColorF(1, 2, 3));
  rapidjson::Document doc;
  rapidjson::Value json = shape->Serialize(doc);
  ASSERT_TRUE(json.HasMember("child_color"));
  EXPECT_EQ(json["child_color"]["g"].GetFloat(), 2.0f);
  EXPECT_STREQ(json["effect_name"].GetString(), "Mask 1");

  // A colour object lacking members keeps those components instead of reading missing ones.
  struct Case {
    const char* json;
    float r, g, b;
    const char* name;
  };
  // Each row starts from colour (1, 2, 3) and name "Mask 1". In the first row only r is present,
  // giving (9, 2, 3); in the third both values have the wrong type and nothing changes.
  const Case cases[] = {
      {R"({"child_color": {"r": 9}})", 9, 2, 3, "Mask 1"},
      {R"({"child_color": {}, "effect_name": "Edge"})", 1, 2, 3, "Edge"},
      {R"({"child_color": 5, "effect_name": 7})", 1, 2, 3, "Mask 1"},
      {R"({"child_color": {"r": 4, "g": 5, "b": 6}})", 4, 5, 6, "Mask 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Reading overwrites only what the JSON holds, so without this reset one row's values would
    // leak into the next.
    shape->SetColor(ColorF(1, 2, 3));
    shape->SetName("Mask 1");
    rapidjson::Document value;
    value.Parse(c.json);
    shape->Unserialize(value);
    EXPECT_EQ(shape->Color().v0, c.r);
    EXPECT_EQ(shape->Color().v1, c.g);
    EXPECT_EQ(shape->Color().v2, c.b);
    EXPECT_EQ(shape->GetNameRef(), c.name);
  }
  // An empty name is left out of the JSON and not written as an empty string.
  shape->SetName("");
  rapidjson::Document again;
  EXPECT_FALSE(shape->Serialize(again).HasMember("effect_name"));
}

TEST_F(MaskEffectTest, FitSizeToFrameByKind) {
  block_.mask->AddMaskOfShape(2, TimeKey(0.0));
  auto quad = block_.Child(0);
  quad->FitSizeToFrame(1920, 1080);
  auto fitted = quad->GetSetting<PixSize>(1);
  // The longer side is scaled by the frame ratio: 0.5 x 1080 / 1920 = 0.28125. On this frame that
  // is 540 x 540 pixels, so the quad looks square.
  EXPECT_FLOAT_EQ(fitted->GetValue(TimeKey(0.0)).w, 0.28125f);
  EXPECT_FLOAT_EQ(fitted->GetValue(TimeKey(0.0)).h, 0.5f);
  EXPECT_EQ(fitted->GetUniformName(), "uSize");
  // In a portrait frame the roles swap: the height takes 0.28125 and the width 0.5, again 540 x
  // 540 pixels.
  quad->FitSizeToFrame(1080, 1920);
  EXPECT_FLOAT_EQ(quad->GetSetting<PixSize>(1)->GetValue(TimeKey(0.0)).h, 0.28125f);
  quad->FitSizeToFrame(0, 1080);  // no frame: unchanged
  EXPECT_FLOAT_EQ(quad->GetSetting<PixSize>(1)->GetValue(TimeKey(0.0)).h, 0.28125f);
}

TEST_F(MaskEffectTest, FitSizeToFrameSizesEachKindByItsOwnRule) {
  // Only the quad has a size option: the others get one here, starting at (1, 1).
  struct Case {
    int kind;
    int width, height;
    float w, h;
  };
  // Kinds 1 and 3 follow the square rule. Kind 4 scales the 0.28125 side by 1.2 in landscape,
  // giving 0.3375, and by 0.8 in portrait, giving 0.225. Kind 0 keeps its starting (1, 1).
  const Case cases[] = {
      {0, 1920, 1080, 1.0f, 1.0f},  // a line has no size to fit
      {1, 1920, 1080, 0.28125f, 0.5f},
      {3, 1080, 1920, 0.5f, 0.28125f},
      {4, 1920, 1080, 0.3375f, 0.5f},
      {4, 1080, 1920, 0.5f, 0.225f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.width << "x" << c.height);
    MaskBlock block;
    block.mask->AddMaskOfShape(c.kind, TimeKey(0.0));
    auto shape = block.Child(0);
    ASSERT_TRUE(shape);
    auto size = std::make_shared<EffectSetting<PixSize>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1000.0),
                                                         PixSize(1.0f, 1.0f), nullptr, nullptr, nullptr, shape.get());
    size->SetBaseInfo("test-size", "size", "");
    // The place of the added option differs between kinds, so the returned index is used to read
    // it back.
    const size_t index = shape->AddSetting(size);
    shape->FitSizeToFrame(c.width, c.height);
    const PixSize fitted = shape->GetSetting<PixSize>(index)->GetValue(TimeKey(0.0));
    EXPECT_FLOAT_EQ(fitted.w, c.w);
    EXPECT_FLOAT_EQ(fitted.h, c.h);
  }
}

TEST_F(MaskEffectTest, NewMasksAreNamedColouredAndCopyTheCurrentMasksValues) {
  auto& mask = block_.mask;
  // The single setting is the counter, which is how the numbering can travel with the saved
  // effect.
  EXPECT_EQ(mask->GetSettings().size(), 1u);
  EXPECT_EQ(mask->GetCurrentChildIndex(), -1);
  mask->AddMaskOfShape(3, TimeKey(0.0));
  auto first = block_.Child(0);
  EXPECT_EQ(first->GetNameRef(), "Mask 1");
  EXPECT_EQ(first->Color().v0, 246.0f);
  EXPECT_EQ(first->Color().v1, 86.0f);
  EXPECT_EQ(first->Color().v2, 2.0f);
  first->GetSetting<ValueKey>(1)->SetValue(TimeKey(0.0), ValueKey(70.0));
  first->GetSetting<PixPos>(0)->SetValue(TimeKey(0.0), PixPos(0.1f, 0.2f));

  // The second mask takes its values from the mask that is current at this moment, so the changes
  // to the first had to come before this call.
  mask->AddMaskOfShape(3, TimeKey(0.0));
  auto second = block_.Child(0);
  EXPECT_EQ(second->GetNameRef(), "Mask 2");
  EXPECT_EQ(mask->GetCurrentChildIndex(), 0);
  EXPECT_EQ(second->GetSetting<ValueKey>(1)->GetValue(TimeKey(0.0)).Value(), 70.0);  // copied
  EXPECT_FLOAT_EQ(second->GetSetting<PixPos>(0)->GetValue(TimeKey(0.0)).x, 0.5f);   // positions are not
  // The setting packs two 32-bit numbers into one value, 2 in the upper half and 3 in the lower
  // after two additions.
  EXPECT_EQ(mask->CounterSetting()->GetValue(TimeKey(0.0)), (2ULL << 32) | 3ULL);

  // With five shapes the valid indices are 0 to 4. A refused index must not use up a number, so
  // the counter is checked again afterwards.
  for (int bad : {-1, 5}) mask->AddMaskOfShape(bad, TimeKey(0.0));
  EXPECT_EQ(mask->GetChildren().size(), 2u);
  EXPECT_EQ(mask->CounterSetting()->GetValue(TimeKey(0.0)), (2ULL << 32) | 3ULL);
}

// Four threads make 40 attempts in total. The limit check and the insertion have to happen as one
// step, or two threads that both see 14 masks could end up with 16.
TEST_F(MaskEffectTest, ConcurrentAddsStopAtFifteen) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 10; ++i) block_.mask->AddMaskOfShape(3, TimeKey(0.0));
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(block_.mask->GetChildren().size(), 15u);
  EXPECT_FALSE(block_.mask->CanAddMask());
}

TEST_F(MaskEffectTest, RemovingKeepsTheCurrentMaskConsistent) {
  struct Case {
    int current;
    int removed;
    int expected;
  };
  // Three masks each time. Removing one before the current shifts the index down (1 to 0), and
  // removing the current lets its successor take the place (1 stays 1). Removing the current at
  // the end steps back (2 to 1).
  const Case cases[] = {{1, 0, 0}, {1, 1, 1}, {1, 2, 1}, {2, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " " << c.removed);
    MaskBlock block;
    for (int i = 0; i < 3; ++i) block.mask->AddMaskOfShape(3, TimeKey(0.0));
    block.mask->SetCurrentChildIndex(c.current);
    EXPECT_TRUE(block.mask->RemoveMask(block.mask->GetChildren()[c.removed]));
    EXPECT_EQ(block.mask->GetCurrentChildIndex(), c.expected);
  }
  MaskBlock block;
  block.mask->AddMaskOfShape(3, TimeKey(0.0));
  // The cropper is an effect but not a child of this mask, so nothing is removed and the answer is
  // false.
  EXPECT_FALSE(block.mask->RemoveMask(block_.host));
  EXPECT_TRUE(block.mask->RemoveMask(block.mask->GetChildren()[0]));
  EXPECT_EQ(block.mask->GetCurrentChildIndex(), -1);
  block.mask->AddMaskOfShape(3, TimeKey(0.0));
  // Emptying the list restarts the numbering, so the next mask is "Mask 1" again and not "Mask 2".
  EXPECT_EQ(block.Child(0)->GetNameRef(), "Mask 1");

  // One mask is left here. Out-of-range values such as -5 and 7 fall back to 0, but -1 is kept
  // because it means that no mask is current.
  for (auto [index, expected] : std::vector<std::pair<int, int>>{{-5, 0}, {7, 0}, {-1, -1}}) {
    block.mask->SetCurrentChildIndex(index);
    EXPECT_EQ(block.mask->GetCurrentChildIndex(), expected);
  }
}

TEST_F(MaskEffectTest, AResetRemovesEveryMaskAndRestartsTheNames) {
  MaskBlock block;
  block.mask->AddMaskOfShape(3, TimeKey(0.0));
  block.mask->AddMaskOfShape(0, TimeKey(0.0));
  // The result tells whether anything was removed, which is why the second reset in a row at the
  // end returns false.
  EXPECT_TRUE(block.mask->Reset(nullptr));
  EXPECT_TRUE(block.mask->GetChildren().empty());
  EXPECT_EQ(block.mask->GetCurrentChild(), nullptr);
  block.mask->AddMaskOfShape(3, TimeKey(0.0));
  EXPECT_EQ(block.Child(0)->GetNameRef(), "Mask 1");
  EXPECT_TRUE(block.mask->Reset(nullptr));
  EXPECT_FALSE(block.mask->Reset(nullptr)) << "nothing left to reset";
}

TEST_F(MaskEffectTest, ChangingTheShapeKeepsNamePositionAndPlace) {
  auto& mask = block_.mask;
  mask->AddMaskOfShape(3, TimeKey(0.0));
  mask->AddMaskOfShape(3, TimeKey(0.0));
  mask->SetCurrentChildIndex(1);
  auto old = block_.Child(1);
  // A position away from the default 0.5 shows that it was carried over and not just created anew.
  old->GetSetting<PixPos>(0)->SetValue(TimeKey(0.0), PixPos(0.25f, 0.75f));
  const float red = old->Color().v0;

  mask->ChangeCurrentShapeByIndex(3);  // its own shape: nothing
  // Comparing pointers proves that the effect was not replaced by an equal one.
  EXPECT_EQ(block_.Child(1), old);

  mask->ChangeCurrentShapeByIndex(0);
  ASSERT_EQ(mask->GetChildren().size(), 2u);
  // A change of kind makes a new effect in the same place. The test still holds the old one, so
  // its name can be compared after it has left the list.
  auto now = block_.Child(1);
  EXPECT_TRUE(now->IsOneLineKind());
  EXPECT_EQ(now->GetNameRef(), old->GetNameRef());
  EXPECT_EQ(now->Color().v0, red);
  EXPECT_FLOAT_EQ(now->GetSetting<PixPos>(0)->GetValue(TimeKey(0.0)).x, 0.25f);
  EXPECT_EQ(mask->GetCurrentChildIndex(), 1);

  // A shape the effect cannot make leaves the current mask in place.
  mask->ChangeCurrentShape(std::make_shared<MaskMainRes>());
  EXPECT_EQ(block_.Child(1), now);
}

// With no current mask to replace, a shape change acts as an addition, including the name and the
// selection.
TEST_F(MaskEffectTest, ChangingTheShapeWithoutMasksAppendsOne) {
  block_.mask->ChangeCurrentShapeByIndex(3);
  ASSERT_EQ(block_.mask->GetChildren().size(), 1u);
  EXPECT_EQ(block_.Child(0)->GetNameRef(), "Mask 1");
  EXPECT_EQ(block_.mask->GetCurrentChildIndex(), 0);
}

TEST_F(MaskEffectTest, JsonRoundTripRestoresMasksAndCounter) {
  block_.mask->AddMaskOfShape(3, TimeKey(0.0));
  block_.mask->AddMaskOfShape(0, TimeKey(0.0));
  rapidjson::Document doc;
  rapidjson::Value json = block_.mask->Serialize(doc);
  MaskBlock other;
  other.mask->Unserialize(json);
  ASSERT_EQ(other.mask->GetChildren().size(), 2u);
  EXPECT_EQ(other.mask->GetCurrentChildIndex(), 0);
  EXPECT_EQ(other.Child(0)->GetNameRef(), "Mask 2");
  // The counter came back with the JSON. Without it, numbering in the second block would restart
  // and repeat "Mask 1".
  other.mask->AddMaskOfShape(3, TimeKey(0.0));
  EXPECT_EQ(other.Child(0)->GetNameRef(), "Mask 3");
}

TEST_F(MaskEffectTest, RemoveMasksWithoutRangeKeepsMasksWithKeys) {
  // New masks are visible over the whole block; a shape inserted as it is has no range keys.
  block_.mask->AddMaskOfShape(3, TimeKey(0.0));
  auto kept = block_.Child(0);
  // The visible range is the last setting of a shape, so back() finds it whatever the number of
  // options.
  auto range = std::dynamic_pointer_cast<EffectEnableRangeSetting>(kept->GetSettings().back());
  EXPECT_TRUE(range->HasKeyTime());
  auto bare = GetMaskResources()[3]->CreateEffect(block_.attribute->GetBlockDuration());
  // Inserting directly, with -1 for the end of the list, skips the step in AddMaskOfShape that
  // gives a new mask its range keys.
  ASSERT_TRUE(block_.mask->InsertChild(bare, -1));
  block_.mask->RemoveMasksWithoutRange();
  ASSERT_EQ(block_.mask->GetChildren().size(), 1u);
  EXPECT_EQ(block_.Child(0), kept);
}

TEST_F(MaskEffectTest, CopyAndPruneDropsMasksWhoseRangeStartsAtTheEndOfTheBlock) {
  // Source (4 s): a whole-block mask and one visible from 2.5 s; the target block lasts 2.5 s.
  block_.mask->AddMaskOfShape(3, TimeKey(0.0));
  auto late = GetMaskResources()[0]->CreateEffect(block_.attribute->GetBlockDuration());
  ASSERT_TRUE(block_.mask->InsertChild(late, -1));
  auto range = std::dynamic_pointer_cast<EffectEnableRangeSetting>(late->GetSettings().back());
  // The range starts at 2500 ms and lasts 1000 ms, which fits in the 4000 ms source block.
  ASSERT_TRUE(range->Append(block_.attribute->GetBlockDuration(), TimeKey(2500.0), ValueKey(1000.0)));
  MaskBlock target(2500.0);
  // The target ends at exactly 2500 ms, the moment the late range begins. That leaves nothing to
  // show, so equality is already enough for the mask to be dropped and only the circle remains.
  ASSERT_TRUE(target.mask->ValueCopyAndPrune(block_.mask, block_.attribute->GetBlockDuration()));
  ASSERT_EQ(target.mask->GetChildren().size(), 1u);
  EXPECT_TRUE(target.Child(0)->IsCycleKind());
}

}  // namespace
