#pragma once
// IBlockAttribute: what a timeline block carries besides its resource, as its users see it: the
// block's timing (IBlockDuration) and one media attribute per stream, each named by its kind
// ("VideoAttribute", "AudioAttribute", "TextAttribute", "EffectAttribute"). BlockAttribute is
// the implementation; the operations keep this order.
//
// A "command" result is the undo command of an edit that is already made, empty when nothing
// changed; the caller runs its Execute(true) once and keeps it.
// Threads: none; the thread that edits the block uses it (see BlockAttribute).

#include <rapidjson/fwd.h>

#include <memory>
#include <string>
#include <vector>

class AttributeCommand;
class AttributeEvent;
class AudioAttribute;
class EffectAttribute;
class EffectResource;
class EventManager;
class IBlockDuration;
class MediaAttribute;
class Resource;
class TextAttribute;
class VideoAttribute;

class IBlockAttribute {
 public:
  virtual ~IBlockAttribute() = default;

  // An independent copy (own block duration, clones of every media attribute, the same detached
  // names) that announces through eventManager; no open continuous edit.
  virtual std::shared_ptr<IBlockAttribute> Clone(std::shared_ptr<EventManager> eventManager) = 0;

  // Undoable front ends of the state transfers below.
  virtual std::shared_ptr<AttributeCommand> Reset() = 0;
  virtual std::shared_ptr<AttributeCommand> Copy(std::shared_ptr<IBlockAttribute> source) = 0;
  virtual std::shared_ptr<AttributeCommand> ValueCopy(std::shared_ptr<IBlockAttribute> source) = 0;
  virtual std::shared_ptr<AttributeCommand> Replace(std::shared_ptr<IBlockAttribute> source) = 0;
  // Throws SerializationException for malformed JSON, with nothing changed.
  virtual std::shared_ptr<AttributeCommand> Replace(std::shared_ptr<Resource> resource,
                                                    const rapidjson::Value& value) = 0;
  // A drag: Begin snapshots once, the edits that follow change the objects directly, End(true)
  // returns one command for all of them, End(false) puts the state of before Begin back.
  virtual void BeginContinuousSetting(const std::string& name) = 0;
  virtual std::shared_ptr<AttributeCommand> EndContinuousSetting(bool keep) = 0;

  // Lookups. Detached media attributes are hidden from all of them.
  virtual std::shared_ptr<IBlockDuration> GetBlockDuration() = 0;
  virtual std::vector<std::shared_ptr<MediaAttribute>> GetMediaAttributes() = 0;
  // The first media attribute of that name; empty when none or detached.
  virtual std::shared_ptr<MediaAttribute> GetAttribute(const std::string& name) = 0;
  virtual std::shared_ptr<VideoAttribute> GetVideoAttribute() = 0;
  virtual std::shared_ptr<AudioAttribute> GetAudioAttribute() = 0;
  virtual std::shared_ptr<TextAttribute> GetTextAttribute() = 0;
  virtual std::shared_ptr<EffectAttribute> GetEffectAttribute() = 0;
  // The video, else the text, else the effect attribute.
  virtual std::shared_ptr<MediaAttribute> GetVisualAttribute() = 0;

  // Detach: a media attribute split off into a block attribute of its own stays here, saved and
  // told of time edits, but hidden from the lookups until Reattach.
  virtual bool CanDetach(const std::string& name) = 0;
  virtual bool IsDetached(const std::string& name) = 0;

  // Effects. The first media attribute (detached ones included) that accepts the resource.
  virtual bool CanAddEffect(std::shared_ptr<EffectResource> resource) = 0;
  virtual std::shared_ptr<AttributeCommand> AddEffect(std::shared_ptr<EffectResource> resource,
                                                      const std::string& reason) = 0;
  // The resource names of every effect, media attribute by media attribute.
  virtual std::vector<std::string> GetEffectNames() = 0;
  // Every media attribute drops the media file it keeps open; the next use opens it again.
  virtual void ReleaseFileHandles() = 0;

  // JSON: {"detachedAttrs": [...], "mediaAttrVec": {name: {...}, ...}, "blockDuration": {...}}.
  virtual rapidjson::Value Serialize(rapidjson::Document& doc) = 0;
  // Reads into a block attribute made for the right resource. Malformed JSON throws
  // SerializationException and leaves this block attribute as it was.
  virtual void Unserialize(const rapidjson::Value& value) = 0;
  // The same members with each media attribute in its value-summary form.
  virtual rapidjson::Value SerializeSummary(rapidjson::Document& doc) = 0;

  // State transfers; each returns whether anything changed. A source of another class than
  // this one's changes nothing and returns false.
  virtual bool DoReset(std::shared_ptr<AttributeEvent> event) = 0;
  // Makes this an independent copy of source (true for any source of this class).
  virtual bool DoCopy(std::shared_ptr<IBlockAttribute> source) = 0;
  // Takes over the values of the media attributes both have, converting times through the
  // source's block duration; structure and timing stay.
  virtual bool DoValueCopy(std::shared_ptr<IBlockAttribute> source) = 0;
  // DoValueCopy after taking over the source's played range.
  virtual bool DoReplace(std::shared_ptr<IBlockAttribute> source) = 0;
  // DoReplace from a block attribute the resource builds for the saved JSON. Throws
  // SerializationException for malformed JSON before anything changes.
  virtual bool DoReplace(std::shared_ptr<Resource> resource, const rapidjson::Value& value) = 0;

  // A new block attribute over clones of the media attributes of that name (which become
  // hidden here); empty with fewer than two media attributes or none of that name.
  virtual std::shared_ptr<IBlockAttribute> Detach(const std::string& name,
                                                  std::shared_ptr<EventManager> eventManager) = 0;
  virtual bool Reattach(const std::string& name) = 0;
};
