#pragma once
// AVEncoder: the contract between one output stream's encoder and the output file writer. The
// writer starts the encoder, feeds it, and drains the packets it leaves in PacketQueue() until a
// pop yields nothing while the queue IsNaturalFinished(); then it reads ErrorCode(),
// ErrorMessage() and NaturalFinished(), and stops the encoder. A null packet pushed by the
// encoder is the end-of-stream mark and is never delivered.
//
// Threads: Start/Stop/AddFrame on the writer's side; the encoder's own thread fills the packet
// queue and the error fields. The cached stream facts are written before that thread starts, or
// by the writer after it wrote the container header (UpdateStreamInfo), and read by the writer.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "SecureThread/SecureQueue0.h"

struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;
struct AVStream;
struct AudioResumeInfo;
class IEncoderConfig;
class MediaFrame;

using EncodePacketQueue = SecureQueue0<AVPacket, &FreeAVPacket>;

class AVEncoder;

// Deletes an encoder its owner has stopped. One whose thread did not end (IsStuck) is kept,
// undeleted, until the process ends (its destructor would wait for that thread for good); its
// StuckMessage is returned, else the empty text.
std::string DropStoppedEncoder(std::unique_ptr<AVEncoder>& encoder);

class AVEncoder {
 public:
  AVEncoder();
  virtual ~AVEncoder();
  AVEncoder(const AVEncoder&) = delete;
  AVEncoder& operator=(const AVEncoder&) = delete;

  // HW_ENCODE_DEVICE of the encoder family; 0 unless a variant says otherwise.
  virtual int EncoderKind() { return 0; }
  // Creates and describes the output stream without leaving an encoder open.
  virtual AVStream* CreateStream(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) = 0;
  // Opens the encoder, creates the stream when missing and starts the encoder's thread. Throws
  // std::runtime_error when no encoder can be opened.
  virtual void Start(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) = 0;
  // Asks the encoder's thread to end and waits for it; an encoder may bound the wait (IsStuck).
  virtual void Stop() = 0;
  // The last Stop gave up waiting: the encoder's thread still runs inside the object, which must
  // not be destroyed then (DropStoppedEncoder keeps it).
  virtual bool IsStuck() const { return false; }
  // Plain words naming the encoder that did not stop; empty unless IsStuck.
  virtual std::string StuckMessage() const { return std::string(); }
  // How long a stop waits for the encoder's thread, and how long its owner waits for a packet or
  // the end once the input ended; 0: no bound (an encoder with no library to wait for).
  virtual int64_t StopWaitMs() const { return 0; }
  // The library encoder's name ("aac"), for the user's words; empty when unknown.
  virtual std::string EncoderName() const { return std::string(); }
  // False when the frame was not taken.
  virtual bool AddFrame(std::shared_ptr<MediaFrame> frame) = 0;
  // Only audio encoders fill the record.
  virtual void GetResumeInfo(AudioResumeInfo& info) { (void)info; }
  // Output stream index to the time stamp a resumed export continues at; audio encoders only.
  virtual void SetAudioResumePts(const std::map<int, int64_t>& pts, bool report) {
    (void)pts;
    (void)report;
  }

  // Where a video encoder's run starts in the export, in frames; video encoders only.
  virtual void SetFirstFrame(int64_t frame) { (void)frame; }
  // Wall ms the encoder will still take, after its last frame, to write the frames it holds; 0
  // when it does not know.
  virtual double PendingDrainMs() const { return 0; }

  EncodePacketQueue* PacketQueue() { return &packetQueue_; }
  AVCodecContext* CodecContext() const { return codecContext_; }
  // The open encoder's parameters into parameters; false while none is open. For the writer's
  // thread, while the encoder's own may close or reopen the encoder.
  bool CopyCodecParameters(AVCodecParameters* parameters);
  const AVRational* CodecTimeBase() const { return &codecTimeBase_; }
  const AVRational* StreamTimeBase() const { return &streamTimeBase_; }
  int StreamIndex() const { return streamIndex_; }
  // The muxer may change a stream's time base while writing the header: the writer calls this
  // afterwards.
  void UpdateStreamInfo();
  int ErrorCode() const { return errorCode_.load(); }
  std::string ErrorMessage() const { return errorMessage_; }
  bool NaturalFinished() const { return naturalFinished_; }
  // Packets of this run that never reached the writer: still queued at a stop, or refused
  // because the stop had closed the queue. An end the writer did not see complete is no end.
  int64_t UndeliveredPackets() const { return undeliveredPackets_.load(); }

 protected:
  // Opens the packet queue for a run and clears the undelivered count.
  void OpenPacketQueue();
  // Closes the packet queue; what it still holds is released and counted.
  void ClosePacketQueue();
  // Queues one packet (released when refused, and counted).
  void PushPacket(AVPacket* packet);

  EncodePacketQueue packetQueue_{2};
  AVStream* stream_ = nullptr;                // owned by the output format context
  AVCodecContext* codecContext_ = nullptr;    // owned; null while no encoder is open
  // Held where the encoder's thread replaces codecContext_ (one it takes away is freed after),
  // and where the writer's thread reads it.
  std::mutex codecMutex_;
  AVRational codecTimeBase_{0, 1};
  AVRational streamTimeBase_{0, 1};
  int streamIndex_ = -1;
  std::atomic<int> errorCode_{0};
  std::string errorMessage_;                  // written before the end mark is pushed
  bool naturalFinished_ = false;              // the input ended; not a stop, not an error
  std::atomic<int64_t> undeliveredPackets_{0};
  // The writer's stop and its end of pass both close the queue: the second waits for the first
  // to have counted what it took.
  std::mutex closeMutex_;
};
