// The block attribute's undoable front ends, its continuous edit and the commands they return.
#include "Attribute/BlockAttribute/CopyBlockAttributeCmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Base/BVException.h"
#include "BlockAttributeFixture.h"
#include "BlockTestUtil.h"

using namespace blockattrtest;

namespace {

using FrontEnd = std::function<std::shared_ptr<AttributeCommand>(AVBlock& block, AVBlock& other)>;

// The value may use memory of doc's allocator, so doc has to outlive it.
rapidjson::Value SavedJson(AVBlock& block, rapidjson::Document& doc) { return block.attribute->Serialize(doc); }

// Run with and without its event, each run undone: the attribute swings between the two texts.
void ExpectRedoAndUndoTwice(AttributeCommand& command, IBlockAttribute& attribute, const std::string& before,
                            const std::string& after) {
  // The edit has already been made when its command is returned, so the first Execute runs on a
  // state that is already "after" and must leave it there. Only the second pass, which starts from
  // the undone state, is a real redo.
  for (bool withEvent : {true, false}) {
    SCOPED_TRACE(withEvent);
    EXPECT_TRUE(command.Execute(withEvent));
    EXPECT_EQ(Json(attribute), after);
    EXPECT_TRUE(command.Unexecute());
    EXPECT_EQ(Json(attribute), before);
  }
}

}  // namespace

// A front end changes the block at once and hands back the command that can undo the change. The
// test compares whole JSON texts, so any part of the state that undo or redo missed would show.
TEST(BlockAttributeCommandsTest, EachFrontEndIsUndoneAndRedoneToTheExactJson) {
  struct Case {
    // Also the expected end of the command's name, which is the class name and the reason joined
    // without a separator.
    const char* reason;
    FrontEnd run;
  };
  const std::vector<Case> cases = {
      {"BlockAttribute::Reset", [](AVBlock& b, AVBlock&) { return b.attribute->Reset(); }},
      {"BlockAttribute::Copy", [](AVBlock& b, AVBlock& o) { return b.attribute->Copy(o.attribute); }},
      {"BlockAttribute::ValueCopy", [](AVBlock& b, AVBlock& o) { return b.attribute->ValueCopy(o.attribute); }},
      {"BlockAttribute::Replace", [](AVBlock& b, AVBlock& o) { return b.attribute->Replace(o.attribute); }},
      {"BlockAttribute::Replace",
       [](AVBlock& b, AVBlock& o) {
         // The document and the JSON are gone once the lambda returns, so the later undo and redo
         // have to work without them.
         rapidjson::Document doc;
         rapidjson::Value json = SavedJson(o, doc);
         return b.attribute->Replace(b.resource, json);
       }},
  };
  // Both blocks lie over the same resource, so what differs between them is only what the setup
  // below changes.
  auto media = std::make_shared<AVResource>();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    AVBlock block(media);
    // The block is moved away from its initial state so that Reset has something to change, and
    // the other block gets different strengths, a different range and no attached audio so that
    // the copying front ends do too.
    block.SetStrength("VideoAttribute", 5);
    ASSERT_TRUE(block.duration()->Trim(BlockSide::Start, TimeKey(500.0)));
    AVBlock other(media);
    other.SetStrength("VideoAttribute", 6);
    other.SetStrength("AudioAttribute", 4);
    ASSERT_TRUE(other.duration()->Trim(BlockSide::End, TimeKey(-2000.0)));
    ASSERT_TRUE(other.attribute->Detach("AudioAttribute", nullptr));

    // Taken after the setup, so undo has to come back to strength 5 and the trimmed range, not to
    // a fresh block.
    const std::string before = Json(*block.attribute);
    auto command = c.run(block, other);
    ASSERT_TRUE(command);
    const std::string after = Json(*block.attribute);
    EXPECT_NE(after, before);
    EXPECT_EQ(command->GetName(), std::string("CopyBlockAttributeCmd") + c.reason);
    EXPECT_TRUE(block.sent.empty()) << "a front end announces nothing until it is executed";

    ExpectRedoAndUndoTwice(*command, *block.attribute, before, after);

    // Two Execute and two Unexecute calls give four events, so Execute(false) sends one as well.
    // The comparison below is between pointers: the command sends the same event object each time.
    ASSERT_EQ(block.sent.size(), 4u);
    EXPECT_TRUE(std::all_of(block.sent.begin(), block.sent.end(), [&](auto& e) { return e == block.sent[0]; }));
    auto event = std::dynamic_pointer_cast<AttributeEvent>(block.sent[0]);
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->affectTimelineBlock && event->affectDataOrganization && event->affectGLCtrlGraph);
    // The front ends here leave this flag unset even where the played range changes; the duration
    // edits in the last test set it.
    EXPECT_FALSE(event->affectBlockDuration);
  }
}

TEST(BlockAttributeCommandsTest, ResetWithASpeedCurveAlwaysMakesACommandThatMarksTheDataOrganisation) {
  auto media = std::make_shared<AVResource>();
  AVBlock block(media);
  // Nothing was edited before this Reset, yet a command comes back, because the block has a speed
  // curve. The block created below without one returns null in the same situation.
  auto command = block.attribute->Reset();
  ASSERT_TRUE(command);
  command->Execute(true);
  ASSERT_EQ(block.sent.size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<AttributeEvent>(block.sent[0])->affectDataOrganization);

  auto still = BlockAttribute::Create(nullptr, TimeKey(kDefaultMs), false, {media->MakeVideo()});
  EXPECT_EQ(still->Reset(), nullptr);
}

TEST(BlockAttributeCommandsTest, FrontEndsThatChangeNothingReturnNoCommand) {
  auto media = std::make_shared<AVResource>();
  // This source has only audio and the target only video, so they share no media attribute that
  // could be copied. Such a source gives the same result as a null one: no command, so callers
  // have to test the pointer before they use it.
  auto audioOnly = BlockAttribute::Create(nullptr, TimeKey(kDefaultMs), true, {media->MakeAudio()});
  AVBlock videoOnly(media, false);
  const std::string before = Json(*videoOnly.attribute);
  EXPECT_EQ(videoOnly.attribute->ValueCopy(nullptr), nullptr);
  EXPECT_EQ(videoOnly.attribute->ValueCopy(audioOnly), nullptr);
  EXPECT_EQ(videoOnly.attribute->Replace(audioOnly), nullptr);
  EXPECT_EQ(videoOnly.attribute->Copy(nullptr), nullptr);
  EXPECT_EQ(Json(*videoOnly.attribute), before);
  EXPECT_TRUE(videoOnly.sent.empty());
}

TEST(BlockAttributeCommandsTest, AReplaceThatOnlyMovesThePlayedRangeIsUndoable) {
  auto media = std::make_shared<AVResource>();
  AVBlock block(media);
  AVBlock other(media);
  // The effects of both blocks are alike and only the end moves, from 10000 to 7000 ms. That
  // difference alone has to be enough for a command.
  ASSERT_TRUE(other.duration()->Trim(BlockSide::End, TimeKey(-3000.0)));
  const std::string before = Json(*block.attribute);
  auto command = block.attribute->Replace(other.attribute);
  ASSERT_TRUE(command);
  EXPECT_DOUBLE_EQ(block.duration()->GetPlayDuration().Value(), 7000.0);
  command->Unexecute();
  EXPECT_EQ(Json(*block.attribute), before);
}

TEST(BlockAttributeCommandsTest, AReplaceFromMalformedJsonThrowsAndChangesNothing) {
  auto media = std::make_shared<AVResource>();
  AVBlock block(media);
  AVBlock other(media);
  other.SetStrength("VideoAttribute", 6);
  rapidjson::Document doc;
  rapidjson::Value json = SavedJson(other, doc);
  // Adds a member the reader refuses next to valid ones. The JSON also carries video strength 6,
  // so a replace that applied the valid part before throwing would change the block's text. The
  // member must come from the allocator of the document that holds the JSON.
  json["mediaAttrVec"].AddMember("SubtitleAttribute", rapidjson::Value(rapidjson::kObjectType), doc.GetAllocator());
  const std::string before = Json(*block.attribute);
  EXPECT_THROW(block.attribute->Replace(media, json), SerializationException);
  EXPECT_EQ(Json(*block.attribute), before);
  EXPECT_TRUE(block.sent.empty());
}

TEST(BlockAttributeCommandsTest, AKeptContinuousEditIsOneCommandForAllItsChanges) {
  AVBlock block(std::make_shared<AVResource>());
  const std::string before = Json(*block.attribute);
  // Records the state that undo will return to; the edits that follow are made directly and
  // produce no commands of their own.
  block.attribute->BeginContinuousSetting("drag");
  block.SetStrength("VideoAttribute", 5);
  block.SetStrength("VideoAttribute", 6);
  ASSERT_TRUE(block.duration()->Trim(BlockSide::Start, TimeKey(800.0)));
  const std::string after = Json(*block.attribute);

  auto command = block.attribute->EndContinuousSetting(true);
  ASSERT_TRUE(command);
  // The first call closed the edit, so a second one finds nothing to finish and returns null.
  EXPECT_EQ(block.attribute->EndContinuousSetting(true), nullptr);
  EXPECT_EQ(command->GetName(), "CopyBlockAttributeCmddrag");
  command->Execute(true);
  EXPECT_EQ(Json(*block.attribute), after);
  command->Unexecute();
  EXPECT_EQ(Json(*block.attribute), before);
  command->Execute(false);
  EXPECT_EQ(Json(*block.attribute), after);
  // One event for each of the three command calls; the edits themselves and the end of the
  // continuous edit sent none.
  EXPECT_EQ(block.sent.size(), 3u);
}

TEST(BlockAttributeCommandsTest, ASecondBeginWarnsAndKeepsTheStateBeforeTheFirst) {
  // Created first so that the capture is in place before the second begin logs its warning.
  blocktest::LogCapture log;
  AVBlock block(std::make_shared<AVResource>());
  const std::string before = Json(*block.attribute);
  block.attribute->BeginContinuousSetting("first");
  block.SetStrength("VideoAttribute", 5);
  block.attribute->BeginContinuousSetting("second");
  block.SetStrength("VideoAttribute", 6);
  const auto& lines = blocktest::LogCapture::lines();
  // The message is matched to the letter and has to appear exactly once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Last continous setting is not finished: first, new: second"), 1);

  auto command = block.attribute->EndContinuousSetting(true);
  ASSERT_TRUE(command);
  // The second begin replaces the name but not the recorded state, so undo takes back both
  // strengths, 5 and 6.
  EXPECT_EQ(command->GetName(), "CopyBlockAttributeCmdsecond");
  command->Unexecute();
  EXPECT_EQ(Json(*block.attribute), before);
}

TEST(BlockAttributeCommandsTest, ACancelledContinuousEditPutsTheStateBackAndLeavesNoCommand) {
  AVBlock block(std::make_shared<AVResource>());
  const std::string before = Json(*block.attribute);
  block.attribute->BeginContinuousSetting("drag");
  block.SetStrength("AudioAttribute", 9);
  ASSERT_TRUE(block.duration()->Trim(BlockSide::End, TimeKey(-1000.0)));
  // Cancelling restores the state straight away, so there is nothing left to undo and no command
  // is returned.
  EXPECT_EQ(block.attribute->EndContinuousSetting(false), nullptr);
  EXPECT_EQ(Json(*block.attribute), before);
  // Putting the state back sends one event. The second end has no open edit, so it restores
  // nothing and the count stays at one.
  EXPECT_EQ(block.sent.size(), 1u);
  EXPECT_EQ(block.attribute->EndContinuousSetting(false), nullptr);
  EXPECT_EQ(block.sent.size(), 1u);
}

TEST(BlockAttributeCommandsTest, CommandsOfABlockWithoutSenderStillSwap) {
  // The last argument leaves the sender null. Execute(true) then has nobody to notify, but it must
  // still swap the state and report success.
  AVBlock block(std::make_shared<AVResource>(), true, false);
  block.SetStrength("VideoAttribute", 5);
  const std::string before = Json(*block.attribute);
  auto command = block.attribute->Reset();
  ASSERT_TRUE(command);
  const std::string after = Json(*block.attribute);
  EXPECT_TRUE(command->Execute(true));
  EXPECT_TRUE(command->Unexecute());
  EXPECT_EQ(Json(*block.attribute), before);
  EXPECT_TRUE(command->Execute(false));
  EXPECT_EQ(Json(*block.attribute), after);
}

TEST(BlockAttributeCommandsTest, AnEventTakesAnEffectOnlyWhenTheEffectBelongsToAMediaAttribute) {
  auto media = std::make_shared<AVResource>();
  AttributeEvent loose;
  // This effect was just made and sits in no media attribute, so the event keeps its empty name
  // and cleared flags.
  loose.SetEffect(effecttest::MakeEffect(media->videoKind));
  EXPECT_EQ(loose.effectName, "");
  EXPECT_FALSE(loose.affectTimelineBlock || loose.affectDataOrganization || loose.affectGLCtrlGraph);

  AVBlock block(media);
  // This one was placed in the audio attribute by the fixture, so the event can name both the
  // effect and its owner.
  auto effect = block.attribute->GetAudioAttribute()->GetEffectsInOrder()[0];
  AttributeEvent owned;
  owned.SetEffect(effect);
  EXPECT_EQ(owned.attributeName, "AudioAttribute");
  EXPECT_EQ(owned.effectName, effect->GetName());
}

TEST(BlockAttributeCommandsTest, EachBlockDurationEditIsUndoneAndRedoneToTheExactJsonOfABlockWithEffects) {
  using DurationEdit = std::function<std::shared_ptr<AttributeCommand>(BlockDuration& duration)>;
  struct Case {
    const char* reason;
    // The flag expected in the event. It is false for reversing and for the two speed changes, and
    // true for the cuts, trims, frozen frame edits and the set play duration.
    bool affectBlockDuration;
    DurationEdit run;
  };
  const TimeKey held(2000.0);  // the frozen frame every block starts with
  const std::vector<Case> cases = {
      {"BlockDuration::Cut", true, [](BlockDuration& d) { return d.CutCommand(TimeKey(4000.0), BlockSide::Start); }},
      {"BlockDuration::Cut", true, [](BlockDuration& d) { return d.CutCommand(TimeKey(4000.0), BlockSide::End); }},
      {"BlockDuration::Trim", true, [](BlockDuration& d) { return d.TrimCommand(BlockSide::Start, TimeKey(700.0)); }},
      {"BlockDuration::Trim", true, [](BlockDuration& d) { return d.TrimCommand(BlockSide::End, TimeKey(-900.0)); }},
      {"BlockDuration::SetPlayDuration", true, [](BlockDuration& d) { return d.SetPlayDurationCommand(TimeKey(5000.0)); }},
      {"BlockDuration::SetReverse", false, [](BlockDuration& d) { return d.SetReverseCommand(true); }},
      {"BlockDuration::AddFrozenFrame", true,
       [](BlockDuration& d) { return d.AddFrozenFrameCommand(TimeKey(6000.0), TimeKey(800.0), false, nullptr); }},
      {"BlockDuration::AddFrozenFrame", true,
       [](BlockDuration& d) { return d.AddFrozenFrameCommand(TimeKey(6000.0), TimeKey(800.0), true, nullptr); }},
      {"BlockDuration::TrimFrozenFrame", true,
       [held](BlockDuration& d) { return d.TrimFrozenFrameCommand(held, BlockSide::End, TimeKey(300.0), true); }},
      {"BlockDuration::ReleaseFrozenFrame", true, [held](BlockDuration& d) { return d.ReleaseFrozenFrameCommand(held); }},
      {"BlockDuration::ClearFrozenFrames", true, [](BlockDuration& d) { return d.ClearFrozenFramesCommand(); }},
      {"Speed Change", false, [](BlockDuration& d) { return d.GetCurveSpeed()->AddPoint(TimeKey(5000.0), false); }},
      {"Speed Change", false, [](BlockDuration& d) { return d.GetCurveSpeed()->SetBaseSpeed(2.0); }},
  };
  auto media = std::make_shared<AVResource>();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Several cases share a reason, so the index is needed to tell which one failed.
    SCOPED_TRACE(std::to_string(i) + " " + c.reason);
    AVBlock block(media);
    block.SetStrength("VideoAttribute", 5);
    block.SetStrength("AudioAttribute", 2);
    // The trim, release and clear cases need an existing frozen frame to act on. It is added
    // before the snapshot, so undo has to keep it.
    ASSERT_TRUE(block.duration()->AddFrozenFrame(held, TimeKey(500.0), false, nullptr));

    const std::string before = Json(*block.attribute);
    auto command = c.run(*block.duration());
    ASSERT_TRUE(command);
    const std::string after = Json(*block.attribute);
    EXPECT_NE(after, before);
    EXPECT_EQ(command->GetName(), std::string("CopyBlockAttributeCmd") + c.reason);

    ExpectRedoAndUndoTwice(*command, *block.attribute, before, after);
    // The effects came back with their values, inside the block attribute's own media attributes.
    EXPECT_EQ(block.Strength("VideoAttribute"), 5);
    EXPECT_EQ(block.Strength("AudioAttribute"), 2);

    // The edit itself sent nothing; the four events come from the two redo and undo rounds.
    ASSERT_EQ(block.sent.size(), 4u);
    auto event = std::dynamic_pointer_cast<AttributeEvent>(block.sent[0]);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->affectBlockDuration, c.affectBlockDuration);
  }
}
