#pragma once
// BlockAttribute: everything a timeline block carries besides its resource. Always held by a
// shared pointer; services that hand out a plain pointer let callers get the shared one back
// through shared_from_this.

#include <memory>

#include "Attribute/BlockAttribute/IBlockAttribute.h"

class BlockAttribute : public IBlockAttribute, public std::enable_shared_from_this<BlockAttribute> {
 public:
  ~BlockAttribute() override = default;
  BlockAttribute(const BlockAttribute&) = delete;
  BlockAttribute& operator=(const BlockAttribute&) = delete;

 protected:
  BlockAttribute() = default;
};
