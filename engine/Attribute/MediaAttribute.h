#pragma once
// One kind of media of a block (video, audio, ...) with the effects applied to it. Only what
// the effect settings reach is here so far.
//
// Threads: the owner link is set by the block attribute when it is made or destroyed.

#include <memory>
#include <string>
#include <vector>

#include "Base/TimeKey.h"

class BlockAttribute;
class Effect;
class Stream;
struct CutInfo;
struct StretchedInfoVec;

class MediaAttribute : public std::enable_shared_from_this<MediaAttribute> {
 public:
  explicit MediaAttribute(const std::string& name);
  // stream: the media stream the attribute stands for (the video stream of "VideoAttribute").
  MediaAttribute(const std::string& name, std::shared_ptr<Stream> stream);
  virtual ~MediaAttribute();

  // The stream; empty when there is none.
  std::shared_ptr<Stream> GetResource() const { return stream_; }

  // A new media attribute of the same name and stream owned by owner. Effects cannot be cloned
  // yet: an attribute holding effects throws BVException before anything is made.
  virtual std::shared_ptr<MediaAttribute> Clone(BlockAttribute* owner);
  // Takes over the effect values of source; with effects on either side not built yet (throws
  // BVException before changing anything).
  virtual void Copy(const std::shared_ptr<MediaAttribute>& source);
  // The block was cut or trimmed, stretched, or got new totals. Each pair is told first in file
  // time, then in source-block time; every setting of every effect gets the one of its time
  // reference.
  virtual void BlockCut(const CutInfo& fileInfo, const CutInfo& blockInfo);
  virtual void BlockStretch(const StretchedInfoVec& fileInfos, const StretchedInfoVec& blockInfos);
  virtual void BlockDurationChanged(const TimeKey& fileDuration, const TimeKey& sourceBlockDuration);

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
  std::shared_ptr<Stream> stream_;
  BlockAttribute* blockAttribute_ = nullptr;
  std::vector<std::shared_ptr<Effect>> effects_;
};
