/*
 * Maps an encoder name to its VAAPI counterpart, finds that in libavcodec and only then opens a
 * device, so the failures before that step leave nothing to release.
 */
#include "videotoolbox/VaapiEncoder.h"

#include "videotoolbox/VaapiDevice.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

std::string VaapiEncoderNameFor(const std::string& name) {
  if (name == "h264_videotoolbox") return "h264_vaapi";
  if (name == "hevc_videotoolbox") return "hevc_vaapi";
  return {};
}

const AVCodec* FindVaapiEncoder(const std::string& name, AVBufferRef** device, std::string* reason,
                                const std::string& renderNodeFolder) {
  *device = nullptr;
  const std::string standIn = VaapiEncoderNameFor(name);
  if (standIn.empty()) {
    *reason = name + " has no VAAPI encoder";
    return nullptr;
  }
  const AVCodec* codec = avcodec_find_encoder_by_name(standIn.c_str());
  if (codec == nullptr) {
    *reason = "this FFmpeg has no " + standIn;
    return nullptr;
  }
  *reason = OpenVaapiDevice(renderNodeFolder, device);
  // The device pointer decides success; on success the reason has just been set to the empty
  // string.
  return *device != nullptr ? codec : nullptr;
}
