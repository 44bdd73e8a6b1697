#pragma once
// The export's reader: opens a local file itself (the "file" protocol only), decodes one audio
// stream with FFmpeg from a start time and aligns the first frame to it. At the end of the
// stream the decoder is drained, so the stream's last samples are handed out, and then no
// frame comes any more.

#include <memory>
#include <string>

#include "Audio/AudioNode/AudioNodeReadFrame.h"
#include "Encoder/FFmpegDeleters.h"

struct AVCodecContext;
struct AVFormatContext;

class AudioNodeReadFrameExport : public AudioNodeReadFrame {
 public:
  AudioNodeReadFrameExport();
  ~AudioNodeReadFrameExport() override;

  // False (logged) when the file, the stream, its decoder or the seek fails; the reader then
  // hands out nothing.
  bool init(const std::string& path, int streamIndex, double seekSeconds);

  TrackedFrame readFrame() override;
  int64_t timeBase() const override { return timeBase_; }
  void abort() override { stopRequested_ = true; }
  bool failed() const override { return readFailed_; }

 private:
  bool open();
  bool openCodec();
  // Feeds the decoder one packet (or, at the end of the file, the empty packet that drains
  // it). False when nothing more can be fed.
  bool avcodecSend();
  // Where the first frame after a seek starts, in samples of the decoded rate, when the stream's
  // time stamps are coarser than its samples (Matroska's whole milliseconds): the whole number of
  // frameSamples-long frames from the stream's start nearest to pts, as a reading from the start
  // would count them. AV_NOPTS_VALUE when pts places it well enough, or when no such number lies
  // within a tick of pts (frames of varying length).
  int64_t SampleOnFrameGrid(int64_t pts, int frameSamples) const;

  int64_t timeBase_ = 0;  // packed AVRational of the stream
  bool readFailed_ = false;
  std::string path_;
  int64_t seekTarget_ = 0;  // stream time base
  double seekTime_ = 0.0;   // seconds
  int64_t firstPacketPts_;
  TrackedFrame current_;
  int streamIndex_ = -1;
  std::unique_ptr<AVFormatContext, AVFormatContextDeleter> demuxer_;
  std::unique_ptr<AVCodecContext, AVCodecContextDeleter> decoder_;
  // A packet the decoder refused with EAGAIN, sent again before the next one is read.
  TrackedPacket heldPacket_;
  bool opened_ = false;
  bool atFileStart_ = false;  // nothing has been read past the packets the open buffered
  bool sought_ = false;       // the reading starts where a seek put it, not at the file's start
  bool endOfStream_ = false;
  bool draining_ = false;
  bool stopRequested_ = false;
};
