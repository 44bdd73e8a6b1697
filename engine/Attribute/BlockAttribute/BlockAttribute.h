#pragma once
// BlockAttribute: everything a timeline block carries besides its resource: its media
// attributes, its event sender and its timing object. Always held by a shared pointer;
// services that hand out a plain pointer let callers get the shared one back through
// shared_from_this.
//
// The block attribute owns its own clone of the block duration it is made with and passes the
// duration's reports of moved time on to every media attribute (detached ones too). It never
// adopts another block attribute's media attributes: it clones them. Clone and DoCopy are what
// the undo commands (CopyBlockAttributeCmd) swap states with.
//
// Errors: malformed JSON throws SerializationException before anything changes; everything
// else answers with false or an empty pointer.
// Threads: no lock of its own; the structure (media attribute list, detached names, block
// duration, open continuous edit) belongs to the thread that edits the block. Render threads
// reach effects through the media attributes, which guard themselves.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Base/TimeKey.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/StretchedInfo.h"

class BlockDuration;

class BlockAttribute : public IBlockAttribute, public std::enable_shared_from_this<BlockAttribute> {
 public:
  // Makes the block attribute over its own clone of duration and becomes the owner of each
  // media attribute (empty entries are skipped).
  static std::shared_ptr<BlockAttribute> Create(std::shared_ptr<EventManager> eventManager,
                                                std::shared_ptr<IBlockDuration> duration,
                                                std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes);
  // The same over a new block duration for defaultDuration (with a speed curve when withCurve).
  static std::shared_ptr<BlockAttribute> Create(std::shared_ptr<EventManager> eventManager,
                                                const TimeKey& defaultDuration, bool withCurve,
                                                std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes);
  ~BlockAttribute() override;
  BlockAttribute(const BlockAttribute&) = delete;
  BlockAttribute& operator=(const BlockAttribute&) = delete;

  // IBlockAttribute
  std::shared_ptr<IBlockAttribute> Clone(std::shared_ptr<EventManager> eventManager) override;
  std::shared_ptr<AttributeCommand> Reset() override;
  std::shared_ptr<AttributeCommand> Copy(std::shared_ptr<IBlockAttribute> source) override;
  std::shared_ptr<AttributeCommand> ValueCopy(std::shared_ptr<IBlockAttribute> source) override;
  std::shared_ptr<AttributeCommand> Replace(std::shared_ptr<IBlockAttribute> source) override;
  std::shared_ptr<AttributeCommand> Replace(std::shared_ptr<Resource> resource, const rapidjson::Value& value) override;
  void BeginContinuousSetting(const std::string& name) override;
  std::shared_ptr<AttributeCommand> EndContinuousSetting(bool keep) override;
  std::shared_ptr<IBlockDuration> GetBlockDuration() override;
  std::vector<std::shared_ptr<MediaAttribute>> GetMediaAttributes() override;
  std::shared_ptr<MediaAttribute> GetAttribute(const std::string& name) override;
  std::shared_ptr<VideoAttribute> GetVideoAttribute() override;
  std::shared_ptr<AudioAttribute> GetAudioAttribute() override;
  std::shared_ptr<TextAttribute> GetTextAttribute() override;
  std::shared_ptr<EffectAttribute> GetEffectAttribute() override;
  std::shared_ptr<MediaAttribute> GetVisualAttribute() override;
  bool CanDetach(const std::string& name) override;
  bool IsDetached(const std::string& name) override;
  bool CanAddEffect(std::shared_ptr<EffectResource> resource) override;
  std::shared_ptr<AttributeCommand> AddEffect(std::shared_ptr<EffectResource> resource,
                                              const std::string& reason) override;
  std::vector<std::string> GetEffectNames() override;
  void ReleaseFileHandles() override;
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  void Unserialize(const rapidjson::Value& value) override;
  rapidjson::Value SerializeSummary(rapidjson::Document& doc) override;
  bool DoReset(std::shared_ptr<AttributeEvent> event) override;
  bool DoCopy(std::shared_ptr<IBlockAttribute> source) override;
  bool DoValueCopy(std::shared_ptr<IBlockAttribute> source) override;
  bool DoReplace(std::shared_ptr<IBlockAttribute> source) override;
  bool DoReplace(std::shared_ptr<Resource> resource, const rapidjson::Value& value) override;
  std::shared_ptr<IBlockAttribute> Detach(const std::string& name, std::shared_ptr<EventManager> eventManager) override;
  bool Reattach(const std::string& name) override;

  std::shared_ptr<EventManager> GetEventManager();
  // The first media attribute of that name, detached or not; null when none. Commands use it
  // to find their attribute again whatever the user detached since.
  std::shared_ptr<MediaAttribute> FindAttributeByName(const std::string& name);
  // The names of the detached media attributes, ascending.
  std::set<std::string> GetDetachedNames() const { return detachedAttrs; }

  // The block duration's reports, passed on to every media attribute.
  void OnBlockCut(CutInfo fileInfo, CutInfo blockInfo);
  void OnBlockStretch(StretchedInfoVec fileInfos, StretchedInfoVec blockInfos);
  void OnBlockDurationChanged(TimeKey fileDuration, TimeKey sourceBlockDuration);

 protected:
  BlockAttribute() = default;
  BlockAttribute(std::shared_ptr<EventManager> eventManager, std::shared_ptr<IBlockDuration> duration,
                 std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes);

 private:
  // Runs transfer on this block attribute; when it changed something, the command that swaps
  // back to the state before. A transfer that throws has its changes undone first.
  template <typename Transfer>
  std::shared_ptr<AttributeCommand> MakeCommand(Transfer&& transfer, std::shared_ptr<AttributeEvent> event,
                                                const char* reason);
  // The block duration as the concrete model; null for a foreign or missing one.
  std::shared_ptr<BlockDuration> OwnDuration() const;
  rapidjson::Value WriteJson(rapidjson::Document& doc, bool summary);

  // Members in this order so that destruction releases the open edit first and the sender last.
  std::shared_ptr<EventManager> eventManager;
  std::shared_ptr<IBlockDuration> blockDuration;
  std::vector<std::shared_ptr<MediaAttribute>> mediaAttrVec;  // no empty entries
  std::set<std::string> detachedAttrs;                        // hidden from the lookups
  std::shared_ptr<AttributeCommand> continuousCommand;        // the open continuous edit
};
