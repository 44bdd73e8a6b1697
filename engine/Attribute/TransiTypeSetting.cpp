#include "Attribute/TransiTypeSetting.h"

TransiTypeSetting::TransiTypeSetting(const TimeKey& duration, Effect* parent)
    : EffectSetting<int>(REFERENCE_SOURCE_BLOCK_TIME, duration, 2, nullptr, nullptr, nullptr, parent) {}

TransiTypeSetting::~TransiTypeSetting() = default;

std::shared_ptr<EffectSettingBase> TransiTypeSetting::Clone(Effect* parent) {
  auto copy = std::make_shared<TransiTypeSetting>(GetDuration(), parent);
  copy->Copy(shared_from_this());
  return copy;
}
