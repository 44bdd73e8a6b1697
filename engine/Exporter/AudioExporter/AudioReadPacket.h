#pragma once
// AudioReadPacket: the compressed packets of one audio stream of a file, from a seek point on.
// A decoder is opened only to learn the stream's sample rate (ADTS AAC may need a probe).
//
// Threads: no lock; one reader belongs to one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Encoder/FFmpegDeleters.h"

struct AVFormatContext;
struct AVCodecContext;

class AudioReadPacket {
 public:
  AudioReadPacket();
  ~AudioReadPacket();
  AudioReadPacket(const AudioReadPacket&) = delete;
  AudioReadPacket& operator=(const AudioReadPacket&) = delete;

  bool open(const std::string& path, int index);
  bool openCodec(int index);
  // Seeks to seconds; packets before it are skipped by readPacket even when the seek failed.
  void seek(double seconds);
  // The next packet of the stream at or after the seek point; null at the end of the file, or
  // after repeated read errors (then failed() is true).
  TrackedPacket readPacket();

  bool failed() const { return failed_; }
  int getSampleRate() const { return sampleRate; }
  int getStreamIndex() const { return streamIndex; }
  AVFormatContext* formatContext() const { return fmtCtx.get(); }

  // Every audio stream of the file, ascending; empty when the file cannot be probed.
  static std::vector<int> getFileAudioStreamIndexs(const std::string& path);
  // FFmpeg's best audio stream, -1 when the file cannot be probed, or FFmpeg's negative code.
  static int getFileAStreamBestIndex(const std::string& path);

 private:
  std::unique_ptr<AVFormatContext, AVFormatContextDeleter> fmtCtx;
  std::unique_ptr<AVCodecContext, AVCodecContextDeleter> codecCtx;
  int64_t seekPts = 0;  // stream time base
  int streamIndex = -1;
  int64_t nextPts = 0;  // given to the next packet that has none
  int sampleRate = 0;
  bool failed_ = false;
};
