#pragma once
// AttributeCommand: the base of the undo commands that change a block's attributes. It keeps
// the event that tells listeners what the change touched and the sender to send it through;
// the concrete commands decide when to send it (EmitEvent). Commands are not saved: the
// serialized form is an empty value.
//
// Threads: a command runs on the thread of the undo history that holds it.

#include <memory>
#include <string>

#include "Base/CBaseCommand.h"

class EventManager;
class EventParams;

class AttributeCommand : public CBaseCommand {
 public:
  AttributeCommand(std::shared_ptr<EventManager> eventManager, std::shared_ptr<EventParams> event,
                   std::string reason);
  ~AttributeCommand() override;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  void Unserialize(const rapidjson::Value& value) override;

  std::string Reason() const { return reason_; }
  std::shared_ptr<EventParams> GetEvent() const { return event_; }
  // Sends the stored event through the stored sender; nothing when either is missing.
  void EmitEvent();

 private:
  std::shared_ptr<EventManager> eventManager_;
  std::shared_ptr<EventParams> event_;
  std::string reason_;
};
