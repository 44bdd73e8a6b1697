#include "Attribute/BlockAttribute/Block.h"

#include <cstdlib>

#include "Base/LogSink.h"

Block::Block(std::shared_ptr<Resource> resource, std::shared_ptr<IBlockAttribute> attribute)
    : resource(std::move(resource)) {
  // An attribute made for another resource is rebuilt for this one from its media attributes;
  // block attributes hold none yet, so the given one is always this block's own.
  blockAttribute = std::dynamic_pointer_cast<BlockAttribute>(attribute);
  if (!blockAttribute) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Invalid input blockattr.");
    std::abort();
  }
}
