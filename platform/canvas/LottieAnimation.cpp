#include "canvas/LottieAnimation.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <rlottie.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>

#include "canvas/Image.h"
#include "fs/BoundedJson.h"

namespace canvas {

namespace {

// Drops image assets that point at files: the player would otherwise read them from paths the
// animation names.
std::string WithoutExternalAssets(const std::string& json, bool& ok) {
  rapidjson::Document doc;
  ok = json::ParseBounded(doc, json).empty() && doc.IsObject();
  if (!ok) return {};
  auto assets = doc.FindMember("assets");
  if (assets != doc.MemberEnd() && assets->value.IsArray()) {
    for (auto& asset : assets->value.GetArray()) {
      if (!asset.IsObject()) continue;
      auto p = asset.FindMember("p");
      if (p == asset.MemberEnd() || !p->value.IsString()) continue;
      const std::string path = p->value.GetString();
      if (path.rfind("data:", 0) == 0) continue;
      p->value.SetString("", doc.GetAllocator());
      auto u = asset.FindMember("u");
      if (u != asset.MemberEnd()) u->value.SetString("", doc.GetAllocator());
    }
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  doc.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

LottieAnimation::~LottieAnimation() = default;

std::unique_ptr<LottieAnimation> LottieAnimation::FromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return nullptr;
  const std::streamoff size = in.tellg();
  if (size <= 0 || static_cast<size_t>(size) > kMaxFileBytes) return nullptr;
  in.seekg(0);
  std::string json(static_cast<size_t>(size), '\0');
  if (!in.read(json.data(), size)) return nullptr;
  return FromData(json);
}

std::unique_ptr<LottieAnimation> LottieAnimation::FromData(const std::string& json) {
  if (json.empty() || json.size() > kMaxFileBytes) return nullptr;
  bool ok = false;
  std::string safe = WithoutExternalAssets(json, ok);
  if (!ok) return nullptr;
  // rlottie caches by key; a unique key per load keeps each load its own, and no cache lookup
  // hands back another file's animation. No resource folder: nothing is read beside the file.
  static std::atomic<uint64_t> serial{0};
  auto animation = rlottie::Animation::loadFromData(std::move(safe), "zentiq-" + std::to_string(++serial), "/nonexistent",
                                                    false);
  if (!animation) return nullptr;
  std::unique_ptr<LottieAnimation> out(new LottieAnimation());
  animation->size(out->width_, out->height_);
  if (out->width_ == 0 || out->height_ == 0) return nullptr;
  out->animation_ = std::move(animation);
  return out;
}

double LottieAnimation::FrameRate() const { return animation_->frameRate(); }
// Lottie's out point is exclusive: 90 frames at 30 per second last 3 s (rlottie's own duration
// counts to the last frame's start).
double LottieAnimation::Duration() const {
  const double fps = animation_->frameRate();
  return fps > 0 ? static_cast<double>(animation_->totalFrame()) / fps : 0.0;
}
size_t LottieAnimation::TotalFrames() const { return animation_->totalFrame(); }
double LottieAnimation::Width() const { return static_cast<double>(width_); }
double LottieAnimation::Height() const { return static_cast<double>(height_); }

size_t LottieAnimation::FrameAtProgress(double p) const {
  const size_t total = TotalFrames();
  if (total == 0 || !std::isfinite(p)) return 0;
  const double frame = std::round(std::clamp(p, 0.0, 1.0) * Duration() * FrameRate());
  return std::min(static_cast<size_t>(std::max(frame, 0.0)), total - 1);
}

std::shared_ptr<Image> LottieAnimation::Render(size_t frame, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0u);
  rlottie::Surface surface(pixels.data(), width, height, static_cast<size_t>(width) * 4);
  animation_->renderSync(frame, surface, false);
  // rlottie writes premultiplied ARGB words: BGRA bytes on little-endian machines, as Cairo.
  return Image::FromPixels(width, height, reinterpret_cast<const uint8_t*>(pixels.data()), width * 4);
}

}  // namespace canvas
