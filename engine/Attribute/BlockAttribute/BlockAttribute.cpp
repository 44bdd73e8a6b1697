/*
 * Keeps a block's media attributes, its timing and a set of hidden names in step while the block
 * is built, split, copied or reset. Construction goes through Create, which hooks the attributes
 * to their owner once a shared pointer holds the object. Lookups by name respect the hidden set,
 * whereas timing reports, effects and state transfers walk the full list, so a detached attribute
 * stays current and can come back. The Do methods change state in place and return a bool; Clone
 * and Detach build a second object through the same Create path.
 */
#include "Attribute/BlockAttribute/BlockAttribute.h"

#include <algorithm>

#include <rapidjson/document.h>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/Effect.h"
#include "Attribute/EffectAttribute.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/TextAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/ValueJson.h"

namespace {

// Serialised text stands in for an equality test: two states of a duration count as equal when
// their compact JSON is equal. The caller's document supplies the allocator, so it must outlive
// the call.
std::string DurationText(BlockDuration& duration, rapidjson::Document& doc) {
  return CompactJsonText(duration.ToJson(doc));
}

}  // namespace

std::shared_ptr<BlockAttribute> BlockAttribute::Create(std::shared_ptr<EventManager> eventManager,
                                                       std::shared_ptr<IBlockDuration> duration,
                                                       std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes) {
  // The constructor is protected, so std::make_shared cannot reach it and the object is created
  // with new.
  std::shared_ptr<BlockAttribute> block(
      new BlockAttribute(std::move(eventManager), std::move(duration), std::move(mediaAttributes)));
  // Owners are set here and not in the constructor, because shared_from_this works only once a
  // shared pointer holds the object.
  for (auto& attribute : block->mediaAttrVec) attribute->SetBlockAttribute(block.get());
  return block;
}

std::shared_ptr<BlockAttribute> BlockAttribute::Create(std::shared_ptr<EventManager> eventManager,
                                                       const TimeKey& defaultDuration, bool withCurve,
                                                       std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes) {
  // The duration made here is only a pattern; the constructor clones it like any other.
  return Create(std::move(eventManager), BlockDuration::Create(defaultDuration, withCurve, nullptr),
                std::move(mediaAttributes));
}

BlockAttribute::BlockAttribute(std::shared_ptr<EventManager> eventManager, std::shared_ptr<IBlockDuration> duration,
                               std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes)
    : eventManager(std::move(eventManager)) {
  for (auto& attribute : mediaAttributes) {
    // Later loops dereference the entries without a check, so this filter is what keeps the list
    // free of null pointers.
    if (attribute) mediaAttrVec.push_back(std::move(attribute));
  }
  // The given duration stays with whoever made it; this block attribute works on its own clone.
  if (duration) blockDuration = duration->Clone(this);
  // Only the concrete BlockDuration takes callbacks. With a missing or foreign duration, cuts,
  // stretches and length changes are not passed on from here.
  if (auto own = OwnDuration()) {
    own->SetCallbacks([this](CutInfo file, CutInfo block) { OnBlockCut(file, block); },
                      [this](StretchedInfoVec file, StretchedInfoVec block) { OnBlockStretch(file, block); },
                      [this](TimeKey file, TimeKey block) { OnBlockDurationChanged(file, block); });
  }
}

BlockAttribute::~BlockAttribute() {
  // A media attribute that outlives this object must not keep a dangling owner.
  for (auto& attribute : mediaAttrVec) attribute->SetBlockAttribute(nullptr);
}

std::shared_ptr<BlockDuration> BlockAttribute::OwnDuration() const {
  return std::dynamic_pointer_cast<BlockDuration>(blockDuration);
}

std::shared_ptr<EventManager> BlockAttribute::GetEventManager() { return eventManager; }

// ---- lookups ----

std::shared_ptr<IBlockDuration> BlockAttribute::GetBlockDuration() { return blockDuration; }

std::vector<std::shared_ptr<MediaAttribute>> BlockAttribute::GetMediaAttributes() {
  std::vector<std::shared_ptr<MediaAttribute>> visible;
  for (auto& attribute : mediaAttrVec) {
    // Hiding goes by name, so entries that share a detached name disappear together. The result is
    // a fresh vector; changing it leaves the block's own list alone.
    if (detachedAttrs.count(attribute->GetName()) == 0) visible.push_back(attribute);
  }
  return visible;
}

std::shared_ptr<MediaAttribute> BlockAttribute::FindAttributeByName(const std::string& name) {
  for (auto& attribute : mediaAttrVec) {
    if (attribute->GetName() == name) return attribute;
  }
  return nullptr;
}

std::shared_ptr<MediaAttribute> BlockAttribute::GetAttribute(const std::string& name) {
  if (detachedAttrs.count(name) != 0) return nullptr;
  return FindAttributeByName(name);
}

std::shared_ptr<VideoAttribute> BlockAttribute::GetVideoAttribute() {
  return std::dynamic_pointer_cast<VideoAttribute>(GetAttribute("VideoAttribute"));
}

std::shared_ptr<AudioAttribute> BlockAttribute::GetAudioAttribute() {
  return std::dynamic_pointer_cast<AudioAttribute>(GetAttribute("AudioAttribute"));
}

std::shared_ptr<TextAttribute> BlockAttribute::GetTextAttribute() {
  return std::dynamic_pointer_cast<TextAttribute>(GetAttribute("TextAttribute"));
}

std::shared_ptr<EffectAttribute> BlockAttribute::GetEffectAttribute() {
  return std::dynamic_pointer_cast<EffectAttribute>(GetAttribute("EffectAttribute"));
}

std::shared_ptr<MediaAttribute> BlockAttribute::GetVisualAttribute() {
  // The order is the priority. With video detached and text present, the video lookup answers null
  // and the text attribute is returned.
  for (const char* name : {"VideoAttribute", "TextAttribute", "EffectAttribute"}) {
    if (auto attribute = GetAttribute(name)) return attribute;
  }
  return nullptr;
}

// ---- detach ----

bool BlockAttribute::CanDetach(const std::string& name) {
  // The size counts detached entries too, since detaching never shortens the list: with video and
  // audio it is still 2 after audio is detached.
  return mediaAttrVec.size() > 1 && detachedAttrs.count(name) == 0 && FindAttributeByName(name) != nullptr;
}

bool BlockAttribute::IsDetached(const std::string& name) { return detachedAttrs.count(name) != 0; }

std::shared_ptr<IBlockAttribute> BlockAttribute::Detach(const std::string& name,
                                                        std::shared_ptr<EventManager> newEventManager) {
  // A sole media attribute cannot be split off; null is returned and nothing is hidden.
  if (mediaAttrVec.size() <= 1) return nullptr;
  std::vector<std::shared_ptr<MediaAttribute>> clones;
  for (auto& attribute : mediaAttrVec) {
    if (attribute->GetName() != name) continue;
    detachedAttrs.insert(name);
    // The original stays in the list, merely hidden, and the new block gets a clone. It is cloned
    // without an owner because Create assigns the new one.
    clones.push_back(attribute->Clone(nullptr));
  }
  if (clones.empty()) return nullptr;
  // The constructor clones the duration passed here, so the two blocks do not share one timing
  // object.
  return Create(std::move(newEventManager), blockDuration, std::move(clones));
}

bool BlockAttribute::Reattach(const std::string& name) {
  if (!IsDetached(name)) return false;
  // Showing the name again is enough, as the original never left the list. Edits made to the
  // detached clone are not brought back.
  detachedAttrs.erase(name);
  return true;
}

// ---- effects ----

bool BlockAttribute::CanAddEffect(std::shared_ptr<EffectResource> resource) {
  return std::any_of(mediaAttrVec.begin(), mediaAttrVec.end(),
                     [&resource](const std::shared_ptr<MediaAttribute>& m) { return m->CanAddEffect(resource); });
}

std::shared_ptr<AttributeCommand> BlockAttribute::AddEffect(std::shared_ptr<EffectResource> resource,
                                                            const std::string&) {
  for (auto& attribute : mediaAttrVec) {
    // The first attribute that accepts the resource gets it, detached or not. Its answer is final:
    // later attributes are not tried even if the command comes back empty.
    if (!attribute->CanAddEffect(resource)) continue;
    std::string addedUuid;
    return attribute->AddEffect(resource, blockDuration, addedUuid);
  }
  return nullptr;
}

std::vector<std::string> BlockAttribute::GetEffectNames() {
  std::vector<std::string> names;
  for (auto& attribute : mediaAttrVec) {
    // Names follow attribute order, then effect order, and repeat when a resource is used twice.
    // Effects of detached attributes are included.
    for (auto& effect : attribute->GetEffectsInOrder()) names.push_back(effect->GetResourceName());
  }
  return names;
}

void BlockAttribute::ReleaseFileHandles() {
  for (auto& attribute : mediaAttrVec) attribute->ResetFileHandle();
}

// ---- whole states ----

std::shared_ptr<IBlockAttribute> BlockAttribute::Clone(std::shared_ptr<EventManager> newEventManager) {
  std::shared_ptr<BlockAttribute> clone;
  if (blockDuration) {
    clone = Create(std::move(newEventManager), blockDuration->GetDefaultDuration(), blockDuration->HasCurveSpeed(), {});
  } else {
    clone = Create(std::move(newEventManager), std::shared_ptr<IBlockDuration>(), {});
  }
  // The clone starts with an empty attribute list, so DoCopy finds no match and clones each source
  // attribute. It also brings over the detached names and, where there is a duration, its state.
  clone->DoCopy(shared_from_this());
  return clone;
}

bool BlockAttribute::DoReset(std::shared_ptr<AttributeEvent> event) {
  // Effects mark what they reset in the event; a caller without one still gets the reset.
  if (!event) event = std::make_shared<AttributeEvent>();
  bool changed = false;
  for (auto& attribute : mediaAttrVec) {
    // The reset runs inside the condition, before the flag is touched, so an earlier change never
    // skips a later attribute.
    if (attribute->ResetEffects(event)) changed = true;
  }
  auto own = OwnDuration();
  if (own && own->ResetCurveSpeed()) {
    event->affectDataOrganization = true;
    changed = true;
  }
  return changed;
}

// True means the source was usable, not that something changed, unlike DoReset, DoValueCopy and
// DoReplace.
bool BlockAttribute::DoCopy(std::shared_ptr<IBlockAttribute> source) {
  auto other = std::dynamic_pointer_cast<BlockAttribute>(source);
  if (!other) return false;
  if (other.get() == this) return true;
  std::vector<std::shared_ptr<MediaAttribute>> attributes;
  for (const auto& theirs : other->mediaAttrVec) {
    // A detached own attribute is hidden from the lookup, so a clone of theirs replaces it.
    if (auto mine = GetAttribute(theirs->GetName())) {
      // Copying into the existing object keeps pointers held elsewhere valid, and the list takes
      // the source's order.
      mine->Copy(theirs);
      attributes.push_back(mine);
    } else {
      attributes.push_back(theirs->Clone(this));
    }
  }
  for (auto& old : mediaAttrVec) {
    bool kept = std::find(attributes.begin(), attributes.end(), old) != attributes.end();
    // Dropped attributes may live on through other holders, so their link to this block is cut.
    // One that already has another owner is left alone.
    if (!kept && old->GetBlockAttribute().get() == this) old->SetBlockAttribute(nullptr);
  }
  mediaAttrVec = std::move(attributes);
  // This must follow the matching loop, which looks attributes up by this block's old detached
  // names.
  detachedAttrs = other->detachedAttrs;
  // Timing comes last, so anything the duration reports while copying reaches the new attribute
  // list. If either side has no duration, the current timing stays.
  if (blockDuration && other->blockDuration) blockDuration->Copy(other->blockDuration);
  return true;
}

bool BlockAttribute::DoValueCopy(std::shared_ptr<IBlockAttribute> source) {
  auto other = std::dynamic_pointer_cast<BlockAttribute>(source);
  if (!other) return false;
  bool changed = false;
  for (const auto& theirs : other->mediaAttrVec) {
    // Pairs are matched by name, detached ones included. An attribute found on one side only is
    // neither added nor removed, in contrast to DoCopy.
    for (auto& mine : mediaAttrVec) {
      if (mine->GetName() != theirs->GetName()) continue;
      if (mine->ValueCopy(theirs, other->blockDuration)) changed = true;
    }
  }
  return changed;
}

bool BlockAttribute::DoReplace(std::shared_ptr<IBlockAttribute> source) {
  auto other = std::dynamic_pointer_cast<BlockAttribute>(source);
  if (!other) return false;
  // The played range counts as a change too, so that a replace that only moves it is undoable.
  bool durationChanged = false;
  auto own = OwnDuration();
  if (own && other->blockDuration) {
    rapidjson::Document scratch;
    // The text must be taken before ValueCopy overwrites the duration; comparing it with the text
    // afterwards shows whether the timing moved.
    const std::string before = DurationText(*own, scratch);
    own->ValueCopy(other->blockDuration);
    durationChanged = DurationText(*own, scratch) != before;
  }
  // Kept as its own statement: inside the return expression, a changed duration would
  // short-circuit the copy of the media values.
  bool valuesChanged = DoValueCopy(other);
  return durationChanged || valuesChanged;
}

// ---- the block duration's reports ----

void BlockAttribute::OnBlockCut(CutInfo fileInfo, CutInfo blockInfo) {
  // Hidden attributes get the report as well, so a later Reattach shows one that has followed the
  // cuts made meanwhile.
  for (auto& attribute : mediaAttrVec) attribute->BlockCut(fileInfo, blockInfo);
}

void BlockAttribute::OnBlockStretch(StretchedInfoVec fileInfos, StretchedInfoVec blockInfos) {
  for (auto& attribute : mediaAttrVec) attribute->BlockStretch(fileInfos, blockInfos);
}

void BlockAttribute::OnBlockDurationChanged(TimeKey fileDuration, TimeKey sourceBlockDuration) {
  for (auto& attribute : mediaAttrVec) attribute->SetDurations(fileDuration, sourceBlockDuration);
}
