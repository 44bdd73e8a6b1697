#pragma once
// VideoEffect: the base of every effect that renders video on the GL runtime. It adds the hooks
// of the on-screen GL controller and the helpers with which video effects turn their input
// frames (decoded frames, host frames, AI render targets) into texture frames.
//
// Threads: the frame helpers run on a render thread that has a GL device bound (ResolveFrame
// binds the thread's device itself); the control hooks run on the controller's thread.

#include <memory>
#include <string>
#include <vector>

#include "Attribute/Effect.h"

class GLCtrlBase;
class GLDevice;
class MediaFrame;
class VideoFrame;

class VideoEffect : public Effect {
 public:
  VideoEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute);
  VideoEffect(std::shared_ptr<EffectResource> resource, Effect* parentEffect);
  ~VideoEffect() override;

  // The name under which the GL controller keeps the effect's on-screen control; empty: none.
  virtual std::string GetGLCtrlName();
  // A new on-screen control, owned by the caller; null: the effect has none.
  virtual GLCtrlBase* CreateGLCtrl(std::string name);

  // Whether the effect's state changed in a way that needs a fresh render.
  bool IsUpdateNeeded() const { return updateNeeded_; }

  // Null for no input. Otherwise every input converted to a texture frame of device is appended
  // to out (when given), and the first input, converted the same way, is returned.
  static std::shared_ptr<VideoFrame> PassThroughFrame(GLDevice* device,
                                                      const std::vector<std::shared_ptr<MediaFrame>>& frames,
                                                      bool wait, std::vector<std::shared_ptr<VideoFrame>>* out);
  static std::shared_ptr<VideoFrame> PassThroughSingleFrame(GLDevice* device, std::shared_ptr<MediaFrame> frame,
                                                            bool wait);
  // A render target composed onto a texture of the calling thread's GL device (waiting for its
  // inference); any other frame as a VideoFrame, null when it is none.
  static std::shared_ptr<VideoFrame> ResolveFrame(std::shared_ptr<MediaFrame> frame);
  // As PassThroughFrame, each frame through ResolveFrame.
  static std::shared_ptr<VideoFrame> ResolveFrames(const std::vector<std::shared_ptr<MediaFrame>>& frames,
                                                   std::vector<std::shared_ptr<VideoFrame>>* out);
  // The frame when it is a render target or a VideoFrame; null otherwise.
  static std::shared_ptr<MediaFrame> AsMediaFrame(std::shared_ptr<MediaFrame> frame);

 protected:
  bool updateNeeded_ = false;
};
