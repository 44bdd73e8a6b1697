#pragma once
// The base class of every effect object: an ordered list of typed settings, owned by a media
// attribute or by a parent effect. Effect resources create effects of their type. Only what
// the effect settings and the AI effect base reach is here so far.
//
// Threads: settings are added while the effect is built; afterwards the list is read only.
// Rendering threads call Render.
// The children change under the effect's lock; callers get copies of the list.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "Base/SerializationBase.h"
#include "plugin_base/EffectSettingBase.h"

template <typename T>
class EffectSetting;
class AttributeEvent;
class BlockAttribute;
class EffectResource;
class MediaAttribute;
class MediaFrame;
class UniversalInfo;
class VideoFrame;

class Effect : public SerializationBase, public std::enable_shared_from_this<Effect> {
 public:
  // resourceName is the uuid text of the effect's resource.
  Effect(const std::string& resourceName, MediaAttribute* parentAttribute);
  Effect(const std::string& resourceName, Effect* parentEffect);
  // An effect of the resource's type; its resource name is the resource's uuid (empty without one).
  Effect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute);
  Effect(std::shared_ptr<EffectResource> resource, Effect* parentEffect);
  ~Effect() override;

  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  std::shared_ptr<Effect> SharedFromThis();
  std::shared_ptr<Effect> GetParentEffect();
  // The media attribute that holds this effect, or its parent effect's; null when neither.
  std::shared_ptr<MediaAttribute> LockParentAttribute();
  std::shared_ptr<BlockAttribute> GetBlockAttribute();
  std::shared_ptr<EffectResource> GetResource() const { return resource_; }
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

  // The effect's JSON form. Not built yet: both throw.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  void Unserialize(const rapidjson::Value& value) override;
  // The effect applied to the input frames on the info's GL device. The base returns the
  // first input as a texture frame.
  virtual std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                             std::vector<std::shared_ptr<MediaFrame>> frames);
  // Resets the settings, the mask and the children; true when anything changed. The event
  // (may be null) collects what the reset affected. Not built yet: throws.
  virtual bool Reset(std::shared_ptr<AttributeEvent> event);
  // A compact JSON form of the current values; the base gives the full serialisation.
  virtual rapidjson::Value SerializeValue(rapidjson::Document& doc);

  // Child effects, in order. A child is made with this effect as its parent effect; any other
  // is refused. A negative position or one past the end appends. (The kinds of child an
  // effect accepts are not checked yet.)
  bool InsertChild(std::shared_ptr<Effect> child, int position);
  std::vector<std::shared_ptr<Effect>> GetChildren();
  // True when the child was listed and is removed.
  bool RemoveChild(std::shared_ptr<Effect> child);

 private:
  std::shared_ptr<EffectSettingBase> SettingAt(uint8_t index);

  const std::string resourceName_;
  std::shared_ptr<EffectResource> resource_;
  std::string name_;
  MediaAttribute* parentAttribute_ = nullptr;  // not owned
  Effect* parentEffect_ = nullptr;             // not owned
  std::vector<std::shared_ptr<EffectSettingBase>> settings_;
  // Guards children_. Taken last: nothing is called while it is held.
  std::recursive_mutex mutex_;
  std::vector<std::shared_ptr<Effect>> children_;
};
