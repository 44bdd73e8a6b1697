/*
 * Holds an event and its sender for the concrete undo commands, which choose the moment of
 * EmitEvent. Serialize gives a JSON null and Unserialize reads nothing, so a stored command cannot
 * be restored from JSON.
 */
#include "Attribute/BlockAttribute/AttributeCommand.h"

#include <utility>

#include <rapidjson/document.h>

#include "Base/EventManager.h"

AttributeCommand::AttributeCommand(std::shared_ptr<EventManager> eventManager, std::shared_ptr<EventParams> event,
                                   std::string reason)
    : eventManager_(std::move(eventManager)), event_(std::move(event)), reason_(std::move(reason)) {}

AttributeCommand::~AttributeCommand() = default;

rapidjson::Value AttributeCommand::Serialize(rapidjson::Document&) { return rapidjson::Value(); }

void AttributeCommand::Unserialize(const rapidjson::Value&) {}

void AttributeCommand::EmitEvent() {
  if (eventManager_ && event_) eventManager_->Send(event_);
}
