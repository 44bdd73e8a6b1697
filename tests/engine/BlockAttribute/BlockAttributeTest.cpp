// The block attribute: JSON form, lookups, detach, effects and its state transfers.
#include "Attribute/BlockAttribute/BlockAttribute.h"

#include <gtest/gtest.h>

#include <functional>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/TextAttribute.h"
#include "Base/BVException.h"
#include "BlockAttributeFixture.h"
#include "BlockTestUtil.h"

using namespace blockattrtest;
using Names = std::vector<std::string>;

namespace {

// The copy gets its own allocator, so a test can remove or overwrite members in it while the saved
// JSON stays as it was for the next case.
std::unique_ptr<rapidjson::Document> Copy(const rapidjson::Value& value) {
  auto doc = std::make_unique<rapidjson::Document>();
  doc->CopyFrom(value, doc->GetAllocator());
  return doc;
}

// A saved block attribute with values away from the defaults in every part.
struct SavedBlock {
  // Builds the state that the reading tests compare against: strengths 7 and 3 where a plain block
  // has 1, 1000 ms trimmed from the start and a 500 ms frozen frame at 2000. Failures throw
  // because gtest's ASSERT macros return from the function, which a constructor does not allow.
  SavedBlock() : block(std::make_shared<AVResource>()) {
    block.SetStrength("VideoAttribute", 7);
    block.SetStrength("AudioAttribute", 3);
    block.attribute->GetAudioAttribute()->SetAudioPitch(false);
    if (!block.duration()->Trim(BlockSide::Start, TimeKey(1000.0))) throw std::runtime_error("trim");
    if (!block.duration()->AddFrozenFrame(TimeKey(2000.0), TimeKey(500.0), false, nullptr)) {
      throw std::runtime_error("frozen frame");
    }
    json = std::make_unique<rapidjson::Document>();
    // Serialize returns a value and takes the document as an argument, so the result still has to
    // be copied in as the document's root before tests can use `json` by itself.
    rapidjson::Value value = block.attribute->Serialize(*json);
    json->CopyFrom(value, json->GetAllocator());
  }
  AVBlock block;
  std::unique_ptr<rapidjson::Document> json;
};

}  // namespace

TEST(BlockAttributeTest, JsonKeepsItsMembersInOrderAndReadsBackToTheSameText) {
  SavedBlock saved;
  // Detaching first gives detachedAttrs an entry, so the order, the text and the round trip below
  // are checked with a non-empty list.
  ASSERT_TRUE(saved.block.attribute->Detach("AudioAttribute", nullptr));
  rapidjson::Document doc;
  rapidjson::Value json = saved.block.attribute->Serialize(doc);
  EXPECT_EQ(MemberNames(json), (Names{"detachedAttrs", "mediaAttrVec", "blockDuration"}));
  // A detached media attribute is still written to mediaAttrVec. detachedAttrs holds just its
  // name, so the saved text keeps what a later Reattach needs.
  EXPECT_EQ(MemberNames(json["mediaAttrVec"]), (Names{"VideoAttribute", "AudioAttribute"}));
  EXPECT_EQ(blockattrtest::ToText(json["detachedAttrs"]), R"(["AudioAttribute"])");
  EXPECT_EQ(blockattrtest::ToText(json["blockDuration"]), blockattrtest::ToText(saved.block.duration()->ToJson(doc)));
  rapidjson::Value summary = saved.block.attribute->SerializeSummary(doc);
  EXPECT_EQ(MemberNames(summary), (Names{"detachedAttrs", "mediaAttrVec", "blockDuration"}));
  // The lookup goes through FindAttributeByName because the audio attribute is detached here.
  // GetAttribute returns null for a detached name.
  EXPECT_EQ(blockattrtest::ToText(summary["mediaAttrVec"]["AudioAttribute"]),
            blockattrtest::ToText(saved.block.attribute->FindAttributeByName("AudioAttribute")->SerializeValue(doc)));

  AVBlock restored(saved.block.resource);
  // Taken before the read, so that the later comparison can tell an attribute updated in place
  // from one that was replaced by an equal object.
  auto video = restored.attribute->GetVideoAttribute();
  restored.attribute->Unserialize(json);
  EXPECT_EQ(Json(*restored.attribute), blockattrtest::ToText(json));
  EXPECT_EQ(restored.Strength("VideoAttribute"), 7);
  EXPECT_EQ(restored.Strength("AudioAttribute"), 3);
  EXPECT_TRUE(restored.attribute->IsDetached("AudioAttribute"));
  // Effects and commands hold on to the media attributes: reading keeps the objects.
  EXPECT_EQ(restored.attribute->FindAttributeByName("VideoAttribute"), video);
  // Reading a saved state is silent: neither the changed strengths nor the new duration leave an
  // event in the fixture's list.
  EXPECT_TRUE(restored.sent.empty());

  // The same through blocks: a block's attribute read into a fresh block's gives the same text.
  Block block(saved.block.resource, saved.block.attribute);
  rapidjson::Document blockDoc;
  rapidjson::Value blockJson = block.GetBlockAttribute()->Serialize(blockDoc);
  AVBlock empty(saved.block.resource, true, false);
  Block fresh(saved.block.resource, empty.attribute);
  // The block hands out the very attribute it was given, so the Unserialize below writes into
  // empty.attribute and not into a copy.
  ASSERT_EQ(fresh.GetBlockAttribute(), empty.attribute);
  fresh.GetBlockAttribute()->Unserialize(blockJson);
  EXPECT_EQ(Json(*fresh.GetBlockAttribute()), blockattrtest::ToText(blockJson));
}

TEST(BlockAttributeTest, UnserializeSkipsKindsTheBlockLacksAndReadsOnlyTheMembersThere) {
  SavedBlock saved;
  // The false leaves out the audio attribute. The saved JSON still has an AudioAttribute entry,
  // which is a known kind that this block lacks, so it is passed over; a kind that is not known at
  // all is refused instead.
  AVBlock videoOnly(saved.block.resource, false);
  videoOnly.attribute->Unserialize(*saved.json);
  EXPECT_EQ(videoOnly.Strength("VideoAttribute"), 7);
  EXPECT_EQ(videoOnly.attribute->GetMediaAttributes().size(), 1u);

  // Without mediaAttrVec the strengths stay at 1, while the duration and the detached names are
  // still taken over. mediaAttrVec may therefore be absent, whereas a missing blockDuration is an
  // error.
  auto timing = Copy(*saved.json);
  timing->RemoveMember("mediaAttrVec");
  (*timing)["detachedAttrs"].PushBack("AudioAttribute", timing->GetAllocator());
  AVBlock timingOnly(saved.block.resource);
  timingOnly.attribute->Unserialize(*timing);
  EXPECT_EQ(timingOnly.Strength("VideoAttribute"), 1);
  EXPECT_EQ(blocktest::DurationJson(*timingOnly.duration()), blocktest::DurationJson(*saved.block.duration()));
  EXPECT_TRUE(timingOnly.attribute->IsDetached("AudioAttribute"));
}

// Saved block attributes come from task files on disk: a broken one is refused whole, even when
// the fault is only found after other parts were read.
TEST(BlockAttributeTest, MalformedSavedJsonIsRefusedAndChangesNothing) {
  // One way to break a good document, with the exact message expected for it. `spoil` works on a
  // fresh copy, so the cases do not build on each other.
  struct Case {
    const char* name;
    std::function<void(rapidjson::Document&)> spoil;
    const char* message;
  };
  // The reference return type is needed: without it the lambda would return by value, and a
  // rapidjson value cannot be copied. The cases capture this lambda by reference, so it has to
  // stay in scope while they run.
  auto duration = [](rapidjson::Document& d) -> rapidjson::Value& { return d["blockDuration"]; };
  const std::vector<Case> cases = {
      {"not an object", [](rapidjson::Document& d) { d.SetArray(); }, "BlockAttribute::Unserialize: main is not object."},
      {"no block duration", [](rapidjson::Document& d) { d.RemoveMember("blockDuration"); },
       "BlockAttribute::Unserialize: None blockduration."},
      {"no frozen frames", [&](rapidjson::Document& d) { duration(d).RemoveMember("frozenframes"); },
       "BlockDuration Unserialize: frozenframes is not array."},
      {"zero-length frozen frame",
       [&](rapidjson::Document& d) { duration(d)["frozenframes"][0]["mInsertedDuration"].SetDouble(0.0); },
       "BlockDuration Unserialize: wrong frozen frame duration."},
      {"speed curve of one point", [&](rapidjson::Document& d) { duration(d)["curveSpeed"]["points"].PopBack(); },
       "BlockCurveSpeed Unserialize: fewer than two points."},
      {"unknown media attribute",
       [](rapidjson::Document& d) {
         d["mediaAttrVec"].AddMember("SubtitleAttribute", rapidjson::Value(rapidjson::kObjectType), d.GetAllocator());
       },
       "BlockAttribute::Unserialize: unknown media attribute SubtitleAttribute."},
      {"media attribute not an object", [](rapidjson::Document& d) { d["mediaAttrVec"]["VideoAttribute"].SetInt(1); },
       "BlockAttribute::Unserialize: VideoAttribute is not object."},
      {"detached name not a text", [](rapidjson::Document& d) { d["detachedAttrs"].PushBack(1, d.GetAllocator()); },
       "BlockAttribute::Unserialize: detachedAttrs holds a non-string."},
      {"broken setting read last",
       [](rapidjson::Document& d) {
         // The fault sits deep in the audio attribute, in a single effect setting: an int where an
         // object is expected. A reader that applied values as it went would already have changed
         // the block by the time it got here.
         auto& effect = d["mediaAttrVec"]["AudioAttribute"]["effects"].MemberBegin()->value;
         effect["settings"]["strength"].SetInt(3);
       },
       "value is not object"},
  };

  SavedBlock saved;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AVBlock block(saved.block.resource);
    // The starting state differs from the defaults and from the saved values: strength 2 instead
    // of 1 or 7, and a trim at the end instead of the start. A partial read and a reset to
    // defaults would therefore both show up against `before`.
    block.SetStrength("VideoAttribute", 2);
    ASSERT_TRUE(block.duration()->Trim(BlockSide::End, TimeKey(-3000.0)));
    const std::string before = Json(*block.attribute);
    auto video = block.attribute->GetVideoAttribute();
    auto doc = Copy(*saved.json);
    c.spoil(*doc);
    // The exception is caught by hand because its message is compared too. Another exception type
    // is not caught here and makes gtest fail the test.
    try {
      block.attribute->Unserialize(*doc);
      ADD_FAILURE() << "no exception";
    } catch (const SerializationException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(Json(*block.attribute), before);
    // Equal JSON alone would not notice a rebuilt attribute, so the object itself must also still
    // be the same after the refusal.
    EXPECT_EQ(block.attribute->GetVideoAttribute(), video);
    EXPECT_TRUE(block.sent.empty());
  }
}

TEST(BlockAttributeTest, CloneIsAnIndependentCopyThatKeepsTheDetachedNames) {
  AVBlock block(std::make_shared<AVResource>());
  block.SetStrength("VideoAttribute", 4);
  ASSERT_TRUE(block.attribute->Detach("AudioAttribute", nullptr));
  // Clone returns a base pointer, hence the cast. The null argument becomes the clone's event
  // manager, as the check below shows; the source's manager is not carried over.
  auto clone = std::dynamic_pointer_cast<BlockAttribute>(block.attribute->Clone(nullptr));
  ASSERT_TRUE(clone);
  EXPECT_EQ(Json(*clone), Json(*block.attribute));
  EXPECT_EQ(clone->GetEventManager(), nullptr);
  EXPECT_TRUE(clone->IsDetached("AudioAttribute"));
  EXPECT_EQ(clone->GetAttribute("AudioAttribute"), nullptr);
  EXPECT_EQ(block.attribute->GetAttribute("AudioAttribute"), nullptr);

  for (const char* name : {"VideoAttribute", "AudioAttribute"}) {
    SCOPED_TRACE(name);
    // FindAttributeByName also sees the detached audio attribute, so this loop checks that hidden
    // attributes are cloned as well and that their owner is the clone, not the source block.
    auto mine = clone->FindAttributeByName(name);
    ASSERT_TRUE(mine);
    EXPECT_NE(mine, block.attribute->FindAttributeByName(name));
    EXPECT_EQ(mine->GetBlockAttribute(), clone);
  }
  // The snapshot is taken before the clone's duration and video strength are changed. If either
  // were shared with the source, its JSON would no longer match.
  const std::string original = Json(*block.attribute);
  auto cloneDuration = std::dynamic_pointer_cast<BlockDuration>(clone->GetBlockDuration());
  ASSERT_TRUE(cloneDuration->Trim(BlockSide::Start, TimeKey(500.0)));
  std::static_pointer_cast<TestEffect>(clone->GetVideoAttribute()->GetEffectsInOrder()[0])
      ->Strength()
      ->SetValue(TimeKey(0.0), 9);
  EXPECT_EQ(Json(*block.attribute), original);
}

TEST(BlockAttributeTest, DetachHidesTheMediaAttributeUntilReattached) {
  AVBlock block(std::make_shared<AVResource>());
  AVBlock videoOnly(block.resource, false);
  // A block's last media attribute cannot be detached, since nothing would be left in it. Detach
  // reports this with null, as it does for a kind the block never had, and records no name in
  // either case.
  EXPECT_FALSE(videoOnly.attribute->CanDetach("VideoAttribute"));
  EXPECT_EQ(videoOnly.attribute->Detach("VideoAttribute", nullptr), nullptr);
  EXPECT_FALSE(block.attribute->CanDetach("TextAttribute"));
  EXPECT_EQ(block.attribute->Detach("TextAttribute", nullptr), nullptr);
  EXPECT_TRUE(block.attribute->GetDetachedNames().empty());
  EXPECT_FALSE(block.attribute->Reattach("AudioAttribute"));

  ASSERT_TRUE(block.duration()->Trim(BlockSide::Start, TimeKey(1000.0)));
  auto audio = block.attribute->GetAudioAttribute();
  EXPECT_TRUE(block.attribute->CanDetach("AudioAttribute"));
  auto events = std::make_shared<EventManagerSender>();
  // Detach returns a new block attribute for the detached part. It holds a copy of the audio
  // attribute and its own duration with equal content, and uses the event manager passed in, while
  // the original audio object stays hidden in the source block.
  auto detached = std::dynamic_pointer_cast<BlockAttribute>(block.attribute->Detach("AudioAttribute", events));
  ASSERT_TRUE(detached);
  ASSERT_EQ(detached->GetMediaAttributes().size(), 1u);
  EXPECT_EQ(detached->GetMediaAttributes()[0]->GetName(), "AudioAttribute");
  EXPECT_NE(detached->GetMediaAttributes()[0], audio);
  EXPECT_EQ(detached->GetMediaAttributes()[0]->GetBlockAttribute(), detached);
  EXPECT_EQ(detached->GetEventManager(), events);
  EXPECT_NE(detached->GetBlockDuration(), block.attribute->GetBlockDuration());
  EXPECT_EQ(blocktest::DurationJson(*std::dynamic_pointer_cast<BlockDuration>(detached->GetBlockDuration())),
            blocktest::DurationJson(*block.duration()));

  // A second detach of the same name is refused until Reattach. In between, GetAudioAttribute and
  // GetMediaAttributes act as if the attribute were gone, though Serialize still writes it.
  EXPECT_FALSE(block.attribute->CanDetach("AudioAttribute"));
  EXPECT_TRUE(block.attribute->IsDetached("AudioAttribute"));
  EXPECT_EQ(block.attribute->GetAudioAttribute(), nullptr);
  EXPECT_EQ(block.attribute->GetMediaAttributes().size(), 1u);
  rapidjson::Document doc;
  rapidjson::Value json = block.attribute->Serialize(doc);
  EXPECT_EQ(MemberNames(json["mediaAttrVec"]), (Names{"VideoAttribute", "AudioAttribute"}));

  EXPECT_TRUE(block.attribute->Reattach("AudioAttribute"));
  // Reattach brings back the same object and not a copy, so pointers taken before the detach are
  // valid for the block again.
  EXPECT_EQ(block.attribute->GetAudioAttribute(), audio);
  EXPECT_FALSE(block.attribute->IsDetached("AudioAttribute"));
}

TEST(BlockAttributeTest, TimeReportsReachDetachedMediaAttributesToo) {
  auto video = std::make_shared<blocktest::RecordingAttribute>("VideoAttribute", nullptr);
  auto audio = std::make_shared<blocktest::RecordingAttribute>("AudioAttribute", nullptr);
  auto attribute = BlockAttribute::Create(nullptr, TimeKey(kDefaultMs), true, {video, audio});
  ASSERT_TRUE(attribute->Detach("AudioAttribute", nullptr));
  auto duration = std::dynamic_pointer_cast<BlockDuration>(attribute->GetBlockDuration());
  // One trim must give one cut report to both attributes. Reattach hands back the hidden object
  // itself, so without these reports it would return with timing from before the trim.
  ASSERT_TRUE(duration->Trim(BlockSide::Start, TimeKey(1000.0)));
  EXPECT_EQ(video->cuts.size(), 1u);
  EXPECT_EQ(audio->cuts.size(), 1u);
}

TEST(BlockAttributeTest, VisualAttributeIsTheVideoElseTheTextAttribute) {
  AVBlock block(std::make_shared<AVResource>());
  EXPECT_EQ(block.attribute->GetVisualAttribute(), block.attribute->GetVideoAttribute());
  EXPECT_NE(block.attribute->GetVideoAttribute(), nullptr);
  EXPECT_EQ(block.attribute->GetTextAttribute(), nullptr);

  // A block with a text attribute and no video shows the fallback: GetVisualAttribute returns the
  // text object itself, while GetVideoAttribute stays null.
  auto text = std::make_shared<TextAttribute>(nullptr, nullptr, EffectList{});
  auto titles = BlockAttribute::Create(nullptr, TimeKey(kDefaultMs), false, {text});
  EXPECT_EQ(titles->GetVisualAttribute(), text);
  EXPECT_EQ(titles->GetTextAttribute(), text);
  EXPECT_EQ(titles->GetVideoAttribute(), nullptr);
}

TEST(BlockAttributeTest, AddEffectGoesToTheFirstMediaAttributeThatAcceptsIt) {
  AVBlock block(std::make_shared<AVResource>());
  EXPECT_EQ(block.attribute->GetEffectNames(), (Names{"V", "N"}));
  auto denoise = effecttest::MakeKind<AudioKind>("M");
  auto sharpen = effecttest::MakeKind("W");
  EXPECT_TRUE(block.attribute->CanAddEffect(denoise));
  // AddEffect applies the change at once and returns a command that can undo it. Null means that
  // no media attribute took the effect.
  auto added = block.attribute->AddEffect(denoise, "test");
  ASSERT_TRUE(added);
  ASSERT_TRUE(block.attribute->AddEffect(sharpen, "test"));
  // Names are grouped by media attribute and not by time of adding: M was added before W, yet W is
  // listed first because it went to the video attribute.
  EXPECT_EQ(block.attribute->GetEffectNames(), (Names{"V", "W", "N", "M"}));

  // One effect of a kind per media attribute.
  EXPECT_FALSE(block.attribute->CanAddEffect(block.resource->videoKind));
  EXPECT_EQ(block.attribute->AddEffect(block.resource->videoKind, "test"), nullptr);

  // The first of the two additions is undone while the second stays. M disappears and W remains,
  // so undoing this command removes its own effect and does not restore an older list.
  added->Unexecute();
  EXPECT_EQ(block.attribute->GetEffectNames(), (Names{"V", "W", "N"}));
}

TEST(BlockAttributeTest, ReleasedFileHandlesAreOpenedAgainOnTheNextUse) {
  AVBlock block(std::make_shared<AVResource>());
  auto video = block.attribute->GetVideoAttribute();
  ASSERT_TRUE(video->GetFileHandle(1));
  // The second request is served from the handle already open, so the count stays at 1. After
  // ReleaseFileHandles the same attribute opens the file once more, which makes it 2.
  ASSERT_TRUE(video->GetFileHandle(1));
  EXPECT_EQ(block.resource->opened, 1);
  block.attribute->ReleaseFileHandles();
  ASSERT_TRUE(video->GetFileHandle(1));
  EXPECT_EQ(block.resource->opened, 2);
}

TEST(BlockAttributeTest, DoCopyMakesTheStructureOfTheSource) {
  AVBlock target(std::make_shared<AVResource>());
  AVBlock source(target.resource, false);
  source.SetStrength("VideoAttribute", 6);
  // Both pointers are taken before the copy. The video attribute must be reused with the new
  // strength 6, and the audio attribute, which the source lacks, must be dropped and lose its link
  // to the block.
  auto video = target.attribute->GetVideoAttribute();
  auto audio = target.attribute->GetAudioAttribute();
  EXPECT_TRUE(target.attribute->DoCopy(source.attribute));
  EXPECT_EQ(target.attribute->GetMediaAttributes(), (std::vector<std::shared_ptr<MediaAttribute>>{video}));
  EXPECT_EQ(target.Strength("VideoAttribute"), 6);
  EXPECT_EQ(audio->GetBlockAttribute(), nullptr);
  EXPECT_FALSE(target.attribute->DoCopy(nullptr));
}

TEST(BlockAttributeTest, DoValueCopyTakesTheValuesOfSharedMediaAttributesOnly) {
  auto media = std::make_shared<AVResource>();
  AVBlock video(media, false);
  // An audio-only source and a video-only target have no kind in common, so there is no value to
  // take and the result is false, even though the strength here was changed to 8.
  auto audioOnly = BlockAttribute::Create(nullptr, TimeKey(kDefaultMs), true, {media->MakeAudio()});
  std::static_pointer_cast<TestEffect>(audioOnly->GetAudioAttribute()->GetEffectsInOrder()[0])
      ->Strength()
      ->SetValue(TimeKey(0.0), 8);
  EXPECT_FALSE(video.attribute->DoValueCopy(audioOnly));
  EXPECT_FALSE(video.attribute->DoValueCopy(nullptr));

  AVBlock same(media);
  AVBlock changed(media);
  changed.SetStrength("AudioAttribute", 8);
  EXPECT_TRUE(same.attribute->DoValueCopy(changed.attribute));
  EXPECT_EQ(same.Strength("AudioAttribute"), 8);
}

TEST(BlockAttributeTest, DoReplaceFromJsonBuildsTheSavedKindFromTheResource) {
  SavedBlock saved;
  auto audioOnly = Copy(*saved.json);
  (*audioOnly)["mediaAttrVec"].RemoveMember("VideoAttribute");
  AVBlock block(saved.block.resource);
  // The counter belongs to the resource that these blocks share. Zeroing it after the blocks are
  // built means the 1 expected below counts just what DoReplace asks for, the single audio
  // attribute left in the JSON.
  saved.block.resource->made = 0;
  EXPECT_TRUE(block.attribute->DoReplace(block.resource, *audioOnly));
  EXPECT_EQ(block.resource->made, 1);
  EXPECT_EQ(block.Strength("AudioAttribute"), 3);
  // The block keeps its own video attribute with strength 1. A kind missing from the saved JSON is
  // left alone here, unlike in DoCopy, which drops what the source does not have.
  EXPECT_EQ(block.Strength("VideoAttribute"), 1);
  EXPECT_DOUBLE_EQ(block.duration()->GetPlayDuration().Value(), saved.block.duration()->GetPlayDuration().Value());

  // An empty mediaAttrVec is not an error: with nothing to replace, the call returns false instead
  // of throwing.
  auto none = Copy(*saved.json);
  (*none)["mediaAttrVec"].SetObject();
  EXPECT_FALSE(block.attribute->DoReplace(block.resource, *none));
}

TEST(BlockAttributeTest, DoReplaceFromJsonRefusesAMissingDurationBeforeAskingTheResource) {
  struct Case {
    const char* name;
    std::function<void(rapidjson::Document&)> spoil;
    const char* message;
  };
  // These cases go a step deeper each time: the root, blockDuration, the defaultDuration member
  // and finally its type. The messages name different functions, yet the exception's Function() is
  // "Replace" for the whole set.
  const std::vector<Case> cases = {
      {"not an object", [](rapidjson::Document& d) { d.SetNull(); }, "BlockDuration ValueCopy: main is not object."},
      {"no block duration", [](rapidjson::Document& d) { d.RemoveMember("blockDuration"); },
       "BlockAttribute::Unserialize: None blockduration."},
      {"no default duration", [](rapidjson::Document& d) { d["blockDuration"].RemoveMember("defaultDuration"); },
       "BlockDuration ValueCopy: main has none defaultDuration."},
      {"text for the default duration", [](rapidjson::Document& d) { d["blockDuration"]["defaultDuration"].SetString("x"); },
       "BlockDuration ValueCopy: wrong defaultDuration."},
  };
  SavedBlock saved;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AVBlock block(saved.block.resource);
    const std::string before = Json(*block.attribute);
    block.resource->made = 0;
    auto doc = Copy(*saved.json);
    c.spoil(*doc);
    try {
      block.attribute->DoReplace(block.resource, *doc);
      ADD_FAILURE() << "no exception";
    } catch (const SerializationException& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.Function(), "Replace");
    }
    // A count of zero shows that the duration is checked before the resource has to make a media
    // attribute. Together with the unchanged JSON, it means a refused document costs nothing and
    // leaves no half-replaced block.
    EXPECT_EQ(block.resource->made, 0);
    EXPECT_EQ(Json(*block.attribute), before);
  }
}
