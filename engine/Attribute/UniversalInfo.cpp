#include "Attribute/UniversalInfo.h"

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "plugin_base/EffectSettingBase.h"

namespace {

bool IsPositive(const PairF& size) { return size.x > 0 && size.y > 0; }

}  // namespace

UniversalInfo::UniversalInfo(GLDevice* device, const PairF& effectSize, const PairF& firstViewSize,
                             const PairF& secondViewSize)
    : device(device) {
  const PairF effect = IsPositive(effectSize) ? effectSize : PairF(0.0, 0.0);
  const PairF first = IsPositive(firstViewSize) ? firstViewSize : effect;
  const PairF second = IsPositive(secondViewSize) ? secondViewSize : effect;
  canvasWidth = static_cast<int32_t>(effect.x.Value());
  canvasHeight = static_cast<int32_t>(effect.y.Value());
  firstViewWidth = static_cast<int32_t>(first.x.Value());
  firstViewHeight = static_cast<int32_t>(first.y.Value());
  secondViewWidth = static_cast<int32_t>(second.x.Value());
  secondViewHeight = static_cast<int32_t>(second.y.Value());
}

UniversalInfo::~UniversalInfo() = default;

void UniversalInfo::SetEffectSize(const PairF& size) {
  // A broken stream can report such a size; below one pixel the canvas would be empty too.
  if (!IsPositive(size) || size.x < 1.0 || size.y < 1.0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Error effect size for Video Universal Info.");
    throw BVException("Error effect size for Video Universal Info.", "SetEffectSize", __FILE__, __LINE__);
  }
  const auto width = static_cast<int32_t>(size.x.Value());
  const auto height = static_cast<int32_t>(size.y.Value());
  canvasWidth = firstViewWidth = secondViewWidth = width;
  canvasHeight = firstViewHeight = secondViewHeight = height;
}

PairF UniversalInfo::CanvasSize() const {
  return PairF(static_cast<double>(canvasWidth), static_cast<double>(canvasHeight));
}

ValueKey UniversalInfo::FilterTime(const std::shared_ptr<EffectSettingBase>& setting) const {
  if (!setting) return times[3];
  return FilterTime(setting->GetTimeReference());
}

ValueKey UniversalInfo::FilterTime(TIME_REFERENCE reference) const {
  return reference == REFERENCE_FILE_TIME ? times[1] : times[2];
}
