#include "EnhanceTask/ConfigurationBounds.h"

#include <rapidjson/document.h>

#include <vector>

#include "Base/StoreNotice.h"
#include "Encoder/StoredEncoderSettings.h"

namespace {

constexpr double kUnbounded = kUnboundedMember;

const std::vector<MemberForm>& BoundedKeys() {
  // Below 1 a count or size means "the default" to its reader; only the top needs a bound there.
  static const std::vector<MemberForm> keys = {
      // FFmpeg takes the thread count as it is: tens of thousands of threads and gigabytes.
      {"threads", JsonKind::Number, false, -kUnbounded, 64},
      {"TrackVIDCount", JsonKind::Number, false, -kUnbounded, 64},
      {"PlayerMaxW", JsonKind::Number, false, -kUnbounded, kMaxStoredPictureSide},
      {"PlayerMaxH", JsonKind::Number, false, -kUnbounded, kMaxStoredPictureSide},
      {"MAXIMUM_TILE_SIZE", JsonKind::Number, false, -kUnbounded, 8192},
      {"decodeSeekFrameDelay", JsonKind::Number, false, -kUnbounded, 60000},
      {"EncodeSegmentTime", JsonKind::Number, false, 0, kMaxStoredTimeMs / 60000},  // minutes
      {"EffecDuration", JsonKind::Number, false, 0, kMaxStoredTimeMs},
      {"TextSize", JsonKind::Number, false, 0, 4096},
      {"TextOutlineSize", JsonKind::Number, false, 0, 4096},
      {"TextBorderSize", JsonKind::Number, false, 0, 4096},
      {"TextShadowBlur", JsonKind::Number, false, 0, 4096},
  };
  return keys;
}

}  // namespace

std::string ConfigurationFormError(const rapidjson::Value& root) {
  if (!root.IsObject()) return std::string();
  const std::string fault = MemberFormFault(root, BoundedKeys(), nullptr, false);
  return fault.empty() ? fault : StoreFormFault(fault);
}
