/*
 * Runs the setting operations that return an undoable command and checks what Execute and
 * Unexecute do to the setting's JSON. CommandCases is a table whose rows each make a setting in a
 * fresh SettingBlock and call one builder on it; one test puts the rows through the same do, undo
 * and redo sequence. A builder has already changed the setting when it returns, so the JSON is
 * taken before and after the call, and each later step must reproduce one of those two texts. The
 * other tests cover null results, continuous edits, and settings that have no block or can no
 * longer be found.
 */
#include "Attribute/EffectSettingCopyCommand.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/AttributePreset.h"
#include "Base/BVException.h"
#include "SettingBlockFixture.h"
#include "SettingTestUtil.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

using settingtest::Json;
using settingtest::SettingBlock;

constexpr auto kSettingCommandRef = REFERENCE_SOURCE_BLOCK_TIME;
const TimeKey kSettingCommandDuration(10000.0);

// The setting gets the block's effect as its parent, which the builders need: without a parent
// SetValueCmd throws. Ids must differ within one block, because a command finds its setting again
// by id.
std::shared_ptr<EffectSetting<int>> MakeInt(SettingBlock& b, const std::string& id, int value = 1) {
  return b.Add(std::make_shared<EffectSetting<int>>(kSettingCommandRef, kSettingCommandDuration, value, nullptr, nullptr, nullptr, b.Parent()),
               id);
}

// A float setting with keys at 1000 ms (value 1) and 3000 ms (value 3).
template <typename S = SimpleDynamicSetting<float>>
std::shared_ptr<S> MakeKeyed(SettingBlock& b, const std::string& id) {
  auto s = b.Add(std::make_shared<S>(kSettingCommandRef, kSettingCommandDuration, 0.0f, nullptr, nullptr, nullptr, b.Parent()), id);
  for (double t : {1000.0, 3000.0}) {
    // The key is created before the value is set at the same time, so the value goes to a key that
    // already exists.
    s->SetKeyTime(TimeKey(t));
    s->SetValue(TimeKey(t), static_cast<float>(t / 1000.0));
  }
  return s;
}

IntArray Ints(std::vector<int32_t> values) { return IntArray(std::make_shared<std::vector<int32_t>>(values)); }

std::shared_ptr<EffectSetting<IntArray>> MakeInts(SettingBlock& b, const std::string& id,
                                                  std::shared_ptr<std::vector<int32_t>> list) {
  return b.Add(std::make_shared<EffectSetting<IntArray>>(kSettingCommandRef, kSettingCommandDuration, IntArray(list), nullptr, nullptr, nullptr,
                                                         b.Parent()),
               id);
}

using SettingPtr = std::shared_ptr<EffectSettingBase>;

// T must be the value type of the setting. The cast is to a reference, so a table row with the
// wrong type throws std::bad_cast instead of going on with a null pointer.
template <typename T>
EffectSetting<T>& As(const SettingPtr& s) {
  return dynamic_cast<EffectSetting<T>&>(*s);
}

// The static vector owns the presets until the program ends, so the raw pointer stays valid while
// a command is undone and redone. Growth of the vector moves only the unique_ptrs, not the presets
// they point to.
AttributePreset* PresetOf(const char* json) {
  static std::vector<std::unique_ptr<AttributePreset>> presets;
  presets.push_back(std::make_unique<AttributePreset>());
  presets.back()->SetValue(*settingtest::Parse(json));
  return presets.back().get();
}

// One table row. make brings a setting into its starting state, and act then calls exactly one
// builder on it; both get the same block, so act can add a second setting as a source.
struct CommandCase {
  const char* name;
  std::function<SettingPtr(SettingBlock&)> make;
  std::function<std::shared_ptr<AttributeCommand>(SettingBlock&, const SettingPtr&)> act;
};

const std::vector<CommandCase>& CommandCases() {
  // The value moves from 1 to 7 because ResetCmd returns null for a setting that still has its
  // initial value, and the row needs a command.
  auto changedInt = [](SettingBlock& b) {
    auto s = MakeInt(b, "s");
    s->SetValue(TimeKey(0.0), 7);
    return SettingPtr(s);
  };
  auto plainInt = [](SettingBlock& b) { return SettingPtr(MakeInt(b, "s")); };
  auto keyed = [](SettingBlock& b) { return SettingPtr(MakeKeyed(b, "s")); };
  auto list = [](SettingBlock& b) {
    return SettingPtr(MakeInts(b, "s", std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{1, 2})));
  };
  static const std::vector<CommandCase> cases = {
      {"Reset", changedInt, [](SettingBlock&, const SettingPtr& s) { return s->ResetCmd(); }},
      {"SetValue", plainInt, [](SettingBlock&, const SettingPtr& s) { return As<int>(s).SetValueCmd(0.0, 9); }},
      {"CopyFromAnotherBlock", plainInt,
       [](SettingBlock&, const SettingPtr& s) {
         // The copy takes the source's id as well: undo and redo must still find the setting.
         static SettingBlock other;
         auto source = MakeInt(other, "other", 5);
         source->SetVisible(false);
         return s->CopyCmd(source);
       }},
      {"ValueCopy", plainInt,
       [](SettingBlock& b, const SettingPtr& s) { return s->ValueCopyCmd(MakeInt(b, "other", 5), nullptr); }},
      {"ValueCopySingleValue",
       [](SettingBlock& b) {
         return SettingPtr(b.Add(
             std::make_shared<EffectSetting<float>>(kSettingCommandRef, kSettingCommandDuration, 0.0f, nullptr, nullptr, nullptr, b.Parent()),
             "s"));
       },
       [](SettingBlock& b, const SettingPtr& s) {
         // 3500 lies after the source's last key at 3000, so the value is asked for at a time that
         // has no key of its own. The target is a constant 0 and both source keys hold something
         // else.
         return s->ValueCopySingleValueCmd(MakeKeyed(b, "other"), nullptr, TimeKey(3500.0));
       }},
      {"ApplyPreset", plainInt,
       [](SettingBlock&, const SettingPtr& s) {
         return s->ApplyPresetCmd(PresetOf(R"({"constantValue":42})"), 0.0, 0.0);
       }},
      {"ApplyKeyedPreset", keyed,
       [](SettingBlock&, const SettingPtr& s) {
         // This preset brings two keys of its own to a setting that already has keys at 1000 and
         // 3000. The times 2500 and 4000 enclose the second of those but not the first.
         return s->ApplyPresetCmd(PresetOf(R"({"fixed_duration":1000,"values":[{"time":0.0,"intp":240,"value":5.0},)"
                                           R"({"time":10.0,"intp":0,"value":6.0}]})"),
                                  2500.0, 4000.0);
       }},
      {"SetKeyTime", keyed, [](SettingBlock&, const SettingPtr& s) { return s->SetKeyTimeCmd(2000.0); }},
      {"MoveKeyTime", keyed, [](SettingBlock&, const SettingPtr& s) { return s->MoveKeyTimeCmd(1000.0, 2000.0); }},
      {"RemoveKeyTime", keyed, [](SettingBlock&, const SettingPtr& s) { return s->RemoveKeyTimeCmd(3000.0); }},
      {"RemoveAllKeyTime", keyed, [](SettingBlock&, const SettingPtr& s) { return s->RemoveAllKeyTimeCmd(); }},
      {"SetInterpolationType",
       [](SettingBlock& b) { return SettingPtr(MakeKeyed<LinearDynamicSetting<float>>(b, "s")); },
       [](SettingBlock&, const SettingPtr& s) { return s->SetInterpolationTypeCmd(1000.0, INTERPOLATION_QUAD_IN); }},
      {"SetValueOnAKey", keyed,
       [](SettingBlock&, const SettingPtr& s) { return As<float>(s).SetValueCmd(3000.0, 8.0f); }},
      {"SetValueOfANumberList", list,
       [](SettingBlock&, const SettingPtr& s) { return As<IntArray>(s).SetValueCmd(0.0, Ints({4, 5, 6})); }},
      {"ResetOfANumberList",
       [list](SettingBlock& b) {
         // The table is static and outlives this function's locals, so the row captures list by
         // value. The value then goes from {1, 2} to {3} to give the reset something to undo.
         SettingPtr s = list(b);
         As<IntArray>(s).SetValue(0.0, Ints({3}));
         return s;
       },
       [](SettingBlock&, const SettingPtr& s) { return s->ResetCmd(); }},
  };
  return cases;
}

TEST(SettingCommandTest, UndoAndRedoOfEveryBuilderRestoreTheExactJson) {
  for (const CommandCase& c : CommandCases()) {
    SCOPED_TRACE(c.name);
    // A new block for each row starts the event count at 0 and lets the rows reuse the id "s".
    SettingBlock block;
    SettingPtr setting = c.make(block);
    const std::string before = Json(*setting);
    std::shared_ptr<AttributeCommand> command = c.act(block, setting);
    // A failed ASSERT leaves the whole test, so the rows after a broken one do not run.
    ASSERT_NE(command, nullptr);
    const std::string after = Json(*setting);
    // Without a real difference the comparisons after undo and redo would pass even if the command
    // did nothing.
    ASSERT_NE(before, after);
    EXPECT_EQ(block.events, 0);  // the builder sends nothing itself

    // Execute(true) follows the builder, whose change is already in place, so the state must stay
    // as it is. Execute(false) further down is the redo after an undo and has to bring the change
    // back.
    EXPECT_TRUE(command->Execute(true));
    EXPECT_EQ(Json(*setting), after);
    EXPECT_TRUE(command->Unexecute());
    EXPECT_EQ(Json(*setting), before);
    EXPECT_TRUE(command->Execute(false));
    EXPECT_EQ(Json(*setting), after);
    EXPECT_TRUE(command->Unexecute());
    EXPECT_EQ(Json(*setting), before);
    // Two Execute and two Unexecute calls, with one event for each.
    EXPECT_EQ(block.events, 4);
  }
}

TEST(SettingCommandTest, BuildersThatChangeNothingReturnNull) {
  SettingBlock block;
  auto plain = MakeInt(block, "plain");
  auto keyed = MakeKeyed(block, "keyed");
  // Null means there is nothing to undo, so callers must test the result. Here the setting still
  // has its initial value, 1 is set over 1, no key lies at 2000 (only at 1000 and 3000), and a
  // setting without keys has none to remove.
  EXPECT_EQ(plain->ResetCmd(), nullptr);
  EXPECT_EQ(plain->SetValueCmd(0.0, 1), nullptr);
  EXPECT_EQ(keyed->RemoveKeyTimeCmd(2000.0), nullptr);
  EXPECT_EQ(plain->RemoveAllKeyTimeCmd(), nullptr);

  // A preset that does not read is refused and leaves the value as it was.
  EXPECT_EQ(plain->ApplyPresetCmd(PresetOf(R"({"other":1})"), 0.0, 0.0), nullptr);
  EXPECT_EQ(plain->ApplyPresetCmd(nullptr, 0.0, 0.0), nullptr);
  EXPECT_EQ(plain->GetValue(0.0), 1);
}

TEST(SettingCommandTest, CopyFromAnotherValueTypeTakesTheBaseInformationButGivesNoCommand) {
  SettingBlock block;
  auto target = MakeInt(block, "target");
  auto source = MakeKeyed(block, "source");
  source->SetUniformName("u_source");
  // A null command does not prove that the target is untouched. The int target cannot take the
  // float value and keeps its 1, yet the uniform name has already been replaced, and no command
  // exists to undo that.
  EXPECT_EQ(target->CopyCmd(source), nullptr);
  EXPECT_EQ(target->GetUniformName(), "u_source");
  EXPECT_EQ(target->GetValue(0.0), 1);
}

TEST(SettingCommandTest, CommandNameAndDescriptionCarryTheReason) {
  SettingBlock block;
  auto setting = MakeInt(block, "gain");
  setting->SetBaseInfo("gain", "Gain", "Input gain");
  setting->SetValue(0.0, 3);
  auto command = setting->ResetCmd();
  ASSERT_NE(command, nullptr);
  // The reason is appended to the name with no space between. The description lists the id, then
  // in parentheses the second and third arguments of SetBaseInfo.
  EXPECT_EQ(command->GetName(), "EffectSetting CopyCmdReset");
  EXPECT_EQ(command->Description(), "EffectSetting copy: gain(Gain,Input gain) reason: Reset");
}

TEST(SettingCommandTest, ContinuousEditKeepsTheStateOfItsFirstBegin) {
  SettingBlock block;
  auto setting = MakeKeyed(block, "s");
  const std::string before = Json(*setting);
  setting->BeginContinuousSetting("drag");
  setting->SetValue(1000.0, 5.0f);
  // The value is already 5 at this point. If the second Begin took a new state, the cancel below
  // would return to 5 instead of the original 1.
  setting->BeginContinuousSetting("drag again");
  setting->SetValue(1000.0, 6.0f);
  EXPECT_EQ(setting->EndContinuousSetting(false), nullptr);
  EXPECT_EQ(Json(*setting), before);
  // One event for the whole cancelled edit, although it contained two SetValue calls.
  EXPECT_EQ(block.events, 1);
  EXPECT_EQ(setting->EndContinuousSetting(true), nullptr);  // nothing open any more

  setting->BeginContinuousSetting("first");
  setting->BeginContinuousSetting("second");
  setting->SetValue(3000.0, 7.0f);
  const std::string after = Json(*setting);
  auto command = setting->EndContinuousSetting(true);
  ASSERT_NE(command, nullptr);
  // The second Begin does replace the reason, even though the state to return to is still that of
  // the first.
  EXPECT_EQ(command->GetName(), "EffectSetting CopyCmdsecond");
  EXPECT_EQ(Json(*setting), after);
  EXPECT_TRUE(command->Unexecute());
  EXPECT_EQ(Json(*setting), before);
  EXPECT_TRUE(command->Execute(false));
  EXPECT_EQ(Json(*setting), after);
}

TEST(SettingCommandTest, BuildersRefuseASettingOutsideABlockBeforeChangingIt) {
  auto detached = std::make_shared<EffectSetting<int>>(kSettingCommandRef, kSettingCommandDuration, 1, nullptr, nullptr, nullptr, nullptr);
  detached->SetBaseInfo("d", "", "");
  // The parent is null, so there is no block to reach. The exception has to come before the write,
  // or the value would be 4 with no command to undo it.
  EXPECT_THROW(detached->SetValueCmd(0.0, 4), BVException);
  EXPECT_EQ(detached->GetValue(0.0), 1);
  EXPECT_THROW(detached->BeginContinuousSetting("drag"), BVException);
  // The Begin that threw opened no edit, so there is nothing to end.
  EXPECT_EQ(detached->EndContinuousSetting(true), nullptr);
}

TEST(SettingCommandTest, UndoOfASettingThatCannotBeFoundAgainReportsFalseAndChangesNothing) {
  SettingBlock block;
  auto setting = MakeInt(block, "s");
  auto command = setting->SetValueCmd(0.0, 4);
  ASSERT_NE(command, nullptr);
  // The new id breaks the lookup: the command still looks for "s". Its description also keeps the
  // old id, while the parentheses come out empty.
  setting->SetBaseInfo("renamed", "", "");
  EXPECT_FALSE(command->Unexecute());
  EXPECT_EQ(setting->GetValue(0.0), 4);
  EXPECT_EQ(command->Description(), "EffectSetting copy: s(,) reason: SetValue");
}

}  // namespace
