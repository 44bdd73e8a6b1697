#pragma once
// One kind of media of a block (video, audio, ...) with the effects applied to it. Only what
// the effect settings reach is here so far.
//
// Threads: the owner link is set by the block attribute when it is made or destroyed.

#include <memory>
#include <string>
#include <vector>

class BlockAttribute;
class Effect;

class MediaAttribute : public std::enable_shared_from_this<MediaAttribute> {
 public:
  explicit MediaAttribute(const std::string& name);
  virtual ~MediaAttribute();

  // The name under which the block attribute finds it ("VideoAttribute", ...).
  std::string GetName() const;
  // The owning block attribute; null when it has none.
  std::shared_ptr<BlockAttribute> GetBlockAttribute();
  // Not owned: the block attribute owns this attribute and clears the link when it goes.
  void SetBlockAttribute(BlockAttribute* block);

  // Appends an effect; the attribute holds it from then on.
  void AddEffect(std::shared_ptr<Effect> effect);
  // The first effect whose Effect::GetName equals name; null when none.
  std::shared_ptr<Effect> FindEffectByName(const std::string& name);

 private:
  const std::string name_;
  BlockAttribute* blockAttribute_ = nullptr;
  std::vector<std::shared_ptr<Effect>> effects_;
};
