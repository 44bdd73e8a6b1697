#pragma once
// The encoder side of the layer: VideoToolbox encoder names stand for libavcodec's VAAPI encoders
// of this machine. "h264_videotoolbox" runs as h264_vaapi and "hevc_videotoolbox" as hevc_vaapi
// when a render node opens; "prores_videotoolbox", "av1_videotoolbox" and every other name have
// no stand-in, so a caller's fallback goes on to its software encoders.
//
// Threads: no shared state; any thread.

#include <string>

struct AVBufferRef;
struct AVCodec;

// The VAAPI encoder name standing in for a VideoToolbox encoder name; "" for none.
std::string VaapiEncoderNameFor(const std::string& name);

// The VAAPI encoder standing in for name, with a device opened for it in *device (a reference the
// caller owns). Null, *device null and *reason saying why, when the name has no stand-in, this
// FFmpeg lacks the encoder, or no render node of renderNodeFolder opens.
const AVCodec* FindVaapiEncoder(const std::string& name, AVBufferRef** device, std::string* reason,
                                const std::string& renderNodeFolder = "/dev/dri");
