#pragma once
// BlockDuration: the timing model of one timeline block (see IBlockDuration for the time lines).
//
// It keeps the played range twice: in file time (validFileStart/validFileDuration, the master
// copy) and in source-block time (derived by RefreshBlockDuration). Between operations a segment
// table maps all time lines into each other: the segments follow each other without gaps in file
// time (0 .. fileDuration) and in source-block time (0 .. sourceBlockDuration); a plain segment
// plays source through the speed curve, a frozen segment first holds its frame for the inserted
// duration and then covers its covered source span. Every edit ends by rebuilding the table.
//
// A block duration made without a speed curve (a still picture) has one segment, no file time
// (fileDuration and the valid file range are 0) and only source-block and block time.
//
// Owner callbacks: every edit reports how time moved through three callbacks set once by the
// owning block attribute: cut (two CutInfo), stretch (two StretchedInfoVec) and new totals; each
// pair is told first in file time, then in source-block time.
//
// Errors: ordinary refusals return false (or an empty command). A broken invariant or a caller
// error (a time outside the played range, an unknown frozen-frame ID) is logged at error level and
// throws BVException; those checks come before any change, so the block is left as it was. Saved
// JSON that would break the model throws SerializationException and changes nothing.
//
// Ownership: always held by std::shared_ptr. Owns its speed curve and frozen frames; `owner` is a
// plain back pointer to the block attribute (null until one clones this duration for itself).
// Threads: none; used by one thread at a time.

#include <rapidjson/fwd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Attribute/BlockAttribute/FileSegment.h"
#include "Attribute/BlockAttribute/FrozenFrame.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/StretchedInfo.h"

class CopyBlockAttributeCmd;

class BlockDuration : public IBlockDuration, public std::enable_shared_from_this<BlockDuration> {
 public:
  using CutCallback = std::function<void(CutInfo, CutInfo)>;
  using StretchCallback = std::function<void(StretchedInfoVec, StretchedInfoVec)>;
  using DurationCallback = std::function<void(TimeKey, TimeKey)>;
  using SegmentMap = std::map<TimeKey, std::shared_ptr<FileSegment>>;
  using FrozenFrameMap = std::map<TimeKey, std::shared_ptr<FrozenFrame>>;

  // Minimum distance of a cut from the block's edges and minimum play length a trim leaves.
  static constexpr double kMinEdgeMs = 10.0;

  static std::shared_ptr<IBlockDuration> Create(const TimeKey& defaultDuration, bool withCurve, BlockAttribute* owner);
  // withCurve: the source has a time line of its own (video, audio). A speed curve needs a
  // positive default duration (BVException otherwise).
  BlockDuration(const TimeKey& defaultDuration, bool withCurve, BlockAttribute* owner);
  ~BlockDuration() override;
  BlockDuration(const BlockDuration&) = delete;
  BlockDuration& operator=(const BlockDuration&) = delete;

  // IBlockDuration
  std::shared_ptr<IBlockDuration> Clone(BlockAttribute* owner) override;
  void Copy(std::shared_ptr<IBlockDuration> other) override;
  void SetCurveFrameDuration(const Rational& frameRate) override;
  TimeKey GetFileDuration() override { return fileDuration; }
  TimeKey GetDefaultDuration() override { return defaultDuration; }
  TimeKey GetPlayDuration() override { return validSourceBlockDuration; }
  TimeKey GetSourceBlockDuration() override { return sourceBlockDuration; }
  TimeKey GetCutTime(const TimeKey& blockTime) override;
  bool CanCut(const TimeKey& blockTime) override;
  std::shared_ptr<AttributeCommand> CutCommand(const TimeKey& blockTime, BlockSide side) override;
  void GetTrimLimit(BlockSide side, TimeKey& lowest, TimeKey& highest) override;
  std::shared_ptr<AttributeCommand> TrimCommand(BlockSide side, const TimeKey& delta) override;
  std::shared_ptr<AttributeCommand> SetPlayDurationCommand(const TimeKey& duration) override;
  FileFragment GetFileRange(const TimeKey& blockStart, const TimeKey& blockLength) override;
  FileFragment GetValidSourceFileRange() override;
  bool IsFrozenFrameAt(const TimeKey& blockTime, bool wantRemaining, TimeKey& remaining) override;
  std::vector<SFrozenFrame> GetFrozenFrames() const override;
  bool GetFrozenFrameInfo(SFrozenFrame& frame) override;
  std::shared_ptr<AttributeCommand> AddFrozenFrameCommand(TimeKey blockTime, TimeKey duration, bool cover,
                                                          SFrozenFrame* result) override;
  void FrozenFrameTrimLimit(TimeKey id, BlockSide side, TimeKey& minDelta, TimeKey& maxDelta, bool cover) override;
  std::shared_ptr<AttributeCommand> TrimFrozenFrameCommand(TimeKey id, BlockSide side, TimeKey delta,
                                                           bool cover) override;
  bool CanReleaseFrozenFrame(TimeKey id) override;
  std::shared_ptr<AttributeCommand> ReleaseFrozenFrameCommand(TimeKey id) override;
  std::shared_ptr<AttributeCommand> ClearFrozenFramesCommand() override;
  bool HasCurveSpeed() override { return curveSpeed != nullptr; }
  bool IsSpeedChanged() override;
  ValueKey GetAverageSpeed() override;
  std::shared_ptr<BlockCurveSpeed> GetCurveSpeed() override { return curveSpeed; }
  bool IsReversePlay() override { return curveSpeed && reversePlay; }
  std::shared_ptr<AttributeCommand> SetReverseCommand(bool reverse) override;
  std::shared_ptr<AttributeCommand> ResetReverseCommand() override;
  TimeKey SettingTimeToBlockTime(const TimeKey& time, std::shared_ptr<EffectSettingBase> setting) override;
  TimeKey BlockTimeToSettingTime(const TimeKey& blockTime, std::shared_ptr<EffectSettingBase> setting) override;
  TimeKey ToBlockTime(const TimeKey& time, int timeReference) override;
  TimeKey FromBlockTime(const TimeKey& blockTime, int timeReference) override;
  TimeKey ConvertMarkTimeToBlockTime(const SBlockMarkTime& mark) override;
  SBlockMarkTime ConvertBlockTimeToMarkTime(const TimeKey& blockTime) override;
  TimeKey BlockToFile(const TimeKey& blockTime) override;
  TimeKey FileToBlock(const TimeKey& fileTime) override;
  TimeKey BlockToSourceFile(const TimeKey& blockTime, bool heldFrame) override;
  TimeKey SourceFileToBlock(const TimeKey& sourceFileTime) override;
  TimeKey ToSourceOrder(const TimeKey& blockTime) override;
  TimeKey SourceBlockTimeToBlockTime(const TimeKey& sourceBlockTime) override;
  void SetFixedSourceTime(const TimeKey& sourceFileTime) override { fixedSourceTime = sourceFileTime; }
  TimeKey GetFixedSourceTime() override { return fixedSourceTime; }
  std::vector<std::pair<TimeKey, TimeKey>> GetSourceFileRanges(const TimeKey& blockStart,
                                                               const TimeKey& blockEnd) override;
  bool IsInFrozenFrame(const TimeKey& blockTime) override;
  void BeginContinuous(const std::string& reason) override;
  std::shared_ptr<AttributeCommand> EndContinuous(bool keep) override;
  bool Cut(const TimeKey& blockTime, BlockSide side) override;
  bool Trim(BlockSide side, const TimeKey& delta) override;
  bool SetPlayDuration(const TimeKey& duration) override;
  bool AddFrozenFrame(TimeKey blockTime, TimeKey duration, bool cover, SFrozenFrame* result) override;
  bool TrimFrozenFrame(TimeKey id, BlockSide side, TimeKey delta, bool cover) override;
  bool ReleaseFrozenFrame(TimeKey id) override;
  bool ClearFrozenFrames() override;
  bool SetReverse(bool reverse) override;
  bool ResetReverse() override;
  // The settings' timeline time is block time.
  TimeKey ToFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase> setting) override {
    return SettingTimeToBlockTime(time, std::move(setting));
  }
  TimeKey FromFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase> setting) override {
    return BlockTimeToSettingTime(time, std::move(setting));
  }

  BlockAttribute* GetOwner() const { return owner; }
  TimeKey validFileEnd() const { return TimeKey(validFileStart + validFileDuration); }
  TimeKey validSourceBlockEnd() const { return TimeKey(validSourceBlockStart + validSourceBlockDuration); }
  TimeKey GetValidFileStart() const { return validFileStart; }
  TimeKey GetValidFileDuration() const { return validFileDuration; }
  TimeKey GetValidSourceBlockStart() const { return validSourceBlockStart; }
  const SegmentMap& GetFileSegments() const { return fileSegments; }
  const SegmentMap& GetBlockSegments() const { return blockSegments; }
  const FrozenFrameMap& GetFrozenFrameMap() const { return frozenFrames; }

  // Stores each callback only while its slot is empty: a callback already set stays.
  void SetCallbacks(CutCallback cut, StretchCallback stretch, DurationCallback duration);

  // The JSON object stored under the block attribute's "blockDuration".
  rapidjson::Value ToJson(rapidjson::Document& document);
  // Reads that object into this block duration (its default duration and whether it has a speed
  // curve stay as made). Checks everything before changing anything: throws
  // SerializationException and leaves the block unchanged on any fault.
  void Unserialize(const rapidjson::Value& value);
  // Takes over the played range of a saved block duration, keeping this block's own source.
  void ValueCopy(const rapidjson::Value& value);
  void ValueCopy(std::shared_ptr<IBlockDuration> other);

  void RefreshSegments(bool refreshDurations);
  void RefreshBlockDuration();

  // Segment lookup: a time on the boundary of two segments belongs to the later one, the end of
  // the time line to the last. The source-block lookup answers an out-of-range time with empty.
  std::shared_ptr<FileSegment> GetSegFromSourceBlockTime(const TimeKey& sourceBlockTime);
  std::shared_ptr<FileSegment> getSegFromFileTime(const TimeKey& fileTime);

  TimeKey BlockToSourceBlock(const TimeKey& blockTime) const;
  TimeKey SourceBlockToBlock(const TimeKey& sourceBlockTime) const;
  TimeKey SourceBlockToFile(const TimeKey& sourceBlockTime);
  TimeKey FileToSourceBlock(const TimeKey& fileTime);
  TimeKey SourceBlockToCurve(const TimeKey& sourceBlockTime, bool heldFrame);
  TimeKey SourceBlockToSourceFile(const TimeKey& sourceBlockTime, bool heldFrame);
  TimeKey SourceFile2SourceBlock(const TimeKey& sourceFileTime);

  // Runs operation at once; when it changed something, the command that undoes it. A block
  // duration without owner has no state to snapshot: it refuses and runs nothing.
  std::shared_ptr<AttributeCommand> CreateCommand(const std::function<bool()>& operation, const std::string& reason,
                                                  bool affectBlockDuration);

  void NotifyCut(CutInfo fileInfo, CutInfo blockInfo);
  void NotifyStretch(StretchedInfoVec fileInfos, StretchedInfoVec blockInfos);
  void NotifyDuration();

  // The speed curve brackets every change of its points with these two.
  void BeginSpeedChange();
  void EndSpeedChange();
  bool ResetCurveSpeed();

  // The frozen frame with that ID; an unknown ID is a caller error (throws).
  std::shared_ptr<FrozenFrame> GetFrozenFrame(const TimeKey& id) const;

 private:
  // The curve time of a source-file time.
  TimeKey Curve(const TimeKey& sourceFileTime) const;
  // The source-file time of a curve time.
  TimeKey Source(const TimeKey& curveTime) const;
  // File time inside segment s to source-block time.
  TimeKey FileToSourceBlockIn(const FileSegment& s, const TimeKey& fileTime) const;
  std::shared_ptr<FileSegment> SegmentOf(const std::shared_ptr<FrozenFrame>& frame, const SegmentMap& map) const;
  std::shared_ptr<FrozenFrame> FindFrozenFrame(const TimeKey& id) const;
  // Takes over the played range, curve and frozen frames of other, then rebuilds.
  void CopyState(const BlockDuration& other, bool withFixedSourceTime);
  // Reads the JSON object into this (fresh) block duration; used on a scratch copy.
  void ReadJson(const rapidjson::Value& value);
  // The frame time of the block's video stream in whole milliseconds; 10 without one.
  int FrameTimeMs() const;
  // Checks the table's invariants after a rebuild of loaded data.
  bool HasSoundRanges() const;
  // A source-block time moved past the frozen segments that start at it (a cut there happens
  // at the end of the hold).
  TimeKey PastFrozenSegments(TimeKey sourceBlockTime);
  // An edit that leaves a negative played range has broken the model: logged, then thrown.
  void CheckValidRanges() const;

  BlockAttribute* owner;
  TimeKey defaultDuration;
  std::shared_ptr<BlockCurveSpeed> curveSpeed;
  TimeKey fileDuration{0.0};
  TimeKey validFileStart{0.0};
  TimeKey validFileDuration{0.0};
  TimeKey sourceBlockDuration{0.0};
  TimeKey validSourceBlockStart{0.0};
  TimeKey validSourceBlockDuration{0.0};
  bool reversePlay = false;
  FrozenFrameMap frozenFrames;  // keyed by mInsertdSourceFileTime
  SegmentMap fileSegments;      // keyed by fileStart
  SegmentMap blockSegments;     // the same segments keyed by blockStart
  CutCallback cutCallback;
  StretchCallback stretchCallback;
  DurationCallback durationCallback;
  StretchedInfoVec speedChangeFileInfos;
  StretchedInfoVec speedChangeBlockInfos;
  std::shared_ptr<CopyBlockAttributeCmd> continuousCommand;
  TimeKey fixedSourceTime{-1.0};
};
