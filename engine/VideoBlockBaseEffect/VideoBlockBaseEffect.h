#pragma once
// The frame every effect of the video-block module shares: the two times an effect is built
// from, the time frame its settings take from them, and the generic CreateEffect, Clone and
// pass-through steps.
//
// An effect is built from a first time (the block's default duration when the block has a speed
// curve, else 0) and a second time (the block's played source-block duration). With a first time
// of 0 the settings count source-block time over the second time; otherwise file time over the
// first time. Each effect keeps both times unchanged, so a clone keys its settings the same way.
// Threads: called where effects are made (model thread) and rendered (render thread).

#include <memory>
#include <vector>

#include "Attribute/Effect.h"
#include "Base/TimeKey.h"
#include "plugin_base/EffectSettingBase.h"

class IBlockDuration;
class MediaAttribute;
class MediaFrame;
class VideoFrame;

struct BlockEffectTimes {
  TimeKey first;
  TimeKey second;
};

struct SettingTimeFrame {
  TIME_REFERENCE reference;
  TimeKey duration;
};

// The two times of an effect for a block; BVException without a duration object.
BlockEffectTimes BlockEffectTimesOf(const std::shared_ptr<IBlockDuration>& blockDuration);
// The time reference and setting duration of an effect built from times.
SettingTimeFrame SettingTimeFrameOf(const BlockEffectTimes& times);

// The first input as a VideoFrame: the block's own picture handed on unchanged; null when there
// is no input or the first is no VideoFrame.
std::shared_ptr<VideoFrame> FirstInputFrame(const std::vector<std::shared_ptr<MediaFrame>>& frames);

// CreateEffect of a module resource: a new EffectT(times, resource) for the block. The resource
// is this one's own shared pointer, null when it is not held by one.
template <class EffectT, class ResourceT>
std::shared_ptr<Effect> CreateBlockEffect(ResourceT& resource, const std::shared_ptr<IBlockDuration>& blockDuration) {
  const BlockEffectTimes times = BlockEffectTimesOf(blockDuration);
  std::shared_ptr<ResourceT> self = std::dynamic_pointer_cast<ResourceT>(resource.weak_from_this().lock());
  return std::make_shared<EffectT>(times, std::move(self), nullptr);
}

// Clone of a module effect: the same times and resource, the given owner, then the settings and
// children copied from effect. EffectT offers Times() and its constructor (times, resource,
// owner) with the resource of its own class.
template <class EffectT, class ResourceT>
std::shared_ptr<Effect> CloneBlockEffect(EffectT& effect, MediaAttribute* owner) {
  auto copy = std::make_shared<EffectT>(effect.Times(), std::dynamic_pointer_cast<ResourceT>(effect.GetResource()),
                                        owner);
  copy->Copy(effect.SharedFromThis());
  return copy;
}
