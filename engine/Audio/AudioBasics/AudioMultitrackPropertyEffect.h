#pragma once
// AudioMultitrackPropertyEffect: which source audio streams a block uses: the block's own
// default audio stream (useDefault, the state of a new effect), or an explicit list of stream
// indexes. With the default off and an empty list the block exports no audio. It has no
// settings.
//
// JSON: {"useDefault": bool, "useIndexs": [int, ...]}.
//
// Threads: no lock. The list and flag change only in the constructor, Copy, Unserialize and
// SetUsedIndexes, on the thread that edits the block.

#include <cstdint>
#include <memory>
#include <vector>

#include "Audio/AudioBasics/AudioEffect.h"

class AudioMultitrackPropertyEffect : public AudioEffect {
 public:
  AudioMultitrackPropertyEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute);
  ~AudioMultitrackPropertyEffect() override;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Malformed or missing members are logged as warnings and skipped. Indexes are appended to
  // those the list already holds.
  void Unserialize(const rapidjson::Value& value) override;
  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  // False (nothing changed) when other is no AudioMultitrackPropertyEffect.
  bool Copy(std::shared_ptr<Effect> other) override;

  std::vector<int32_t> GetUsedIndexes() const { return usedIndexes_; }
  // Replaces the list and turns useDefault off.
  void SetUsedIndexes(const std::vector<int32_t>& indexes);
  bool IsUseDefault() const { return useDefault_; }

 private:
  std::vector<int32_t> usedIndexes_;
  bool useDefault_ = true;
};
