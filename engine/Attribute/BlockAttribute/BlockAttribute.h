#pragma once
// BlockAttribute: everything a timeline block carries besides its resource: its media
// attributes, its event sender and its timing object. Always held by a shared pointer;
// services that hand out a plain pointer let callers get the shared one back through
// shared_from_this.
//
// The block attribute owns its own clone of the block duration it is made with and passes the
// duration's reports of moved time on to every media attribute. Clone and DoCopy are what the
// undo commands of the block duration swap states with.
//
// Threads: the members are fixed after Create.

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Base/TimeKey.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/StretchedInfo.h"

class EventManager;
class IBlockDuration;
class MediaAttribute;

class BlockAttribute : public IBlockAttribute, public std::enable_shared_from_this<BlockAttribute> {
 public:
  // Makes the block attribute and becomes the owner of each media attribute.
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

  // The block's timing; null when it has none.
  virtual std::shared_ptr<IBlockDuration> GetBlockDuration();
  std::shared_ptr<EventManager> GetEventManager();
  // The media attribute of that name; null when none.
  virtual std::shared_ptr<MediaAttribute> FindAttributeByName(const std::string& name);
  virtual std::shared_ptr<MediaAttribute> GetAttribute(const std::string& name);

  // An independent copy with its own block duration and media attribute clones.
  virtual std::shared_ptr<IBlockAttribute> Clone(std::shared_ptr<EventManager> eventManager);
  // Makes this an independent copy of source (false for a source of another class).
  virtual bool DoCopy(std::shared_ptr<IBlockAttribute> source);

  // The block duration's reports, passed on to every media attribute.
  void OnBlockCut(CutInfo fileInfo, CutInfo blockInfo);
  void OnBlockStretch(StretchedInfoVec fileInfos, StretchedInfoVec blockInfos);
  void OnBlockDurationChanged(TimeKey fileDuration, TimeKey sourceBlockDuration);

 protected:
  BlockAttribute() = default;
  BlockAttribute(std::shared_ptr<EventManager> eventManager, std::shared_ptr<IBlockDuration> duration,
                 std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes);

 private:
  std::shared_ptr<EventManager> eventManager_;
  std::shared_ptr<IBlockDuration> blockDuration_;
  std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes_;
};
