#pragma once
// Block: one media item on the timeline, a resource together with the block attribute that
// holds everything the user set for it. Always made with std::make_shared. Its members never
// change after construction; edits go through the block attribute.
//
// Threads: no lock; the accessors only copy shared pointers.

#include <memory>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Base/EventManager.h"

class Resource;

class Block : public std::enable_shared_from_this<Block> {
 public:
  // A block over resource with an attribute the caller already has; the block shares it.
  // An attribute that is not a BlockAttribute is a broken precondition: logged, then abort.
  Block(std::shared_ptr<Resource> resource, std::shared_ptr<IBlockAttribute> attribute);

  std::shared_ptr<Resource> GetResource() const { return resource; }
  std::shared_ptr<BlockAttribute> GetBlockAttribute() const { return blockAttribute; }

 private:
  std::shared_ptr<Resource> resource;
  std::shared_ptr<BlockAttribute> blockAttribute;
  std::shared_ptr<EventManagerSender> eventManager;  // empty for this constructor
};
