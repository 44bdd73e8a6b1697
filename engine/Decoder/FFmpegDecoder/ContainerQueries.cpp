/*
 * Answers questions about an opened container and reaches the FFmpeg objects behind a file handle.
 * The handle getters find the concrete handle type by dynamic cast, so a handle of another kind
 * gives null, not an error.
 */
#include "Decoder/FFmpegDecoder/ContainerQueries.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cctype>
#include <string>

#include "Base/Rational.h"
#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
#include "Decoder/FFmpegDecoder/MP4FileHandle.h"

bool IsMpegTsContainer(const AVFormatContext* context) {
  if (context == nullptr || context->iformat == nullptr) return false;
  const int flags = context->iformat->flags;
  // Tested before the name, so these flags rule out even a demuxer called "mpegts".
  if ((flags & AVFMT_SEEK_TO_PTS) != 0 || (flags & AVFMT_NO_BYTE_SEEK) != 0) return false;
  std::string name = context->iformat->name != nullptr ? context->iformat->name : "";
  // tolower is undefined for negative values, which a plain char may hold, hence the unsigned
  // cast.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "mpegts") return true;
  return (flags & (AVFMT_TS_DISCONT | AVFMT_TS_NONSTRICT | AVFMT_TS_NEGATIVE)) != 0;
}

bool SeekKeyFrameBackward(AVFormatContext* context, int index, int64_t target) {
  if (av_seek_frame(context, index, target, AVSEEK_FLAG_BACKWARD) >= 0) return true;
  if (index < 0 || index >= static_cast<int>(context->nb_streams)) return false;
  const AVIndexEntry* first = avformat_index_get_entry(context->streams[index], 0);
  // Example: with the first entry at 400, a failed seek to 0 is retried at 400. A target of 400 or
  // later failed for some other reason, and the failure stands.
  if (first == nullptr || target >= first->timestamp) return false;
  return av_seek_frame(context, index, first->timestamp, AVSEEK_FLAG_BACKWARD) >= 0;
}

AVFormatContext* GetFormatContext(const std::shared_ptr<FileHandle>& handle) {
  auto ffmpeg = std::dynamic_pointer_cast<FFmpegFileHandle>(handle);
  return ffmpeg ? ffmpeg->FormatContext() : nullptr;
}

AVStream* GetAVStream(const std::shared_ptr<FileHandle>& handle) {
  auto ffmpeg = std::dynamic_pointer_cast<FFmpegFileHandle>(handle);
  return ffmpeg ? ffmpeg->NativeStream() : nullptr;
}

AVCodecParameters* GetCodecParameters(const std::shared_ptr<FileHandle>& handle) {
  // An MP4 handle has no container stream: it built its parameters when it opened.
  if (auto mp4 = std::dynamic_pointer_cast<MP4FileHandle>(handle)) return mp4->CodecParameters();
  AVStream* stream = GetAVStream(handle);
  return stream != nullptr ? stream->codecpar : nullptr;
}

AVRational ToFFmpegRational(const Rational& value) {
  // The numerator sits in the low 32 bits and the denominator in the high ones: 1/25 is packed as
  // (25 << 32) | 1. Going through unsigned types keeps a sign bit from spreading in the shift.
  const uint64_t packed = static_cast<uint64_t>(value.ToAVRational());
  return AVRational{static_cast<int>(static_cast<uint32_t>(packed)), static_cast<int>(static_cast<uint32_t>(packed >> 32))};
}
