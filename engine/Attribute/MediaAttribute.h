#pragma once
// MediaAttribute: what a timeline block keeps for one of its media (video, audio, text or a
// stand-alone effect; the kinds derive from it): the media resource, the streams of it that
// may be selected and the selected one with its cached file handle, and the effects applied
// to it in ordered lists by AttributeEffectType. Only the added list (type 1) gains, loses and
// reorders effects after construction; the other lists are fixed.
//
// The attribute numbers its effects (per resource uuid: 1, 2, 3 ...), from which each effect
// builds its unique name; JSON, copies and commands find effects by that name. Copy, Clone and
// ValueCopy exchange whole states and are the building blocks of the undo commands
// (CopyMeidaAttributeCmd), which restore by swapping the attribute with a detached clone.
//
// Ownership: held by std::shared_ptr. The attribute shares its effects and is their owner
// (Effect::SetParentAttribute). The block attribute owns the attribute; the back pointer to it
// is plain.
//
// Threads: mutex (recursive) guards the effect lists for the listings, lookups by type, the
// added-list edits, the per-type JSON, the block time edits, GetEffect and the creation of a
// missing added list (GetAddedEffects; the list it returns is not guarded). The remaining
// operations run on the editing thread without a lock of their own. Nothing here throws on its
// own except for broken caller guarantees; exceptions of effects pass through.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Attribute/AttributeEffectType.h"
#include "Base/SerializationBase.h"
#include "Base/TimeKey.h"
#include "plugin_base/PresetInfo.h"

class AttributeCommand;
class AttributeEvent;
class AttributePreset;
class AttributePresetLoader;
class BlockAttribute;
class CopyMeidaAttributeCmd;
class Effect;
class EffectResource;
class EventManager;
class FileHandle;
class IBlockDuration;
class PluginItemRoot;
class Resource;
class Stream;
struct CutInfo;
struct StretchedInfoVec;

using EffectList = std::vector<std::shared_ptr<Effect>>;
using EffectMap = std::map<AttributeEffectType, EffectList>;

// What SaveAsPreset saves: the folder that selects the preset loader and the resource uuids of
// the effects to include.
struct PresetTarget {
  std::string folder;
  std::vector<std::string> uuids;
};

class MediaAttribute : public SerializationBase, public std::enable_shared_from_this<MediaAttribute> {
 public:
  // Adopts and numbers the effects (per resource uuid, in list order).
  MediaAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectMap effects,
                 BlockAttribute* owner = nullptr);
  // All effects in list 0, numbered as from a map (an effect numbered already keeps its id).
  MediaAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectList effects,
                 BlockAttribute* owner = nullptr);
  ~MediaAttribute() override;
  MediaAttribute(const MediaAttribute&) = delete;
  MediaAttribute& operator=(const MediaAttribute&) = delete;

  // {"index": selected stream index (4294967295 without one), "effects": {name: effect JSON}}.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Selects the stream of "index" and restores the values of the effects found by name;
  // never creates or removes effects. What it cannot read is skipped.
  void Unserialize(const rapidjson::Value& value) override;
  // A new attribute of the same kind with this one's state, owned by owner (may be null).
  virtual std::shared_ptr<MediaAttribute> Clone(BlockAttribute* owner) = 0;
  virtual bool CanAddEffect(std::shared_ptr<EffectResource> resource) = 0;
  // Takes other's whole state: names, stream, fixed lists copied position by position (cloned
  // into empty lists), added effects matched by name. False, with an error logged and nothing
  // changed, for another resource or fixed lists of other lengths.
  virtual bool Copy(std::shared_ptr<MediaAttribute> other);
  // Takes values only; never removes an effect. True when anything changed: an effect's values
  // or an added effect made for the other's.
  virtual bool ValueCopy(std::shared_ptr<MediaAttribute> other, std::shared_ptr<IBlockDuration> sourceDuration);
  // Applies a media attribute preset of this attribute's name to the fixed effects.
  virtual bool ApplyPreset(AttributePreset* preset, const TimeKey& start, const TimeKey& end,
                           std::shared_ptr<AttributeEvent> event);
  // The effect creation step of AddEffect: the resource's new effect appended to the added
  // list, or null when none could be made.
  virtual std::shared_ptr<Effect> CreateAddedEffect(std::shared_ptr<EffectResource> resource,
                                                    std::shared_ptr<IBlockDuration> duration);

  // Names, owner, resource and streams.
  std::string GetName() const { return name; }
  std::string GetSecondName() const { return secondName; }
  std::string GetThirdName() const { return thirdName; }
  void SetNames(const std::string& first, const std::string& second, const std::string& third);
  std::shared_ptr<MediaAttribute> SharedFromThis() { return weak_from_this().lock(); }
  // Sets the owner only while none is set; null clears it (the owner does so when it goes).
  void SetBlockAttribute(BlockAttribute* owner);
  std::shared_ptr<BlockAttribute> GetBlockAttribute();
  // The owner's event sender; null without an owner.
  std::shared_ptr<EventManager> GetEventManager();
  std::shared_ptr<Resource> GetResource() const { return resource; }
  std::vector<std::shared_ptr<Stream>> GetStreams() const { return streams; }
  std::shared_ptr<Stream> GetStream() const { return stream; }
  // Null clears the selection; otherwise the stream must be one of GetStreams (false if not).
  bool SetStream(std::shared_ptr<Stream> selected);
  // False without a selected stream; else whether it carries frames (video or audio).
  bool IsMediaStream() const;
  // The selected stream's file handle, reopened when the stream or key changed. Null without
  // a resource or selected stream; requires an owner with a block duration (throws
  // BVException otherwise, after the handle is cached).
  std::shared_ptr<FileHandle> GetFileHandle(int64_t key);
  void ResetFileHandle() { fileHandle.reset(); }

  // Effect lists. A missing list is created empty by the lookups that say so.
  EffectList GetEffectsByType(AttributeEffectType type);
  EffectList GetEffectsInOrder();
  // Visible effects of all lists.
  EffectList GetAllEffects();
  // Visible effects, each followed by its mask's and its children's walk (depth first).
  EffectList GetAllEffectsRecursive();
  // Every list but the added one, in type order, visible or not.
  EffectList GetFixedEffects();
  EffectList& GetAddedEffects();
  // Adopts the effect, numbers it one above the highest added effect of its resource, appends.
  void AppendAddedEffect(std::shared_ptr<Effect> effect);

  // Lookups.
  // The first visible effect of that resource that is single-instance, or any when id is 0,
  // or the one with that id.
  std::shared_ptr<Effect> FindEffect(const std::string& resourceUuid, uint64_t id);
  std::shared_ptr<Effect> FindEffectByName(const std::string& effectName);
  // The first list type holding an effect of that resource; the added type when none does.
  AttributeEffectType GetEffectType(const std::string& resourceUuid);
  bool HasAddedEffect(const std::string& effectName);
  bool IndexOfAddedEffect(const std::string& effectName, int* index);
  // The first effect of class T with that id (any id for 0), visible or not; null when none.
  template <typename T>
  std::shared_ptr<T> GetEffect(uint64_t id) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto& [type, list] : effects) {
      for (auto& effect : list) {
        auto typed = std::dynamic_pointer_cast<T>(effect);
        if (typed && (id == 0 || EffectId(effect) == id)) return typed;
      }
    }
    return nullptr;
  }

  // Added-list edits.
  bool RemoveAddedEffect(const std::string& effectName);
  // Moves the effect by places, clamped to the list; the places actually moved (0: nothing).
  int MoveAddedEffect(const std::string& effectName, int places);

  // True when any effect's Reset reported a change; the event is marked by the effects.
  bool ResetEffects(std::shared_ptr<AttributeEvent> event);

  // JSON forms.
  rapidjson::Value SerializeValue(rapidjson::Document& doc);
  // One list with "StreamIndex"; an empty object for a type the attribute has no list of.
  rapidjson::Value SerializeType(rapidjson::Document& doc, AttributeEffectType type);
  void UnserializeType(const rapidjson::Value& value, AttributeEffectType type);
  rapidjson::Value SerializeTypeValue(rapidjson::Document& doc, AttributeEffectType type);

  // Block time edits: the first value for settings in source-file time, the second for those
  // in source-block time.
  virtual void BlockCut(const CutInfo& forFileTime, const CutInfo& forSourceBlockTime);
  virtual void BlockStretch(const StretchedInfoVec& forFileTime, const StretchedInfoVec& forSourceBlockTime);
  virtual void SetDurations(const TimeKey& forFileTime, const TimeKey& forSourceBlockTime);

  // Undoable forms (null when nothing changed).
  std::shared_ptr<AttributeCommand> MakeResetCommand();
  std::shared_ptr<AttributeCommand> MakeCopyCommand(std::shared_ptr<MediaAttribute> other);
  std::shared_ptr<AttributeCommand> MakeValueCopyCommand(std::shared_ptr<MediaAttribute> other,
                                                         std::shared_ptr<IBlockDuration> sourceDuration);
  std::shared_ptr<AttributeCommand> MakeApplyPresetCommand(AttributePreset* preset, const TimeKey& start,
                                                           const TimeKey& end);
  std::shared_ptr<AttributeCommand> MakeSetStreamCommand(std::shared_ptr<Stream> selected);
  std::shared_ptr<AttributeCommand> AddEffect(std::shared_ptr<EffectResource> effectResource,
                                              std::shared_ptr<IBlockDuration> duration, std::string& addedUuid);
  std::shared_ptr<AttributeCommand> RemoveEffect(const std::string& effectName);
  std::shared_ptr<AttributeCommand> MoveEffect(const std::string& effectName, int places, int* moved);
  // A new event describing this attribute.
  std::shared_ptr<AttributeEvent> MakeAttributeEvent();
  // Continuous edits: Begin keeps the state before the edit (a second Begin keeps the first
  // snapshot, with a warning); End(true) hands back the command, End(false) restores the state.
  void BeginContinuousSetting(const std::string& reason);
  std::shared_ptr<CopyMeidaAttributeCmd> EndContinuousSetting(bool commit);

  // Presets: the loader under folder + "/" + name, created when the three strings are given.
  AttributePresetLoader* GetPresetLoader(const std::string& folder, const std::string& loaderName,
                                         const std::string& builtinRoot, const std::string& userRoot);
  PluginItemRoot* GetPresetRoot(const std::string& folder, const std::string& loaderName,
                                const std::string& builtinRoot, const std::string& userRoot);
  // Saves the chosen fixed effects (by resource uuid) as one preset of the folder's existing
  // loader; false without one.
  bool SaveAsPreset(const PresetTarget& target, const std::string& title, const std::string& icon,
                    const std::optional<PresetInfo>& timeRange, const std::string& category,
                    const std::string& presetName);

 protected:
  static uint64_t EffectId(const std::shared_ptr<Effect>& effect);
  // Walks all lists, ascending type, each from the front.
  template <typename F>
  void ForEachEffect(F&& visit) {
    for (auto& [type, list] : effects) {
      for (auto& effect : list) visit(effect);
    }
  }
  void SelectStreamByIndex(uint32_t index);
  rapidjson::Value WriteEffects(rapidjson::Document& doc, bool valuesOnly);
  std::shared_ptr<AttributeCommand> FinishCommand(bool changed, std::shared_ptr<AttributeEvent> event,
                                                  std::shared_ptr<MediaAttribute> snapshot, const std::string& reason);

  std::shared_ptr<Resource> resource;
  std::vector<std::shared_ptr<Stream>> streams;  // filled by the kinds' constructors
  std::shared_ptr<Stream> stream;
  std::shared_ptr<FileHandle> fileHandle;
  BlockAttribute* blockAttribute = nullptr;  // not owned
  // Guards effects for the operations named in the class comment. Recursive: locked
  // operations call the locked lookups.
  std::recursive_mutex mutex;
  EffectMap effects;
  std::string name;
  std::string secondName;
  std::string thirdName;
  std::shared_ptr<CopyMeidaAttributeCmd> pendingCommand;
  int64_t handleKey = 1;
};
