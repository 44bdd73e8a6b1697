/*
 * Reads a block's two times, turns them into the clock and length its effect settings run on, and
 * picks the frame to hand on when an effect draws nothing.
 */
#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"

#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Base/BVException.h"
#include "Decoder/MediaFrame.h"
#include "Decoder/VideoFrame.h"

BlockEffectTimes BlockEffectTimesOf(const std::shared_ptr<IBlockDuration>& blockDuration) {
  // Without durations the settings would get no positive length: fail here, where the cause is known.
  if (!blockDuration) {
    throw BVException("a video-block effect needs the block's duration", "CreateEffect", __FILE__, __LINE__);
  }
  BlockEffectTimes times;
  times.first = blockDuration->HasCurveSpeed() ? blockDuration->GetDefaultDuration() : TimeKey(0.0);
  times.second = blockDuration->GetPlayDuration();
  return times;
}

SettingTimeFrame SettingTimeFrameOf(const BlockEffectTimes& times) {
  // A plain block played for 5 gives {0, 5} and counts source-block time over 5; a curved one with
  // default duration 8 counts file time over 8. A curved block whose default duration is 0 also
  // lands here.
  if (times.first == TimeKey(0.0)) return {REFERENCE_SOURCE_BLOCK_TIME, times.second};
  return {REFERENCE_FILE_TIME, times.first};
}

std::shared_ptr<VideoFrame> FirstInputFrame(const std::vector<std::shared_ptr<MediaFrame>>& frames) {
  if (frames.empty()) return nullptr;
  return std::dynamic_pointer_cast<VideoFrame>(frames.front());
}
