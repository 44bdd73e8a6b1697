#pragma once
// SplitEffect: shows two versions of one picture split by a vertical line: left of the line the
// first input frame, at and right of it the second (the preview passes the source first and the
// processed picture second). Its mode can instead pass one of the two on whole. The line's
// position, the mode and the switch are invisible settings, read at time 0 (constant over the
// block). SplitResource makes the effects; RegisterSplitPlugin offers it to a plug-in host.
//
// Threads: Render on a drawing thread with the info's GL device current; the settings are
// written from the UI and player threads through their own locks. The effect takes no lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/VideoEffect.h"
#include "Base/ValueKey.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectPlugin.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

template <typename T>
class EffectSetting;

// The values of "SplitEffectMode"; any other value behaves like kSecond.
enum SplitMode : int {
  kSplitCompare = 0,
  kSplitFirst = 1,
  kSplitSecond = 2,
};

class SplitResource : public VideoBlockBaseEffectResource {
 public:
  SplitResource();
  ~SplitResource() override;

  // A new SplitEffect over this resource, which must be held by a shared pointer; the argument
  // plays no part.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};

class SplitEffect : public VideoEffect {
 public:
  explicit SplitEffect(std::shared_ptr<SplitResource> resource);
  ~SplitEffect() override;

  std::shared_ptr<EffectSetting<bool>> GetEnableSetting() override;
  std::shared_ptr<EffectSetting<int>> GetModeSetting();
  // Fraction of the frames' width, 0 the left edge.
  std::shared_ptr<EffectSetting<ValueKey>> GetSplitXSetting();

  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  // Two frames: a temporary frame of the second's size and format, composed as the settings
  // say. Any other count, an empty frame or a GL failure: the first frame as a texture frame
  // (null without input).
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  std::string GetGLCtrlName() override;
  // A new GLSplitCtrl, owned by the caller.
  GLCtrlBase* CreateGLCtrl(std::string name) override;

 private:
  uint8_t enableIndex_ = 0;
  uint8_t modeIndex_ = 0;
  uint8_t splitXIndex_ = 0;
};

std::shared_ptr<Resource> CreateSplitResource();
// A plug-in object (IEffectPlugin*) making SplitResources; the argument is ignored, the host owns
// the result.
void* CreateSplitPlugin(const PluginObjectParams* params);
// Registers "Split" as a "videoeffect" plug-in with the host.
void RegisterSplitPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy);
