#pragma once
// BlockAttribute: everything a timeline block carries besides its resource: its media
// attributes, its event sender and its timing object. Always held by a shared pointer;
// services that hand out a plain pointer let callers get the shared one back through
// shared_from_this.
//
// Threads: the members are fixed after Create.

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/IBlockAttribute.h"

class EventManager;
class IBlockDuration;
class MediaAttribute;

class BlockAttribute : public IBlockAttribute, public std::enable_shared_from_this<BlockAttribute> {
 public:
  // Makes the block attribute and becomes the owner of each media attribute.
  static std::shared_ptr<BlockAttribute> Create(std::shared_ptr<EventManager> eventManager,
                                                std::shared_ptr<IBlockDuration> duration,
                                                std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes);
  ~BlockAttribute() override;
  BlockAttribute(const BlockAttribute&) = delete;
  BlockAttribute& operator=(const BlockAttribute&) = delete;

  // The block's timing; null when it has none.
  virtual std::shared_ptr<IBlockDuration> GetBlockDuration();
  std::shared_ptr<EventManager> GetEventManager();
  // The media attribute of that name; null when none.
  virtual std::shared_ptr<MediaAttribute> FindAttributeByName(const std::string& name);

 protected:
  BlockAttribute() = default;
  BlockAttribute(std::shared_ptr<EventManager> eventManager, std::shared_ptr<IBlockDuration> duration,
                 std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes);

 private:
  std::shared_ptr<EventManager> eventManager_;
  std::shared_ptr<IBlockDuration> blockDuration_;
  std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes_;
};
