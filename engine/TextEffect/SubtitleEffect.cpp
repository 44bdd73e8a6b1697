#include "TextEffect/SubtitleEffect.h"

#include <mutex>

#include "Base/BVException.h"

namespace {
std::mutex g_styleMutex;
std::shared_ptr<TextResource> g_subtitleStyle;
}  // namespace

std::shared_ptr<TextResource> GetSubtitleTextResource() {
  std::lock_guard<std::mutex> guard(g_styleMutex);
  return g_subtitleStyle;
}

void SetSubtitleTextResource(std::shared_ptr<TextResource> resource) {
  std::lock_guard<std::mutex> guard(g_styleMutex);
  g_subtitleStyle = std::move(resource);
}

SubtitleEffect::SubtitleEffect(std::shared_ptr<Resource>, std::shared_ptr<TextResource>, void*, TimeKey)
    : VideoEffect(nullptr, static_cast<MediaAttribute*>(nullptr)) {
  throw BVException("the SubtitleEffect effect is not available yet", "SubtitleEffect", __FILE__, __LINE__);
}

SubtitleEffect::~SubtitleEffect() = default;

std::shared_ptr<Effect> SubtitleEffect::Clone(MediaAttribute*) {
  throw BVException("the SubtitleEffect effect is not available yet", "Clone", __FILE__, __LINE__);
}
