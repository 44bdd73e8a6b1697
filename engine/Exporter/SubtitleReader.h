#pragma once
// SubtitleReader: one subtitle stream of an export's output. Start adds the stream to the output
// context, either copying the source codec (when the container stores it) or re-encoding into
// the container's text codec; the thread "SubtitleReader" then reads the source file and queues
// the packets for the mux, ending with a null packet.
//
// Threads: Start, UpdateOutputContext and StartThread on the writer's side, before or at the
// mux; Run on its own thread; the mux pops Queue(). The destructor disables the queue and joins.

#include <cstdint>
#include <string>

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "SecureThread/SecureQueue0.h"
#include "SecureThread/SecureThread.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;

// Container rules by the output format's short name ("webm", "matroska", "mp4"/"mov" tested in
// that order). codecId and the result are AVCodecID values.
bool ContainerSupportsSubtitleCodec(const char* formatName, int codecId);
int FallbackTextSubtitleCodec(const char* formatName);

class SubtitleReader : public SecureThread {
 public:
  using PacketQueue = SecureQueue0<AVPacket, &FreeAVPacket>;

  SubtitleReader();
  ~SubtitleReader() override;

  // True when a stream was added to output and the reader is ready to run. False (logged) for a
  // file that cannot be used, or when called while the thread still runs.
  bool Start(const std::string& language, const std::string& path, AVFormatContext* output);
  // Points the reader at a rebuilt output context; the stream index stays.
  void UpdateOutputContext(AVFormatContext* output) { output_ = output; }
  // Starts the reading thread once per output.
  void StartThread();
  PacketQueue* Queue() { return &queue_; }
  int OutputStream() const { return outputStream_; }
  bool Passthrough() const { return passthrough_; }
  bool Started() const { return started_; }

 protected:
  void Run() override;

 private:
  void RunPassthrough();
  void RunReencode();
  void CloseInput();
  void FreeCodecs();

  std::string path_;
  AVFormatContext* input_ = nullptr;
  int32_t inputStream_ = 0;
  AVCodecContext* decoder_ = nullptr;
  AVFormatContext* output_ = nullptr;  // borrowed from the writer
  int32_t outputStream_ = -1;
  AVCodecContext* encoder_ = nullptr;
  PacketQueue queue_{10};
  bool started_ = false;
  bool passthrough_ = false;
};

// BSFilter: converts H.264 and HEVC packets from the MP4 form to Annex B on the thread
// "BSFilter"; other codecs pass unchanged. Packets go in through Push and come out in the
// output queue given at construction; Finish ends the batch with a null packet there.
struct AVBSFContext;
struct AVStream;

class BSFilter : public SecureThread {
 public:
  using PacketQueue = SecureQueue0<AVPacket, &FreeAVPacket>;

  explicit BSFilter(PacketQueue* output);
  ~BSFilter() override;

  bool Init(AVStream* stream);
  // Takes the packet (null ends the batch).
  bool Push(AVPacket* packet);
  void Finish();
  virtual bool IsInitialized();
  virtual bool Reset();

 protected:
  void Run() override;
  bool HasWork() override;

 private:
  PacketQueue input_{10};
  PacketQueue* output_;
  bool initialized_ = false;  // guarded by the thread's lock
  AVBSFContext* filter_ = nullptr;
};
