/*
 * Maps between three time lines of a block: source time, file time (source plus frozen holds) and
 * block time (file time run through the speed curve). Frozen frames, the curve and the valid file
 * range are the inputs; RefreshSegments turns them into two maps that share the same segments, one
 * keyed by file start and one by block start, and RefreshBlockDuration then derives the block
 * range. A change to an input therefore needs a refresh before positions are read or callbacks are
 * told. Blocks without a curve have no file time and keep just their block range.
 */
#include "Attribute/BlockAttribute/BlockDuration.h"

#include <rapidjson/document.h>

#include <cmath>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockCurveSpeed.h"
#include "Attribute/BlockAttribute/BlockInvariant.h"
#include "Attribute/BlockAttribute/CopyBlockAttributeCmd.h"
#include "Attribute/MediaAttribute.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Decoder/VideoStream.h"

namespace {

// The spelling belongs to the saved format: ToJson writes these same names, and ReadJson rejects a
// frame that lacks one of them.
const char* const kFrozenKeys[] = {"mInsertdSourceFileTime", "mInsertedDuration", "mCoverageSourceFileTime",
                                   "mCoverageSourceFileDuration"};

// File and line come from the caller, so the exception points at the check that failed and not at
// this helper.
[[noreturn]] void ThrowUnserialize(const std::string& text, const char* file, int line) {
  throw SerializationException(text, "Unserialize", file, line);
}

// Integers pass as well, since GetDouble converts them. IsNumber has to come first because
// GetDouble asserts on other types.
bool IsFiniteNumber(const rapidjson::Value& value) { return value.IsNumber() && std::isfinite(value.GetDouble()); }

}  // namespace

std::shared_ptr<IBlockDuration> BlockDuration::Create(const TimeKey& defaultDuration, bool withCurve,
                                                      BlockAttribute* owner) {
  return std::make_shared<BlockDuration>(defaultDuration, withCurve, owner);
}

// The whole source starts out visible at its full length. The curve, durations and valid ranges
// must be set before RefreshSegments, which reads them to build the tables.
BlockDuration::BlockDuration(const TimeKey& sourceDuration, bool withCurve, BlockAttribute* ownerAttribute)
    : owner(ownerAttribute), defaultDuration(sourceDuration) {
  if (withCurve) curveSpeed = std::make_shared<BlockCurveSpeed>(defaultDuration, this);
  // Without a curve there is no file time line, so its length is zero and only the block durations
  // count.
  fileDuration = withCurve ? defaultDuration : TimeKey(0.0);
  validFileDuration = fileDuration;
  sourceBlockDuration = defaultDuration;
  validSourceBlockDuration = defaultDuration;
  auto segment = std::make_shared<FileSegment>();
  segment->sourceFileDuration = defaultDuration;
  segment->curveDuration = defaultDuration;
  segment->fileDuration = defaultDuration;
  segment->blockDuration = defaultDuration;
  fileSegments.emplace(TimeKey(0.0), segment);
  blockSegments.emplace(TimeKey(0.0), segment);
  RefreshSegments(true);
}

BlockDuration::~BlockDuration() = default;

// Maps source time to curve time, which leaves frozen holds out. It needs a curve; RefreshSegments
// returns early without one and so never gets here.
TimeKey BlockDuration::Curve(const TimeKey& sourceFileTime) const {
  return curveSpeed->SourceFileTimeToBlockTime(sourceFileTime);
}

TimeKey BlockDuration::Source(const TimeKey& curveTime) const {
  return curveSpeed->BlockTimeToSourceFileTime(curveTime);
}

// Goes through shared_from_this, so this object must already be held by a shared_ptr, as Create
// ensures. Default duration and curve presence are passed on to the constructor because Copy
// refuses a mismatch in either.
std::shared_ptr<IBlockDuration> BlockDuration::Clone(BlockAttribute* newOwner) {
  auto clone = std::make_shared<BlockDuration>(defaultDuration, curveSpeed != nullptr, newOwner);
  clone->Copy(shared_from_this());
  return clone;
}

void BlockDuration::Copy(std::shared_ptr<IBlockDuration> other) {
  auto source = std::dynamic_pointer_cast<BlockDuration>(other);
  if (!source || source.get() == this) return;
  // Frame places and the curve are tied to the source length, so a state from a source of another
  // length, or of the other curve kind, is logged and ignored, leaving this block as it was.
  if (source->defaultDuration != defaultDuration || (source->curveSpeed != nullptr) != (curveSpeed != nullptr)) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "BlockDuration's value copied failed: different resource type.");
    return;
  }
  CopyState(*source, true);
}

// Takes over the inputs and lets RefreshSegments derive the rest, which is why fileDuration isn't
// copied. The block range is copied all the same: without a curve nothing recomputes it. No
// callback is called here.
void BlockDuration::CopyState(const BlockDuration& other, bool withFixedSourceTime) {
  validFileStart = other.validFileStart;
  validFileDuration = other.validFileDuration;
  sourceBlockDuration = other.sourceBlockDuration;
  validSourceBlockStart = other.validSourceBlockStart;
  validSourceBlockDuration = other.validSourceBlockDuration;
  reversePlay = other.reversePlay;
  if (curveSpeed && other.curveSpeed) curveSpeed->Copy(other.curveSpeed);
  FrozenFrameMap frames;
  // Each frame is made anew with this block's owner, because RefreshSegments writes positions into
  // the frames and shared ones would carry those changes into the other block.
  for (const auto& [id, frame] : other.frozenFrames) frames.emplace(id, std::make_shared<FrozenFrame>(owner, *frame));
  frozenFrames = std::move(frames);
  if (withFixedSourceTime) fixedSourceTime = other.fixedSourceTime;
  RefreshSegments(true);
}

void BlockDuration::SetCurveFrameDuration(const Rational& frameRate) {
  if (!curveSpeed) return;
  ValueKey rate = frameRate.ToValueKey();
  // A stream without a usable rate keeps the curve's default frame duration.
  if (!(rate > 0.0) || !rate.IsFinite()) return;
  // Milliseconds per frame: a rate of 25 gives 1000 / 25 = 40.
  curveSpeed->SetFrameDuration(TimeKey(1000.0 / rate.Value()));
}

bool BlockDuration::IsSpeedChanged() { return curveSpeed && curveSpeed->IsSpeedChanged(); }

// The first callback set in each slot stays; later calls fill only slots that are still empty.
void BlockDuration::SetCallbacks(CutCallback cut, StretchCallback stretch, DurationCallback duration) {
  if (!cutCallback) cutCallback = std::move(cut);
  if (!stretchCallback) stretchCallback = std::move(stretch);
  if (!durationCallback) durationCallback = std::move(duration);
}

void BlockDuration::NotifyCut(CutInfo fileInfo, CutInfo blockInfo) {
  if (cutCallback) cutCallback(fileInfo, blockInfo);
}

// The lists arrive by value, so the ranges and final durations are filled in on local copies. Call
// it after the refresh, or listeners get the old ranges. Nothing is sent when both lists are
// empty.
void BlockDuration::NotifyStretch(StretchedInfoVec fileInfos, StretchedInfoVec blockInfos) {
  fileInfos.validStart = validFileStart;
  fileInfos.validEnd = validFileEnd();
  fileInfos.finalDuration = fileDuration;
  blockInfos.validStart = validSourceBlockStart;
  blockInfos.validEnd = validSourceBlockEnd();
  blockInfos.finalDuration = sourceBlockDuration;
  if (!stretchCallback || (fileInfos.infos.empty() && blockInfos.infos.empty())) return;
  stretchCallback(fileInfos, blockInfos);
}

void BlockDuration::NotifyDuration() {
  if (durationCallback) durationCallback(fileDuration, sourceBlockDuration);
}

// Rebuilds both segment maps from the frozen frames and the curve. Example with a source of 10000,
// a curve that halves times, and one frame at 4000 with a hold of 2000, no coverage and a file
// length of 2000: the plain part is file 0 to 4000, block 0 to 2000; the frozen part is file 4000
// to 6000, block 2000 to 4000; the tail is file 6000 to 12000, block 4000 to 7000.
void BlockDuration::RefreshSegments(bool refreshDurations) {
  // Without a curve one segment spans the whole block, and the file values are forced to zero even
  // if a saved file or a copy brought others.
  if (!curveSpeed) {
    fileDuration = 0.0;
    validFileStart = 0.0;
    validFileDuration = 0.0;
    auto segment = std::make_shared<FileSegment>();
    segment->fileDuration = sourceBlockDuration;
    segment->blockDuration = sourceBlockDuration;
    fileSegments.clear();
    blockSegments.clear();
    fileSegments.emplace(segment->fileStart, segment);
    blockSegments.emplace(segment->blockStart, segment);
    return;
  }

  // Built aside and swapped in at the end, so a broken frame leaves the old table in place.
  SegmentMap newFileSegments;
  SegmentMap newBlockSegments;
  std::vector<std::shared_ptr<FileSegment>> frozenSegments;
  FileSegment previous;
  std::shared_ptr<FrozenFrame> previousFrame;
  for (const auto& [id, frame] : frozenFrames) {
    if (!(frame->FileLength() > 0.0)) ZENTIQ_BLOCK_FAIL("wrong frozen frame duration");
    auto plain = std::make_shared<FileSegment>();
    // The stretch of source between the end of the last frame's coverage and the start of this
    // one's. A negative length means that the two coverages overlap.
    plain->sourceFileStart = previous.SourceFileEnd();
    plain->sourceFileDuration = frame->mCoverageSourceFileTime - plain->sourceFileStart;
    if (plain->sourceFileDuration < 0.0) ZENTIQ_BLOCK_FAIL("frozen frames overlap");
    plain->curveStart = Curve(plain->sourceFileStart);
    plain->curveDuration = Curve(plain->SourceFileEnd()) - plain->curveStart;
    plain->fileStart = previous.FileEnd();
    plain->fileDuration = plain->sourceFileDuration;
    plain->blockStart = previous.BlockEnd();
    plain->blockDuration = plain->curveDuration;
    // An empty stretch, as before a frame at 0 or between two touching frames, is left out: it
    // would have the same start key as the frozen segment, and emplace keeps the first entry, so
    // the frozen one would be lost. Its ends still place the frozen segment below.
    if (plain->sourceFileDuration > 0.0) {
      newFileSegments.emplace(plain->fileStart, plain);
      newBlockSegments.emplace(plain->blockStart, plain);
    }

    auto frozen = std::make_shared<FileSegment>();
    frozen->sourceFileStart = frame->mCoverageSourceFileTime;
    frozen->sourceFileDuration = frame->mCoverageSourceFileDuration;
    frozen->curveStart = Curve(frozen->sourceFileStart);
    frozen->curveDuration = Curve(frozen->SourceFileEnd()) - frozen->curveStart;
    frozen->fileStart = plain->FileEnd();
    frozen->fileDuration = frame->FileLength();
    frozen->blockStart = plain->BlockEnd();
    // The hold runs at normal speed, so it is added as it is, while the covered source counts with
    // its length after the curve.
    frozen->blockDuration = frozen->curveDuration + frame->mInsertedDuration;
    frozen->frozenFrame = frame;
    newFileSegments.emplace(frozen->fileStart, frozen);
    newBlockSegments.emplace(frozen->blockStart, frozen);
    frozenSegments.push_back(frozen);
    previous = *frozen;
    previousFrame = frame;
  }
  // A frame whose coverage reaches the source's end leaves nothing for a tail. In all other cases,
  // also with no frames, the tail is added, so the maps never end up empty.
  if (!(previousFrame && previousFrame->CoveredEnd() == defaultDuration)) {
    auto tail = std::make_shared<FileSegment>();
    tail->sourceFileStart = previousFrame ? previousFrame->CoveredEnd() : TimeKey(0.0);
    tail->sourceFileDuration = defaultDuration - tail->sourceFileStart;
    if (tail->sourceFileDuration < 0.0) ZENTIQ_BLOCK_FAIL("frozen frame beyond the source");
    tail->curveStart = Curve(tail->sourceFileStart);
    tail->curveDuration = Curve(tail->SourceFileEnd()) - tail->curveStart;
    tail->fileStart = previous.FileEnd();
    tail->fileDuration = tail->sourceFileDuration;
    tail->blockStart = previous.BlockEnd();
    tail->blockDuration = tail->curveDuration;
    newFileSegments.emplace(tail->fileStart, tail);
    newBlockSegments.emplace(tail->blockStart, tail);
  }

  // Positions are written into the frames only once every segment is built, so an overlap found
  // halfway leaves their old positions intact. ValueCopy reads these stored block positions.
  for (const auto& segment : frozenSegments) {
    FrozenFrame& frame = *segment->frozenFrame;
    frame.mInsertedCurveTime = Curve(frame.mInsertdSourceFileTime);
    frame.mCoverageCurveTime = segment->curveStart;
    frame.mCoverageCurveDuration = segment->curveDuration;
    frame.mSegmentFileStart = segment->fileStart;
    frame.mSegmentBlockStart = segment->blockStart;
  }
  fileSegments = std::move(newFileSegments);
  blockSegments = std::move(newBlockSegments);
  // The maps are sorted by start, so the last segment's end is the total length, holds included.
  fileDuration = fileSegments.rbegin()->second->FileEnd();
  // When false, the block range and sourceBlockDuration keep their old values, which may not fit
  // the new segments until RefreshBlockDuration runs.
  if (refreshDurations) RefreshBlockDuration();
}

// Maps file time f, expected to lie within segment s, to block time. In a frozen segment the hold
// comes first and runs one to one; the covered source follows through the curve. With file start
// 4000, block start 2000, hold 2000, source start 4000 and a curve that halves times, f = 5000
// gives 2000 + 1000 = 3000, while f = 6500 is source 4500, so 2000 + 2000 + 2250 - 2000 = 4250.
TimeKey BlockDuration::FileToSourceBlockIn(const FileSegment& s, const TimeKey& f) const {
  if (s.frozenFrame) {
    TimeKey hold = s.frozenFrame->mInsertedDuration;
    if (f <= s.fileStart + hold) return TimeKey(s.blockStart + (f - s.fileStart));
    return TimeKey(s.blockStart + hold + Curve(TimeKey(s.sourceFileStart + f - s.fileStart - hold)) - s.curveStart);
  }
  return TimeKey(s.blockStart + Curve(TimeKey(s.sourceFileStart + f - s.fileStart)) - s.curveStart);
}

// Derives the block range from the valid file range, so a speed change keeps the same piece of
// file visible while its length in the block changes. The segment maps must be up to date.
void BlockDuration::RefreshBlockDuration() {
  if (fileSegments.empty() || blockSegments.empty()) ZENTIQ_BLOCK_FAIL("RefreshBlockDuration: Empty segments");
  // upper_bound finds the first segment that starts after the time; one step back gives the one
  // holding it. With starts 0, 4000 and 6000, time 4000 lands in the second. Getting begin() means
  // the time lies before the first segment, where stepping back would be invalid.
  auto startIt = fileSegments.upper_bound(validFileStart);
  if (startIt == fileSegments.begin()) ZENTIQ_BLOCK_FAIL("RefreshBlockDuration: Fount none valid segment.");
  --startIt;
  TimeKey start = FileToSourceBlockIn(*startIt->second, validFileStart);
  TimeKey end = validFileEnd();
  // For an end at the very end of the file upper_bound returns end(), and the step back gives the
  // last segment, which maps its own end.
  auto endIt = fileSegments.upper_bound(end);
  if (endIt == fileSegments.begin()) ZENTIQ_BLOCK_FAIL("RefreshBlockDuration: Found none valid segment.");
  --endIt;
  validSourceBlockStart = start;
  validSourceBlockDuration = FileToSourceBlockIn(*endIt->second, end) - start;
  sourceBlockDuration = fileSegments.rbegin()->second->BlockEnd();
}

// Writes the derived durations too, because ReadJson demands them. The frames' curve times and
// segment positions are left out, since RefreshSegments computes them again after loading.
rapidjson::Value BlockDuration::ToJson(rapidjson::Document& document) {
  auto& allocator = document.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  // Written only when there is a curve; ValueCopy takes the member's presence as the sign to build
  // a block with one.
  if (curveSpeed) object.AddMember("curveSpeed", curveSpeed->Serialize(document), allocator);
  object.AddMember("defaultDuration", defaultDuration.Value(), allocator);
  object.AddMember("fileDuration", fileDuration.Value(), allocator);
  object.AddMember("validFileStart", validFileStart.Value(), allocator);
  object.AddMember("validFileDuration", validFileDuration.Value(), allocator);
  object.AddMember("sourceBlockDuration", sourceBlockDuration.Value(), allocator);
  object.AddMember("validSourceBlockStart", validSourceBlockStart.Value(), allocator);
  object.AddMember("validSourceBlockDuration", validSourceBlockDuration.Value(), allocator);
  object.AddMember("reversePlay", reversePlay, allocator);
  rapidjson::Value frames(rapidjson::kArrayType);
  for (const auto& [id, frame] : frozenFrames) {
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("mInsertdSourceFileTime", frame->mInsertdSourceFileTime.Value(), allocator);
    entry.AddMember("mInsertedDuration", frame->mInsertedDuration.Value(), allocator);
    entry.AddMember("mCoverageSourceFileTime", frame->mCoverageSourceFileTime.Value(), allocator);
    entry.AddMember("mCoverageSourceFileDuration", frame->mCoverageSourceFileDuration.Value(), allocator);
    frames.PushBack(entry, allocator);
  }
  object.AddMember("frozenframes", frames, allocator);
  return object;
}

// Fills the members directly and may throw halfway, leaving a mix of old and new values.
// Unserialize therefore runs it on a scratch object. The saved defaultDuration isn't read here;
// frames are checked against this object's own.
void BlockDuration::ReadJson(const rapidjson::Value& value) {
  if (!value.IsObject()) ThrowUnserialize("BlockDuration Unserialize: main is not object.", __FILE__, __LINE__);
  if (curveSpeed) {
    auto curve = value.FindMember("curveSpeed");
    if (curve == value.MemberEnd()) {
      ThrowUnserialize("BlockDuration Unserialize: main lost curve infomation.", __FILE__, __LINE__);
    }
    curveSpeed->Unserialize(curve->value);
  }
  static const char* const kTimeKeys[] = {"fileDuration",          "validFileStart",        "validFileDuration",
                                          "sourceBlockDuration",   "validSourceBlockStart", "validSourceBlockDuration"};
  for (const char* key : kTimeKeys) {
    if (!value.HasMember(key)) ThrowUnserialize("BlockDuration Unserialize: main lost key infomation.", __FILE__, __LINE__);
  }
  if (!value.HasMember("reversePlay")) {
    ThrowUnserialize("BlockDuration Unserialize: main lost key infomation.", __FILE__, __LINE__);
  }
  // RapidJSON asserts on a mistyped read, so every type is checked before reading.
  for (const char* key : kTimeKeys) {
    if (!IsFiniteNumber(value[key])) {
      ThrowUnserialize("BlockDuration Unserialize: main has wrong key type.", __FILE__, __LINE__);
    }
  }
  if (!value["reversePlay"].IsBool()) {
    ThrowUnserialize("BlockDuration Unserialize: main has wrong key type.", __FILE__, __LINE__);
  }
  // With a curve, the following refresh replaces these lengths and the block range, and only the
  // valid file range has a lasting effect. Without one, the block values are what counts.
  fileDuration = value["fileDuration"].GetDouble();
  validFileStart = value["validFileStart"].GetDouble();
  validFileDuration = value["validFileDuration"].GetDouble();
  sourceBlockDuration = value["sourceBlockDuration"].GetDouble();
  validSourceBlockStart = value["validSourceBlockStart"].GetDouble();
  validSourceBlockDuration = value["validSourceBlockDuration"].GetDouble();
  reversePlay = value["reversePlay"].GetBool();

  auto framesIt = value.FindMember("frozenframes");
  if (framesIt == value.MemberEnd() || !framesIt->value.IsArray()) {
    ThrowUnserialize("BlockDuration Unserialize: frozenframes is not array.", __FILE__, __LINE__);
  }
  frozenFrames.clear();
  for (const auto& entry : framesIt->value.GetArray()) {
    if (!entry.IsObject()) ThrowUnserialize("BlockDuration Unserialize: frozenObj is not object.", __FILE__, __LINE__);
    for (const char* key : kFrozenKeys) {
      if (!entry.HasMember(key)) {
        ThrowUnserialize("BlockDuration Unserialize: frozenObj lost key infomation.", __FILE__, __LINE__);
      }
    }
    for (const char* key : kFrozenKeys) {
      if (!IsFiniteNumber(entry[key])) {
        ThrowUnserialize("BlockDuration Unserialize: frozenObj has wrong key type.", __FILE__, __LINE__);
      }
    }
    auto frame = std::make_shared<FrozenFrame>(owner, TimeKey(entry["mInsertdSourceFileTime"].GetDouble()),
                                               TimeKey(entry["mInsertedDuration"].GetDouble()));
    frame->mCoverageSourceFileTime = entry["mCoverageSourceFileTime"].GetDouble();
    frame->mCoverageSourceFileDuration = entry["mCoverageSourceFileDuration"].GetDouble();
    // A frame with no length, negative lengths or a place outside the source would break the
    // segment table; a saved file comes from disk and may carry any of them.
    if (frame->mInsertedDuration < 0.0 || frame->mCoverageSourceFileDuration < 0.0 || !(frame->FileLength() > 0.0)) {
      ThrowUnserialize("BlockDuration Unserialize: wrong frozen frame duration.", __FILE__, __LINE__);
    }
    if (frame->mInsertdSourceFileTime < 0.0 || frame->mInsertdSourceFileTime > defaultDuration ||
        frame->mCoverageSourceFileTime < 0.0 || frame->CoveredEnd() > defaultDuration) {
      ThrowUnserialize("BlockDuration Unserialize: frozen frame outside the source.", __FILE__, __LINE__);
    }
    // The inserted source time is the frame's key, so two frames at the same time can't both be
    // kept and the input is refused.
    if (!frozenFrames.emplace(frame->mInsertdSourceFileTime, frame).second) {
      ThrowUnserialize("BlockDuration Unserialize: frozen frames overlap.", __FILE__, __LINE__);
    }
  }
  // The map is sorted by inserted time, so one pass comparing neighbours is enough. Touching is
  // allowed: coverage from 1000 to 2000 may be followed by one starting at 2000, but not at 1999.
  TimeKey coveredEnd(0.0);
  for (const auto& [id, frame] : frozenFrames) {
    if (frame->mCoverageSourceFileTime < coveredEnd) {
      ThrowUnserialize("BlockDuration Unserialize: frozen frames overlap.", __FILE__, __LINE__);
    }
    coveredEnd = frame->CoveredEnd();
  }
}

// The visible block range must be non-empty and lie within the block. The file range is tested
// only with a curve, as RefreshSegments sets it to zero otherwise and the test would fail every
// such block.
bool BlockDuration::HasSoundRanges() const {
  if (!(validSourceBlockStart >= 0.0) || !(validSourceBlockDuration > 0.0) ||
      !(validSourceBlockEnd() <= sourceBlockDuration) || !sourceBlockDuration.IsFinite()) {
    return false;
  }
  if (!curveSpeed) return true;
  return validFileStart >= 0.0 && validFileDuration > 0.0 && validFileEnd() <= fileDuration;
}

void BlockDuration::Unserialize(const rapidjson::Value& value) {
  // Everything is read and rebuilt on a scratch copy first; only a sound result is taken over.
  auto scratch = std::make_shared<BlockDuration>(defaultDuration, curveSpeed != nullptr, owner);
  scratch->ReadJson(value);
  try {
    scratch->RefreshSegments(true);
  } catch (const SerializationException&) {
    throw;
  } catch (const BVException& e) {
    ThrowUnserialize("BlockDuration Unserialize: " + e.Message(), __FILE__, __LINE__);
  }
  if (!scratch->HasSoundRanges()) ThrowUnserialize("BlockDuration Unserialize: wrong valid range.", __FILE__, __LINE__);
  // From here on this block changes. False keeps its own fixedSourceTime, which the JSON doesn't
  // carry.
  CopyState(*scratch, false);

  // Reports the load as a single stretch of the whole source, from 0 to defaultDuration, to the
  // new file and block lengths.
  StretchedInfoVec fileInfos;
  fileInfos.infos.push_back({TimeKey(0.0), defaultDuration, fileDuration, false});
  StretchedInfoVec blockInfos;
  blockInfos.infos.push_back({TimeKey(0.0), defaultDuration, sourceBlockDuration, false});
  NotifyStretch(fileInfos, blockInfos);
}

// Loads the JSON into a temporary block first, since the saved source may differ in length or
// curve from this one, and then copies only what the other overload takes over. Bad input throws
// before this block is touched.
void BlockDuration::ValueCopy(const rapidjson::Value& value) {
  if (!value.IsObject()) {
    throw SerializationException("BlockDuration ValueCopy: main is not object.", "ValueCopy", __FILE__, __LINE__);
  }
  auto defaultIt = value.FindMember("defaultDuration");
  if (defaultIt == value.MemberEnd()) {
    throw SerializationException("BlockDuration ValueCopy: main has none defaultDuration.", "ValueCopy", __FILE__,
                                 __LINE__);
  }
  if (!IsFiniteNumber(defaultIt->value) || !(defaultIt->value.GetDouble() > 0.0)) {
    throw SerializationException("BlockDuration ValueCopy: wrong defaultDuration.", "ValueCopy", __FILE__, __LINE__);
  }
  // Has no owner and no callbacks, so loading it notifies nobody.
  auto temporary = std::make_shared<BlockDuration>(TimeKey(defaultIt->value.GetDouble()),
                                                   value.HasMember("curveSpeed"), nullptr);
  temporary->Unserialize(value);
  ValueCopy(std::static_pointer_cast<IBlockDuration>(temporary));
}

// Takes over the visible part of the other block: its curve range, then its frozen frames. If
// either side has no curve, only the play duration is taken. Null does nothing.
void BlockDuration::ValueCopy(std::shared_ptr<IBlockDuration> other) {
  if (!other) return;
  auto source = std::dynamic_pointer_cast<BlockDuration>(other);
  if (!curveSpeed || !other->HasCurveSpeed() || !source) {
    SetPlayDuration(other->GetPlayDuration());
    return;
  }
  // Block time includes frozen holds, which the curve doesn't know, so both ends are converted to
  // curve time before CopyRange.
  TimeKey a = source->SourceBlockToCurve(source->validSourceBlockStart, false);
  TimeKey b = source->SourceBlockToCurve(source->validSourceBlockEnd(), false);
  curveSpeed->CopyRange(source->curveSpeed, a, b);
  // The copied curve changes this block's length, and the position check in the loop below needs
  // the new validSourceBlockDuration.
  RefreshSegments(true);
  NotifyDuration();

  // The map and both range ends are copied, so the loop stays valid even if the other block is
  // this one and adding a frame changes them.
  FrozenFrameMap frames = source->frozenFrames;
  TimeKey otherStart = source->validSourceBlockStart;
  TimeKey otherEnd = source->validSourceBlockEnd();
  for (const auto& [id, frame] : frames) {
    TimeKey s = frame->mSegmentBlockStart;
    TimeKey e = frame->BlockEnd();
    if (e < otherStart || s > otherEnd) continue;
    // Places count from the start of the other's visible range, and a frame cut by an edge keeps
    // its visible part. With 3000 to 8000 visible, a frame at 5000 to 6000 goes to 2000; one at
    // 2500 to 3500 goes to 0 with length 500; one at 7500 to 9000 goes to 4500 with length 500.
    TimeKey position = ValueKey::MaxOf(TimeKey(0.0), s - otherStart);
    TimeKey length = frame->mInsertedDuration;
    if (e > otherEnd) {
      length = otherEnd - s;
    } else if (s < otherStart) {
      length = e - otherStart;
    }
    // The copied curve can leave this block a little shorter than the other one.
    if (position > validSourceBlockDuration) continue;
    AddFrozenFrame(position, length, false, nullptr);
  }
}

// Records the frozen segments' file places and the block's length before a speed change. Call it
// while the tables still describe the old curve, and finish with EndSpeedChange.
void BlockDuration::BeginSpeedChange() {
  speedChangeFileInfos = StretchedInfoVec();
  speedChangeBlockInfos = StretchedInfoVec();
  for (const auto& [start, segment] : fileSegments) {
    if (segment->frozenFrame) speedChangeFileInfos.infos.push_back({segment->fileStart, segment->FileEnd(), 0.0, false});
  }
  speedChangeBlockInfos.infos.push_back({TimeKey(0.0), sourceBlockDuration, TimeKey(0.0), false});
}

// Rebuilds the tables, completes the records of BeginSpeedChange with the new lengths and sends
// them.
void BlockDuration::EndSpeedChange() {
  RefreshSegments(true);
  size_t n = 0;
  for (const auto& [start, segment] : fileSegments) {
    if (!segment->frozenFrame) continue;
    // Old and new segments are paired by their order alone, so no frozen frame may be added or
    // removed between the two calls.
    if (n < speedChangeFileInfos.infos.size()) speedChangeFileInfos.infos[n].newLength = segment->fileDuration;
    ++n;
  }
  if (!speedChangeBlockInfos.infos.empty()) {
    StretchedInfo& last = speedChangeBlockInfos.infos.back();
    last.newLength = sourceBlockDuration;
    // An unchanged block length is no stretch. Going from 10000 to 5000 keeps the entry; 10000 to
    // 10000 drops it, and without frozen frames nothing is sent at all.
    if (last.oldEnd - last.oldStart == last.newLength) speedChangeBlockInfos.infos.pop_back();
  }
  NotifyStretch(speedChangeFileInfos, speedChangeBlockInfos);
}

// The reset has to sit between the two calls, so that old lengths are recorded before it and new
// ones after it. Returns false if there is no curve to reset.
bool BlockDuration::ResetCurveSpeed() {
  if (!curveSpeed) return false;
  BeginSpeedChange();
  curveSpeed->Reset();
  EndSpeedChange();
  return true;
}

// The id is the map key, the frame's inserted source time. An unknown id gives null here, while
// GetFrozenFrame fails on it.
std::shared_ptr<FrozenFrame> BlockDuration::FindFrozenFrame(const TimeKey& id) const {
  auto it = frozenFrames.find(id);
  return it == frozenFrames.end() ? nullptr : it->second;
}

std::shared_ptr<FrozenFrame> BlockDuration::GetFrozenFrame(const TimeKey& id) const {
  auto frame = FindFrozenFrame(id);
  if (!frame) ZENTIQ_BLOCK_FAIL("GetFrozenFrame: Wrong frozen ID.");
  return frame;
}

// Searches either map one by one, comparing pointers, so a clone's frame isn't found. The frame
// must not be null: plain segments hold a null frame and the first of them would match.
std::shared_ptr<FileSegment> BlockDuration::SegmentOf(const std::shared_ptr<FrozenFrame>& frame,
                                                      const SegmentMap& map) const {
  for (const auto& [key, segment] : map) {
    if (segment->frozenFrame == frame) return segment;
  }
  return nullptr;
}

// Frame length in whole milliseconds from the owner's video stream, for example 40 at a rate of
// 25. It falls back to 10 if the owner, the attribute, a video stream or a usable rate is lacking;
// the rate test also prevents a division by zero.
int BlockDuration::FrameTimeMs() const {
  constexpr int kDefaultFrameMs = 10;
  if (!owner) return kDefaultFrameMs;
  auto attribute = owner->GetAttribute("VideoAttribute");
  if (!attribute) return kDefaultFrameMs;
  auto video = std::dynamic_pointer_cast<VideoStream>(attribute->GetStream());
  if (!video) return kDefaultFrameMs;
  ValueKey rate = video->Framerate().ToValueKey();
  if (!(rate > 0.0) || !rate.IsFinite()) return kDefaultFrameMs;
  return ValueKey(1000.0 / rate.Value()).ToInt();
}
