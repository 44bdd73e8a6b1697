/*
 * Opens media files as libavformat contexts and keeps each one in a handle that closes it. Opening
 * runs in a fixed order: open the input, read the stream information, then fill in AAC parameters
 * that are still missing from the packets themselves. A failure at either of the first two steps
 * is logged and yields null. The handle's methods take its mutex to reach the stored context,
 * except for Clone.
 */
#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"

namespace {

constexpr int kErrorTextSize = 256;

struct AdtsHeader {
  int samplingIndex = 0;
  int channelConfiguration = 0;
};

bool ParseAdtsHeader(const uint8_t* data, int size, AdtsHeader& header) {
  if (data == nullptr || size < 7) return false;
  // Together the two tests require the twelve set bits of the ADTS sync word: all of the first
  // byte and the upper half of the second.
  if (data[0] != 0xFF || data[1] < 0xF0) return false;
  // With data[2] = 0x50 and data[3] = 0x80, the index is (0x50 >> 2) & 0x0F = 4, which is 44100
  // Hz, and the channel configuration, whose three bits straddle both bytes, is 0 | 2 = 2.
  header.samplingIndex = (data[2] >> 2) & 0x0F;
  header.channelConfiguration = ((data[2] & 1) << 2) | (data[3] >> 6);
  return true;
}

}  // namespace

void CompleteAacParameters(AVFormatContext* context, AVStream* stream) {
  AVCodecParameters* parameters = stream->codecpar;
  if (parameters->codec_type != AVMEDIA_TYPE_AUDIO) return;
  // Returning before any read matters: a stream that already has both values leaves the context's
  // read position alone.
  if (parameters->ch_layout.nb_channels > 0 && parameters->sample_rate > 0) return;
  if (parameters->codec_id != AV_CODEC_ID_AAC) return;
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return;
  AdtsHeader header;
  bool found = false;
  while (!found && av_read_frame(context, packet) >= 0) {
    // The header is parsed before the unref below, which releases the packet's data. Packets of
    // other streams are read and discarded, and without a match the loop runs until reading fails,
    // usually at the end of the file.
    found = packet->stream_index == stream->index && ParseAdtsHeader(packet->data, packet->size, header);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  if (!found) return;
  if (parameters->ch_layout.nb_channels < 1) {
    // The old layout may own memory, so it is released before its fields are overwritten. The new
    // one states a count without naming speaker positions.
    av_channel_layout_uninit(&parameters->ch_layout);
    parameters->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    parameters->ch_layout.nb_channels = header.channelConfiguration;
  }
  if (parameters->sample_rate < 1) parameters->sample_rate = AdtsSampleRate(header.samplingIndex);
}

int AdtsSampleRate(int index) {
  static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
  if (index < 0 || index >= static_cast<int>(std::size(kRates))) return 0;
  return kRates[index];
}

std::string DescribeOpenError(const std::string& path, int avResult) {
  // Saved first, because the calls below may overwrite errno.
  const int savedErrno = errno;
  char errorText[kErrorTextSize] = {};
  av_strerror(avResult, errorText, sizeof(errorText));
  std::error_code existsError;
  // The error_code overloads keep a missing or unreadable path from throwing while its failure is
  // being described.
  const bool exists = std::filesystem::exists(path, existsError);
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(path, sizeError);

  std::string text = "avRet=" + std::to_string(avResult) + " avErr=\"" + errorText + "\"";
  text += " errno=" + std::to_string(savedErrno);
  text += " exists=" + std::string(exists ? "1" : "0");
  if (existsError.value() != 0) text += " existsErr=" + std::to_string(existsError.value());
  if (sizeError) {
    text += " sizeErr=" + std::to_string(sizeError.value());
  } else {
    text += " size=" + std::to_string(size);
  }
  return text;
}

FFmpegFileHandle::FFmpegFileHandle() = default;

FFmpegFileHandle::FFmpegFileHandle(AVFormatContext* context) { nativeHandle = context; }

FFmpegFileHandle::~FFmpegFileHandle() { Close(); }

AVFormatContext* FFmpegFileHandle::OpenFile(const std::string& path) {
  char errorText[kErrorTextSize] = {};
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) {
    fprintf(stderr, "avformat_alloc_context failed: %s!\n", errorText);
    return nullptr;
  }
  int result = OpenLocalMediaInput(&context, path);
  if (result < 0) {
    av_strerror(result, errorText, kErrorTextSize - 1);
    const std::string description = DescribeOpenError(path, result);
    LogPrint(LOG_WARN, __FILE__, __LINE__, "FFmpegFileHandle::OpenFile() file open failed: %s | %s", path.c_str(),
             description.c_str());
    fprintf(stderr, "file open failed: %s! [%s]\n", errorText, path.c_str());
    return nullptr;  // avformat_open_input frees the context on failure
  }
  result = avformat_find_stream_info(context, nullptr);
  if (result < 0) {
    av_strerror(result, errorText, kErrorTextSize - 1);
    LogPrint(LOG_WARN, __FILE__, __LINE__, "FFmpegFileHandle::OpenFile() stream info failed (file open ok): %s ret=%d (%s)",
             path.c_str(), result, errorText);
    fprintf(stderr, "Stream check error: %s!\n", errorText);
    // Unlike after a failed open, the context is still live here and has to be closed.
    avformat_close_input(&context);
    return nullptr;
  }
  // The streams share one read position, so each scan starts where the one before it stopped.
  for (unsigned i = 0; i < context->nb_streams; ++i) CompleteAacParameters(context, context->streams[i]);
  return context;
}

bool FFmpegFileHandle::Open() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (nativeHandle != nullptr) return true;
  nativeHandle = OpenFile(path);
  return nativeHandle != nullptr;
}

void FFmpegFileHandle::Close() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (nativeHandle == nullptr) return;
  AVFormatContext* context = static_cast<AVFormatContext*>(nativeHandle);
  // This clears only the local copy of the pointer; the member must be reset too, or a second
  // Close would free the context again.
  avformat_close_input(&context);
  nativeHandle = nullptr;
}

// The lock covers only the reading of the pointer. Close frees the context, so the caller must not
// use the result after the handle is closed.
AVFormatContext* FFmpegFileHandle::FormatContext() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return static_cast<AVFormatContext*>(nativeHandle);
}

AVStream* FFmpegFileHandle::NativeStream() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  AVFormatContext* context = static_cast<AVFormatContext*>(nativeHandle);
  if (context == nullptr) return nullptr;
  const int index = StreamIndex();
  // An index the open context does not have, such as 3 in a file of two streams, gives null
  // instead of a read past the array.
  if (index < 0 || static_cast<unsigned>(index) >= context->nb_streams) return nullptr;
  return context->streams[index];
}

void* FFmpegFileHandle::GetNativeStream() { return NativeStream(); }

std::shared_ptr<FileHandle> FFmpegFileHandle::Clone() {
  auto clone = std::make_shared<FFmpegFileHandle>();
  // Borrowed for the call: the handle need not be owned by a shared pointer.
  clone->CopyFrom(std::shared_ptr<FileHandle>(std::shared_ptr<FileHandle>(), this));
  return clone;
}
