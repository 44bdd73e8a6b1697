// The application's plug-in manager starts the built-in text, mask and shader effect plug-ins on
// the folders the application ships, answering their folder requests itself: the font list, the
// subtitle style, the mask shapes and the shader effects come from those folders.
#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/TextAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/TextStream.h"
#include "EnhanceTask/AppPluginManager.h"
#include "EnhanceTask/CZentiqData.h"
#include "MaskEffect/MaskChildEffect.h"
#include "MaskEffect/MaskMainEffect.h"
#include "MaskEffect/MaskMainRes.h"
#include "MaskEffect/MaskResource.h"
#include "PluginManager/IEffectPlugin.h"
#include "PluginManager/Plugin.h"
#include "TextEffect/SubtitleCues.h"
#include "TextEffect/SubtitleEffect.h"
#include "TextEffect/TextResource.h"
#include "TextEngine/FontManager.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/BlendColor.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditor.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"
#include "engine/VideoBlockBaseEffect/BlockEffectTestSupport.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

// The application data and its plug-in manager, started once as the application starts them.
struct Started {
  Started() {
    std::ofstream(folder.Path() + "/config.json") << "{}";
    CZentiqData::SetInstance(CZentiqData::Create());
    data = CZentiqData::GetInstance();
    data->Init(folder.Path());
    manager = std::make_shared<AppPluginManager>();
    manager->LoadAllPlugin({});
    CZentiqData::LoadBuildInEffect(&manager->GetTextPluginManager(), data);
  }
  TempFolder folder;
  std::shared_ptr<CZentiqData> data;
  std::shared_ptr<AppPluginManager> manager;
};

Started& App() {
  static Started started;
  return started;
}

TEST(BuiltinPluginsTest, StartLoadsTheBuiltinFoldersInOrder) {
  AppPluginManager& manager = *App().manager;
  EXPECT_EQ(manager.StaticLibraries(), (std::vector<std::string>{"FFmpegDecoderPlugin", "BuildinTextPlugin",
                                                                 "BuildinMaskPlugin", "BuildinVideoEffectPlugin"}));
  // The text plug-in built the font list, registered its items and made the subtitle style.
  EXPECT_GT(brevanto::FontManager::Instance().fontCount(), 0);
  EXPECT_TRUE(manager.FindPlugin("TextPlugin", "default_text"));
  std::shared_ptr<TextResource> subtitle = GetSubtitleTextResource();
  ASSERT_TRUE(subtitle);
  EXPECT_EQ(subtitle->UUIDRef(), "Text@6b990177-627e-4a37-9ad6-05cb212e9c5b");

  // The mask shapes in the kind order the mask control expects.
  std::vector<std::string> shapes;
  for (const auto& shape : GetMaskResources()) shapes.push_back(shape->maskName);
  EXPECT_EQ(shapes, (std::vector<std::string>{"linear", "band", "rectangle", "radial", "ellipse"}));

  // The shader effects, each resource with its item's icon.
  for (const char* name : {"grayscale", "invert"}) {
    SCOPED_TRACE(name);
    std::shared_ptr<Plugin> plugin = manager.FindPlugin("VideoEffect", name);
    ASSERT_TRUE(plugin);
    void* object = plugin->Create(name, App().manager);
    ASSERT_NE(object, nullptr);
    auto* effect = static_cast<IEffectPlugin*>(object);
    std::shared_ptr<Resource> resource = effect->CreateResource("");
    ASSERT_TRUE(resource);
    EXPECT_TRUE(resource->GetThumbnail());
    plugin->Destroy(object);
  }
}

class BuiltinPluginsGLTest : public BlockEffectGLTest {
 protected:
  void SetUp() override {
    App();
    BlockEffectGLTest::SetUp();
  }
};

// Pixels of a rendered frame that differ from the flat input colour.
int ChangedPixels(const Picture& picture, const Rgba& background) {
  int changed = 0;
  for (const Rgba& p : picture.pixels) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(p[c] - background[c]) > 8.0 / 255.0) {
        ++changed;
        break;
      }
    }
  }
  return changed;
}

TEST_F(BuiltinPluginsGLTest, SubtitleBlockDrawsItsCueOnlyWhileTheCueIsShown) {
  auto resource = std::make_shared<FFmpegResource>();
  ASSERT_TRUE(resource->Init(MediaFixture("srt.mkv")));
  std::shared_ptr<IBlockAttribute> made = resource->CreateTextBlockAttribute(nullptr);
  auto attribute = std::dynamic_pointer_cast<BlockAttribute>(made);
  ASSERT_TRUE(attribute);
  std::shared_ptr<TextAttribute> text = attribute->GetTextAttribute();
  ASSERT_TRUE(text);
  auto subtitle = std::dynamic_pointer_cast<SubtitleEffect>(text->GetEffectsByType(kAttributeEffectBase).at(0));
  ASSERT_TRUE(subtitle);
  auto stream = std::dynamic_pointer_cast<TextStream>(text->GetStream());
  ASSERT_TRUE(stream);

  const Rgba background{0.0, 0.0, 0.25, 1.0};
  const Picture frame = MakePicture(320, 180, false, [&](int, int) { return background; });
  auto render = [&](double ms) {
    auto input = Upload(frame);
    auto out = RenderSubtitleAt(*subtitle, stream.get(), TimeKey(ms), Info(frame), {input});
    return out ? Download(out, false) : Picture();
  };
  // Cues: 500-1000 ms "First line", 1200-1800 ms, 2000-2500 ms. The block's first render shows a
  // cue: it must already draw the cue's text, not the item's own characters.
  const Picture first = render(700);
  struct Case {
    double ms;
    bool drawn;
  };
  for (const Case c : {Case{300, false}, Case{1100, false}, Case{1500, true}, Case{2600, false}}) {
    SCOPED_TRACE(c.ms);
    const Picture got = render(c.ms);
    ASSERT_EQ(got.pixels.size(), frame.pixels.size());
    const int changed = ChangedPixels(got, background);
    if (c.drawn) {
      EXPECT_GT(changed, 100);
    } else {
      EXPECT_EQ(changed, 0);
    }
  }
  EXPECT_GT(ChangedPixels(first, background), 100);
  const Picture again = render(700);
  ASSERT_EQ(again.pixels.size(), first.pixels.size());
  EXPECT_TRUE(again.pixels == first.pixels) << "the first render of the cue drew other text";
}

// A colour editor that lays blue over the picture, limited by a mask of one shipped shape.
struct MaskedEditor {
  explicit MaskedEditor(int kind) {
    editor = std::dynamic_pointer_cast<ColorEditor>(
        std::make_shared<ColorEditorResource>()->CreateEffect(std::make_shared<FixedBlockDuration>()));
    auto video = std::make_shared<VideoAttribute>(nullptr, std::make_shared<TestVideoStream>(), EffectList{editor});
    block = BlockAttribute::Create(nullptr, TimeKey(2000.0), false, {video});
    owner = std::make_shared<Block>(nullptr, block);
    mask = std::dynamic_pointer_cast<MaskMainEffect>(
        std::make_shared<MaskMainRes>()->CreateEffect(block->GetBlockDuration()));
    editor->SetMaskEffect(mask);  // the mask reads its block's duration through the editor
    mask->AddMaskOfShape(kind, TimeKey(0.0));
    shape = std::dynamic_pointer_cast<MaskChildEffect>(mask->GetChildren().at(0));
    BlendColor blue;
    blue.b = 255;
    blue.a = 255;
    blue.enabled = true;
    blue.upper = true;
    editor->GetBlendColorSetting()->SetValue(TimeKey(0.0), blue);
  }
  std::shared_ptr<ColorEditor> editor;
  std::shared_ptr<BlockAttribute> block;
  std::shared_ptr<Block> owner;
  std::shared_ptr<MaskMainEffect> mask;
  std::shared_ptr<MaskChildEffect> shape;
};

class MaskShapesTest : public BuiltinPluginsGLTest {
 protected:
  static constexpr int kWidth = 160, kHeight = 90;
  const Rgba grey_{0.5, 0.5, 0.5, 1.0};

  Picture Render(MaskedEditor& masked) {
    const Picture frame = MakePicture(kWidth, kHeight, false, [&](int, int) { return grey_; });
    auto input = Upload(frame);
    auto out = masked.editor->Render(Info(frame), {input});
    return out ? Download(out, false) : Picture();
  }
  static bool Blueish(const Picture& p, int x, int y) { return p.At(x, y)[2] - p.At(x, y)[0] > 0.2; }
};

TEST_F(MaskShapesTest, EveryShapeLimitsTheChangeToPartOfThePicture) {
  // With its default settings each shape covers some of the picture and leaves some of it: a
  // shader that does not build would pass the whole change or none of it.
  for (int kind = 0; kind < 5; ++kind) {
    SCOPED_TRACE(GetMaskResources().at(kind)->maskName);
    MaskedEditor masked(kind);
    ASSERT_TRUE(masked.shape);
    const Picture got = Render(masked);
    ASSERT_EQ(got.width, kWidth);
    int blue = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) blue += Blueish(got, x, y) ? 1 : 0;
    EXPECT_GT(blue, kWidth * kHeight / 100);
    EXPECT_LT(blue, kWidth * kHeight * 19 / 20);

    // Drawn alone (its single-pass shader) the shape keeps the picture where it covers it.
    const Picture frame = MakePicture(kWidth, kHeight, false, [&](int, int) { return grey_; });
    auto input = Upload(frame);
    auto alone = std::dynamic_pointer_cast<VideoFrame>(masked.shape->Render(Info(frame), {input}));
    ASSERT_TRUE(alone);
    EXPECT_NE(alone, input) << "no program";
    const Picture drawn = Download(alone, false);
    int kept = 0;
    for (const Rgba& p : drawn.pixels) kept += p[3] > 0.5 ? 1 : 0;
    EXPECT_GT(kept, kWidth * kHeight / 100);
    EXPECT_LT(kept, kWidth * kHeight * 19 / 20);
  }
}

TEST_F(MaskShapesTest, RectangleLimitsTheChangeToItsInside) {
  MaskedEditor masked(2);
  ASSERT_TRUE(masked.shape);
  // Off centre both ways: x from 0.1 to 0.4 of the width, y from 0.1 to 0.5 of the height (counted
  // from the picture's first row, as the frame's texture coordinates count).
  masked.shape->GetSetting<PixPos>(0)->SetValue(TimeKey(0.0), PixPos(0.25f, 0.3f));
  masked.shape->GetSetting<PixSize>(1)->SetValue(TimeKey(0.0), PixSize(0.3f, 0.4f));
  const Picture got = Render(masked);
  ASSERT_EQ(got.width, kWidth);
  struct Point {
    int x, y;
    bool inside;
  };
  const Point points[] = {{40, 27, true},  {20, 12, true},  {60, 42, true},  {120, 27, false},
                          {5, 27, false},  {40, 4, false},  {40, 70, false}, {80, 27, false}};
  for (const Point& p : points) {
    EXPECT_EQ(Blueish(got, p.x, p.y), p.inside) << "(" << p.x << ", " << p.y << ")";
    if (!p.inside) {
      EXPECT_NEAR(got.At(p.x, p.y)[0], 0.5, 2.0 / 255.0) << "(" << p.x << ", " << p.y << ")";
    }
  }
}

}  // namespace
