#pragma once
// A shader of the built-in effect folder, as a filter over the effect's input (mode 1) or a
// generator of frames (mode 2). Mode -1 until the resource sets it: renders nothing.
// A body that cannot be built is not tried again: a filter then hands its input on, a generator
// gives no frame.
// Threads: Render on the render thread; the rest on the model thread.

#include <memory>
#include <vector>

#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/VideoEffectHandle.h"

class BuildInVEHandle : public VideoEffectHandle {
 public:
  BuildInVEHandle(std::shared_ptr<ShaderVideoEffectResource> resource, MediaAttribute* owner, bool createSettings);
  ~BuildInVEHandle() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  bool Copy(std::shared_ptr<Effect> source) override;
  bool ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) override;

  int32_t Mode() const { return mode_; }
  void SetMode(int32_t mode) { mode_ = mode; }

 private:
  bool PrepareShaderProgram(GLPainter* painter);

  int32_t mode_ = -1;
  bool buildTried_ = false;  // render thread only
};
