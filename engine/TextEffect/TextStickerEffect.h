#pragma once
// TextStickerEffect: a Lottie animation drawn as a layer of its own. Each frame seeks the
// animation to the frame time (scaled by a speed, optionally looped) and draws it with a
// position, scale and rotation into a fresh transparent frame of the effect's size. The file is
// the resource's style file, loaded on the first render; a new sticker is fitted to 80 % of the
// reference size on its first drawn frame.
//
// Settings: 0 position (PixPos), 1 width scale, 2 height scale (ValueKey, -1 until fitted),
// 3 keep aspect (bool), 4 angle (Angle), 5 speed (ValueKey), 6 loop (bool).
//
// Threads: Render runs on a render thread with its GL context current, under the sticker lock;
// the fit replaces settings 1 and 2 under the effect's own mutex, which GetSettings and the
// typed accessors take too, so the UI thread never reads a half-swapped list.

#include <memory>
#include <mutex>
#include <string>

#include "TextEffect/TextRenderEffect.h"
#include "canvas/LottieAnimation.h"

struct StickerAnimation {
  double fps = 0;
  double duration = 0;  // seconds
  float width = 0;
  float height = 0;
  brevanto::Size effectSize{-1, -1};
  brevanto::Size canvasSize{-1, -1};
  brevanto::Size referenceSize{-1, -1};
  std::shared_ptr<canvas::LottieAnimation> animation;
};

class TextStickerEffect : public TextEffectBase {
 public:
  TextStickerEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner, const TimeKey& duration);
  ~TextStickerEffect() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  // A transparent frame of the effect size with the sticker drawn; null without animation or
  // when the frame cannot be attached. The input frames are not used.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  bool Copy(std::shared_ptr<Effect> source) override;
  std::vector<std::shared_ptr<EffectSettingBase>> GetSettings() override;
  std::string GetGLCtrlName() override { return "TextStickerCtrl"; }
  GLCtrlBase* CreateGLCtrl(std::string name) override;

  void beginControlEdit() override;
  std::shared_ptr<AttributeCommand> endControlEdit(bool keep) override;
  void transformAtTime(TextCtrlParams& params, const TimeKey& time) override;
  void setTransformAtTime(const TextCtrlParams& params, const TimeKey& time) override;
  bool controlFlag() override { return false; }
  bool isSticker() override { return true; }

  void LoadAnimation();
  // Seconds x speed / duration, capped at 1 or wrapped when looping; 0 for a duration of 0.
  static double Progress(double timeMs, double durationSeconds, double speed, bool loop);
  // The scale that fits the animation to 80 % of the reference (the factor nearer to 1), written
  // into settings 1 and 2; 1 without animation or settings.
  float StickerFitScale(float referenceWidth, float referenceHeight);
  brevanto::Size BaseScale() const;
  brevanto::Size StickerSize() const;
  // Animation coordinates to frame pixels for the frame time (y down).
  canvas::Matrix MatrixAt(const TimeKey& time, float width, float height);
  const StickerAnimation& Animation() const { return animation_; }

 private:
  void InitSettings(const TimeKey& duration);
  void SeekAndDraw(uint32_t fbo, int width, int height, const TimeKey& time, double speed, bool loop,
                   const canvas::Matrix& m);

  TimeKey duration_;
  std::mutex stickerMutex_;  // the whole of Render
  TextGpuSurface surface_;
  StickerAnimation animation_;
};
