/*
 * Records a setting change for undo by keeping one stored state and exchanging it with the live
 * one, so undo and redo share a single routine. The command looks the setting up again on each
 * exchange and updates its stored id afterwards. The builders in the second half pass an edit as a
 * callback to RunCommand under a short reason. A longer edit is bracketed by a begin, which stores
 * an open command with the earlier state, and an end, which either hands that command out or runs
 * its undo.
 */
#include "Attribute/EffectSettingCopyCommand.h"

#include <mutex>
#include <utility>

#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Base/BVException.h"
#include "Base/EventManager.h"
#include "Base/LogSink.h"

EffectSettingBase::CopyCommand::CopyCommand(std::shared_ptr<EventManager> eventManager,
                                            std::shared_ptr<EventParams> event,
                                            std::shared_ptr<EffectSettingBase> target,
                                            std::shared_ptr<EffectSettingBase> snapshotSetting, std::string reason)
    : AttributeCommand(std::move(eventManager), std::move(event), std::move(reason)),
      snapshot(std::move(snapshotSetting)) {
  // Each step yields null when the one before it is null, so the single check on tarBlockAttr
  // covers the whole chain. Past that check target, effect and attribute are all known to be
  // non-null, which the three reads below rely on.
  std::shared_ptr<Effect> effect = target ? target->GetEffect() : nullptr;
  std::shared_ptr<MediaAttribute> attribute = effect ? effect->LockParentAttribute() : nullptr;
  tarBlockAttr = attribute ? attribute->GetBlockAttribute() : nullptr;
  if (!tarBlockAttr) {
    throw BVException("a setting command needs a setting whose effect sits in a block", "CopyCommand", __FILE__,
                      __LINE__);
  }
  attributeName = attribute->GetName();
  effectName = effect->GetName();
  settingId = target->GetId();
}

EffectSettingBase::CopyCommand::~CopyCommand() = default;

// Walks down again from the block by the stored names and id, and gives null at the first link
// that is missing. Swap treats null as a failure, while Description merely leaves fields blank.
std::shared_ptr<EffectSettingBase> EffectSettingBase::CopyCommand::FindSetting() {
  std::shared_ptr<MediaAttribute> attribute = tarBlockAttr->FindAttributeByName(attributeName);
  std::shared_ptr<Effect> effect = attribute ? attribute->FindEffectByName(effectName) : nullptr;
  return effect ? effect->GetSettingById(settingId) : nullptr;
}

// Undo and redo are the same exchange. If the setting went from 5 to 8, the snapshot holds 5: the
// first swap makes the setting 5 and the snapshot 8, the next one turns both back.
bool EffectSettingBase::CopyCommand::Swap() {
  std::shared_ptr<EffectSettingBase> setting = FindSetting();
  if (!setting) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "setting command %s: setting %s of effect %s in %s is gone",
             Reason().c_str(), settingId.c_str(), effectName.c_str(), attributeName.c_str());
    return false;
  }
  // The clone must come before Copy overwrites the setting. It serves as the next snapshot on
  // success and as the way back on failure; in the failing case the member snapshot is not
  // replaced.
  std::shared_ptr<EffectSettingBase> current = setting->Clone(nullptr);
  if (!setting->Copy(snapshot)) {
    // The setting was rebuilt as another class: put back what the partial copy changed.
    setting->Copy(current);
    LogPrint(LOG_ERR, __FILE__, __LINE__, "setting command %s: setting %s no longer takes its snapshot",
             Reason().c_str(), settingId.c_str());
    return false;
  }
  snapshot = std::move(current);
  // A copy from another setting takes that setting's id too: follow the setting under the id
  // it has now, or the next run would look for the other one.
  settingId = setting->GetId();
  // Sent last, so that handlers meet a setting, snapshot and id that already agree.
  EmitEvent();
  return true;
}

// With firstTime the snapshot must already hold the state from before the change; it stays
// untouched here, ready for the first Unexecute.
bool EffectSettingBase::CopyCommand::Execute(bool firstTime) {
  if (firstTime) {
    EmitEvent();
    return true;
  }
  return Swap();
}

bool EffectSettingBase::CopyCommand::Unexecute() { return Swap(); }

std::string EffectSettingBase::CopyCommand::GetName() { return "EffectSetting CopyCmd" + Reason(); }

// Does not fail when the setting is gone: name and describe stay empty and the text reads
// "EffectSetting copy: <id>(,) reason: <reason>".
std::string EffectSettingBase::CopyCommand::Description() {
  std::string name;
  std::string describe;
  if (std::shared_ptr<EffectSettingBase> setting = FindSetting()) {
    name = setting->GetName();
    describe = setting->GetDescribe();
  }
  return "EffectSetting copy: " + settingId + "(" + name + "," + describe + ")" + " reason: " + Reason();
}

// ---- Builders and continuous edits of EffectSettingBase

std::shared_ptr<EffectSettingBase> EffectSettingBase::TakeCommandSnapshot() {
  // Tests for the block while the snapshot is being taken, since the CopyCommand constructor would
  // refuse such a setting later on.
  if (!ParentBlockAttr()) {
    throw BVException(StringFormat("setting %s: an undoable change needs an effect that sits in a block",
                                   GetId().c_str()),
                      "TakeCommandSnapshot", __FILE__, __LINE__);
  }
  return Clone(nullptr);
}

// The snapshot has to be the state before the change. shared_from_this requires the setting to be
// owned by a shared_ptr already.
std::shared_ptr<AttributeCommand> EffectSettingBase::MakeCopyCommand(std::shared_ptr<EffectSettingBase> snapshot,
                                                                     const std::string& reason) {
  return std::make_shared<CopyCommand>(GetEventManager(), MakeAttributeEvent(), shared_from_this(),
                                       std::move(snapshot), reason);
}

// Here and in the builders below, the lambda captures parameters and this by reference, so it may
// be called only while the builder itself is still running.
std::shared_ptr<AttributeCommand> EffectSettingBase::ResetCmd() {
  return RunCommand("Reset", [&] { return Reset(); });
}

std::shared_ptr<AttributeCommand> EffectSettingBase::CopyCmd(std::shared_ptr<EffectSettingBase> source) {
  return RunCommand("Copy", [&] { return Copy(source); });
}

std::shared_ptr<AttributeCommand> EffectSettingBase::ValueCopyCmd(std::shared_ptr<EffectSettingBase> source,
                                                                  std::shared_ptr<IBlockDuration> sourceDuration) {
  return RunCommand("ValueCopy", [&] { return ValueCopy(source, sourceDuration); });
}

std::shared_ptr<AttributeCommand> EffectSettingBase::ValueCopySingleValueCmd(
    std::shared_ptr<EffectSettingBase> source, std::shared_ptr<IBlockDuration> sourceDuration, const TimeKey& time) {
  return RunCommand("ValueCopySingleValue", [&] { return ValueCopySingleValue(source, sourceDuration, time); });
}

std::shared_ptr<AttributeCommand> EffectSettingBase::ApplyPresetCmd(AttributePreset* preset, const TimeKey& start,
                                                                    const TimeKey& end) {
  return RunCommand("ValueCopy", [&] { return ApplyPreset(preset, start, end); });
}

std::shared_ptr<AttributeCommand> EffectSettingBase::SetKeyTimeCmd(const TimeKey& time) {
  return RunCommand("BlockDurationCut", [&] { return SetKeyTime(time); });
}

std::shared_ptr<AttributeCommand> EffectSettingBase::MoveKeyTimeCmd(const TimeKey& from, const TimeKey& to) {
  return RunCommand("MoveKeyTime", [&] { return MoveKeyTime(from, to); });
}

std::shared_ptr<AttributeCommand> EffectSettingBase::RemoveKeyTimeCmd(const TimeKey& time) {
  return RunCommand("RemoveKeyTime", [&] { return RemoveKeyTime(time); });
}

std::shared_ptr<AttributeCommand> EffectSettingBase::RemoveAllKeyTimeCmd() {
  return RunCommand("RemoveAllKeyTime", [&] { return RemoveAllKeyTime(); });
}

std::shared_ptr<AttributeCommand> EffectSettingBase::RefreshCurveCmd(const AttributeCurve* otherCurve) {
  return RunCommand("RefreshCurve", [&] { return RefreshCurve(otherCurve); });
}

std::shared_ptr<AttributeCommand> EffectSettingBase::SetCurveEndpointTypeCmd(const TimeKey& time, int type) {
  return RunCommand("SetCurveEndpointType", [&] { return SetCurveEndpointType(time, type); });
}

std::shared_ptr<AttributeCommand> EffectSettingBase::SetInterpolationTypeCmd(const TimeKey& time,
                                                                             SettingInterpolationType kind) {
  return RunCommand("SetInterpolationType", [&] { return SetInterpolationType(time, kind); });
}

void EffectSettingBase::BeginContinuousSetting(const std::string& reason) {
  std::shared_ptr<CopyCommand> open;
  {
    // The lock covers just the read of the pointer; the clone and the new command are made without
    // this guard.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    open = continuousCommand;
  }
  // A second begin keeps the state from before the first one.
  std::shared_ptr<EffectSettingBase> snapshot = open ? open->Snapshot() : TakeCommandSnapshot();
  // A repeated begin still builds a new command, because the reason and the event are taken
  // afresh; only the snapshot is carried over.
  auto command = std::make_shared<CopyCommand>(GetEventManager(), MakeAttributeEvent(), shared_from_this(),
                                               std::move(snapshot), reason);
  std::lock_guard<std::recursive_mutex> lock(mutex);
  continuousCommand = std::move(command);
}

// Without an open command the result is null whatever commit says. With commit the command is
// returned without being run; as the change is in force, Execute(true) would only send its event.
// Without commit the old state is put back and null is returned.
std::shared_ptr<AttributeCommand> EffectSettingBase::EndContinuousSetting(bool commit) {
  std::shared_ptr<CopyCommand> command;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Taken out of the member under the lock, so a second end finds nothing to commit or undo.
    command = std::move(continuousCommand);
    continuousCommand.reset();
  }
  if (!command) return nullptr;
  if (commit) return command;
  // Outside the lock: the undo sends the event.
  command->Unexecute();
  return nullptr;
}
