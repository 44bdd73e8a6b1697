#pragma once
// The base class of every effect object: an ordered list of typed settings, owned by a media
// attribute or by a parent effect. Effect resources create effects of their type. Only what
// the effect settings reach is here so far.
//
// Threads: settings are added while the effect is built; afterwards the list is read only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin_base/EffectSettingBase.h"

template <typename T>
class EffectSetting;
class MediaAttribute;
class BlockAttribute;

class Effect : public std::enable_shared_from_this<Effect> {
 public:
  // resourceName is the uuid text of the effect's resource.
  Effect(const std::string& resourceName, MediaAttribute* parentAttribute);
  Effect(const std::string& resourceName, Effect* parentEffect);
  virtual ~Effect();

  std::shared_ptr<Effect> SharedFromThis();
  std::shared_ptr<Effect> GetParentEffect();
  // The media attribute that holds this effect, or its parent effect's; null when neither.
  std::shared_ptr<MediaAttribute> LockParentAttribute();
  std::shared_ptr<BlockAttribute> GetBlockAttribute();
  std::string GetResourceName() const;
  // The effect's own name, or the resource name while it has none.
  std::string GetName() const;
  void SetName(const std::string& name);

  // Appends a setting; returns its index (truncated to 8 bits).
  uint8_t AddSetting(std::shared_ptr<EffectSettingBase> setting);
  virtual std::vector<std::shared_ptr<EffectSettingBase>> GetSettingList();
  std::shared_ptr<EffectSettingBase> GetSettingById(const std::string& id);
  // The setting at index as EffectSetting<T> (or a class derived from it); null when it holds
  // another value type. Requires index < the number of settings (throws BVException otherwise).
  template <typename T>
  std::shared_ptr<EffectSetting<T>> GetSetting(uint8_t index) {
    return std::dynamic_pointer_cast<EffectSetting<T>>(SettingAt(index));
  }

 private:
  std::shared_ptr<EffectSettingBase> SettingAt(uint8_t index);

  const std::string resourceName_;
  std::string name_;
  MediaAttribute* parentAttribute_ = nullptr;  // not owned
  Effect* parentEffect_ = nullptr;             // not owned
  std::vector<std::shared_ptr<EffectSettingBase>> settings_;
};
