// The undoable forms of the media attribute's changes (see CopyMeidaAttributeCmd).

#include "Attribute/MediaAttribute.h"

#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/CopyMeidaAttributeCmd.h"
#include "Attribute/Effect.h"
#include "Base/LogSink.h"

std::shared_ptr<AttributeEvent> MediaAttribute::MakeAttributeEvent() {
  auto event = std::make_shared<AttributeEvent>();
  event->SetMediaAttribute(SharedFromThis());
  return event;
}

std::shared_ptr<AttributeCommand> MediaAttribute::FinishCommand(bool changed, std::shared_ptr<AttributeEvent> event,
                                                                std::shared_ptr<MediaAttribute> snapshot,
                                                                const std::string& reason) {
  if (!changed) return nullptr;
  return std::make_shared<CopyMeidaAttributeCmd>(GetEventManager(), std::move(event), SharedFromThis(),
                                                 std::move(snapshot), reason);
}

std::shared_ptr<AttributeCommand> MediaAttribute::MakeResetCommand() {
  auto event = MakeAttributeEvent();
  auto snapshot = Clone(nullptr);
  bool changed = ResetEffects(event);
  return FinishCommand(changed, event, snapshot, "MediaAttribute::Reset");
}

std::shared_ptr<AttributeCommand> MediaAttribute::MakeCopyCommand(std::shared_ptr<MediaAttribute> other) {
  auto event = MakeAttributeEvent();
  auto snapshot = Clone(nullptr);
  bool changed = Copy(std::move(other));
  return FinishCommand(changed, event, snapshot, "MediaAttribute::Copy");
}

std::shared_ptr<AttributeCommand> MediaAttribute::MakeValueCopyCommand(std::shared_ptr<MediaAttribute> other,
                                                                       std::shared_ptr<IBlockDuration> sourceDuration) {
  auto event = MakeAttributeEvent();
  auto snapshot = Clone(nullptr);
  bool changed = ValueCopy(std::move(other), std::move(sourceDuration));
  return FinishCommand(changed, event, snapshot, "MediaAttribute::ValueCopy");
}

std::shared_ptr<AttributeCommand> MediaAttribute::MakeApplyPresetCommand(AttributePreset* preset, const TimeKey& start,
                                                                         const TimeKey& end) {
  auto event = MakeAttributeEvent();
  auto snapshot = Clone(nullptr);
  bool changed = ApplyPreset(preset, start, end, event);
  return FinishCommand(changed, event, snapshot, "MediaAttribute::ApplyPreset");
}

std::shared_ptr<AttributeCommand> MediaAttribute::MakeSetStreamCommand(std::shared_ptr<Stream> selected) {
  auto event = std::make_shared<AttributeEvent>();
  event->MarkAll();
  auto snapshot = Clone(nullptr);
  bool changed = SetStream(std::move(selected));
  return FinishCommand(changed, event, snapshot, "MediaAttribute::ValueCopy");
}

std::shared_ptr<AttributeCommand> MediaAttribute::AddEffect(std::shared_ptr<EffectResource> effectResource,
                                                            std::shared_ptr<IBlockDuration> duration,
                                                            std::string& addedUuid) {
  auto snapshot = Clone(nullptr);
  auto effect = CreateAddedEffect(std::move(effectResource), std::move(duration));
  if (!effect) return nullptr;
  addedUuid = effect->GetResourceUuid();
  return FinishCommand(true, MakeAttributeEvent(), snapshot, "MediaAttribute::AddEffect");
}

std::shared_ptr<AttributeCommand> MediaAttribute::RemoveEffect(const std::string& effectName) {
  auto snapshot = Clone(nullptr);
  bool changed = RemoveAddedEffect(effectName);
  return FinishCommand(changed, changed ? MakeAttributeEvent() : nullptr, snapshot, "MediaAttribute::RemoveEffect");
}

std::shared_ptr<AttributeCommand> MediaAttribute::MoveEffect(const std::string& effectName, int places, int* moved) {
  auto snapshot = Clone(nullptr);
  int count = MoveAddedEffect(effectName, places);
  if (moved) *moved = count;
  return FinishCommand(count != 0, count != 0 ? MakeAttributeEvent() : nullptr, snapshot,
                       "MediaAttribute::MoveEffect");
}

void MediaAttribute::BeginContinuousSetting(const std::string& reason) {
  std::shared_ptr<MediaAttribute> snapshot;
  if (pendingCommand) {
    const std::string pendingReason = pendingCommand->Reason();
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Last continous setting is not finished: %s, new: %s",
             pendingReason.c_str(), reason.c_str());
    snapshot = pendingCommand->GetSnapshot();
  } else {
    snapshot = Clone(nullptr);
  }
  pendingCommand = std::make_shared<CopyMeidaAttributeCmd>(GetEventManager(), MakeAttributeEvent(), SharedFromThis(),
                                                           snapshot, reason);
}

std::shared_ptr<CopyMeidaAttributeCmd> MediaAttribute::EndContinuousSetting(bool commit) {
  if (!pendingCommand) return nullptr;
  std::shared_ptr<CopyMeidaAttributeCmd> command = std::move(pendingCommand);
  pendingCommand.reset();
  if (commit) return command;
  command->Unexecute();
  return nullptr;
}
