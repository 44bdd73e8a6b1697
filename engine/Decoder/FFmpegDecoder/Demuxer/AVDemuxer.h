#pragma once
// AVDemuxer reads the compressed packets of one stream of a media file on an "AVDemuxer"
// thread and hands them, in file order, to the stream's decoder through a bounded packet
// queue. The base reads through the file handle's FFmpeg context; MP4Demuxer replaces
// setFileInfo, seek and demux with reading the MP4 sample table. FFmpegDemuxer is the plain
// FFmpeg kind.
//
// Packet times leave in the stream's time base, counted from the stream's start (the handle's
// StartPts is taken off every valid pts). Times given to Start and seek are milliseconds.
// A still image yields one key packet and the end of input on every run; the packet is held
// across runs, so restarts serve it without reading the file.
//
// Threads: the owner calls setFileInfo, Start, Stop, Close and IsTargetWithinReach; one
// consumer calls PeekPacket and PopPacket; the thread runs Run. The queue is the only channel
// between thread and consumer. setFileInfo and Close need the thread stopped; Start waits for
// it to be idle. Shutdown order: Close (disables the queue, so a push blocked on a full queue
// returns, then ends and joins the thread), then delete.
// Lock order: the thread's lock, then the queue's, then the packet register's.

#include <atomic>
#include <cstdint>
#include <memory>

#include "Base/ValueKey.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "SecureThread/SecureQueue0.h"
#include "SecureThread/SecureThread.h"

class FileHandle;
class Resource;
struct AVPacket;

using PacketQueue = SecureQueue0<AVPacket, &FreeAVPacket>;

// What demux reports.
enum DemuxResult : int {
  kDemuxPacketReady = 0,
  kDemuxRetry = -1,  // nothing usable this time (another stream, a dropped or skipped packet)
  kDemuxEndOfFile = -3,
  kDemuxError = -5,  // read error, or no file, packet or set-up
};

class AVDemuxer : public SecureThread {
 public:
  static constexpr int kPacketQueueCapacity = 30;
  // Packets that gather before a consumer waiting on the empty queue is woken, and room that
  // gathers before the thread blocked on the full queue is: reading a packet costs less than a
  // wake-up, so the hand-over costs a wake-up per half queue instead of one per packet. The first
  // queueful of a run still goes packet by packet, so a seek waits for no batch.
  static constexpr int kPacketWakeBatch = kPacketQueueCapacity / 2;

  AVDemuxer();
  ~AVDemuxer() override;

  // With the thread stopped. decodeSettings is only kept alive. False, nothing changed, without
  // a resource or a handle. The queue stays disabled until Start.
  virtual bool setFileInfo(std::shared_ptr<void> decodeSettings, std::shared_ptr<Resource> resource,
                           std::shared_ptr<FileHandle> fileHandle);

  // Seeks to the time (a negative one counts as 0; the caller's value is kept), re-arms the
  // queue and starts the thread, or wakes it when it is idle at an end of input. False when
  // the seek fails or no thread runs afterwards (after Exit, or when the system refuses one);
  // the queue is then disabled, so a consumer gets null instead of waiting for ever.
  bool Start(ValueKey time);
  // Disables the queue (frees what it holds), ends and joins the thread, frees the current
  // packet. The held still-image packet stays.
  void Stop();
  // Stop, then frees the held packet and drops the resource and the handle.
  void Close();

  // Blocking. The front packet, left queued; null at the end of input or when disabled.
  AVPacket* PeekPacket();
  // Blocking. The front packet, now the caller's (free it with FreeAVPacket); null at the end
  // of input (IsPopFinished true) or when disabled.
  AVPacket* PopPacket();
  bool IsPopFinished() const { return packetQueue.IsPopFinished(); }
  bool Enabled() const { return packetQueue.Enabled(); }

  // Whether decoding on from the last popped packet reaches the pts without a seek: only for a
  // moving video whose key times are known, up to the key time after the next one (or 5 s on).
  bool IsTargetWithinReach(int64_t targetPts);

  bool HasHeldPacket() const { return heldPacket != nullptr; }
  // With the thread stopped.
  void ReleaseHeldPacket();

  std::shared_ptr<FileHandle> GetFileHandle() const { return fileHandle; }

 protected:
  void Run() override;
  // Input is wanted while the queue is open.
  bool HasWork() override;

  // Positions the reader at the sync point at or before time (ms); a negative time is set to 0
  // in place. False when the reader cannot seek (logged).
  virtual bool seek(ValueKey& time);
  // Reads the next packet of the stream into pkt (times already shifted). A DemuxResult.
  virtual int demux(AVPacket* pkt);

  // Moves currentPacket into the queue (the member is cleared first; a refused packet is freed).
  bool PushCurrentPacket();
  // Every destructor of a kind calls it first: demux is virtual, so the thread must end before
  // the kind's part of the object goes. Idempotent.
  void Shutdown();

  // Set by setFileInfo and Close with the thread stopped; read by the thread.
  std::shared_ptr<void> decodeSettings;
  std::shared_ptr<Resource> resource;
  std::shared_ptr<FileHandle> fileHandle;

  PacketQueue packetQueue{kPacketQueueCapacity, kPacketWakeBatch};

  // Thread only while it runs; owner only while it is stopped.
  AVPacket* currentPacket = nullptr;
  AVPacket* heldPacket = nullptr;  // still images: a reference to the image's packet
  bool waitKeyFrame = true;        // set by seek until a key packet arrives
  int64_t minPts = 0;              // pts of that key packet; earlier valid pts are dropped

  // Written by the popping thread, read by the owner.
  std::atomic<int64_t> lastPoppedPts{-1};

 private:
  // The NAL length size of an H.264 stream stored with length prefixes; 0 for start codes.
  int H264LengthSize();
};
