#pragma once
// The abstract base of every effect setting: identity, flags, time reference, valid time
// range, the setting lock, the JSON of that shared part, time conversion through the block
// that owns the effect, and the entry points that follow block cuts and stretches.
//
// Every setting class answers every virtual operation (neutral answers where one does not
// apply), so callers may ask any setting anything. Settings are always owned through
// std::shared_ptr; the owning effect is a plain back pointer, null for a detached setting
// (an undo snapshot), which then answers every owner query with null and converts no time.
//
// Threads: settings run on their callers' threads. Each has one recursive mutex; the value
// and key operations of the typed classes take it, and an operation that reaches another
// setting takes its own lock first.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Base/SerializationBase.h"
#include "Base/TimeKey.h"
#include "Base/ValueKey.h"
#include "plugin_base/SettingKeyValue.h"

class Effect;
class MediaAttribute;
class BlockAttribute;
class IBlockDuration;
class EventManager;
class AttributeEvent;
class AttributePreset;
class AttributePresetLoader;
class AttributeCommand;
class AttributeCurve;
class PluginItemRoot;
struct CutInfo;
struct StretchedInfoVec;
struct PresetInfo;

enum TIME_REFERENCE : int32_t {
  REFERENCE_FILE_TIME = 0,          // times are source-file times
  REFERENCE_SOURCE_BLOCK_TIME = 1,  // times are the block's own times
};

class EffectSettingBase : public SerializationBase, public std::enable_shared_from_this<EffectSettingBase> {
 public:
  class CopyCommand;

  ~EffectSettingBase() override;

  // JSON of the shared part: "id", "name", "describe", "uniformName", the five flags,
  // "duration", "validStart", "validEnd" (milliseconds). The time reference is not written.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Throws SerializationException before changing anything when a key is missing or of the
  // wrong kind, or the value is not an object.
  void Unserialize(const rapidjson::Value& value) override;

  virtual std::shared_ptr<EffectSettingBase> Clone(Effect* parent) = 0;
  virtual int GetValueType() = 0;
  virtual bool IsAffectDataOrgnization();
  virtual bool IsAffectTimelineBlock();
  virtual bool IsAffectGLCtrlGraph();
  virtual bool IsDefault() = 0;
  virtual bool IsDynamic() = 0;
  virtual bool HasKeyTime() = 0;
  virtual bool IsKeyTime(const TimeKey& time) = 0;
  virtual std::vector<TimeKey> GetAllKeyTime() = 0;
  virtual bool IsCurve() = 0;
  // A copy of the curve of a curve-driven setting, owned by the caller; null otherwise.
  virtual AttributeCurve* CloneCurve() = 0;
  virtual int GetCurveEndpointType(const TimeKey& time) = 0;
  virtual const std::vector<SettingInterpolationType>& GetInterpolationTypeVec() = 0;
  virtual SettingInterpolationType GetInterpolationType(const TimeKey& time) = 0;
  // Deletes an object this module allocated (a cloned curve); nothing for null.
  virtual void DeleteObject(SerializationBase* object) = 0;
  virtual bool Reset() = 0;
  // Copies the base information (never the time reference, owner, preset switch or open
  // continuous edit); the typed classes then copy their value.
  virtual bool Copy(std::shared_ptr<EffectSettingBase> source);
  virtual bool ValueCopy(std::shared_ptr<EffectSettingBase> source, std::shared_ptr<IBlockDuration> sourceDuration);
  virtual bool ValueCopySingleValue(std::shared_ptr<EffectSettingBase> source,
                                    std::shared_ptr<IBlockDuration> sourceDuration, const TimeKey& time);
  // PresetUnserialize of the preset's value under the setting's lock. False for a null preset
  // and for a value that does not read (never throws); a keyframed setting checks the whole
  // value before it changes anything.
  virtual bool ApplyPreset(AttributePreset* preset, const TimeKey& start, const TimeKey& end);
  virtual bool SetKeyTime(const TimeKey& time);
  virtual bool MoveKeyTime(const TimeKey& from, const TimeKey& to);
  virtual bool RemoveKeyTime(const TimeKey& time);
  virtual bool RemoveAllKeyTime();
  virtual bool RefreshCurve(const AttributeCurve* otherCurve);
  virtual bool SetCurveEndpointType(const TimeKey& time, int type);
  virtual bool SetInterpolationType(const TimeKey& time, SettingInterpolationType kind);
  virtual bool OffsetAllKeyTime(const ValueKey& offset);
  virtual rapidjson::Value PresetSerialize(rapidjson::Document& doc, PresetInfo& info) = 0;
  virtual void PresetUnserialize(const rapidjson::Value& value, const TimeKey& start, const TimeKey& end) = 0;
  virtual void CutKeyTime(const TimeKey& start, const TimeKey& end);
  virtual void ShiftKeyTime(const TimeKey& start, const TimeKey& end);
  // The base only takes the stretch's final duration.
  virtual void Stretch(const StretchedInfoVec& infoVec);

  // Identity and flags.
  // Requires a non-empty id (throws BVException otherwise); an empty name becomes the id, then
  // an empty describe becomes the name.
  void SetBaseInfo(const std::string& id, const std::string& name, const std::string& describe);
  std::string GetId();
  std::string GetName();
  std::string GetDescribe();
  std::string GetUniformName();
  void SetUniformName(const std::string& uniform);
  bool IsVisible();
  void SetVisible(bool value);
  bool IsEffectEnableSetting();
  void SetEffectEnableSetting(bool value);
  void SetAffectDataOrgnization(bool value);
  void SetAffectTimelineBlock(bool value);
  void SetAffectGLCtrlGraph(bool value);
  bool IsPresetEnabled();
  void SetPresetEnabled(bool value);

  // Time range.
  TIME_REFERENCE GetTimeReference();
  TimeKey GetDuration();
  TimeKey GetValidStart();
  TimeKey GetValidEnd();
  // Unlocked reads, for callers that hold the lock already.
  TimeKey ValidStart() const { return validStart; }
  TimeKey ValidEnd() const { return validEnd; }
  TimeKey GetValidDuration();
  // validStart <= time <= validEnd, tolerant (TimeKey).
  bool IsValidTime(const TimeKey& time);
  // time clamped into [validStart, validEnd]; a reversed range (only from JSON) gives validStart.
  TimeKey GetValidTime(const TimeKey& time);

  // Owner links; all null for a detached setting or when a link of the chain is missing.
  std::shared_ptr<Effect> GetEffect();
  std::shared_ptr<MediaAttribute> GetMediaAttribute();
  std::shared_ptr<BlockAttribute> ParentBlockAttr();
  std::string GetEffectResourceName();
  std::shared_ptr<EventManager> GetEventManager();
  // A new event naming this setting and carrying its affect flags; left empty when the setting
  // has no media attribute.
  std::shared_ptr<AttributeEvent> MakeAttributeEvent();
  void EmitEvent();

  // Block-time services: with a null block duration the owning block's is used; without a
  // block the time is returned unchanged, the flags are false and the durations 0.
  TimeKey ToFileTime(const TimeKey& time, std::shared_ptr<IBlockDuration> blockDuration = nullptr);
  TimeKey FromFileTime(const TimeKey& time, std::shared_ptr<IBlockDuration> blockDuration = nullptr);
  bool HasBlockCurveSpeed(std::shared_ptr<IBlockDuration> blockDuration = nullptr);
  bool IsBlockReversed(std::shared_ptr<IBlockDuration> blockDuration = nullptr);
  TimeKey GetBlockSourceDuration(std::shared_ptr<IBlockDuration> blockDuration = nullptr);
  TimeKey GetBlockPlayDuration(std::shared_ptr<IBlockDuration> blockDuration = nullptr);

  // Block edits, called by the owning effect with the description in this setting's time
  // reference. BlockCut requires targetEnd >= targetStart, BlockStretch at least one span;
  // both throw BVException before changing anything otherwise.
  bool BlockCut(const CutInfo& cutInfo);
  bool BlockStretch(const StretchedInfoVec& infoVec);
  // Reset, then the valid range [0, d] and the duration d.
  void ResetDuration(const TimeKey& d);

  // Undoable forms of the operations above. Each snapshots the setting, runs the operation
  // and returns a CopyCommand when it reports a change (the change is then in force and the
  // command's Execute(true) only sends the event), null otherwise. They require a setting
  // whose effect sits in a block and throw BVException before changing anything otherwise.
  std::shared_ptr<AttributeCommand> ResetCmd();
  std::shared_ptr<AttributeCommand> CopyCmd(std::shared_ptr<EffectSettingBase> source);
  std::shared_ptr<AttributeCommand> ValueCopyCmd(std::shared_ptr<EffectSettingBase> source,
                                                 std::shared_ptr<IBlockDuration> sourceDuration);
  std::shared_ptr<AttributeCommand> ValueCopySingleValueCmd(std::shared_ptr<EffectSettingBase> source,
                                                            std::shared_ptr<IBlockDuration> sourceDuration,
                                                            const TimeKey& time);
  std::shared_ptr<AttributeCommand> ApplyPresetCmd(AttributePreset* preset, const TimeKey& start,
                                                   const TimeKey& end);
  std::shared_ptr<AttributeCommand> SetKeyTimeCmd(const TimeKey& time);
  std::shared_ptr<AttributeCommand> MoveKeyTimeCmd(const TimeKey& from, const TimeKey& to);
  std::shared_ptr<AttributeCommand> RemoveKeyTimeCmd(const TimeKey& time);
  std::shared_ptr<AttributeCommand> RemoveAllKeyTimeCmd();
  std::shared_ptr<AttributeCommand> RefreshCurveCmd(const AttributeCurve* otherCurve);
  std::shared_ptr<AttributeCommand> SetCurveEndpointTypeCmd(const TimeKey& time, int type);
  std::shared_ptr<AttributeCommand> SetInterpolationTypeCmd(const TimeKey& time, SettingInterpolationType kind);

  // A drag that changes the setting many times and is undone as one step. Begin records the
  // state (a second Begin keeps the state of the first and takes the newer reason); End with
  // commit hands the command to the undo history, without commit it puts the recorded state
  // back. End without an open edit gives null.
  void BeginContinuousSetting(const std::string& reason);
  std::shared_ptr<AttributeCommand> EndContinuousSetting(bool commit);

  // Presets of this setting's value. The loader is registered under the setting's preset key
  // (media attribute name "/" effect resource uuid "/" setting id), which also names the
  // sub-folder of the loader's two folders. GetPresetLoader finds it, or registers a new one
  // when all three texts are given; null when presets are off, the setting is detached, or no
  // loader exists and one could not be made. A key part that could lead out of the preset
  // folders (empty, ".", "..", or holding a slash or backslash) gives no loader.
  AttributePresetLoader* GetPresetLoader(const std::string& language, const std::string& builtinFolder,
                                         const std::string& userFolder);
  // The loader's items, read on first use; null without a loader.
  PluginItemRoot* GetPresetRoot(const std::string& language, const std::string& builtinFolder,
                                const std::string& userFolder);
  // A new preset (owned by the caller) with a fresh uuid, named by the setting id, holding
  // PresetSerialize of a copy of info.
  AttributePreset* CreatePreset(const PresetInfo& info);
  // Saves the current preset value as a new user item of the setting's registered loader, under
  // the tab category ("default" when empty) and the group name (none when empty).
  bool SavePreset(const std::string& title, const std::string& icon, const PresetInfo& info,
                  const std::string& category, const std::string& name);
  // The preset key, or empty when the setting is detached or a part of the key is unsafe.
  std::string GetPresetKey();

 protected:
  // Runs change between a snapshot and the command that restores it (see ResetCmd).
  template <typename Change>
  std::shared_ptr<AttributeCommand> RunCommand(const char* reason, Change&& change) {
    std::shared_ptr<EffectSettingBase> snapshot = TakeCommandSnapshot();
    if (!change()) return nullptr;
    return MakeCopyCommand(std::move(snapshot), reason);
  }
  // Clone(nullptr); throws BVException when the setting's effect sits in no block.
  std::shared_ptr<EffectSettingBase> TakeCommandSnapshot();
  std::shared_ptr<AttributeCommand> MakeCopyCommand(std::shared_ptr<EffectSettingBase> snapshot,
                                                    const std::string& reason);

  // Requires duration > 0 (throws BVException otherwise).
  EffectSettingBase(TIME_REFERENCE timeReference, const TimeKey& duration, Effect* parent);

  // The shared part as read from JSON, so that a typed reader can check everything before it
  // changes anything.
  struct BaseInfo {
    std::string id;
    std::string name;
    std::string describe;
    std::string uniformName;
    bool visible = true;
    bool effectEnableSetting = false;
    bool affectDataOrgnization = false;
    bool affectTimelineBlock = false;
    bool affectGLCtrlGraph = false;
    TimeKey duration{0.0};
    TimeKey validStart{0.0};
    TimeKey validEnd{0.0};
  };
  // Throws SerializationException (function "Unserialize") for a missing or mistyped key.
  static BaseInfo ReadBaseInfo(const rapidjson::Value& value);
  void ApplyBaseInfo(const BaseInfo& info);
  // Runs after an edit made under the setting's lock (BlockCut, BlockStretch, ApplyPreset) once
  // that lock is released, for work that must not hold it: calls into the owning effects. Nothing by
  // default.
  virtual void AfterLockedEdit();

  const TIME_REFERENCE timeReference;

  // The setting lock; recursive because locked bodies call other locked operations of the
  // same setting. Guards every field below.
  std::recursive_mutex mutex;
  std::string id;
  std::string name;
  std::string describe;
  std::string uniformName;
  bool visible = true;
  bool effectEnableSetting = false;
  bool mAffectDataOrgnization = false;
  bool mAffectTimelineBlock = false;
  bool mAffectGLCtrlGraph = false;
  TimeKey duration;
  TimeKey validStart;
  TimeKey validEnd;
  std::shared_ptr<CopyCommand> continuousCommand;  // the open continuous edit, if any
  bool presetEnabled = false;

  // Not owned; null for a detached setting. The effect outlives its settings' use of it.
  Effect* parentEffect;

 private:
  std::shared_ptr<IBlockDuration> ResolveBlockDuration(std::shared_ptr<IBlockDuration> blockDuration, bool& hasBlock);
};
