#pragma once
// A stack of colour editors on one block. Each editor that changes something at the frame time
// works on the block's picture, and the results are composited in list order with each
// editor's blend mode and opacity: an unmasked first result replaces the picture, a masked one
// is blended over it. The effect has no settings of its own.
// Threads: Render on the render thread with the info's device current; the child list and the
// current index under Effect's recursive mutex, any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/MultiColor/IMultiColor.h"

class MultiColorResource;

class MultiColor : public IMultiColor {
 public:
  MultiColor(const BlockEffectTimes& times, std::shared_ptr<MultiColorResource> resource,
             MediaAttribute* owner = nullptr);
  // The times derived from the block, as the module's other effects take them.
  MultiColor(const std::shared_ptr<IBlockDuration>& blockDuration, std::shared_ptr<MultiColorResource> resource,
             MediaAttribute* owner = nullptr);
  ~MultiColor() override;

  // Children copied; the clone's current index is 0.
  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  // A copy of the children; on an empty list it first asks for one colour editor (made only
  // when the effect belongs to a block).
  std::vector<std::shared_ptr<Effect>> GetChildren() override;
  // The input (texture-backed) without an active child; one unmasked child's own result; else
  // the composition. Null without input. Never creates a child.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  bool RemoveChild(std::shared_ptr<Effect> child) override;
  // Keeps the same child current.
  bool SetChildrenOrder(const std::vector<std::shared_ptr<Effect>>& order) override;

  std::shared_ptr<Effect> GetCurrentChild() override;
  uint8_t GetCurrentIndex() override;
  int GetChildIndex(const std::shared_ptr<Effect>& child) override;
  void SetCurrentChild(const std::shared_ptr<Effect>& child) override;
  void SetCurrentIndex(uint8_t index) override;

  const BlockEffectTimes& Times() const { return times_; }

 private:
  void Init();

  BlockEffectTimes times_;
  uint8_t currentIndex_ = 0;  // guarded by Effect::mutex
};
