/*
 * Keeps the state of one effect (settings, one optional mask, children and an optional setting
 * group) and walks that tree to save, load, copy, reset and re-time it. An effect finds its block
 * by climbing parent pointers to a media attribute; creating children and making commands depend
 * on that climb. Edits change the effect directly and report success, while the command forms
 * clone it first and wrap the clone in an EffectCopyCmd. One recursive mutex guards the mask and
 * the children, because methods that hold it call others that take it again.
 */
#include "Attribute/Effect.h"

#include <algorithm>
#include <map>

#include "Attribute/BlockAttribute/AttributeCommand.h"
#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/AttributePresetLoader.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Attribute/EffectCopyCmd.h"
#include "Attribute/EffectPreset.h"
#include "Attribute/EffectPresetLoader.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/SettingGroup.h"
#include "Attribute/SettingPreset.h"
#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/EventManager.h"
#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "Decoder/EffectResource.h"
#include "Decoder/VideoFrame.h"
#include "MaskEffect/VideoMaskEffect.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/PlayerColorF.h"
#include "PluginManager/PluginLoad.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/StretchedInfo.h"

namespace {

rapidjson::Value Text(const std::string& text, rapidjson::Document& doc) {
  return rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), doc.GetAllocator());
}

// Marks in event what a changed setting affects.
void MarkSettingChange(AttributeEvent* event, const std::shared_ptr<EffectSettingBase>& setting) {
  // The event is optional. Flags are only raised here, so one event passed through several
  // settings and children gathers the marks of them all.
  if (event == nullptr) return;
  if (setting->IsAffectDataOrgnization()) event->affectDataOrganization = true;
  if (setting->IsAffectTimelineBlock()) event->affectTimelineBlock = true;
}

}  // namespace

Effect::Effect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute)
    : resource(std::move(resource)), parentAttribute(parentAttribute) {}

Effect::Effect(std::shared_ptr<EffectResource> resource, Effect* parentEffect)
    : resource(std::move(resource)), parentEffect(parentEffect) {}

Effect::~Effect() = default;

std::string Effect::GetResourceUuid() const { return resource ? resource->UUIDRef() : std::string(); }

std::string Effect::GetName() const { return uniqueName.empty() ? GetResourceUuid() : uniqueName; }

std::shared_ptr<Effect> Effect::SharedFromThis() { return weak_from_this().lock(); }

// Numbers the effect once; 0 means not numbered yet, and later calls change nothing. The name
// joins the resource UUID, the ancestors' ids from the outermost inward and the own id: number 3
// under parent 2 under root 1 ends in "_1_2_3". The parent must be set before this call, because
// the name is built from it here.
void Effect::AssignId(uint64_t id) {
  if (uniqueId != 0) return;
  uniqueId = id;
  std::vector<const Effect*> ancestors;  // parent first
  for (const Effect* parent = parentEffect; parent != nullptr; parent = parent->parentEffect) {
    ancestors.push_back(parent);
  }
  std::string name = GetResourceUuid() + "_";
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) name += std::to_string((*it)->uniqueId) + "_";
  uniqueName = name + std::to_string(uniqueId);
}

// The first parent wins: once either kind is set, both setters do nothing. Parents are plain
// pointers, so a child does not keep its parent alive.
void Effect::SetParentAttribute(MediaAttribute* attribute) {
  if (parentAttribute == nullptr && parentEffect == nullptr) parentAttribute = attribute;
}

void Effect::SetParentEffect(Effect* effect) {
  if (parentAttribute == nullptr && parentEffect == nullptr) parentEffect = effect;
}

std::shared_ptr<Effect> Effect::GetParentEffect() { return parentEffect ? parentEffect->SharedFromThis() : nullptr; }

// Climbs through the parent effects until one belongs directly to an attribute, so a mask or
// nested child reaches the same attribute as its root. A detached effect gets null.
std::shared_ptr<MediaAttribute> Effect::GetParentAttribute() {
  if (parentAttribute) return parentAttribute->SharedFromThis();
  if (parentEffect) return parentEffect->GetParentAttribute();
  return nullptr;
}

std::shared_ptr<BlockAttribute> Effect::GetBlockAttribute() {
  auto attribute = GetParentAttribute();
  return attribute ? attribute->GetBlockAttribute() : nullptr;
}

std::shared_ptr<IBlockDuration> Effect::GetBlockDuration() {
  auto block = GetBlockAttribute();
  return block ? block->GetBlockDuration() : nullptr;
}

// ---- settings ----

size_t Effect::AddSetting(std::shared_ptr<EffectSettingBase> setting) {
  settings.push_back(std::move(setting));
  return settings.size() - 1;
}

std::shared_ptr<EffectSettingBase> Effect::GetSettingBase(size_t index) {
  if (index >= settings.size()) {
    throw BVException(StringFormat("index >= 0 && index < settings.size() (index %zu, %zu settings)", index,
                                   settings.size()),
                      "GetSetting", __FILE__, __LINE__);
  }
  return settings[index];
}

std::vector<std::shared_ptr<EffectSettingBase>> Effect::GetSettings() { return settings; }

std::shared_ptr<EffectSettingBase> Effect::FindSetting(const std::string& id) {
  for (auto& setting : settings) {
    if (setting && setting->GetId() == id) return setting;
  }
  return nullptr;
}

// Takes the first bool setting that reports itself as the enable switch. Without one, IsEnabled
// answers true for any time and SetEnabled changes nothing and returns false.
std::shared_ptr<EffectSetting<bool>> Effect::GetEnableSetting() {
  for (auto& setting : settings) {
    auto flag = std::dynamic_pointer_cast<EffectSetting<bool>>(setting);
    if (flag && flag->IsEffectEnableSetting()) return flag;
  }
  return nullptr;
}

bool Effect::IsEnabled(const TimeKey& time) {
  auto flag = GetEnableSetting();
  return flag ? flag->GetValue(time) : true;
}

bool Effect::SetEnabled(bool value, const TimeKey& time) {
  auto flag = GetEnableSetting();
  return flag ? flag->SetValue(time, value) : false;
}

// ---- plain virtual defaults ----

std::string Effect::GetTag() { return tag; }
void Effect::SetTag(const std::string& value) { tag = value; }
bool Effect::HandleNamedRequest(const std::string&, void*) { return false; }
bool Effect::IsActive(std::shared_ptr<UniversalInfo>, const TimeKey& time) { return IsEnabled(time); }
bool Effect::ReservedQuery() { return false; }
std::shared_ptr<VideoFrame> Effect::Render(std::shared_ptr<UniversalInfo> info,
                                           std::vector<std::shared_ptr<MediaFrame>> frames) {
  return VideoFrame::FromMediaFrames(info ? info->device : nullptr, frames, false, nullptr);
}
bool Effect::IsSavable() { return false; }
std::string Effect::GetShaderSource(GLDevice*, bool& hasSource) {
  hasSource = false;
  return std::string();
}
void Effect::SaveToFolder(const std::string&, const std::string&) {}
void Effect::LoadFromFolder(const std::string&) {}
rapidjson::Value Effect::SerializeValue(rapidjson::Document& doc) { return Serialize(doc); }

// ---- mask and children ----

bool Effect::SetMaskEffect(std::shared_ptr<Effect> effect) {
  // A null effect removes the mask. A VideoMaskEffect gets its flag before it can be seen through
  // GetMaskEffect; other effect types are taken without one.
  if (auto maskEffect = std::dynamic_pointer_cast<VideoMaskEffect>(effect)) maskEffect->SetMaskFlag(1);
  std::lock_guard<std::recursive_mutex> lock(mutex);
  mask = effect;
  if (mask) {
    mask->SetParentEffect(this);
    // There is a single mask, so its id is the constant 1. The parent is set first because
    // AssignId writes the ancestors' ids into the name.
    mask->AssignId(1);
  }
  return true;
}

// Having no mask is a normal case and gives null, while missing render information throws. The
// device is required only once there is a mask to render.
std::shared_ptr<VideoFrame> Effect::RenderMaskFrame(std::shared_ptr<UniversalInfo> info, const PairF& size) {
  if (!info) throw BVException("universal", "RenderMaskFrame", __FILE__, __LINE__);
  auto maskEffect = GetMaskEffect();
  if (!maskEffect) return nullptr;
  GLDevice* device = info->device;
  if (device == nullptr) throw BVException("universal->device", "RenderMaskFrame", __FILE__, __LINE__);
  auto frame = device->GetTempFrame(size, 2);
  device->Painter()->FBO()->AttachAndDetach(frame, PlayerColorF(1.0f, 1.0f, 1.0f, 1.0f));
  return maskEffect->Render(info, {frame});
}

std::shared_ptr<Effect> Effect::GetMaskEffect() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return mask;
}

// Children need an accepted kind and also a block, because CreateChild makes them with the block's
// duration. The lock is let go before the climb to the block.
bool Effect::CanAddChildren() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (childResources.empty()) return false;
  }
  return GetBlockAttribute() != nullptr;
}

// Hands out a copy of the list, so a caller can walk it without the lock while children are added
// or removed.
std::vector<std::shared_ptr<Effect>> Effect::GetChildren() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return children;
}

std::vector<std::shared_ptr<EffectResource>> Effect::GetChildResources() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return childResources;
}

void Effect::AddChildResource(std::shared_ptr<EffectResource> childResource) {
  if (std::find(childResources.begin(), childResources.end(), childResource) == childResources.end()) {
    childResources.push_back(std::move(childResource));
  }
}

// Adopts a child whose resource UUID is among the accepted ones; a null or foreign child is
// refused and nothing changes. A negative position, or one at or past the end, appends: with three
// children, 1 inserts before the second, and 3 or -1 goes last.
bool Effect::InsertChild(std::shared_ptr<Effect> child, int position) {
  if (!child) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const std::string kind = child->GetResourceUuid();
  bool accepted = std::any_of(childResources.begin(), childResources.end(),
                              [&kind](const std::shared_ptr<EffectResource>& r) { return r && r->UUIDRef() == kind; });
  if (!accepted) return false;
  // The new number is one above the highest sibling: ids 1, 2 and 5 give 6, not the gap 3. A child
  // that brings an id keeps it.
  uint64_t highest = 0;
  for (auto& sibling : children) highest = std::max(highest, sibling->uniqueId);
  child->SetParentEffect(this);
  child->AssignId(highest + 1);
  if (position < 0 || static_cast<size_t>(position) >= children.size()) {
    children.push_back(std::move(child));
  } else {
    children.insert(children.begin() + position, std::move(child));
  }
  return true;
}

// An effect outside a block has no duration to give, so it cannot create children and returns
// null. Null also comes back when the kind is not accepted, and the effect just made is then
// dropped.
std::shared_ptr<Effect> Effect::CreateChild(std::shared_ptr<EffectResource> childResource, int position) {
  if (!childResource) return nullptr;
  auto duration = GetBlockDuration();
  if (!duration) return nullptr;
  auto child = childResource->CreateEffect(duration);
  if (!child) return nullptr;
  return InsertChild(child, position) ? child : nullptr;
}

bool Effect::RemoveChild(std::shared_ptr<Effect> child) {
  // Declared before the lock so that a child released here is destroyed after it.
  std::shared_ptr<Effect> removed;
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto found = std::find(children.begin(), children.end(), child);
  if (found == children.end()) return false;
  removed = std::move(*found);
  children.erase(found);
  return true;
}

// Accepts only a reordering of the present children, compared by pointer; otherwise the old order
// stays. With children A and B, the order A, A passes the first loop and fails in the second,
// which misses B.
bool Effect::SetChildrenOrder(const std::vector<std::shared_ptr<Effect>>& order) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (order.size() != children.size()) return false;
  for (auto& child : order) {
    if (std::find(children.begin(), children.end(), child) == children.end()) return false;
  }
  // Equal lengths and every entry present could still repeat one child and drop another.
  for (auto& child : children) {
    if (std::find(order.begin(), order.end(), child) == order.end()) return false;
  }
  children = order;
  return true;
}

// ---- JSON ----

rapidjson::Value Effect::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  rapidjson::Value settingValues(rapidjson::kObjectType);
  for (auto& setting : settings) {
    settingValues.AddMember(Text(setting->GetId(), doc), setting->Serialize(doc), allocator);
  }
  object.AddMember("settings", settingValues, allocator);
  rapidjson::Value childValues(rapidjson::kArrayType);
  for (auto& child : GetChildren()) {
    rapidjson::Value childJson = child->Serialize(doc);
    // A child that serializes to null is left out and so does not come back on loading.
    if (childJson.IsNull()) continue;
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("Resource", Text(child->GetResourceUuid(), doc), allocator);
    entry.AddMember("Effect", childJson, allocator);
    childValues.PushBack(entry, allocator);
  }
  object.AddMember("children", childValues, allocator);
  if (settingGroup) object.AddMember("SettingGroupValue", settingGroup->Serialize(doc), allocator);
  return object;
}

// Reads what Serialize writes; without both "settings" and "children" nothing is touched. Settings
// are matched by id, so unknown ids are skipped and a setting absent from the JSON keeps its
// value. The children are replaced, and an entry is used only if its resource is an accepted kind
// and the block can be reached to create it.
void Effect::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject() || !value.HasMember("settings") || !value.HasMember("children")) return;
  const rapidjson::Value& settingValues = value["settings"];
  if (!settingValues.IsObject()) return;
  for (auto member = settingValues.MemberBegin(); member != settingValues.MemberEnd(); ++member) {
    std::string id(member->name.GetString(), member->name.GetStringLength());
    if (id.empty()) continue;
    if (auto setting = FindSetting(id)) setting->Unserialize(member->value);
  }
  auto childKinds = GetChildResources();
  {
    // The mutex has to be recursive here, since CreateChild takes it again through InsertChild.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    children.clear();
    if (!childKinds.empty()) {
      const rapidjson::Value& childValues = value["children"];
      if (!childValues.IsArray()) return;  // the group state is not read either
      for (const auto& element : childValues.GetArray()) {
        if (!element.IsObject() || !element.HasMember("Resource") || !element.HasMember("Effect")) continue;
        if (!element["Resource"].IsString()) continue;
        std::string kind = element["Resource"].GetString();
        auto found = std::find_if(childKinds.begin(), childKinds.end(),
                                  [&kind](const std::shared_ptr<EffectResource>& r) { return r && r->UUIDRef() == kind; });
        if (found == childKinds.end()) continue;
        if (auto child = CreateChild(*found, -1)) child->Unserialize(element["Effect"]);
      }
    }
  }
  // The group state is optional on both sides: it is read only if the JSON holds it and the effect
  // has a group.
  auto groupValue = value.FindMember("SettingGroupValue");
  if (groupValue != value.MemberEnd() && settingGroup) settingGroup->Unserialize(groupValue->value);
}

// ---- state copies ----

bool Effect::Reset(std::shared_ptr<AttributeEvent> event) {
  // Resets the settings, removes the mask and goes back to the first child, itself reset: of three
  // children one stays. Dropping a mask or surplus children counts as a change even when no
  // setting moved, so ResetCmd makes a command for it.
  bool changed = false;
  for (auto& setting : settings) {
    if (setting->Reset()) {
      changed = true;
      MarkSettingChange(event.get(), setting);
    }
  }
  if (GetMaskEffect()) {
    changed = true;
    SetMaskEffect(nullptr);
  }
  for (auto& child : GetChildren()) {
    if (child->Reset(event)) changed = true;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (children.size() > 1) {
    changed = true;
    children.resize(1);
  }
  return changed;
}

// Guards both copies: a null source, or one with another resource UUID, throws before anything is
// changed.
void Effect::RequireSameKind(const std::shared_ptr<Effect>& source, const char* function) const {
  if (!source || source->GetResourceUuid() != GetResourceUuid()) {
    throw BVException("copy between effects of different kinds: " + GetResourceUuid() + " from " +
                          (source ? source->GetResourceUuid() : std::string("null")),
                      function, __FILE__, __LINE__);
  }
}

// Takes over the source's settings, mask, children, group state, tag, title and visibility, but
// leaves the parent links alone. The result is true even when the source is this effect, so it
// does not tell whether anything differed.
bool Effect::Copy(std::shared_ptr<Effect> source) {
  RequireSameKind(source, "Copy");
  if (source.get() == this) return true;
  visible = source->visible;
  title = source->title;
  // An effect without a number takes the source's id and name; one that already has a number keeps
  // its own.
  if (uniqueId == 0 && source->uniqueId != 0) {
    uniqueId = source->uniqueId;
    uniqueName = source->uniqueName;
  }

  // The same ids in the same order allow copying into the existing setting objects, so pointers
  // held to them stay valid. Otherwise the list is rebuilt from clones that belong to this effect.
  bool sameIds = settings.size() == source->settings.size();
  for (size_t i = 0; sameIds && i < settings.size(); ++i) {
    sameIds = settings[i]->GetId() == source->settings[i]->GetId();
  }
  if (sameIds) {
    for (size_t i = 0; i < settings.size(); ++i) settings[i]->Copy(source->settings[i]);
  } else {
    settings.clear();
    for (auto& setting : source->settings) settings.push_back(setting->Clone(this));
  }

  auto sourceMask = source->GetMaskEffect();
  auto ownMask = GetMaskEffect();
  if (!sourceMask) {
    SetMaskEffect(nullptr);
  } else if (ownMask) {
    ownMask->Copy(sourceMask);
  } else {
    // Cloned without a parent, because a parent once set cannot be replaced and SetMaskEffect has
    // to link the clone to this effect.
    SetMaskEffect(sourceMask->Clone(nullptr));
  }

  auto sourceChildren = source->GetChildren();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    children.clear();
    // InsertChild checks the kind, so a source child that this effect does not accept is left out.
    // Appending keeps the source's order.
    for (auto& child : sourceChildren) InsertChild(child->Clone(nullptr), -1);
  }
  if (settingGroup) settingGroup->CopyState(source->GetSettingGroup());
  tag = source->tag;
  return true;
}

// Carries values over, possibly from another block: settings are paired by id whatever their
// position, and the source's block duration goes along to settings, mask and children. Unlike
// Copy, it leaves the own id, title, tag and visibility alone. Copying from itself returns false.
bool Effect::ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) {
  RequireSameKind(source, "ValueCopy");
  if (source.get() == this) return false;
  bool changed = false;
  for (auto& from : source->GetSettings()) {
    for (auto& to : settings) {
      if (to->GetId() == from->GetId() && to->ValueCopy(from, sourceDuration)) changed = true;
    }
  }

  // Mask, children and group count as changes too: the command forms return null on false,
  // and a change without its command could not be undone.
  auto duration = GetBlockDuration();
  auto sourceMask = source->GetMaskEffect();
  auto ownMask = GetMaskEffect();
  if (!sourceMask) {
    if (ownMask) changed = true;
    SetMaskEffect(nullptr);
  } else if (ownMask) {
    if (ownMask->ValueCopy(sourceMask, sourceDuration)) changed = true;
  } else if (auto maskResource = sourceMask->GetResource()) {
    // The new mask is made for this block's duration, not the source's. It is linked before it is
    // filled, because its own ValueCopy looks up the block duration through its parents.
    if (auto made = maskResource->CreateEffect(duration)) {
      SetMaskEffect(made);
      made->ValueCopy(sourceMask, sourceDuration);
      changed = true;
    }
  }

  auto sourceChildren = source->GetChildren();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The children are made anew, so any child before or after is a change.
    if (!children.empty()) changed = true;
    children.clear();
    for (auto& from : sourceChildren) {
      // A child is made from the source child's resource and inserted before its values are
      // copied, for the same reason as the mask; one that cannot be made is skipped.
      if (auto child = CreateChild(from->GetResource(), -1)) {
        child->ValueCopy(from, sourceDuration);
        changed = true;
      }
    }
  }
  // CopyState is called whatever changed already holds; testing changed first would skip the
  // group's copy after an earlier change.
  if (settingGroup && settingGroup->CopyState(source->GetSettingGroup())) changed = true;
  return changed;
}

// ---- block time edits ----

void Effect::BlockCut(const CutInfo& fileCut, const CutInfo& blockCut) {
  // A setting is cut on the time line it counts in, so the caller gives the cut twice, in file
  // time and in source-block time. Settings with another reference stay as they are. Both cuts are
  // passed on, since the mask and the children can hold settings of either kind.
  for (auto& setting : settings) {
    const TIME_REFERENCE reference = setting->GetTimeReference();
    if (reference == REFERENCE_FILE_TIME) {
      setting->BlockCut(fileCut);
    } else if (reference == REFERENCE_SOURCE_BLOCK_TIME) {
      setting->BlockCut(blockCut);
    }
  }
  if (auto ownMask = GetMaskEffect()) ownMask->BlockCut(fileCut, blockCut);
  for (auto& child : GetChildren()) child->BlockCut(fileCut, blockCut);
}

void Effect::BlockStretch(const StretchedInfoVec& fileTimeStretch, const StretchedInfoVec& blockTimeStretch) {
  for (auto& setting : settings) {
    const TIME_REFERENCE reference = setting->GetTimeReference();
    // An empty list leaves the settings of that time line alone. Both lists still go on to the
    // mask and the children, which make the same test.
    if (reference == REFERENCE_FILE_TIME && !fileTimeStretch.infos.empty()) {
      setting->BlockStretch(fileTimeStretch);
    } else if (reference == REFERENCE_SOURCE_BLOCK_TIME && !blockTimeStretch.infos.empty()) {
      setting->BlockStretch(blockTimeStretch);
    }
  }
  if (auto ownMask = GetMaskEffect()) ownMask->BlockStretch(fileTimeStretch, blockTimeStretch);
  for (auto& child : GetChildren()) child->BlockStretch(fileTimeStretch, blockTimeStretch);
}

void Effect::SetSettingsDuration(const TimeKey& fileTimeDuration, const TimeKey& blockTimeDuration) {
  // With durations 5000 and 8000, a file-time setting gets 5000 and a source-block setting gets
  // 8000.
  for (auto& setting : settings) {
    const TIME_REFERENCE reference = setting->GetTimeReference();
    if (reference == REFERENCE_FILE_TIME) {
      setting->ResetDuration(fileTimeDuration);
    } else if (reference == REFERENCE_SOURCE_BLOCK_TIME) {
      setting->ResetDuration(blockTimeDuration);
    }
  }
  if (auto ownMask = GetMaskEffect()) ownMask->SetSettingsDuration(fileTimeDuration, blockTimeDuration);
  for (auto& child : GetChildren()) child->SetSettingsDuration(fileTimeDuration, blockTimeDuration);
}

// ---- setting groups ----

std::shared_ptr<SettingGroup> Effect::CreateSettingGroup(int32_t kind, const std::string& name) {
  return std::make_shared<SettingGroup>(kind, name);
}

void Effect::AddItemToGroup(const std::shared_ptr<SettingGroup>& group, std::shared_ptr<SettingItem> item) {
  group->AddItem(std::move(item));
}

void Effect::AddSettingToGroup(const std::shared_ptr<SettingGroup>& group,
                               const std::shared_ptr<EffectSettingBase>& setting) {
  auto item = std::make_shared<SettingItem>();
  // The item takes the setting's id as its name at this moment, so the id must be set before the
  // setting is grouped.
  item->SetName(setting->GetId());
  group->AddItem(item);
}

void Effect::AddNoneItem(const std::shared_ptr<SettingGroup>& group) {
  // An empty choice is offered only in an exclusive group; for another kind the call does nothing.
  if (group->GetKind() != SettingGroup::kExclusive) return;
  auto item = std::make_shared<SettingItem>();
  item->SetName("None");
  group->AddItem(item);
}

// ---- presets ----

AttributePresetLoader* Effect::GetPresetLoader(const std::string& name, const std::string& builtinRoot,
                                               const std::string& userRoot) {
  // Finds the loader registered under "kind/uuid" or registers one. Registering needs the name and
  // both roots; with one of them empty the call is a plain lookup. Null means that presets are
  // off, the effect has no attribute, a key part was refused, or no loader is registered yet.
  if (!presetEnabled) return nullptr;
  auto attribute = GetParentAttribute();
  if (!attribute) return nullptr;
  const std::string kind = attribute->GetName();
  const std::string uuid = GetResourceUuid();
  // The key names the loader's sub-folders: neither part may lead out of the preset folders.
  if (!IsPluginFileName(kind) || !IsPluginFileName(uuid)) return nullptr;
  const std::string key = kind + "/" + uuid;
  AttributePresetLoader* loader = AttributePresetLoader::GetLoader(key);
  if (!loader && !name.empty() && !builtinRoot.empty() && !userRoot.empty()) {
    loader = AttributePresetLoader::RegisterLoader(key,
                                                   std::make_unique<EffectPresetLoader>(name, builtinRoot, userRoot, key));
  }
  return loader;
}

PluginItemRoot* Effect::GetPresetRoot(const std::string& name, const std::string& builtinRoot,
                                      const std::string& userRoot) {
  AttributePresetLoader* loader = GetPresetLoader(name, builtinRoot, userRoot);
  return loader ? loader->GetRoot() : nullptr;
}

std::unique_ptr<AttributePreset> Effect::CreatePreset(const PresetInfo& range) {
  auto preset = std::make_unique<EffectPreset>("");
  preset->mUuid = GenerateUUID();
  // ApplyPreset compares this name with the effect's resource UUID, so a preset fits only effects
  // of the same resource.
  preset->mName = GetResourceUuid();
  rapidjson::Document& doc = preset->GetDocument();
  rapidjson::Value object(rapidjson::kObjectType);
  for (auto& setting : GetSettings()) {
    PresetInfo info = range;  // a setting may move the range it is given
    object.AddMember(Text(setting->GetId(), doc), setting->PresetSerialize(doc, info), doc.GetAllocator());
  }
  preset->SetValue(object);
  return preset;
}

bool Effect::SaveAsPreset(const std::string& title, const std::string& icon, const PresetInfo& range,
                          const std::string& category, const std::string& name) {
  // Empty arguments make this a lookup, so saving works only after a loader for this kind was
  // registered by a call with a name and both roots; until then it returns false.
  AttributePresetLoader* loader = GetPresetLoader("", "", "");
  if (!loader) return false;
  auto preset = CreatePreset(range);
  if (!preset) return false;
  preset->mTitle = title;
  preset->mIcon = icon;
  return loader->SavePresetItem(preset.release(), category, name);
}

bool Effect::ApplyPreset(AttributePreset* preset, const TimeKey& start, const TimeKey& end,
                         std::shared_ptr<AttributeEvent> event) {
  auto* effectPreset = dynamic_cast<EffectPreset*>(preset);
  if (!effectPreset || !resource || effectPreset->mName != GetResourceUuid()) return false;
  auto duration = GetBlockDuration();
  if (!duration) return false;
  const TimeKey fileStart = duration->BlockToFile(start);
  // An end that is not after the start, such as 2000 and 2000, gives -1 as the file end instead of
  // a converted time. File-time settings get the converted pair, the others the block times as
  // passed.
  const TimeKey fileEnd = end > start ? duration->BlockToFile(end) : TimeKey(-1.0);

  auto& settingPresets = effectPreset->GetSettingPresets();
  const rapidjson::Value& value = effectPreset->GetValue();
  // The preset's JSON is split into one entry per member on first use and kept in the preset, so a
  // later apply goes straight to the matching.
  if (settingPresets.empty() && value.IsObject()) {
    for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
      auto settingPreset = std::make_unique<SettingPreset>("");
      settingPreset->mName.assign(member->name.GetString(), member->name.GetStringLength());
      settingPreset->SetValue(member->value);
      settingPresets.push_back(std::move(settingPreset));
    }
  }

  bool changed = false;
  for (auto& setting : GetSettings()) {
    const std::string id = setting->GetId();
    const bool fileTime = setting->GetTimeReference() == REFERENCE_FILE_TIME;
    for (auto& settingPreset : settingPresets) {
      // An entry without a setting of that id is ignored, and a setting without an entry keeps its
      // value.
      if (settingPreset->mName != id) continue;
      bool applied = fileTime ? setting->ApplyPreset(settingPreset.get(), fileStart, fileEnd)
                              : setting->ApplyPreset(settingPreset.get(), start, end);
      if (applied) {
        changed = true;
        MarkSettingChange(event.get(), setting);
      }
    }
  }
  return changed;
}

// ---- commands ----

void Effect::RequireBlock(const char* function) {
  // The command forms call this first, so a detached effect throws before anything is cloned or
  // changed.
  if (!GetBlockAttribute()) {
    throw BVException("an effect command needs an effect that belongs to a block: " + GetName(), function, __FILE__,
                      __LINE__);
  }
}

std::shared_ptr<AttributeEvent> Effect::MakeEffectEvent() {
  auto event = std::make_shared<AttributeEvent>();
  event->SetEffect(SharedFromThis());
  return event;
}

std::shared_ptr<AttributeCommand> Effect::MakeCopyCommand(std::shared_ptr<AttributeEvent> event,
                                                          std::shared_ptr<Effect> snapshot,
                                                          const std::string& reason) {
  auto attribute = GetParentAttribute();
  auto manager = attribute ? attribute->GetEventManager() : nullptr;
  return std::make_shared<EffectCopyCmd>(manager, event, SharedFromThis(), snapshot, reason);
}

std::shared_ptr<AttributeCommand> Effect::ResetCmd() {
  RequireBlock("Reset");
  auto event = MakeEffectEvent();
  // The snapshot has to come before the edit, as it is the record of the old state. The event goes
  // into Reset so that changed settings can mark it; when nothing changed, both are dropped and
  // null is returned.
  auto snapshot = Clone(nullptr);
  if (!Reset(event)) return nullptr;
  return MakeCopyCommand(event, snapshot, "Effect::Reset");
}

std::shared_ptr<AttributeCommand> Effect::CopyCmd(std::shared_ptr<Effect> source) {
  RequireBlock("Copy");
  auto event = MakeEffectEvent();
  auto snapshot = Clone(nullptr);
  // Copy returns true whenever it does not throw, so this yields a command even if the two effects
  // were already equal.
  if (!Copy(std::move(source))) return nullptr;
  return MakeCopyCommand(event, snapshot, "Effect::Copy");
}

std::shared_ptr<AttributeCommand> Effect::ValueCopyCmd(std::shared_ptr<Effect> source,
                                                       std::shared_ptr<IBlockDuration> sourceDuration) {
  RequireBlock("ValueCopy");
  auto event = MakeEffectEvent();
  auto snapshot = Clone(nullptr);
  if (!ValueCopy(std::move(source), std::move(sourceDuration))) return nullptr;
  return MakeCopyCommand(event, snapshot, "Effect::ValueCopy");
}

std::shared_ptr<AttributeCommand> Effect::ApplyPresetCmd(AttributePreset* preset, const TimeKey& start,
                                                         const TimeKey& end) {
  RequireBlock("ApplyPreset");
  auto event = MakeEffectEvent();
  auto snapshot = Clone(nullptr);
  if (!ApplyPreset(preset, start, end, event)) return nullptr;
  return MakeCopyCommand(event, snapshot, "Effect::ApplyPreset");
}

std::shared_ptr<AttributeCommand> Effect::AddChildEffect(std::shared_ptr<EffectResource> childResource,
                                                         std::shared_ptr<Effect>& child, int position) {
  RequireBlock("AddChildEffect");
  auto snapshot = Clone(nullptr);
  // The child parameter is an output: it is set to the new effect, or to null when none could be
  // made, and then there is no command either.
  child = CreateChild(std::move(childResource), position);
  if (!child) return nullptr;
  return MakeCopyCommand(MakeEffectEvent(), snapshot, "Effect::AddChildEffect");
}

std::shared_ptr<AttributeCommand> Effect::RemoveChildEffect(std::shared_ptr<Effect> child) {
  RequireBlock("RemoveChildEffect");
  auto event = MakeEffectEvent();
  auto snapshot = Clone(nullptr);
  if (!RemoveChild(std::move(child))) return nullptr;
  return MakeCopyCommand(event, snapshot, "Effect::RemoveChildEffect");
}

std::shared_ptr<AttributeCommand> Effect::ReorderChildEffects(const std::vector<std::shared_ptr<Effect>>& order) {
  RequireBlock("ReorderChildEffects");
  auto event = MakeEffectEvent();
  auto snapshot = Clone(nullptr);
  if (!SetChildrenOrder(order)) return nullptr;
  return MakeCopyCommand(event, snapshot, "Effect::ReorderChildEffects");
}

// Opens an edit that ends as one command: the state is cloned here, the settings may then change
// many times, and EndContinuousSetting closes it.
void Effect::BeginContinuousSetting(const std::string& reason) {
  RequireBlock("BeginContinuousSetting");
  std::shared_ptr<Effect> snapshot;
  if (pendingCommand) {
    const std::string pendingReason = pendingCommand->Reason();
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Last continous setting is not finished: %s, new: %s",
             pendingReason.c_str(), reason.c_str());
    // An edit still open hands its snapshot on, so the new command starts from where the first one
    // began: with value 1 at the first call, 5 at the second and 7 at the end, the kept state
    // holds 1, not 5.
    snapshot = pendingCommand->GetSnapshot();
  } else {
    snapshot = Clone(nullptr);
  }
  auto attribute = GetParentAttribute();
  pendingCommand = std::make_shared<EffectCopyCmd>(attribute ? attribute->GetEventManager() : nullptr,
                                                   MakeEffectEvent(), SharedFromThis(), snapshot, reason);
}

std::shared_ptr<AttributeCommand> Effect::EndContinuousSetting(bool commit) {
  if (!pendingCommand) return nullptr;
  // The member is emptied before Unexecute runs, so the edit already counts as closed for whatever
  // that call sets off.
  std::shared_ptr<EffectCopyCmd> command = std::move(pendingCommand);
  pendingCommand.reset();
  if (commit) return command;
  command->Unexecute();
  return nullptr;
}

// Sends the event without making a command, so this call adds nothing to undo. A detached effect,
// or one whose attribute has no event manager, sends nothing.
void Effect::NotifyChanged() {
  auto attribute = GetParentAttribute();
  auto manager = attribute ? attribute->GetEventManager() : nullptr;
  if (!manager) return;
  auto event = std::make_shared<AttributeEvent>();
  event->SetEffect(SharedFromThis());
  manager->Send(event);
}
