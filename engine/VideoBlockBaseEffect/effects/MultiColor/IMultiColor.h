#pragma once
// The layer an editor works on in the multi-colour effect's stack of colour editors.

#include <cstdint>
#include <memory>

#include "Attribute/VideoEffect.h"

class IMultiColor : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;

  // The child at the current index (lowered to the last child's position, not stored); null
  // for an empty list.
  virtual std::shared_ptr<Effect> GetCurrentChild() = 0;
  // 0 for an empty list; else the current index, lowered to the last position and stored.
  virtual uint8_t GetCurrentIndex() = 0;
  // The position of that very child object; -1 when it is not in the list.
  virtual int GetChildIndex(const std::shared_ptr<Effect>& child) = 0;
  // Makes a child of the list current; anything else changes nothing.
  virtual void SetCurrentChild(const std::shared_ptr<Effect>& child) = 0;
  // Stores the index unchecked.
  virtual void SetCurrentIndex(uint8_t index) = 0;
};
