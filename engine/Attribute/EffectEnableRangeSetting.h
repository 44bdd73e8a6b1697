#pragma once
// The time ranges in which an effect acts. EffectEnableRangeSetting keeps each range as two
// held keys carrying the range's id: a start key (enabled) and an end key (disabled). Beside
// the keys it keeps a table of the complete ranges by id, rebuilt after every change, and
// answers from both whether the effect is enabled at a time and which ranges exist. The edits
// (append, change one end, move, remove) each have a companion that computes their limits;
// block cuts, shifts, stretches and value copies re-time the keys like any keyframed setting
// and then repair the ranges the edit cut open.
//
// A child effect lives only while its range setting has keys: a change that leaves no key
// removes the effect from its parent effect. That removal runs after the setting's lock is
// released, never under it.
//
// Times: keys and SettingRange rows are in the setting's own time; the operations driven from
// the timeline take and return source-file times, converted through the IBlockDuration the
// caller passes (which must not be empty). Ranges keep at least one keyframe slot (1 µs)
// between them.
//
// Threads: every public query and edit takes the setting's lock. A range edit that moves the
// range's start also moves the effect's other settings, taking their locks while holding this
// one (always this one first). IsEnabledAt reads sibling effects' range tables under their own
// locks, with this setting's lock released.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <rapidjson/document.h>

#include "plugin_base/CustomSettingData.h"
#include "plugin_base/SimpleDynamicSetting.h"

class AttributeCommand;

// The value of one range key.
class RangeValue : public CustomSettingData {
 public:
  RangeValue(uint32_t id = 0, bool enabled = false) : id(id), enabled(enabled) {}  // NOLINT: implicit on purpose
  RangeValue(const RangeValue&) = default;
  RangeValue(RangeValue&&) = default;
  RangeValue& operator=(const RangeValue&) = default;
  RangeValue& operator=(RangeValue&&) = default;
  ~RangeValue() override = default;

  bool operator==(const RangeValue& other) const { return id == other.id && enabled == other.enabled; }

  // Requires an object with an unsigned 32-bit "id" and a boolean "enabled"; throws
  // SerializationException "RangeValue::Unserialize failed." otherwise, unchanged.
  void Unserialize(const rapidjson::Value& value) override;
  // {"id": n, "enabled": b}
  rapidjson::Value ToJsonValue(rapidjson::Document& doc) const override;

  uint32_t id;   // 0: no range
  bool enabled;  // true on a range's start key, false on its end key
};

// Reads through RangeValue::Unserialize, whose exception passes through.
bool FromJson(RangeValue& value, const rapidjson::Value& json);

// One row of the range table, in setting time.
struct SettingRange {
  uint32_t id = 0;
  TimeKey start{-1.0};
  TimeKey end{-1.0};

  void reset() { *this = SettingRange(); }
  bool valid() const { return id != 0 && end > start; }
};

// A range as handed to callers, in file time; start is never after end for an existing range.
struct EnableRange {
  uint32_t id = 0;
  TimeKey start{-1.0};
  TimeKey end{-2.0};
};

class EffectEnableRangeSetting : public SimpleDynamicSetting<RangeValue> {
 public:
  // Range ids grow from 1 and wrap after this many.
  static constexpr uint32_t kMaxRangeId = 10000000;

  EffectEnableRangeSetting(TIME_REFERENCE timeReference, const TimeKey& duration, Effect* parent);
  ~EffectEnableRangeSetting() override;

  // The keyframed forms, then the table is rebuilt.
  void Unserialize(const rapidjson::Value& value) override;
  bool Copy(std::shared_ptr<EffectSettingBase> source) override;

  // Block edits: the keyframed re-timing, then the ranges cut open at the edges are closed or
  // dropped and the table is rebuilt. CutKeyTime, ShiftKeyTime, Stretch and PresetUnserialize
  // run under their caller's lock (BlockCut, BlockStretch, ApplyPreset), so a removal of the
  // effect they call for waits for AfterLockedEdit.
  bool ValueCopy(std::shared_ptr<EffectSettingBase> source, std::shared_ptr<IBlockDuration> sourceBlock) override;
  // The single value, or the ranges clipped to [info.start, info.end] as start and end pairs.
  rapidjson::Value PresetSerialize(rapidjson::Document& doc, PresetInfo& info) override;
  // A preset's ranges that arrive with ids already in use get new ones.
  void PresetUnserialize(const rapidjson::Value& value, const TimeKey& start, const TimeKey& end) override;
  void CutKeyTime(const TimeKey& start, const TimeKey& end) override;
  void ShiftKeyTime(const TimeKey& start, const TimeKey& end) override;
  // A span the stretch removes takes whole ranges with it, never single keys.
  void Stretch(const StretchedInfoVec& infoVec) override;

  // Queries.
  // True without keys; otherwise IsEnabledAt of the file time in setting time.
  bool IsEnabled(std::shared_ptr<IBlockDuration> blockDuration, const TimeKey& fileTime);
  // A range covers its start key's time to its end key's time inclusive, except that at the
  // time where a sibling child effect's range starts, that sibling wins.
  bool IsEnabledAt(const TimeKey& settingTime);
  // The range with ms(start) <= ms(t) < ms(end), or the empty row.
  SettingRange GetSettingRange(std::shared_ptr<IBlockDuration> blockDuration, const TimeKey& fileTime);
  // As GetSettingRange, in file time; the default EnableRange when there is none.
  EnableRange GetEnableRange(std::shared_ptr<IBlockDuration> blockDuration, const TimeKey& fileTime);
  EnableRange GetEnableRangeById(std::shared_ptr<IBlockDuration> blockDuration, uint32_t id);
  // Every range in ascending id order, in file time.
  std::vector<EnableRange> GetEnableRanges(std::shared_ptr<IBlockDuration> blockDuration);
  SettingRange FindSettingRange(uint32_t id);
  bool HasRangeStartingAt(const TimeKey& settingTime);

  // Limits of the edits, in file time. AppendLimit tells whether a range may start at
  // fileTime and, when it may, the shortest and longest length it may have; the outputs are
  // written only then. ChangeLimit and MoveLimit give the offsets by which one end, or the
  // whole range, may move; both are 0 for an id without a well-formed range.
  bool AppendLimit(std::shared_ptr<IBlockDuration> blockDuration, const TimeKey& fileTime, ValueKey& minLength,
                   ValueKey& maxLength);
  void ChangeLimit(std::shared_ptr<IBlockDuration> blockDuration, uint32_t id, bool changeEnd, ValueKey& minDelta,
                   ValueKey& maxDelta);
  void MoveLimit(std::shared_ptr<IBlockDuration> blockDuration, uint32_t id, ValueKey& minDelta, ValueKey& maxDelta);

  // Edits: true when the keys changed; a refused edit changes nothing. changeEnd selects the
  // range's end key on a block that plays forward and its start key on one that plays
  // backwards. Moving a range's start (Change of the start, Move) moves the effect's other
  // settings by the same file-time offset.
  bool Append(std::shared_ptr<IBlockDuration> blockDuration, const TimeKey& fileTime, const ValueKey& length);
  bool Change(std::shared_ptr<IBlockDuration> blockDuration, uint32_t id, bool changeEnd, const ValueKey& delta);
  bool Move(std::shared_ptr<IBlockDuration> blockDuration, uint32_t id, const ValueKey& delta);
  bool Remove(uint32_t id);
  bool RemoveAll();

  // Undoable forms: the setting's copy command, or null when the edit was refused. They need
  // a setting whose effect sits in a block (BVException otherwise, nothing changed).
  std::shared_ptr<AttributeCommand> AppendCmd(std::shared_ptr<IBlockDuration> blockDuration,
                                              const TimeKey& fileTime, const ValueKey& length);
  std::shared_ptr<AttributeCommand> RemoveCmd(uint32_t id);
  std::shared_ptr<AttributeCommand> RemoveAllCmd();
  // Recorded as a continuous edit of the owning effect ("EffectEnableRangeSetting Change
  // Range"), since they may move its other settings: undo and redo restore the whole effect.
  // Null, with the effect untouched, when the limits refuse the edit. They need a setting
  // whose effect sits in a block (BVException otherwise, nothing changed).
  std::shared_ptr<AttributeCommand> ChangeCmd(std::shared_ptr<IBlockDuration> blockDuration, uint32_t id,
                                              bool changeEnd, const ValueKey& delta);
  std::shared_ptr<AttributeCommand> MoveCmd(std::shared_ptr<IBlockDuration> blockDuration, uint32_t id,
                                            const ValueKey& delta);

 protected:
  void AfterLockedEdit() override;

 private:
  // The three below run under the setting's lock.
  // Rebuilds ranges from the keys, logging malformed keys; with no key left, marks the owning
  // child effect for removal from its parent.
  void RefreshRanges();
  // 0 when the table is full.
  uint32_t CreateNewID();
  // Closes or drops the ranges an edit cut open at lo and hi (-1: the valid range's end).
  void RepairRangeEnds(const TimeKey& lo, const TimeKey& hi);
  // Gives every range that is not among the keys before and whose id a range among them uses
  // a new id. Requires well-formed keys.
  void GiveNewRangesOwnIds(const KeyMap& before);

  // Moves the effect's other settings by delta in file time; under this setting's lock.
  void ShiftOtherSettings(const ValueKey& delta);
  // Removes the owning child effect from its parent when the last rebuild found no keys and
  // there are still none. Call without the setting's lock.
  void DetachIfEmpty();
  EnableRange ToFileRange(std::shared_ptr<IBlockDuration> blockDuration, const SettingRange& row);
  // ChangeCmd and MoveCmd: edit, when allowed, inside a continuous edit of the owning effect.
  std::shared_ptr<AttributeCommand> RunEffectEdit(const char* function, const std::function<bool()>& allowed,
                                                  const std::function<bool()>& edit);

  // Guarded by mutex. Derived from the keys; never saved.
  std::map<uint32_t, SettingRange> ranges;
  bool detachPending = false;
};
