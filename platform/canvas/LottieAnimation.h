#pragma once
// A Lottie animation of the canvas layer (rlottie underneath). Only self-contained files play:
// image assets that name files are dropped before loading (embedded data URIs stay), and files
// above the size cap are refused.
// Threads: one thread at a time per animation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rlottie {
class Animation;
}

namespace canvas {

class Image;

class LottieAnimation {
 public:
  static constexpr size_t kMaxFileBytes = 16u * 1024u * 1024u;

  ~LottieAnimation();
  LottieAnimation(const LottieAnimation&) = delete;
  LottieAnimation& operator=(const LottieAnimation&) = delete;

  // Null for a missing, empty or oversized file, or one that is no animation.
  static std::unique_ptr<LottieAnimation> FromFile(const std::string& path);
  static std::unique_ptr<LottieAnimation> FromData(const std::string& json);

  double FrameRate() const;
  double Duration() const;  // seconds
  size_t TotalFrames() const;
  double Width() const;
  double Height() const;
  // The frame shown at normalised position p (0..1): the frame at p times the duration.
  size_t FrameAtProgress(double p) const;
  // The frame drawn at width x height (its whole area stretched to it); null for a size of 0.
  std::shared_ptr<Image> Render(size_t frame, int width, int height);

 private:
  LottieAnimation() = default;
  std::unique_ptr<rlottie::Animation> animation_;
  size_t width_ = 0;
  size_t height_ = 0;
};

}  // namespace canvas
