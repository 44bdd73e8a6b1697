#pragma once
// The interface of a block's attributes (its timing and its per-stream media attributes).

class IBlockAttribute {
 public:
  virtual ~IBlockAttribute() = default;
};
