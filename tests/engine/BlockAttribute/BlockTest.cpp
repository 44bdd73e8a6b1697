/*
 * Tests how a Block joins a resource with its block attribute, and what it derives from the two.
 * The constructor either adopts a given attribute, rebuilds it as a default when it was made for
 * another file, or throws. Size queries then run as a chain: the stream's display size is bounded
 * to 4096, cropped, and passed to super-resolution while that is enabled. HasCache looks for
 * stored AI results under a key built from the file and the effect settings. The effects come from
 * the fixtures, so sizes and switches are known numbers, while the AI image cache is the shared
 * instance and has to be emptied after use.
 */
#include "Attribute/BlockAttribute/Block.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/FitSizeWithin4096.h"
#include "Attribute/VideoAttribute.h"
#include "Base/BVException.h"
#include "Base/ValueJson.h"
#include "Decoder/VideoFrame.h"
#include "common/ImageAI/StoragedAIImage.h"
#include "BlockFixtures.h"
#include "BlockTestUtil.h"
#include "plugin_base/EffectSetting.h"

namespace {

using namespace blockfixture;
using blocktest::LogCapture;

// Used for failure messages, so that a wrong size is printed as two numbers.
std::string SizeText(const PairF& size) {
  return std::to_string(size.x.Value()) + " x " + std::to_string(size.y.Value());
}

// Runs call and returns the BVException's message; fails when nothing is thrown.
template <typename F>
std::string ThrownMessage(F&& call) {
  // Catches BVException alone. Any other exception passes through and fails the calling test under
  // its own type instead of being taken for the expected error.
  try {
    call();
  } catch (const BVException& e) {
    return e.Message();
  }
  // ADD_FAILURE records the failure without leaving the function, so a value must still be
  // returned and the caller goes on with its remaining checks.
  ADD_FAILURE() << "no BVException";
  return std::string();
}

// Has no inheritance link to Effect, so GetEffect can find it only by the run-time type of the
// effects in the lists. One marked class for each side lets a test tell which attribute answered.
class MarkerInterface {
 public:
  virtual ~MarkerInterface() = default;
};
class MarkedVideoEffect : public PlainEffect, public MarkerInterface {
 public:
  using PlainEffect::PlainEffect;
};
// Derives from Effect directly and not from VideoEffect, as it stands in the audio attribute's
// list.
class MarkedAudioEffect : public Effect, public MarkerInterface {
 public:
  // The cast gives the null a type, which picks the base constructor that takes a MediaAttribute
  // pointer.
  explicit MarkedAudioEffect(std::shared_ptr<EffectResource> resource) : Effect(std::move(resource), static_cast<MediaAttribute*>(nullptr)) {}
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return nullptr; }
};

TEST(BlockTest, BlockSharesAnAttributeMadeForItsOwnResource) {
  auto file = VideoFile();
  auto attribute = MakeAttribute(file, {}, {});
  auto block = std::make_shared<Block>(file, attribute);

  EXPECT_EQ(block->GetResource(), file);
  // Pointer equality matters here: the block keeps the given attribute itself, not a clone, so
  // edits made through either one are seen by both.
  EXPECT_EQ(block->GetBlockAttribute(), attribute);
  EXPECT_EQ(block->GetVideoAttribute(), attribute->GetAttribute("VideoAttribute"));
  EXPECT_EQ(block->GetAudioAttribute(), attribute->GetAttribute("AudioAttribute"));
  ASSERT_NE(block->GetVideoAttribute(), nullptr);
  ASSERT_NE(block->GetAudioAttribute(), nullptr);
}

TEST(BlockTest, GetEffectLooksInTheVideoAttributeFirstThenInTheAudioAttribute) {
  auto file = VideoFile();
  auto video = MakeEffect<MarkedVideoEffect>("marked.video", true);
  auto audio = MakeEffect<MarkedAudioEffect>("marked.audio", true);
  auto plain = MakeEffect<PlainEffect>("plain", true);

  // Both sides hold a marked effect, so the result shows the order of the search. The video one
  // wins although it stands in the added list, behind the plain effect of the base list.
  Block both(file, MakeAttribute(file, {plain}, {video}, {audio}));
  EXPECT_EQ(both.GetEffect<MarkerInterface>(), std::dynamic_pointer_cast<MarkerInterface>(video));
  EXPECT_EQ(both.GetEffect<Effect>(), plain) << "the video attribute's lists in type order";

  auto audioOnlyMarker = MakeEffect<MarkedAudioEffect>("marked.audio", true);
  // The video attribute has an effect but none of the wanted type, so the search must go on to the
  // audio attribute and not stop at the first non-empty list.
  Block audioSide(file, MakeAttribute(file, {MakeEffect<PlainEffect>("plain", true)}, {}, {audioOnlyMarker}));
  EXPECT_EQ(audioSide.GetEffect<MarkerInterface>(), std::dynamic_pointer_cast<MarkerInterface>(audioOnlyMarker));

  // Without an audio attribute the search has to end in null after the video side, not follow a
  // missing pointer.
  Block none(file, MakeAttribute(file, {MakeEffect<PlainEffect>("plain", true)}, {}, {}, false));
  EXPECT_EQ(none.GetAudioAttribute(), nullptr);
  EXPECT_EQ(none.GetEffect<MarkerInterface>(), nullptr);
}

TEST(BlockTest, AnAttributeThatIsNoBlockAttributeIsRefusedWithTheErrorLogged) {
  // Another implementation of the interface; none of its operations is reached.
  class OtherAttribute : public IBlockAttribute {
   public:
    using Command = std::shared_ptr<AttributeCommand>;
    using Source = std::shared_ptr<IBlockAttribute>;
    // The interface's methods are overridden just to make the class concrete. They return null
    // pointers, empty values or false, so a new pure method in IBlockAttribute needs a line here
    // too.
    Source Clone(std::shared_ptr<EventManager>) override { return {}; }
    Command Reset() override { return {}; }
    Command Copy(Source) override { return {}; }
    Command ValueCopy(Source) override { return {}; }
    Command Replace(Source) override { return {}; }
    Command Replace(std::shared_ptr<Resource>, const rapidjson::Value&) override { return {}; }
    void BeginContinuousSetting(const std::string&) override {}
    Command EndContinuousSetting(bool) override { return {}; }
    std::shared_ptr<IBlockDuration> GetBlockDuration() override { return {}; }
    std::vector<std::shared_ptr<MediaAttribute>> GetMediaAttributes() override { return {}; }
    std::shared_ptr<MediaAttribute> GetAttribute(const std::string&) override { return {}; }
    std::shared_ptr<VideoAttribute> GetVideoAttribute() override { return {}; }
    std::shared_ptr<AudioAttribute> GetAudioAttribute() override { return {}; }
    std::shared_ptr<TextAttribute> GetTextAttribute() override { return {}; }
    std::shared_ptr<EffectAttribute> GetEffectAttribute() override { return {}; }
    std::shared_ptr<MediaAttribute> GetVisualAttribute() override { return {}; }
    bool CanDetach(const std::string&) override { return false; }
    bool IsDetached(const std::string&) override { return false; }
    bool CanAddEffect(std::shared_ptr<EffectResource>) override { return false; }
    Command AddEffect(std::shared_ptr<EffectResource>, const std::string&) override { return {}; }
    std::vector<std::string> GetEffectNames() override { return {}; }
    void ReleaseFileHandles() override {}
    rapidjson::Value Serialize(rapidjson::Document&) override { return {}; }
    void Unserialize(const rapidjson::Value&) override {}
    rapidjson::Value SerializeSummary(rapidjson::Document&) override { return {}; }
    bool DoReset(std::shared_ptr<AttributeEvent>) override { return false; }
    bool DoCopy(Source) override { return false; }
    bool DoValueCopy(Source) override { return false; }
    bool DoReplace(Source) override { return false; }
    bool DoReplace(std::shared_ptr<Resource>, const rapidjson::Value&) override { return false; }
    Source Detach(const std::string&, std::shared_ptr<EventManager>) override { return {}; }
    bool Reattach(const std::string&) override { return false; }
  };
  // The capture has to exist before the constructor runs, since the error is logged on the way to
  // the throw.
  LogCapture log(LOG_ERR);
  EXPECT_EQ(ThrownMessage([&] { Block(VideoFile(), std::make_shared<OtherAttribute>()); }),
            "Invalid input blockattr.");
  EXPECT_TRUE(LogCapture::Contains("Invalid input blockattr."));
}

// Every way to a default attribute gives the file's block its default effects, in order.
TEST(BlockTest, DefaultAttributesOfVideoFilesCarryTheirDefaultEffects) {
  // The two files differ in size and uuid, so an attribute built for one cannot pass for the
  // other's.
  auto file = VideoFile();
  auto other = VideoFile(1280, 720, 0, true, "FILE-B");
  auto foreign = MakeAttribute(other, {MakeEffect<PlainEffect>("plain", true)}, {});
  // The lists are compared as vectors, so order, number and names must all match. Adding or moving
  // a default effect means changing them here.
  const std::vector<std::string> base{"VideoSettings", "SimpleCropper"};
  const std::vector<std::string> added{"VideoEnhancerSREffect", "ColorEditor", "VideoFrameInterpolation", "InverseTM"};
  auto uuids = [](const EffectList& effects) {
    std::vector<std::string> names;
    for (const auto& effect : effects) names.push_back(effect->GetResource()->UUIDRef());
    return names;
  };

  std::vector<std::shared_ptr<Block>> blocks{std::make_shared<Block>(file),
                                             std::make_shared<Block>(file, std::make_shared<EventManagerSender>()),
                                             // made for another file: rebuilt as this file's default
                                             std::make_shared<Block>(file, foreign)};
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    auto video = blocks[i]->GetVideoAttribute();
    ASSERT_NE(video, nullptr);
    // The foreign attribute was bound to the other file, so this shows that the rebuilt one points
    // at the block's own file.
    EXPECT_EQ(video->GetResource(), file);
    EXPECT_EQ(uuids(video->GetEffectsByType(kAttributeEffectBase)), base);
    EXPECT_EQ(uuids(video->GetEffectsByType(kAttributeEffectAdded)), added);
  }
  // The rebuild makes a new attribute and leaves the given one as it was: still bound to its own
  // file and still with one base effect, where the default has two.
  EXPECT_NE(blocks[2]->GetBlockAttribute(), foreign);
  EXPECT_EQ(foreign->GetAttribute("VideoAttribute")->GetResource(), other);
  EXPECT_EQ(foreign->GetAttribute("VideoAttribute")->GetEffectsByType(kAttributeEffectBase).size(), 1u);
}

// A file without video gets no block attribute; its block answers the queries that allow it.
TEST(BlockTest, AFileWithoutVideoMakesABlockWithoutAttribute) {
  auto audioOnly = std::make_shared<MediaResource>(nullptr, std::make_shared<PlainAudioStream>(), "AUDIO");
  for (bool withEvents : {false, true}) {
    SCOPED_TRACE(withEvents ? "with an event manager" : "resource only");
    auto block = withEvents ? std::make_shared<Block>(audioOnly, std::make_shared<EventManagerSender>())
                            : std::make_shared<Block>(audioOnly);
    EXPECT_EQ(block->GetResource(), audioOnly);
    EXPECT_EQ(block->GetBlockAttribute(), nullptr);
    EXPECT_EQ(block->GetVideoAttribute(), nullptr);
    EXPECT_EQ(block->GetAudioAttribute(), nullptr);
    EXPECT_EQ(block->GetEffect<Effect>(), nullptr);
    // This query answers with a zero size when there is no video attribute, while CroppedSize
    // below throws. Callers that may meet audio files can ask this one first.
    EXPECT_EQ(block->EnhancedOutputSize(), PairF(0.0, 0.0));
    EXPECT_FALSE(block->HasCache(TimeKey(0.0)));

    LogCapture log(LOG_ERR);
    EXPECT_EQ(ThrownMessage([&] { block->CroppedSize(); }), "None Valid Video Attribute.");
    EXPECT_TRUE(LogCapture::Contains("None Valid Video Attribute."));
  }

  // An attribute made for a video file has no attribute of this file to pass its values to.
  auto foreign = MakeAttribute(VideoFile(), {}, {});
  // The block needs a name inside the lambda, as the constructor is the call under test and its
  // exception has to leave through ThrownMessage.
  EXPECT_EQ(ThrownMessage([&] { Block block(audioOnly, foreign); }), "Invalid input blockattr.");
  // One built over this file's own audio is taken as it is.
  EffectMap audioEffects;
  audioEffects[kAttributeEffectBase] = {};
  std::vector<std::shared_ptr<MediaAttribute>> attributes{
      std::make_shared<AudioAttribute>(audioOnly, audioOnly->GetAudioStream(), std::move(audioEffects))};
  auto own = BlockAttribute::Create(nullptr, TimeKey(4000.0), true, std::move(attributes));
  auto block = std::make_shared<Block>(audioOnly, own);
  EXPECT_EQ(block->GetBlockAttribute(), own);
  EXPECT_EQ(block->GetVideoAttribute(), nullptr);
  EXPECT_NE(block->GetAudioAttribute(), nullptr);
}

TEST(BlockTest, FitSizeWithin4096KeepsTheAspectAndTruncates) {
  struct Case {
    double width, height, expectedWidth, expectedHeight;
  };
  // The longer side becomes 4096 and the other follows by the same factor: 5000 x 3000 gives 3000
  // * 4096 / 5000 = 2457.6, cut to 2457. At 4097 x 2160 the factor is just below 1, and 2159.47
  // becomes 2159.
  const Case cases[] = {
      {7680, 4320, 4096, 2304}, {5000, 3000, 4096, 2457}, {3000, 5000, 2457, 4096}, {5000, 5000, 4096, 4096},
      {4097, 2160, 4096, 2159}, {4096, 2160, 4096, 2160}, {4096, 4096, 4096, 4096},
      // Sizes within bounds are not even truncated.
      {1919.5, 1080.25, 1919.5, 1080.25},
  };
  for (const Case& c : cases) {
    PairF size(c.width, c.height);
    // The size is changed in place, so each case works on its own copy.
    FitSizeWithin4096(size);
    EXPECT_DOUBLE_EQ(size.x.Value(), c.expectedWidth) << c.width << " x " << c.height;
    EXPECT_DOUBLE_EQ(size.y.Value(), c.expectedHeight) << c.width << " x " << c.height;
  }
}

TEST(BlockTest, CroppedSizeBoundsTheDisplaySizeThenCrops) {
  struct Case {
    const char* name;
    int width, height, rotation;
    double share;  // 0: no crop effect
    int cropRotation;
    double expectedWidth, expectedHeight;
  };
  // The order of the steps shows in the 8000 x 4000 case: bounding gives 4096 x 2048 and the half
  // crop 2048 x 1024. Cropping first would give 4000 x 2000, which is within bounds and would
  // stay. A stream rotation of 90 or 270 swaps the sides before the bound is applied.
  const Case cases[] = {
      {"8K without crop", 7680, 4320, 0, 0, 0, 4096, 2304},
      {"rotated stream shows its display size", 3840, 2160, 90, 0, 0, 2160, 3840},
      {"rotated 8K is bounded upright", 7680, 4320, 270, 0, 0, 2304, 4096},
      {"the crop works on the bounded size", 8000, 4000, 0, 0.5, 0, 2048, 1024},
      {"a turned crop exchanges the sides", 1920, 1080, 0, 0.5, 90, 540, 960},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = VideoFile(c.width, c.height, c.rotation);
    EffectList base;
    // With a share of 0 the base list stays empty, and the bounded display size must come back
    // unchanged.
    if (c.share > 0) base.push_back(MakeEffect<TestCropper>("crop", true, c.share, c.cropRotation, false, false));
    Block block(file, MakeAttribute(file, base, {}));
    EXPECT_EQ(block.CroppedSize(), PairF(c.expectedWidth, c.expectedHeight)) << SizeText(block.CroppedSize());
  }
}

TEST(BlockTest, CroppedSizeWithoutVideoStreamIsABrokenPrecondition) {
  auto file = std::make_shared<MediaResource>(nullptr, nullptr, "NO-STREAMS");
  EffectMap effects;
  // The video attribute exists but has no stream, and it belongs to the block's own file, so
  // construction succeeds and the error comes from the size query. Its message differs from the
  // one for a missing attribute.
  auto attribute = BlockAttribute::Create(nullptr, TimeKey(4000.0), true,
                                          {std::make_shared<VideoAttribute>(file, nullptr, std::move(effects))});
  Block block(file, attribute);
  LogCapture log(LOG_ERR);
  EXPECT_EQ(ThrownMessage([&] { block.CroppedSize(); }), "None Valid Video Stream.");
  EXPECT_TRUE(LogCapture::Contains("None Valid Video Stream."));
}

TEST(BlockTest, EnhancedOutputSizeIsTheSuperResolutionOutputOnlyWhileItIsEnabled) {
  auto file = VideoFile(7680, 4320);
  auto crop = MakeEffect<TestCropper>("crop", true, 0.5, 0, false, false);

  auto disabled = MakeEffect<TestSuperResolution>("sr", false);
  Block plain(file, MakeAttribute(file, {crop}, {disabled}));
  // The 7680 x 4320 stream is bounded to 4096 x 2304 and halved by the crop. A disabled
  // super-resolution leaves that size and must not be initialised either, which its empty input
  // list shows.
  EXPECT_EQ(plain.EnhancedOutputSize(), PairF(2048.0, 1152.0));
  EXPECT_TRUE(disabled->inputs.empty());

  auto enabled = MakeEffect<TestSuperResolution>("sr", true);
  Block enhanced(file, MakeAttribute(file, {MakeEffect<TestCropper>("crop", true, 0.5, 0, false, false)}, {enabled}));
  EXPECT_EQ(enhanced.EnhancedOutputSize(), PairF(4096.0, 2304.0));
  // The second call must find the effect initialised and reuse its result; the count of inputs
  // below would otherwise be 2.
  EXPECT_EQ(enhanced.EnhancedOutputSize(), PairF(4096.0, 2304.0));
  ASSERT_EQ(enabled->inputs.size(), 1u) << "initialised once, with the cropped size";
  // The doubled output equals the bounded size before the crop, 4096 x 2304, so the output alone
  // would not prove that the crop was applied. The recorded input does.
  EXPECT_EQ(enabled->inputs[0], PairF(2048.0, 1152.0));
}

TEST(BlockTest, HasCacheNeedsTheCacheOnlyForAnEnabledAIEffect) {
  auto file = VideoFile();
  struct Case {
    const char* name;
    bool aiEnabled;
    bool interpolationEnabled;
  };
  // Nothing is stored for either case, so true means that no cached result is needed. Frame
  // interpolation is an AI effect too, but enabling it must not make the block ask the cache.
  const Case cases[] = {
      {"no AI effect enabled", false, false},
      {"only frame interpolation enabled", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block block(file, MakeAttribute(file, {MakeEffect<PlainEffect>("settings", true)},
                                    {MakeEffect<TestAIEffect>("ai", c.aiEnabled),
                                     MakeEffect<TestInterpolation>("interpolation", c.interpolationEnabled),
                                     MakeEffect<PlainEffect>("colour", true)}));
    EXPECT_TRUE(block.HasCache(TimeKey(500.0)));
  }

  // The answer then comes from the AI result cache, under the effect's model key and the hash of
  // the resource and the settings up to the AI effect.
  auto effect = MakeEffect<TestAIEffect>("ai", true);
  Block ai(file, MakeAttribute(file, {}, {effect}));
  // Asked before anything is stored, so that the later true can only come from the saved frame.
  EXPECT_FALSE(ai.HasCache(TimeKey(500.0)));
  // The document supplies the memory for the serialized value, so it has to live until the key's
  // text is made.
  rapidjson::Document doc;
  // Must be built exactly as the block builds it: the file's uuid followed by the compact JSON of
  // the effect's value. The effect is the only one in the lists, so no earlier settings enter the
  // hash.
  const std::string key = MD5HexOfString(file->UUIDRef() + CompactJsonText(effect->SerializeValue(doc)));
  StoragedAIImage::Instance().SaveFrame(file, effect->GetModelKey(), key, std::make_shared<VideoFrame>(),
                                        TimeKey(500.0));
  EXPECT_TRUE(ai.HasCache(TimeKey(500.0)));
  // Results are stored per time, so a frame at 500 says nothing about 600.
  EXPECT_FALSE(ai.HasCache(TimeKey(600.0)));
  // The cache instance is shared by the whole process, so the frame must not stay for other tests.
  // The checks after the save are EXPECTs, which do not return early, so this line is reached even
  // when one of them fails.
  StoragedAIImage::Instance().Clear();
}

}  // namespace
