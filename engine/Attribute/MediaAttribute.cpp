/*
 * Keeps a block media's effects in a map of lists by type and moves whole states in and out of it.
 * The constructors number the effects; the effect names that JSON and Copy match on build on those
 * numbers, while ValueCopy and presets match on the resource uuid. Copy and ValueCopy read from a
 * second attribute, and Unserialize and ApplyPreset look up effects that exist already and hand
 * them their part. Code that may run beside other threads takes the recursive mutex first and
 * works on copies of the lists where it can. The selected stream travels with Copy and the JSON
 * forms, and its file handle is opened on demand.
 */
#include "Attribute/MediaAttribute.h"

#include <algorithm>
#include <unordered_map>

#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/AttributePresetLoader.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Attribute/CopyMeidaAttributeCmd.h"
#include "Attribute/Effect.h"
#include "Attribute/EffectPreset.h"
#include "Attribute/MediaAttributePreset.h"
#include "Attribute/MediaAttributePresetLoader.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "Decoder/EffectResource.h"
#include "Decoder/FileHandle.h"
#include "Decoder/Resource.h"
#include "Decoder/Stream.h"
#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginLoad.h"

namespace {

// The largest uint32_t, written as the index when no stream is selected. SelectStreamByIndex never
// matches it, so reading it back gives no selection again.
constexpr uint32_t kNoStream = 4294967295u;

// Copies the characters into the document's allocator, so a temporary such as the result of
// GetName() may go right after the call. The explicit size keeps names with embedded zero
// characters whole.
rapidjson::Value Text(const std::string& text, rapidjson::Document& doc) {
  return rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), doc.GetAllocator());
}

uint32_t StreamIndexOf(const std::shared_ptr<Stream>& stream) {
  return stream ? static_cast<uint32_t>(stream->Index()) : kNoStream;
}

}  // namespace

// The parameters hide the members of the same name and are moved from here, so the body must not
// use resource or stream. No shared_ptr holds the object yet, which is why the effects are handed
// the plain this pointer.
MediaAttribute::MediaAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectMap lists,
                               BlockAttribute* owner)
    : resource(std::move(resource)), stream(std::move(stream)), blockAttribute(owner) {
  // One count runs across all lists: with A and B in the first list and another A in the second,
  // the ids are A 1, B 1, A 2. Counting starts at 1, which leaves 0 free to mean any id in
  // FindEffect and GetEffect.
  std::unordered_map<std::string, uint64_t> counts;  // per resource uuid
  for (auto& [type, list] : lists) {
    for (auto& effect : list) {
      effect->SetParentAttribute(this);
      uint64_t& count = counts[effect->GetResourceUuid()];
      effect->AssignId(++count);
    }
  }
  effects = std::move(lists);
}

MediaAttribute::MediaAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectList list,
                               BlockAttribute* owner)
    : resource(std::move(resource)), stream(std::move(stream)), blockAttribute(owner) {
  // Numbered per resource as from a map: a shared id would give effects one unique name,
  // and their saved values would collide.
  std::unordered_map<std::string, uint64_t> counts;  // per resource uuid
  for (auto& effect : list) {
    effect->SetParentAttribute(this);
    uint64_t& count = counts[effect->GetResourceUuid()];
    effect->AssignId(++count);
  }
  effects[kAttributeEffectBase] = std::move(list);
}

MediaAttribute::~MediaAttribute() = default;

// Lets the GetEffect template in the header compare ids although Effect is only forward declared
// there.
uint64_t MediaAttribute::EffectId(const std::shared_ptr<Effect>& effect) { return effect->GetUniqueId(); }

// ---- names, owner, streams ----

void MediaAttribute::SetNames(const std::string& first, const std::string& second, const std::string& third) {
  name = first;
  secondName = second;
  thirdName = third;
}

// Moving to another owner takes two calls, null first. A call with a new owner while one is set
// leaves the old link in place and reports nothing.
void MediaAttribute::SetBlockAttribute(BlockAttribute* owner) {
  // A null owner clears the link, so that a block attribute that goes leaves no dangling one.
  if (owner == nullptr || blockAttribute == nullptr) blockAttribute = owner;
}

// Turns the plain back pointer into a shared one. The result is also null while no shared_ptr
// holds the owner, for example during its construction or destruction, so callers check it even
// when an owner was set.
std::shared_ptr<BlockAttribute> MediaAttribute::GetBlockAttribute() {
  return blockAttribute ? blockAttribute->weak_from_this().lock() : nullptr;
}

std::shared_ptr<EventManager> MediaAttribute::GetEventManager() {
  auto owner = GetBlockAttribute();
  return owner ? owner->GetEventManager() : nullptr;
}

// True means that the selection is accepted, not that it changed. The cached file handle is left
// alone; GetFileHandle notices the other stream by itself.
bool MediaAttribute::SetStream(std::shared_ptr<Stream> selected) {
  if (selected && std::find(streams.begin(), streams.end(), selected) == streams.end()) return false;
  // The stream in use is left unwritten: a player's threads may be reading it.
  if (stream != selected) stream = std::move(selected);
  return true;
}

bool MediaAttribute::IsMediaStream() const { return stream && stream->IsAVStream(); }

std::shared_ptr<FileHandle> MediaAttribute::GetFileHandle(int64_t key) {
  if (!resource || !stream) return nullptr;
  // The handle is reused only for the same stream and key: two calls with key 5 share one handle,
  // and a call with key 6 opens another. A null handle is not kept as a result, so the next call
  // tries again.
  if (!fileHandle || fileHandle->GetStream() != stream || key != handleKey) {
    fileHandle = resource->CreateFileHandle(stream->Index());
    handleKey = key;
  }
  auto owner = GetBlockAttribute();
  if (!owner || !owner->GetBlockDuration()) {
    throw BVException("parent && parent->GetBlockDuration()", "GetFileHandle", __FILE__, __LINE__);
  }
  return fileHandle;
}

// Matches the stream's own Index(), not its place in streams. The old selection is dropped first,
// so an unknown index ends with no stream rather than the previous one.
void MediaAttribute::SelectStreamByIndex(uint32_t index) {
  stream.reset();
  for (auto& candidate : streams) {
    // The last test matters for a stream whose Index() is -1: the cast makes that 4294967295,
    // which must keep meaning no stream.
    if (candidate && StreamIndexOf(candidate) == index && index != kNoStream) {
      stream = candidate;
      return;
    }
  }
}

// ---- effect lists ----

EffectList MediaAttribute::GetEffectsByType(AttributeEffectType type) {
  // An export's threads ask (and a missing list is added) while the window copies the same
  // attribute: under the lock the copy takes.
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // operator[] adds an empty list for a type not in the map, which is a write and needs the lock.
  // The returned copy is made before the lock is released.
  return effects[type];
}

// Lists hidden effects too, unlike GetAllEffects. Every type in the range gets a list on the way,
// so SerializeType afterwards writes at least "StreamIndex" for it instead of an empty object.
EffectList MediaAttribute::GetEffectsInOrder() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  EffectList all;
  for (int type = kAttributeEffectBase; type <= kAttributeEffectComposite; ++type) {
    const EffectList& list = effects[static_cast<AttributeEffectType>(type)];
    all.insert(all.end(), list.begin(), list.end());
  }
  return all;
}

EffectList MediaAttribute::GetAllEffects() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  EffectList all;
  ForEachEffect([&all](const std::shared_ptr<Effect>& effect) {
    if (effect->IsVisible()) all.push_back(effect);
  });
  return all;
}

namespace {

// Hiding an effect leaves out only the effect itself: its mask and children are still walked, so a
// visible child of a hidden parent is listed. The mask comes before the children. The links must
// form a tree, as nothing else ends the recursion.
void WalkRecursive(const std::shared_ptr<Effect>& effect, EffectList& out) {
  if (effect->IsVisible()) out.push_back(effect);
  if (auto mask = effect->GetMaskEffect()) WalkRecursive(mask, out);
  for (auto& child : effect->GetChildren()) WalkRecursive(child, out);
}

}  // namespace

EffectList MediaAttribute::GetAllEffectsRecursive() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  EffectList all;
  ForEachEffect([&all](const std::shared_ptr<Effect>& effect) { WalkRecursive(effect, all); });
  return all;
}

// The result is a list of its own that shares the effects: changing an effect through it changes
// this attribute, adding to or removing from it does not.
EffectList MediaAttribute::GetFixedEffects() {
  EffectList fixed;
  for (auto& [type, list] : effects) {
    if (type != kAttributeEffectAdded) fixed.insert(fixed.end(), list.begin(), list.end());
  }
  return fixed;
}

EffectList& MediaAttribute::GetAddedEffects() {
  // A missing list is added under the lock that another thread's walk of the lists holds.
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // The reference stays valid after the lock is released, since map entries do not move when
  // others are added. A caller that must keep other threads out while using the list holds the
  // mutex itself, as RemoveAddedEffect does.
  return effects[kAttributeEffectAdded];
}

// Ids are taken from the added list only, and gaps are not filled: with ids 1 and 4 of the same
// resource present, the new effect is assigned 5. The first one of a resource is assigned 1.
void MediaAttribute::AppendAddedEffect(std::shared_ptr<Effect> effect) {
  EffectList& added = GetAddedEffects();
  const std::string uuid = effect->GetResourceUuid();
  uint64_t highest = 0;
  for (auto& other : added) {
    if (other->GetResourceUuid() == uuid) highest = std::max(highest, other->GetUniqueId());
  }
  effect->SetParentAttribute(this);
  effect->AssignId(highest + 1);
  added.push_back(std::move(effect));
}

// ---- lookups ----

std::shared_ptr<Effect> MediaAttribute::FindEffect(const std::string& resourceUuid, uint64_t id) {
  // Searches the top level of the lists only; masks and children are reached by FindEffectByName.
  // With ids 1 and 2 present, id 0 gives the first effect, 2 the second and 7 none, unless the
  // effect is single-instance, where the id is ignored.
  for (auto& effect : GetAllEffects()) {
    if (effect->GetResourceUuid() != resourceUuid) continue;
    if (effect->IsSingleInstance() || id == 0 || effect->GetUniqueId() == id) return effect;
  }
  return nullptr;
}

// The walk covers masks and children as well, so Unserialize can restore nested effects by name.
// Hidden effects are not found.
std::shared_ptr<Effect> MediaAttribute::FindEffectByName(const std::string& effectName) {
  for (auto& effect : GetAllEffectsRecursive()) {
    if (effect->GetName() == effectName) return effect;
  }
  return nullptr;
}

AttributeEffectType MediaAttribute::GetEffectType(const std::string& resourceUuid) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  for (auto& [type, list] : effects) {
    for (auto& effect : list) {
      if (effect->GetResourceUuid() == resourceUuid) return type;
    }
  }
  // An unknown resource gives the same answer as an added effect, so the result does not prove
  // that the effect is present.
  return kAttributeEffectAdded;
}

bool MediaAttribute::HasAddedEffect(const std::string& effectName) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  for (auto& effect : GetAddedEffects()) {
    if (effect->GetName() == effectName) return true;
  }
  return false;
}

// The index may be null when only the answer matters, and it is left unwritten when the name is
// not found.
bool MediaAttribute::IndexOfAddedEffect(const std::string& effectName, int* index) {
  EffectList& added = GetAddedEffects();
  for (size_t i = 0; i < added.size(); ++i) {
    if (added[i]->GetName() == effectName) {
      if (index) *index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

bool MediaAttribute::RemoveAddedEffect(const std::string& effectName) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  EffectList& added = GetAddedEffects();
  auto found = std::find_if(added.begin(), added.end(),
                            [&effectName](const std::shared_ptr<Effect>& e) { return e->GetName() == effectName; });
  if (found == added.end()) return false;
  added.erase(found);
  return true;
}

int MediaAttribute::MoveAddedEffect(const std::string& effectName, int places) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  int from = 0;
  if (!IndexOfAddedEffect(effectName, &from)) return 0;
  EffectList& added = GetAddedEffects();
  const long last = static_cast<long>(added.size()) - 1;
  // Found means that the list is not empty, so last is at least 0 and the clamp range is valid.
  // With four effects and from 1, places 5 gives to 3 and a result of 2; places -9 gives to 0 and
  // a result of -1.
  const int to = static_cast<int>(std::clamp(static_cast<long>(from) + places, 0L, last));
  auto effect = added[static_cast<size_t>(from)];
  added.erase(added.begin() + from);
  // The target counts places in the finished list. Moving B by 2 in A B C D first leaves A C D,
  // and inserting at 3, now the end, gives A C D B.
  added.insert(added.begin() + to, effect);
  return to - from;
}

// ---- whole states ----

bool MediaAttribute::Copy(std::shared_ptr<MediaAttribute> other) {
  // Copying from itself succeeds with nothing to do; a null source fails.
  if (!other || other.get() == this) return other != nullptr;
  // The other's lists, taken under its lock and read only from this copy: its export and its
  // preview may be asking them on their own threads.
  // Not held while the effects copy themselves, which take their own locks and, under those,
  // their attribute's (a window edit does).
  EffectMap theirs;
  {
    std::lock_guard<std::recursive_mutex> lock(other->mutex);
    theirs = other->effects;
  }
  // Every refusal comes before any change: a refused copy has no command to undo it.
  if (resource) {
    // Two Resource objects with the same uuid count as the same resource, and this attribute then
    // keeps its own object. An attribute without a resource accepts any source and takes over its
    // resource below.
    const auto& otherResource = other->resource;
    if (otherResource != resource && (!otherResource || otherResource->UUIDRef() != resource->UUIDRef())) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Copy MediaAttribute with different res");
      return false;
    }
  }
  // Fixed lists that are not empty must match the other's in length.
  for (auto& [type, list] : theirs) {
    // The added list is rebuilt by name, so its length may differ. Only types the other has are
    // checked and copied; a list that only this attribute has stays as it is.
    if (type == kAttributeEffectAdded) continue;
    auto own = effects.find(type);
    if (own != effects.end() && !own->second.empty() && own->second.size() != list.size()) {
      LogPrint(LOG_ERR, __FILE__, __LINE__, "Copy MediaAttribute with different effect lists");
      return false;
    }
  }
  SetNames(other->name, other->secondName, other->thirdName);
  if (!resource) resource = other->resource;
  // Only the selection is taken; the list of selectable streams stays this attribute's own.
  stream = other->stream;
  // Dropped even when both have the same stream selected, so the next GetFileHandle opens a fresh
  // handle.
  fileHandle.reset();

  for (auto& [type, list] : theirs) {
    if (type == kAttributeEffectAdded) continue;
    EffectList& own = effects[type];
    if (own.empty()) {
      for (auto& effect : list) {
        if (auto clone = effect->Clone(this)) own.push_back(clone);
      }
    } else {
      // The length check above makes list[i] valid. Effects are paired by position alone, so both
      // lists must hold the same kinds of effects in the same order.
      for (size_t i = 0; i < own.size(); ++i) own[i]->Copy(list[i]);
    }
  }

  EffectList& added = GetAddedEffects();
  // Keeps the present effects alive through the clear below, so that one with a matching name
  // stays the same object for whoever holds it. With A and B here and B and C in the other, the
  // result is the reused B, then a clone of C; A is dropped with the map. The order is the
  // other's.
  std::unordered_map<std::string, std::shared_ptr<Effect>> byName;
  for (auto& effect : added) byName.emplace(effect->GetName(), effect);  // the first of a name counts
  added.clear();
  for (auto& source : theirs[kAttributeEffectAdded]) {
    auto reuse = byName.find(source->GetName());
    if (reuse != byName.end()) {
      auto effect = reuse->second;
      byName.erase(reuse);  // a second effect of that name gets its own clone
      effect->Copy(source);
      added.push_back(effect);
    } else if (auto clone = source->Clone(this)) {
      added.push_back(clone);
    }
  }
  return true;
}

bool MediaAttribute::ValueCopy(std::shared_ptr<MediaAttribute> other, std::shared_ptr<IBlockDuration> sourceDuration) {
  if (!other || other.get() == this) return false;
  bool changed = false;
  EffectList otherFixed = other->GetFixedEffects();
  for (auto& effect : GetFixedEffects()) {
    // Matched by resource, not by name or id. A match is not used up, so several fixed effects of
    // one resource all take the values of the other's first one.
    auto match = std::find_if(otherFixed.begin(), otherFixed.end(), [&effect](const std::shared_ptr<Effect>& e) {
      return e->GetResourceUuid() == effect->GetResourceUuid();
    });
    if (match != otherFixed.end() && effect->ValueCopy(*match, sourceDuration)) changed = true;
  }

  // A copy, because matched entries are erased from it while the other's list must stay whole.
  // Each entry serves one effect: with two effects of a resource here and one there, the first
  // takes its values and the second keeps its own.
  EffectList remaining = other->GetAddedEffects();
  for (auto& effect : EffectList(GetAddedEffects())) {
    auto match = std::find_if(remaining.begin(), remaining.end(), [&effect](const std::shared_ptr<Effect>& e) {
      return e->GetResourceUuid() == effect->GetResourceUuid();
    });
    if (match == remaining.end()) continue;
    // Added effects and the ones made below count as well: the command forms return null on
    // false, and a change without its command could not be undone.
    if (effect->ValueCopy(*match, sourceDuration)) changed = true;
    remaining.erase(match);
  }

  auto owner = GetBlockAttribute();
  auto duration = owner ? owner->GetBlockDuration() : nullptr;
  // Making an effect needs the block's duration, so without an owner or a duration the entries
  // left over are skipped.
  if (duration) {
    for (auto& entry : remaining) {
      auto effectResource = entry->GetResource();
      if (!effectResource) continue;
      if (auto made = effectResource->CreateEffect(duration)) {
        AppendAddedEffect(made);
        changed = true;
      }
    }
  }
  return changed;
}

bool MediaAttribute::ResetEffects(std::shared_ptr<AttributeEvent> event) {
  bool changed = false;
  ForEachEffect([&](const std::shared_ptr<Effect>& effect) {
    // Reset runs for every effect, whatever the earlier ones reported; returning at the first
    // change would leave the rest as they were.
    if (effect->Reset(event)) changed = true;
  });
  return changed;
}

// Does not ask CanAddEffect; that decision belongs before this call. The returned effect is
// already in the added list and has its parent and number.
std::shared_ptr<Effect> MediaAttribute::CreateAddedEffect(std::shared_ptr<EffectResource> effectResource,
                                                          std::shared_ptr<IBlockDuration> duration) {
  if (!effectResource) return nullptr;
  auto effect = effectResource->CreateEffect(std::move(duration));
  if (!effect) return nullptr;
  AppendAddedEffect(effect);
  return effect;
}

// ---- JSON ----

rapidjson::Value MediaAttribute::WriteEffects(rapidjson::Document& doc, bool valuesOnly) {
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("index", rapidjson::Value(StreamIndexOf(stream)), doc.GetAllocator());
  rapidjson::Value values(rapidjson::kObjectType);
  ForEachEffect([&](const std::shared_ptr<Effect>& effect) {
    rapidjson::Value json = valuesOnly ? effect->SerializeValue(doc) : effect->Serialize(doc);
    // AddMember moves json into values and does not look for an existing member of that name, so
    // names have to be unique.
    values.AddMember(Text(effect->GetName(), doc), json, doc.GetAllocator());
  });
  // This also moves: values is null afterwards, so it has to be filled before.
  object.AddMember("effects", values, doc.GetAllocator());
  return object;
}

rapidjson::Value MediaAttribute::Serialize(rapidjson::Document& doc) { return WriteEffects(doc, false); }

rapidjson::Value MediaAttribute::SerializeValue(rapidjson::Document& doc) { return WriteEffects(doc, true); }

void MediaAttribute::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject()) return;
  auto index = value.FindMember("index");
  // Without "index" the current stream stays. An index that is there but is no unsigned number,
  // such as -1 or a string, clears the selection.
  if (index != value.MemberEnd()) SelectStreamByIndex(index->value.IsUint() ? index->value.GetUint() : kNoStream);
  auto values = value.FindMember("effects");
  if (values == value.MemberEnd() || !values->value.IsObject()) return;
  for (auto member = values->value.MemberBegin(); member != values->value.MemberEnd(); ++member) {
    std::string effectName(member->name.GetString(), member->name.GetStringLength());
    if (auto effect = FindEffectByName(effectName)) effect->Unserialize(member->value);
  }
}

rapidjson::Value MediaAttribute::SerializeType(rapidjson::Document& doc, AttributeEffectType type) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  rapidjson::Value object(rapidjson::kObjectType);
  auto list = effects.find(type);
  if (list == effects.end()) return object;
  for (auto& effect : list->second) {
    object.AddMember(Text(effect->GetName(), doc), effect->Serialize(doc), doc.GetAllocator());
  }
  // Sits beside the effects in the same object, not in a level of its own, so no effect may be
  // named "StreamIndex".
  object.AddMember("StreamIndex", rapidjson::Value(StreamIndexOf(stream)), doc.GetAllocator());
  return object;
}

// The type is not used: names are looked up in all lists. "StreamIndex" passes through the loop as
// a name too and is skipped when no effect has it.
void MediaAttribute::UnserializeType(const rapidjson::Value& value, AttributeEffectType) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (!value.IsObject()) return;
  for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
    std::string effectName(member->name.GetString(), member->name.GetStringLength());
    if (auto effect = FindEffectByName(effectName)) effect->Unserialize(member->value);
  }
  auto index = value.FindMember("StreamIndex");
  if (index != value.MemberEnd()) SelectStreamByIndex(index->value.IsUint() ? index->value.GetUint() : kNoStream);
}

// Carries no "StreamIndex", so reading the result with UnserializeType leaves the selected stream
// alone.
rapidjson::Value MediaAttribute::SerializeTypeValue(rapidjson::Document& doc, AttributeEffectType type) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  rapidjson::Value object(rapidjson::kObjectType);
  auto list = effects.find(type);
  if (list == effects.end()) return object;
  for (auto& effect : list->second) {
    object.AddMember(Text(effect->GetName(), doc), effect->SerializeValue(doc), doc.GetAllocator());
  }
  return object;
}

// ---- block time edits ----

void MediaAttribute::BlockCut(const CutInfo& forFileTime, const CutInfo& forSourceBlockTime) {
  // Held while the effects do their work. As the mutex is recursive, an effect may call this
  // attribute's locked lookups from there on the same thread.
  std::lock_guard<std::recursive_mutex> lock(mutex);
  ForEachEffect([&](const std::shared_ptr<Effect>& effect) { effect->BlockCut(forFileTime, forSourceBlockTime); });
}

void MediaAttribute::BlockStretch(const StretchedInfoVec& forFileTime, const StretchedInfoVec& forSourceBlockTime) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  ForEachEffect(
      [&](const std::shared_ptr<Effect>& effect) { effect->BlockStretch(forFileTime, forSourceBlockTime); });
}

void MediaAttribute::SetDurations(const TimeKey& forFileTime, const TimeKey& forSourceBlockTime) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  ForEachEffect(
      [&](const std::shared_ptr<Effect>& effect) { effect->SetSettingsDuration(forFileTime, forSourceBlockTime); });
}

// ---- presets ----

AttributePresetLoader* MediaAttribute::GetPresetLoader(const std::string& folder, const std::string& loaderName,
                                                       const std::string& builtinRoot, const std::string& userRoot) {
  // The key names the loader's sub-folders: it must stay inside the preset folders.
  if (!IsPluginRelativePath(folder) || !IsPluginFileName(name)) return nullptr;
  // Built from the attribute's own name, not from loaderName: folder "a" and name "b" give "a/b".
  // Attributes of the same name therefore share a loader within a folder.
  const std::string key = folder + "/" + name;
  // A loader found here is returned whatever the other strings say, so passing them empty makes
  // the call a pure lookup, as SaveAsPreset does.
  if (auto* loader = AttributePresetLoader::GetLoader(key)) return loader;
  if (loaderName.empty() || builtinRoot.empty() || userRoot.empty()) return nullptr;
  return AttributePresetLoader::RegisterLoader(
      key, std::make_unique<MediaAttributePresetLoader>(loaderName, builtinRoot, userRoot, key));
}

PluginItemRoot* MediaAttribute::GetPresetRoot(const std::string& folder, const std::string& loaderName,
                                              const std::string& builtinRoot, const std::string& userRoot) {
  AttributePresetLoader* loader = GetPresetLoader(folder, loaderName, builtinRoot, userRoot);
  return loader ? loader->GetRoot() : nullptr;
}

bool MediaAttribute::SaveAsPreset(const PresetTarget& target, const std::string& title, const std::string& icon,
                                  const std::optional<PresetInfo>& timeRange, const std::string& category,
                                  const std::string& presetName) {
  AttributePresetLoader* loader = GetPresetLoader(target.folder, "", "", "");
  if (!loader) return false;
  // A MediaAttributePreset (not a plain item) so that the preset can be applied from the tree
  // it is saved into, not only after the folder is read again.
  auto preset = std::make_unique<MediaAttributePreset>();
  preset->mUuid = GenerateUUID();
  // The attribute's name, which ApplyPreset compares with its own before it accepts the preset.
  // presetName is only handed to the loader.
  preset->mName = name;
  preset->mTitle = title;
  preset->mIcon = icon;
  rapidjson::Document& doc = preset->GetDocument();
  rapidjson::Value value(rapidjson::kObjectType);
  for (auto& effect : GetFixedEffects()) {
    const std::string uuid = effect->GetResourceUuid();
    if (std::find(target.uuids.begin(), target.uuids.end(), uuid) == target.uuids.end()) continue;
    auto effectPreset = effect->CreatePreset(timeRange.value_or(PresetInfo{}));
    if (!effectPreset) continue;
    // Each member is a whole effect preset item, the form ApplyPreset reads back.
    rapidjson::Document item = effectPreset->SaveJson();
    // The resource uuid is the key by which ApplyPreset finds the effects again. The item is
    // copied deep into the preset's allocator, since the document holding it ends with this pass
    // of the loop.
    value.AddMember(Text(uuid, doc), rapidjson::Value(item, doc.GetAllocator()), doc.GetAllocator());
  }
  preset->SetValue(value);
  // release() gives up ownership: the pointer is the loader's from here on and is not freed by
  // this method.
  return loader->SavePresetItem(preset.release(), category, presetName);
}

bool MediaAttribute::ApplyPreset(AttributePreset* preset, const TimeKey& start, const TimeKey& end,
                                 std::shared_ptr<AttributeEvent> event) {
  // The cast gives null for a null preset as well as for another kind of preset, so one test
  // covers both.
  auto* attributePreset = dynamic_cast<MediaAttributePreset*>(preset);
  if (!attributePreset || attributePreset->mName != name) return false;
  std::vector<EffectPreset*> effectPresets;
  std::vector<std::unique_ptr<EffectPreset>> made;  // released on every way out
  if (!attributePreset->GetEffectPresets().empty()) {
    for (auto& own : attributePreset->GetEffectPresets()) effectPresets.push_back(own.get());
  } else {
    // Without ready effect presets, temporary ones are built from the JSON. All of them are read
    // before the first effect is touched, so an item that throws leaves the attribute unchanged.
    const rapidjson::Value& value = attributePreset->GetValue();
    if (value.IsObject()) {
      for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
        auto effectPreset =
            std::make_unique<EffectPreset>(std::string(member->name.GetString(), member->name.GetStringLength()));
        effectPreset->Unserialize(member->value);  // throws "Has uuid" for an incomplete item
        effectPresets.push_back(effectPreset.get());
        made.push_back(std::move(effectPreset));
      }
    }
  }
  bool changed = false;
  EffectList fixed = GetFixedEffects();
  // Each effect preset goes to every fixed effect of its resource; one whose resource is not among
  // them is passed over without an error.
  for (EffectPreset* effectPreset : effectPresets) {
    for (auto& effect : fixed) {
      if (effect->GetResourceUuid() != effectPreset->mName) continue;
      if (effect->ApplyPreset(effectPreset, start, end, event)) changed = true;
    }
  }
  return changed;
}
