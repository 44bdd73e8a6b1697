#pragma once
// The resource of a shader-file effect: the item's effect name (also the GL program name of its
// effects), the filter folder, the kind (0 user shader, 1 built-in filter, 2 built-in generator)
// and the item's duration bounds. The shader path is the resource's path.
//
// A generator (kind 2) makes blocks of its own (its effect, then mask, transform and blender); a
// filter or user shader makes stand-alone effect blocks. CreateShaderEffect makes the kind's
// effect on its own.
// Threads: filled once where it is made, then read from any thread.

#include <memory>
#include <string>

#include "Base/ValueKey.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

class ShaderVideoEffectResource : public VideoBlockBaseEffectResource {
 public:
  ShaderVideoEffectResource();
  ~ShaderVideoEffectResource() override;

  // Stores the shader file as the resource's path. True.
  bool SetSourcePath(const std::string& path);
  // The stored duration (seconds) in milliseconds when not negative, else the configured effect
  // duration.
  TimeKey GetDefaultDuration() override;
  TimeKey GetStartTime() const override { return TimeKey(minDuration_.Value()); }
  TimeKey GetEndTime() const override { return TimeKey(maxDuration_.Value()); }
  bool HasVideo() const override { return kind_ == 2; }
  bool HasAudio() const override { return false; }
  bool HasText() const override { return false; }
  bool HasEffect() const override { return kind_ != 2; }

  // A new effect of the kind, named after the title: WritableVEHandle for 0, BuildInVEHandle in
  // filter mode for 1, in generator mode for 2. Null for any other kind.
  std::shared_ptr<Effect> CreateShaderEffect();
  // Shader effects come only through CreateShaderEffect: null.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
  // A generator's block over the default duration: the generator in the base group, the mask in
  // the mask group, a transform and a blender. Null for other kinds.
  std::shared_ptr<IBlockAttribute> CreateVideoBlockAttribute(const std::shared_ptr<EventManagerSender>& context,
                                                             bool withoutAudio) override;
  // An effect block holding one new filter (kind 1) or user shader (kind 0). Null for other kinds.
  std::shared_ptr<IBlockAttribute> CreateEffectBlockAttribute(
      const std::shared_ptr<EventManagerSender>& context) override;
  // The same for blocks read back from JSON, over the stored duration.
  std::shared_ptr<IBlockAttribute> CreateVideoBlockAttributeWithDuration(TimeKey defaultDuration, bool curveSpeed,
                                                                         bool withoutAudio) override;
  std::shared_ptr<IBlockAttribute> CreateEffectBlockAttributeWithDuration(TimeKey defaultDuration,
                                                                          bool curveSpeed) override;

  const std::string& Folder() const { return folder_; }
  void SetFolder(const std::string& value) { folder_ = value; }
  const std::string& EffectName() const { return effectName_; }
  void SetEffectName(const std::string& value) { effectName_ = value; }
  int32_t Kind() const { return kind_; }
  void SetKind(int32_t value) { kind_ = value; }
  ValueKey MinDuration() const { return minDuration_; }
  ValueKey MaxDuration() const { return maxDuration_; }
  void SetDurationBounds(const ValueKey& minimum, const ValueKey& maximum) {
    minDuration_ = minimum;
    maxDuration_ = maximum;
  }

 private:
  std::shared_ptr<IBlockAttribute> GeneratorBlock(const std::shared_ptr<EventManagerSender>& context,
                                                  const TimeKey& duration, bool curveSpeed);
  std::shared_ptr<IBlockAttribute> EffectBlock(const std::shared_ptr<EventManagerSender>& context,
                                               const TimeKey& duration, bool curveSpeed);

  std::string folder_;
  std::string effectName_;
  int32_t kind_ = 1;
  ValueKey minDuration_{-1.0};
  ValueKey maxDuration_{-1.0};
};
