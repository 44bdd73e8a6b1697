#pragma once
// Effect: the abstract base of every video, audio, text and mask effect. An effect is made
// from an effect resource (its kind), owns an ordered list of typed settings, may own child
// effects of the kinds it lists and one mask effect, may carry a tree of setting groups, and
// belongs either to a media attribute (a top-level effect) or to a parent effect. It writes
// and reads its values as JSON, copies state from another effect of the same kind, follows
// the block's time edits and hands every user-visible change back as an undoable command.
//
// Identity: the resource uuid names the kind; AssignId numbers the effect once among its
// siblings and builds its unique name "<uuid>_<ancestor ids>_<own id>", by which JSON, copies
// and commands find it again.
//
// Ownership: effects are always held by std::shared_ptr. The effect owns its settings,
// children, mask and setting groups; the two parent pointers are plain back pointers, set at
// construction or once afterwards.
//
// Threads: mutex (recursive) guards mask, childResources and children: every operation that
// reads or replaces them takes it, and a parent may take its children's locks inside its own,
// never the reverse. Everything else (settings list, flags, names, group pointer, the open
// continuous edit) belongs to the thread that edits the effect; render threads read settings
// only through the settings' own locks. Broken caller guarantees (a setting index out of
// range, a copy from another kind) throw BVException. Rendering threads call Render and
// IsActive, which read settings through the settings' own locks.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Base/PairF.h"
#include "Base/SerializationBase.h"
#include "Base/TimeKey.h"
#include "plugin_base/EffectSettingBase.h"
#include "plugin_base/PresetInfo.h"

template <typename T>
class EffectSetting;
class AttributeCommand;
class AttributeEvent;
class AttributePreset;
class AttributePresetLoader;
class BlockAttribute;
class EffectCopyCmd;
class EffectPreset;
class EffectResource;
class GLDevice;
class IBlockDuration;
class MediaAttribute;
class MediaFrame;
class PluginItemRoot;
class SettingGroup;
class SettingItem;
class UniversalInfo;
class VideoFrame;
struct CutInfo;
struct StretchedInfoVec;

class Effect : public SerializationBase, public std::enable_shared_from_this<Effect> {
 public:
  Effect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute);
  Effect(std::shared_ptr<EffectResource> resource, Effect* parentEffect);
  ~Effect() override;
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  // {"settings": {id: setting JSON, ...}, "children": [{"Resource", "Effect"}, ...],
  //  "SettingGroupValue": group JSON (only with a setting group)}. Identity and mask are the
  // owner's business.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Restores values into the existing settings and recreates the children; what it cannot
  // read is skipped. The settings' own readers may throw.
  void Unserialize(const rapidjson::Value& value) override;

  // Presets (null or false when presets are off or no loader exists).
  virtual PluginItemRoot* GetPresetRoot(const std::string& name, const std::string& builtinRoot,
                                        const std::string& userRoot);
  virtual bool SaveAsPreset(const std::string& title, const std::string& icon, const PresetInfo& range,
                            const std::string& category, const std::string& name);
  // A new preset of the effect's values for range, owned by the caller; null when a kind has
  // none to give. The base makes an EffectPreset of every setting's preset form; kinds with a
  // preset format of their own return theirs.
  virtual std::unique_ptr<AttributePreset> CreatePreset(const PresetInfo& range);
  virtual std::string GetTag();
  virtual void SetTag(const std::string& value);
  // False: only kinds that route requests between effects answer them.
  virtual bool HandleNamedRequest(const std::string& name, void* argument);
  // A new effect of the same kind for parent with this effect's state.
  virtual std::shared_ptr<Effect> Clone(MediaAttribute* parent) = 0;
  // The first cut is for the settings counted in source-file time, the second for those in
  // source-block time; both go unchanged to the mask and the children.
  virtual void BlockCut(const CutInfo& fileCut, const CutInfo& blockCut);
  // Attaches (or with null removes) the mask; the mask is numbered 1 under this effect, and a
  // VideoMaskEffect gets its mask flag set.
  virtual bool SetMaskEffect(std::shared_ptr<Effect> effect);
  virtual std::shared_ptr<Effect> GetMaskEffect();
  virtual bool CanAddChildren();
  virtual std::vector<std::shared_ptr<Effect>> GetChildren();
  virtual std::vector<std::shared_ptr<EffectResource>> GetChildResources();
  // Command forms of CreateChild, RemoveChild and SetChildrenOrder; null when nothing changed.
  virtual std::shared_ptr<AttributeCommand> AddChildEffect(std::shared_ptr<EffectResource> resource,
                                                           std::shared_ptr<Effect>& child, int position);
  virtual std::shared_ptr<AttributeCommand> RemoveChildEffect(std::shared_ptr<Effect> child);
  virtual std::shared_ptr<AttributeCommand> ReorderChildEffects(const std::vector<std::shared_ptr<Effect>>& order);
  virtual std::vector<std::shared_ptr<EffectSettingBase>> GetSettings();
  // The first setting with that id; null when none.
  virtual std::shared_ptr<EffectSettingBase> FindSetting(const std::string& id);
  // The first bool setting marked as the enable switch; null when none.
  virtual std::shared_ptr<EffectSetting<bool>> GetEnableSetting();
  // The switch's value at time; true without a switch.
  virtual bool IsEnabled(const TimeKey& time);
  // False without a switch.
  virtual bool SetEnabled(bool value, const TimeKey& time);
  // IsEnabled at time; kinds that look at the render flags of the info override it.
  virtual bool IsActive(std::shared_ptr<UniversalInfo> info, const TimeKey& time);
  virtual bool ReservedQuery();
  // The effect applied to the input frames on the info's GL device (rendering threads). The
  // base returns the first input as a texture frame.
  virtual std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                             std::vector<std::shared_ptr<MediaFrame>> frames);
  virtual bool IsSavable();
  virtual std::string GetShaderSource(GLDevice* device, bool& hasSource);
  virtual void SaveToFolder(const std::string& folder, const std::string& name);
  virtual void LoadFromFolder(const std::string& folder);
  // Settings back to their defaults, no mask, children reset and only the first one kept.
  // An event given is marked with what the changed settings affect.
  virtual bool Reset(std::shared_ptr<AttributeEvent> event);
  // Takes the whole state of source (same resource uuid). True.
  virtual bool Copy(std::shared_ptr<Effect> source);
  // Takes the values of source's settings (keyframes mapped through sourceDuration, else the
  // own block), its mask and children. True when anything changed: a setting, the mask, the
  // children or the group's choice.
  virtual bool ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration);
  // Applies an effect preset of this kind within [start, end] (block times, ms); an end not
  // after start applies from start on. True when a setting took its part.
  virtual bool ApplyPreset(AttributePreset* preset, const TimeKey& start, const TimeKey& end,
                           std::shared_ptr<AttributeEvent> event);
  // A child made by the resource for the block's duration and inserted at position; null
  // without resource or block duration, or for a kind not accepted.
  virtual std::shared_ptr<Effect> CreateChild(std::shared_ptr<EffectResource> resource, int position);
  virtual bool RemoveChild(std::shared_ptr<Effect> child);
  // Accepts only a permutation of the current children.
  virtual bool SetChildrenOrder(const std::vector<std::shared_ptr<Effect>>& order);
  // The value form the media attribute's value JSON uses; Serialize unless a kind has a
  // shorter one.
  virtual rapidjson::Value SerializeValue(rapidjson::Document& doc);
  // Inserts before position (appends when it is negative or past the end) and numbers the
  // child one above the highest sibling. False for a kind not listed in childResources.
  virtual bool InsertChild(std::shared_ptr<Effect> child, int position);
  virtual AttributePresetLoader* GetPresetLoader(const std::string& name, const std::string& builtinRoot,
                                                 const std::string& userRoot);

  // Identity and flags.
  std::shared_ptr<EffectResource> GetResource() const { return resource; }
  // The resource's uuid; empty without a resource.
  std::string GetResourceUuid() const;
  std::string GetResourceName() const { return GetResourceUuid(); }
  // The unique name, or the resource uuid while the effect is not numbered.
  std::string GetName() const;
  std::string GetTitle() const { return title; }
  void SetTitle(const std::string& value) { title = value; }
  bool IsVisible() const { return visible; }
  void SetVisible(bool value) { visible = value; }
  bool IsSingleInstance() const { return singleInstance; }
  void SetSingleInstance(bool value) { singleInstance = value; }
  bool IsPresetEnabled() const { return presetEnabled; }
  void SetPresetEnabled(bool value) { presetEnabled = value; }
  bool IsDirty() const { return dirty; }
  void MarkDirty() { dirty = true; }
  uint64_t& GetUniqueId() { return uniqueId; }
  std::shared_ptr<Effect> SharedFromThis();
  // Numbers the effect once; later calls change nothing.
  void AssignId(uint64_t id);

  // Owner links. The setters act only while the effect has no parent of either kind.
  void SetParentAttribute(MediaAttribute* attribute);
  void SetParentEffect(Effect* effect);
  std::shared_ptr<Effect> GetParentEffect();
  // The owning attribute, or the parent effect's; null when unattached.
  std::shared_ptr<MediaAttribute> GetParentAttribute();
  std::shared_ptr<MediaAttribute> LockParentAttribute() { return GetParentAttribute(); }
  std::shared_ptr<BlockAttribute> GetBlockAttribute();
  std::shared_ptr<IBlockDuration> GetBlockDuration();

  // Settings.
  // Appends; returns the index.
  size_t AddSetting(std::shared_ptr<EffectSettingBase> setting);
  // Requires index < the number of settings (throws BVException otherwise).
  std::shared_ptr<EffectSettingBase> GetSettingBase(size_t index);
  // The setting at index as EffectSetting<T> (or a class derived from it); null when it holds
  // another value type. Requires index < the number of settings.
  template <typename T>
  std::shared_ptr<EffectSetting<T>> GetSetting(size_t index) {
    return std::dynamic_pointer_cast<EffectSetting<T>>(GetSettingBase(index));
  }
  std::vector<std::shared_ptr<EffectSettingBase>> GetSettingList() { return GetSettings(); }

  // The mask rendered over a white frame of size from the info's device (pixel format 2); null
  // without a mask. A missing info (or info device) is a broken precondition: BVException.
  std::shared_ptr<VideoFrame> RenderMaskFrame(std::shared_ptr<UniversalInfo> info, const PairF& size);
  std::shared_ptr<EffectSettingBase> GetSettingById(const std::string& id) { return FindSetting(id); }

  // Children: lists an accepted child kind once.
  void AddChildResource(std::shared_ptr<EffectResource> childResource);

  // Block time edits (see BlockCut for the pair).
  void BlockStretch(const StretchedInfoVec& fileTimeStretch, const StretchedInfoVec& blockTimeStretch);
  void SetSettingsDuration(const TimeKey& fileTimeDuration, const TimeKey& blockTimeDuration);

  // Setting groups.
  static std::shared_ptr<SettingGroup> CreateSettingGroup(int32_t kind, const std::string& name);
  static void AddItemToGroup(const std::shared_ptr<SettingGroup>& group, std::shared_ptr<SettingItem> item);
  static void AddSettingToGroup(const std::shared_ptr<SettingGroup>& group,
                                const std::shared_ptr<EffectSettingBase>& setting);
  // A "None" item, only for an exclusive-choice group.
  static void AddNoneItem(const std::shared_ptr<SettingGroup>& group);
  void SetSettingGroup(std::shared_ptr<SettingGroup> group) { settingGroup = std::move(group); }
  std::shared_ptr<SettingGroup> GetSettingGroup() const { return settingGroup; }

  // Command forms (null when nothing changed). The effect must belong to a block: building a
  // command for an unattached effect throws BVException before anything changes.
  std::shared_ptr<AttributeCommand> ResetCmd();
  std::shared_ptr<AttributeCommand> CopyCmd(std::shared_ptr<Effect> source);
  std::shared_ptr<AttributeCommand> ValueCopyCmd(std::shared_ptr<Effect> source,
                                                 std::shared_ptr<IBlockDuration> sourceDuration);
  std::shared_ptr<AttributeCommand> ApplyPresetCmd(AttributePreset* preset, const TimeKey& start, const TimeKey& end);
  // Continuous edits: Begin keeps the state before the edit; End(true) hands back the
  // command, End(false) restores that state. A second Begin keeps the first snapshot.
  void BeginContinuousSetting(const std::string& reason);
  std::shared_ptr<AttributeCommand> EndContinuousSetting(bool commit);
  // Sends an event describing this effect through the block's event sender, if any.
  void NotifyChanged();

 protected:
  std::shared_ptr<EffectResource> resource;
  bool visible = true;
  bool singleInstance = false;
  std::string title;
  std::vector<std::shared_ptr<EffectSettingBase>> settings;

  // Guards mask, childResources and children. Recursive: CreateChild -> InsertChild runs while
  // Unserialize, Copy and ValueCopy hold it.
  std::recursive_mutex mutex;
  std::shared_ptr<Effect> mask;
  std::vector<std::shared_ptr<EffectResource>> childResources;
  std::vector<std::shared_ptr<Effect>> children;

  std::shared_ptr<SettingGroup> settingGroup;
  MediaAttribute* parentAttribute = nullptr;  // not owned
  Effect* parentEffect = nullptr;             // not owned
  uint64_t uniqueId = 0;
  std::string uniqueName;
  std::shared_ptr<EffectCopyCmd> pendingCommand;
  bool presetEnabled = false;
  bool dirty = false;
  std::string tag;

 private:
  // Throws BVException unless the effect belongs to a block (commands need one).
  void RequireBlock(const char* function);
  std::shared_ptr<AttributeEvent> MakeEffectEvent();
  std::shared_ptr<AttributeCommand> MakeCopyCommand(std::shared_ptr<AttributeEvent> event,
                                                    std::shared_ptr<Effect> snapshot, const std::string& reason);
  // Throws BVException unless source has this effect's resource uuid.
  void RequireSameKind(const std::shared_ptr<Effect>& source, const char* function) const;
};
