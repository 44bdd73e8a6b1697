#pragma once
// A block attribute with one media attribute ("VideoAttribute") holding one effect, whose
// settings the commands and presets can find again, and a listener that counts the events the
// block's sender delivers.

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/EventManager.h"
#include "EffectTestKinds.h"
#include "plugin_base/EffectSettingBase.h"

namespace settingtest {

class SettingBlock {
 public:
  explicit SettingBlock(const std::string& resourceName = "7D3C1B52-1A2B-4C5D-8E9F-0A1B2C3D4E5F",
                        const std::string& attributeName = "VideoAttribute")
      : sender(std::make_shared<EventManager>()),
        attribute(std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{})) {
    attribute->SetNames(attributeName, attributeName, attributeName);
    effect = effecttest::MakeKind(resourceName, effecttest::Bare())->Make(attribute.get());
    attribute->AppendAddedEffect(effect);
    block = BlockAttribute::Create(sender, nullptr, {attribute});
    sender->Add(&SettingBlock::Count, this, "counter");
  }

  // Adds the setting to the effect and returns it.
  template <typename S>
  std::shared_ptr<S> Add(std::shared_ptr<S> setting, const std::string& id) {
    setting->SetBaseInfo(id, id, "");
    effect->AddSetting(setting);
    return setting;
  }

  Effect* Parent() { return effect.get(); }

  std::shared_ptr<EventManager> sender;
  std::shared_ptr<MediaAttribute> attribute;
  std::shared_ptr<Effect> effect;
  std::shared_ptr<BlockAttribute> block;
  int events = 0;

 private:
  static void Count(void* self, std::shared_ptr<EventParams>) { ++static_cast<SettingBlock*>(self)->events; }
};

}  // namespace settingtest
