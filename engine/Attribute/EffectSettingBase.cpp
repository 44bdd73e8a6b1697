/*
 * Holds the state that the settings of an effect share: texts, flags, a duration and a valid span,
 * guarded by a recursive mutex. JSON and copies both pass through a BaseInfo, which is gathered
 * completely and then written in one locked step. The key edits do nothing here and are there for
 * keyframed settings to override. BlockCut and BlockStretch call such overrides under the lock,
 * then set the span, and call AfterLockedEdit once the lock is released. Time conversions ask the
 * caller's IBlockDuration or, without one, that of the block around the parent effect.
 */
#include "plugin_base/EffectSettingBase.h"

#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Base/BVException.h"
#include "Base/EventManager.h"
#include "Base/LogSink.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/StretchedInfo.h"

namespace {

const char* const kLostKey = "value lost key information";

// The key must exist: for a missing one FindMember gives the end iterator, which must not be
// dereferenced. ReadBaseInfo checks all its keys before the first call.
const rapidjson::Value& Member(const rapidjson::Value& object, const char* key) {
  return object.FindMember(key)->value;
}

// Never returns, so the readers below can use the value straight after their check.
[[noreturn]] void ThrowWrongKind(const char* key) {
  throw SerializationException(StringFormat("value of \"%s\" has the wrong type", key), "Unserialize", __FILE__,
                               __LINE__);
}

// Takes the length from the value, so a text with an embedded null character is kept whole.
std::string ReadString(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value& v = Member(object, key);
  if (!v.IsString()) ThrowWrongKind(key);
  return std::string(v.GetString(), v.GetStringLength());
}

bool ReadBool(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value& v = Member(object, key);
  if (!v.IsBool()) ThrowWrongKind(key);
  return v.GetBool();
}

// Whole numbers pass as well as fractions: 5 and 5.0 both read as 5.0.
TimeKey ReadTime(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value& v = Member(object, key);
  if (!v.IsNumber()) ThrowWrongKind(key);
  return TimeKey(v.GetDouble());
}

// Copies the characters into the document's allocator, so the value stays good after the string is
// changed or destroyed.
rapidjson::Value StringValue(const std::string& text, rapidjson::Document& doc) {
  return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), doc.GetAllocator());
}

}  // namespace

// The whole length is valid at first: a length of 4 gives the valid span 0 to 4. A throw from the
// checks below means that no setting comes into being.
EffectSettingBase::EffectSettingBase(TIME_REFERENCE reference, const TimeKey& length, Effect* parent)
    : timeReference(reference), duration(length), validStart(0.0), validEnd(length), parentEffect(parent) {
  // The negated form also refuses NaN, for which every ordered comparison is false; "length <= 0"
  // would let it through.
  if (!(length.Value() > 0.0)) {
    throw BVException(StringFormat("setting duration must be positive, got %f", length.Value()),
                      "EffectSettingBase", __FILE__, __LINE__);
  }
  if (reference != REFERENCE_FILE_TIME && reference != REFERENCE_SOURCE_BLOCK_TIME) {
    throw BVException(StringFormat("unknown time reference %d", static_cast<int>(reference)), "EffectSettingBase",
                      __FILE__, __LINE__);
  }
}

EffectSettingBase::~EffectSettingBase() = default;

// Runs under the lock so that all members written belong to one state. The key spellings must
// match those in ReadBaseInfo, which refuses an object that lacks one of them.
rapidjson::Value EffectSettingBase::Serialize(rapidjson::Document& doc) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("id", StringValue(id, doc), allocator);
  object.AddMember("name", StringValue(name, doc), allocator);
  object.AddMember("describe", StringValue(describe, doc), allocator);
  object.AddMember("uniformName", StringValue(uniformName, doc), allocator);
  object.AddMember("visible", visible, allocator);
  object.AddMember("effectEnableSetting", effectEnableSetting, allocator);
  object.AddMember("mAffectDataOrgnization", mAffectDataOrgnization, allocator);
  object.AddMember("mAffectTimelineBlock", mAffectTimelineBlock, allocator);
  object.AddMember("mAffectGLCtrlGraph", mAffectGLCtrlGraph, allocator);
  object.AddMember("duration", duration.Value(), allocator);
  object.AddMember("validStart", validStart.Value(), allocator);
  object.AddMember("validEnd", validEnd.Value(), allocator);
  return object;
}

// Fills a separate BaseInfo and changes no member of the setting, so a throw halfway through
// leaves the setting as it was. Members with other keys are not looked at, which leaves room for
// what derived settings add.
EffectSettingBase::BaseInfo EffectSettingBase::ReadBaseInfo(const rapidjson::Value& value) {
  static const char* const kKeys[] = {"id",          "name",      "describe",   "uniformName",
                                      "visible",     "effectEnableSetting",     "mAffectDataOrgnization",
                                      "mAffectTimelineBlock",   "mAffectGLCtrlGraph", "duration",
                                      "validStart",  "validEnd"};
  // Must come first, because HasMember may only be asked of an object.
  if (!value.IsObject()) {
    throw SerializationException("value is not object", "Unserialize", __FILE__, __LINE__);
  }
  // All keys are checked before any is read, since Member relies on their presence. A missing key
  // is therefore reported before a wrong type in another member.
  for (const char* key : kKeys) {
    if (!value.HasMember(key)) throw SerializationException(kLostKey, "Unserialize", __FILE__, __LINE__);
  }
  BaseInfo info;
  info.id = ReadString(value, "id");
  info.name = ReadString(value, "name");
  info.describe = ReadString(value, "describe");
  info.uniformName = ReadString(value, "uniformName");
  info.visible = ReadBool(value, "visible");
  info.effectEnableSetting = ReadBool(value, "effectEnableSetting");
  info.affectDataOrgnization = ReadBool(value, "mAffectDataOrgnization");
  info.affectTimelineBlock = ReadBool(value, "mAffectTimelineBlock");
  info.affectGLCtrlGraph = ReadBool(value, "mAffectGLCtrlGraph");
  info.duration = ReadTime(value, "duration");
  // Every setting has a positive duration from construction on; a file may not take it away.
  if (!(info.duration > 0)) {
    throw SerializationException("setting duration must be positive", "Unserialize", __FILE__, __LINE__);
  }
  info.validStart = ReadTime(value, "validStart");
  info.validEnd = ReadTime(value, "validEnd");
  return info;
}

// Writes everything under one lock, so a reader holding the lock sees either the old state or the
// new one, never a mixture. The time reference, the parent effect and presetEnabled are not part
// of BaseInfo and keep their values.
void EffectSettingBase::ApplyBaseInfo(const BaseInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  id = info.id;
  name = info.name;
  describe = info.describe;
  uniformName = info.uniformName;
  visible = info.visible;
  effectEnableSetting = info.effectEnableSetting;
  mAffectDataOrgnization = info.affectDataOrgnization;
  mAffectTimelineBlock = info.affectTimelineBlock;
  mAffectGLCtrlGraph = info.affectGLCtrlGraph;
  duration = info.duration;
  validStart = info.validStart;
  validEnd = info.validEnd;
}

// Parsing ends before the lock is taken, and a bad value throws before anything has changed.
void EffectSettingBase::Unserialize(const rapidjson::Value& value) { ApplyBaseInfo(ReadBaseInfo(value)); }

bool EffectSettingBase::IsAffectDataOrgnization() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return mAffectDataOrgnization;
}

bool EffectSettingBase::IsAffectTimelineBlock() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return mAffectTimelineBlock;
}

bool EffectSettingBase::IsAffectGLCtrlGraph() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return mAffectGLCtrlGraph;
}

// A null source and the setting itself both count as success and change nothing.
bool EffectSettingBase::Copy(std::shared_ptr<EffectSettingBase> source) {
  if (!source || source.get() == this) return true;
  // The source is read under its own lock and this setting is written under its own, never
  // both at once, so copies in opposite directions cannot deadlock.
  BaseInfo info;
  {
    // Holding the lock over all the reads gives a snapshot of one moment; a later change to the
    // source does not reach this copy.
    std::lock_guard<std::recursive_mutex> lock(source->mutex);
    info.id = source->id;
    info.name = source->name;
    info.describe = source->describe;
    info.uniformName = source->uniformName;
    info.visible = source->visible;
    info.effectEnableSetting = source->effectEnableSetting;
    info.affectDataOrgnization = source->mAffectDataOrgnization;
    info.affectTimelineBlock = source->mAffectTimelineBlock;
    info.affectGLCtrlGraph = source->mAffectGLCtrlGraph;
    info.duration = source->duration;
    info.validStart = source->validStart;
    info.validEnd = source->validEnd;
  }
  ApplyBaseInfo(info);
  return true;
}

// Reports success although nothing is copied, because the base holds no value; settings that have
// one override this.
bool EffectSettingBase::ValueCopy(std::shared_ptr<EffectSettingBase>, std::shared_ptr<IBlockDuration>) {
  return true;
}

bool EffectSettingBase::ValueCopySingleValue(std::shared_ptr<EffectSettingBase>, std::shared_ptr<IBlockDuration>,
                                             const TimeKey&) {
  return true;
}

// The base has no keys, so these edits return false for "nothing changed". Callers can thus run
// them on a setting without first asking whether it is keyframed.
bool EffectSettingBase::SetKeyTime(const TimeKey&) { return false; }
bool EffectSettingBase::MoveKeyTime(const TimeKey&, const TimeKey&) { return false; }
bool EffectSettingBase::RemoveKeyTime(const TimeKey&) { return false; }
bool EffectSettingBase::RemoveAllKeyTime() { return false; }
bool EffectSettingBase::RefreshCurve(const AttributeCurve*) { return false; }
bool EffectSettingBase::SetCurveEndpointType(const TimeKey&, int) { return false; }
bool EffectSettingBase::SetInterpolationType(const TimeKey&, SettingInterpolationType) { return false; }
bool EffectSettingBase::OffsetAllKeyTime(const ValueKey&) { return false; }
void EffectSettingBase::CutKeyTime(const TimeKey&, const TimeKey&) {}
void EffectSettingBase::ShiftKeyTime(const TimeKey&, const TimeKey&) {}

// BlockStretch calls this with the lock already held, which works only because the mutex is
// recursive. The valid span is left to BlockStretch.
void EffectSettingBase::Stretch(const StretchedInfoVec& infoVec) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  duration = infoVec.finalDuration;
}

// Empty texts fall back in a chain: "blur" with no name and no description becomes all three,
// while "blur" with the name "Soft" is also described as "Soft". An empty id throws before
// anything changes.
void EffectSettingBase::SetBaseInfo(const std::string& newId, const std::string& newName,
                                    const std::string& newDescribe) {
  if (newId.empty()) throw BVException("setting id must not be empty", "SetBaseInfo", __FILE__, __LINE__);
  std::string resolvedName = newName.empty() ? newId : newName;
  std::string resolvedDescribe = newDescribe.empty() ? resolvedName : newDescribe;
  std::lock_guard<std::recursive_mutex> lock(mutex);
  id = newId;
  name = resolvedName;
  describe = resolvedDescribe;
}

// Returns a copy, as do the other text getters: a reference would be read after the lock is gone.
std::string EffectSettingBase::GetId() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return id;
}

std::string EffectSettingBase::GetName() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return name;
}

std::string EffectSettingBase::GetDescribe() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return describe;
}

std::string EffectSettingBase::GetUniformName() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return uniformName;
}

void EffectSettingBase::SetUniformName(const std::string& uniform) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  uniformName = uniform;
}

bool EffectSettingBase::IsVisible() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return visible;
}

void EffectSettingBase::SetVisible(bool value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  visible = value;
}

bool EffectSettingBase::IsEffectEnableSetting() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return effectEnableSetting;
}

void EffectSettingBase::SetEffectEnableSetting(bool value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  effectEnableSetting = value;
}

// This flag and the two below reach listeners through MakeAttributeEvent. Setting one sends no
// event by itself.
void EffectSettingBase::SetAffectDataOrgnization(bool value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  mAffectDataOrgnization = value;
}

void EffectSettingBase::SetAffectTimelineBlock(bool value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  mAffectTimelineBlock = value;
}

void EffectSettingBase::SetAffectGLCtrlGraph(bool value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  mAffectGLCtrlGraph = value;
}

bool EffectSettingBase::IsPresetEnabled() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return presetEnabled;
}

// This flag stays with the setting: Serialize here does not write it and Copy does not carry it
// over.
void EffectSettingBase::SetPresetEnabled(bool value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  presetEnabled = value;
}

// Read without the lock, because this code sets the reference only in the constructor.
TIME_REFERENCE EffectSettingBase::GetTimeReference() { return timeReference; }

TimeKey EffectSettingBase::GetDuration() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return duration;
}

TimeKey EffectSettingBase::GetValidStart() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return validStart;
}

TimeKey EffectSettingBase::GetValidEnd() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return validEnd;
}

// Reads both ends under one lock, since separate calls to the getters could mix the spans before
// and after a cut. It may differ from the duration: after a cut from 2 to 5 on a block with curve
// speed this is 3, while the duration is unchanged.
TimeKey EffectSettingBase::GetValidDuration() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return TimeKey(validEnd - validStart);
}

// Both ends belong to the span: with 2 to 5, the times 2 and 5 are valid.
bool EffectSettingBase::IsValidTime(const TimeKey& time) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return validStart <= time && time <= validEnd;
}

// Clamps into the valid span: with 2 to 5, time 1 gives 2, time 7 gives 5 and time 3 stays.
TimeKey EffectSettingBase::GetValidTime(const TimeKey& time) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // max(validStart, min(validEnd, time)) with the tolerant TimeKey order; a range left
  // reversed by JSON or a zero-length cut still gives a time, never a crash.
  TimeKey t = time;
  if (validEnd < t) t = validEnd;
  // The start is applied last, so it wins in a reversed span: with start 5 and end 3, time 4 first
  // becomes 3 and then 5.
  if (t < validStart) t = validStart;
  return t;
}

// The constructor receives the effect as a plain pointer; the shared pointer returned here keeps
// the effect alive while the caller uses it.
std::shared_ptr<Effect> EffectSettingBase::GetEffect() {
  return parentEffect ? parentEffect->SharedFromThis() : nullptr;
}

std::shared_ptr<MediaAttribute> EffectSettingBase::GetMediaAttribute() {
  return parentEffect ? parentEffect->LockParentAttribute() : nullptr;
}

std::shared_ptr<BlockAttribute> EffectSettingBase::ParentBlockAttr() {
  return parentEffect ? parentEffect->GetBlockAttribute() : nullptr;
}

std::string EffectSettingBase::GetEffectResourceName() {
  return parentEffect ? parentEffect->GetResourceName() : std::string();
}

// Null when the setting has no effect or the effect no block; EmitEvent then sends nothing.
std::shared_ptr<EventManager> EffectSettingBase::GetEventManager() {
  auto block = ParentBlockAttr();
  return block ? block->GetEventManager() : nullptr;
}

// The result is never null. Without a media attribute it is a default event with no names or flags
// filled in.
std::shared_ptr<AttributeEvent> EffectSettingBase::MakeAttributeEvent() {
  auto event = std::make_shared<AttributeEvent>();
  auto attribute = GetMediaAttribute();
  if (!attribute) return event;
  event->attributeName = attribute->GetName();
  // parentEffect needs no check here, since GetMediaAttribute gives an attribute only when there
  // is a parent effect.
  event->effectName = parentEffect->GetName();
  event->settingId = GetId();
  if (IsAffectTimelineBlock()) event->affectTimelineBlock = true;
  if (IsAffectDataOrgnization()) event->affectDataOrganization = true;
  if (IsAffectGLCtrlGraph()) event->affectGLCtrlGraph = true;
  return event;
}

// Takes no lock around Send. A caller that holds the setting's mutex would keep holding it during
// the call.
void EffectSettingBase::EmitEvent() {
  auto sender = GetEventManager();
  auto event = MakeAttributeEvent();
  if (sender && event) sender->Send(event);
}

// The caller's object goes first, then that of the parent's block. hasBlock tells two null results
// apart: false means that the setting sits in no block, true that the block had no duration to
// give.
std::shared_ptr<IBlockDuration> EffectSettingBase::ResolveBlockDuration(std::shared_ptr<IBlockDuration> blockDuration,
                                                                        bool& hasBlock) {
  hasBlock = true;
  if (blockDuration) return blockDuration;
  auto block = ParentBlockAttr();
  if (!block) {
    hasBlock = false;
    return nullptr;
  }
  return block->GetBlockDuration();
}

// Without a block duration the time comes back unchanged, so 2.5 stays 2.5 for a setting outside a
// block.
TimeKey EffectSettingBase::ToFileTime(const TimeKey& time, std::shared_ptr<IBlockDuration> blockDuration) {
  bool hasBlock = false;
  auto bd = ResolveBlockDuration(std::move(blockDuration), hasBlock);
  // weak_from_this().lock() gives null when no shared pointer owns the setting, where
  // shared_from_this would throw.
  return bd ? bd->ToFileTime(time, weak_from_this().lock()) : time;
}

// The opposite direction, with the same fallback. Both directions must be given the same block
// duration for a time to be converted back by the same mapping.
TimeKey EffectSettingBase::FromFileTime(const TimeKey& time, std::shared_ptr<IBlockDuration> blockDuration) {
  bool hasBlock = false;
  auto bd = ResolveBlockDuration(std::move(blockDuration), hasBlock);
  return bd ? bd->FromFileTime(time, weak_from_this().lock()) : time;
}

// A setting without a block duration counts as having no curve speed, so BlockCut takes its
// re-timing branch for it.
bool EffectSettingBase::HasBlockCurveSpeed(std::shared_ptr<IBlockDuration> blockDuration) {
  bool hasBlock = false;
  auto bd = ResolveBlockDuration(std::move(blockDuration), hasBlock);
  return bd ? bd->HasCurveSpeed() : false;
}

// Without a block duration the setting counts as playing forward.
bool EffectSettingBase::IsBlockReversed(std::shared_ptr<IBlockDuration> blockDuration) {
  bool hasBlock = false;
  auto bd = ResolveBlockDuration(std::move(blockDuration), hasBlock);
  return bd ? bd->IsReversePlay() : false;
}

// Returns 0 in both null cases but logs only when a block exists, because a setting outside a
// block is a normal state.
TimeKey EffectSettingBase::GetBlockSourceDuration(std::shared_ptr<IBlockDuration> blockDuration) {
  bool hasBlock = false;
  auto bd = ResolveBlockDuration(std::move(blockDuration), hasBlock);
  if (bd) return bd->GetSourceBlockDuration();
  if (hasBlock) LogPrint(LOG_ERR, __FILE__, __LINE__, "Fount none BlockDuration");
  return TimeKey(0.0);
}

// 0 can mean that no duration was found, so callers must rule it out before dividing by the
// result.
TimeKey EffectSettingBase::GetBlockPlayDuration(std::shared_ptr<IBlockDuration> blockDuration) {
  bool hasBlock = false;
  auto bd = ResolveBlockDuration(std::move(blockDuration), hasBlock);
  if (bd) return bd->GetPlayDuration();
  if (hasBlock) LogPrint(LOG_ERR, __FILE__, __LINE__, "Fount none BlockDuration");
  return TimeKey(0.0);
}

// Re-times the keys, then sets the span. Without curve speed the cut becomes the new origin: a cut
// from 2 to 5 gives duration 3 and valid span 0 to 3. With curve speed the duration stays and the
// valid span becomes 2 to 5. Equal ends are accepted; reversed ends throw before anything changes.
bool EffectSettingBase::BlockCut(const CutInfo& cutInfo) {
  if (cutInfo.targetEnd < cutInfo.targetStart) {
    throw BVException(StringFormat("cut ends before it starts (%f < %f)", cutInfo.targetEnd.Value(),
                                   cutInfo.targetStart.Value()),
                      "BlockCut", __FILE__, __LINE__);
  }
  // Asked before the lock: the block chain has locks of its own.
  const bool speed = HasBlockCurveSpeed();
  // A unique_lock, because the lock has to be given up before the function ends.
  std::unique_lock<std::recursive_mutex> lock(mutex);
  if (!speed) {
    if (cutInfo.shiftOnly) {
      ShiftKeyTime(cutInfo.targetStart, cutInfo.targetEnd);
    } else {
      CutKeyTime(cutInfo.targetStart, cutInfo.targetEnd);
    }
    // Set after the key edit, so an override of CutKeyTime or ShiftKeyTime still finds the old
    // duration and span.
    duration = TimeKey(cutInfo.targetEnd - cutInfo.targetStart);
    validStart = 0.0;
    validEnd = duration;
  } else {
    // With curve speed a shiftOnly cut leaves the keys alone and moves only the valid span.
    if (!cutInfo.shiftOnly) CutKeyTime(cutInfo.targetStart, cutInfo.targetEnd);
    validStart = cutInfo.targetStart;
    validEnd = cutInfo.targetEnd;
  }
  // AfterLockedEdit may do work that must not run under the lock, such as removing the effect. The
  // mutex is recursive, so this frees it only if the caller does not hold it already.
  lock.unlock();
  AfterLockedEdit();
  return true;
}

// An empty span list throws before anything changes. As in BlockCut, the caller must not hold the
// lock, or AfterLockedEdit would run under it.
bool EffectSettingBase::BlockStretch(const StretchedInfoVec& infoVec) {
  if (infoVec.infos.empty()) throw BVException("stretch without spans", "BlockStretch", __FILE__, __LINE__);
  std::unique_lock<std::recursive_mutex> lock(mutex);
  Stretch(infoVec);
  // Written after Stretch, so an override works with the old valid span, and these values win over
  // any it sets itself.
  validStart = infoVec.validStart;
  validEnd = infoVec.validEnd;
  duration = infoVec.finalDuration;
  lock.unlock();
  AfterLockedEdit();
  return true;
}

// Called at the end of BlockCut and BlockStretch with their lock released. An override can finish
// work here that the edit had to put off.
void EffectSettingBase::AfterLockedEdit() {}

// Reset runs first, outside the lock taken here, so the span set below wins over any that it
// leaves. A d of 4 makes 0 to 4 valid.
void EffectSettingBase::ResetDuration(const TimeKey& d) {
  Reset();
  std::lock_guard<std::recursive_mutex> lock(mutex);
  validStart = 0.0;
  validEnd = d;
  duration = d;
}
