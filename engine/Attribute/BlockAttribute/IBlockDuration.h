#pragma once
// IBlockDuration: the timing model of a timeline block as its users see it: which part of the
// source plays, in which direction, at which speed, where source frames are held, and how long
// the block lasts; plus the undoable edits of all of these. BlockDuration is the implementation.
//
// Time lines (all TimeKey milliseconds, tolerant comparisons):
//   source-file time   0 .. default duration, the media's own time
//   file time          source-file time with every frozen frame's inserted time spliced in
//   source-block time  the whole block before trimming (curve time with inserted time)
//   block time         0 .. play duration, from the start of the played range (or back from
//                      its end when the block plays reversed)
//
// A "command" result is the undo command of the edit, empty when nothing changed.
// Threads: none; one thread at a time uses a block, its attributes and its duration.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Attribute/BlockAttribute/BlockSide.h"
#include "Attribute/BlockAttribute/FileFragment.h"
#include "Attribute/BlockAttribute/SBlockMarkTime.h"
#include "Attribute/BlockAttribute/SFrozenFrame.h"
#include "Base/Rational.h"
#include "Base/TimeKey.h"

class AttributeCommand;
class BlockAttribute;
class BlockCurveSpeed;
class EffectSettingBase;

class IBlockDuration {
 public:
  virtual ~IBlockDuration() = default;

  // A new block duration with this one's state, owned by owner.
  virtual std::shared_ptr<IBlockDuration> Clone(BlockAttribute* owner) = 0;
  // Plays what other plays (same resource only).
  virtual void Copy(std::shared_ptr<IBlockDuration> other) = 0;
  // The block's frame rate; the speed curve keeps one frame's duration.
  virtual void SetCurveFrameDuration(const Rational& frameRate) = 0;
  virtual TimeKey GetFileDuration() = 0;
  virtual TimeKey GetDefaultDuration() = 0;
  // Played source-block duration ("validSourceBlockDuration").
  virtual TimeKey GetPlayDuration() = 0;
  // Source-block duration ("sourceBlockDuration").
  virtual TimeKey GetSourceBlockDuration() = 0;

  // Cut, trim and play duration.
  virtual TimeKey GetCutTime(const TimeKey& blockTime) = 0;
  virtual bool CanCut(const TimeKey& blockTime) = 0;
  virtual std::shared_ptr<AttributeCommand> CutCommand(const TimeKey& blockTime, BlockSide side) = 0;
  // The deltas Trim accepts for side: [lowest, highest].
  virtual void GetTrimLimit(BlockSide side, TimeKey& lowest, TimeKey& highest) = 0;
  virtual std::shared_ptr<AttributeCommand> TrimCommand(BlockSide side, const TimeKey& delta) = 0;
  virtual std::shared_ptr<AttributeCommand> SetPlayDurationCommand(const TimeKey& duration) = 0;

  // Ranges and frozen-frame queries.
  virtual FileFragment GetFileRange(const TimeKey& blockStart, const TimeKey& blockLength) = 0;
  virtual FileFragment GetValidSourceFileRange() = 0;
  virtual bool IsFrozenFrameAt(const TimeKey& blockTime, bool wantRemaining, TimeKey& remaining) = 0;

  // Frozen frames: queries and undoable front ends.
  virtual std::vector<SFrozenFrame> GetFrozenFrames() const = 0;
  virtual bool GetFrozenFrameInfo(SFrozenFrame& frame) = 0;
  virtual std::shared_ptr<AttributeCommand> AddFrozenFrameCommand(TimeKey blockTime, TimeKey duration, bool cover,
                                                                  SFrozenFrame* result) = 0;
  virtual void FrozenFrameTrimLimit(TimeKey id, BlockSide side, TimeKey& minDelta, TimeKey& maxDelta, bool cover) = 0;
  virtual std::shared_ptr<AttributeCommand> TrimFrozenFrameCommand(TimeKey id, BlockSide side, TimeKey delta,
                                                                   bool cover) = 0;
  virtual bool CanReleaseFrozenFrame(TimeKey id) = 0;
  virtual std::shared_ptr<AttributeCommand> ReleaseFrozenFrameCommand(TimeKey id) = 0;
  virtual std::shared_ptr<AttributeCommand> ClearFrozenFramesCommand() = 0;

  // Speed and direction.
  virtual bool HasCurveSpeed() = 0;
  virtual bool IsSpeedChanged() = 0;
  virtual ValueKey GetAverageSpeed() = 0;
  virtual std::shared_ptr<BlockCurveSpeed> GetCurveSpeed() = 0;
  // True only with a speed curve whose "reversePlay" flag is set.
  virtual bool IsReversePlay() = 0;
  virtual std::shared_ptr<AttributeCommand> SetReverseCommand(bool reverse) = 0;
  virtual std::shared_ptr<AttributeCommand> ResetReverseCommand() = 0;

  // Conversions. A time reference of 0 means file time, any other value source-block time.
  virtual TimeKey SettingTimeToBlockTime(const TimeKey& time, std::shared_ptr<EffectSettingBase> setting) = 0;
  virtual TimeKey BlockTimeToSettingTime(const TimeKey& blockTime, std::shared_ptr<EffectSettingBase> setting) = 0;
  virtual TimeKey ToBlockTime(const TimeKey& time, int timeReference) = 0;
  virtual TimeKey FromBlockTime(const TimeKey& blockTime, int timeReference) = 0;
  // A negative result: the mark no longer lies in the block.
  virtual TimeKey ConvertMarkTimeToBlockTime(const SBlockMarkTime& mark) = 0;
  virtual SBlockMarkTime ConvertBlockTimeToMarkTime(const TimeKey& blockTime) = 0;
  virtual TimeKey BlockToFile(const TimeKey& blockTime) = 0;
  virtual TimeKey FileToBlock(const TimeKey& fileTime) = 0;
  // heldFrame: inside a frozen frame, the held frame's time rather than the covered source.
  virtual TimeKey BlockToSourceFile(const TimeKey& blockTime, bool heldFrame) = 0;
  virtual TimeKey SourceFileToBlock(const TimeKey& sourceFileTime) = 0;
  virtual TimeKey ToSourceOrder(const TimeKey& blockTime) = 0;
  virtual TimeKey SourceBlockTimeToBlockTime(const TimeKey& sourceBlockTime) = 0;
  // 0 or more: the block plays only that source-file time; -1: unset.
  virtual void SetFixedSourceTime(const TimeKey& sourceFileTime) = 0;
  virtual TimeKey GetFixedSourceTime() = 0;
  // The source-file ranges, (from, to) in playing order, that block range [start, end] needs.
  virtual std::vector<std::pair<TimeKey, TimeKey>> GetSourceFileRanges(const TimeKey& blockStart,
                                                                       const TimeKey& blockEnd) = 0;
  virtual bool IsInFrozenFrame(const TimeKey& blockTime) = 0;

  // A continuous edit (a drag): one command for everything between the two calls.
  virtual void BeginContinuous(const std::string& reason) = 0;
  virtual std::shared_ptr<AttributeCommand> EndContinuous(bool keep) = 0;

  // The edits themselves; each returns whether anything changed.
  virtual bool Cut(const TimeKey& blockTime, BlockSide side) = 0;
  virtual bool Trim(BlockSide side, const TimeKey& delta) = 0;
  virtual bool SetPlayDuration(const TimeKey& duration) = 0;
  virtual bool AddFrozenFrame(TimeKey blockTime, TimeKey duration, bool cover, SFrozenFrame* result) = 0;
  virtual bool TrimFrozenFrame(TimeKey id, BlockSide side, TimeKey delta, bool cover) = 0;
  virtual bool ReleaseFrozenFrame(TimeKey id) = 0;
  virtual bool ClearFrozenFrames() = 0;
  virtual bool SetReverse(bool reverse) = 0;
  virtual bool ResetReverse() = 0;

  // The effect settings' view: a setting time to the block's timeline time and back, chosen by
  // the setting's time reference; with a null setting the time comes back unchanged.
  virtual TimeKey ToFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase> setting) = 0;
  virtual TimeKey FromFileTime(const TimeKey& time, std::shared_ptr<EffectSettingBase> setting) = 0;
};
