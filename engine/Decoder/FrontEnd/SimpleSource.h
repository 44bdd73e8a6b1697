#pragma once
// SimpleSource: one stream of one block as the player and the exporter decode it: the block,
// its timing, the stream's media attribute, a small queue of decoded frames and the serial
// handshake between the decoding side (SimpleDecoder) and the consuming side (the frame merger
// or the audio target source).
//
// Every request carries a serial. The decoding side raises requestedSerial when it has taken a
// request; the consuming side acknowledges a serial once it has what it needs of it. Frames in
// the queue carry their request's serial; an end marker for a serial ends it for the consumer.
//
// Threads: SetAttributes before the source is shared; the rest from the decoding and consuming
// threads. Lock order: mutex_ before the frame queue's lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class Block;
class IBlockDuration;
class MediaAttribute;
class SourceFrameQueue;

class SimpleSource {
 public:
  explicit SimpleSource(std::shared_ptr<Block> block);
  virtual ~SimpleSource();

  SimpleSource(const SimpleSource&) = delete;
  SimpleSource& operator=(const SimpleSource&) = delete;

  std::shared_ptr<Block> GetBlock() const { return block_; }
  std::shared_ptr<IBlockDuration> GetBlockDuration() const { return blockDuration_; }
  std::shared_ptr<MediaAttribute> GetMediaAttribute() const { return mediaAttribute_; }
  std::shared_ptr<SourceFrameQueue> GetFrameQueue() const { return frameQueue_; }
  void SetAttributes(std::shared_ptr<MediaAttribute> mediaAttribute, std::shared_ptr<IBlockDuration> blockDuration);

  // Drops the queued frames and releases every waiter on both sides; waits then answer false.
  void Disable();
  // Back to serial 0 with an empty, enabled queue.
  void Reset();

  // Decoding side: requestedSerial rises to n (never falls).
  void RaiseRequest(uint64_t n);
  // The end marker of serial n into the queue, then RaiseRequest(n).
  void EndRequest(uint64_t n);
  // Consuming side: waits until the decoding side has taken serial n. False when the queue is
  // disabled or already done with n. Asking for n lets every serial below it count as taken.
  bool WaitRequest(uint64_t n);
  // Consuming side: a plain store (it may go down).
  void Acknowledge(uint64_t n);
  // Decoding side: waits until serial n is acknowledged, the queue is disabled or *abort (when
  // given) is set. Whoever sets *abort calls Notify afterwards.
  void WaitAcknowledged(uint64_t n, const std::atomic<bool>* abort = nullptr);
  // Wakes the waiters so that they look at their conditions again.
  void Notify();

  uint64_t RequestedSerial();
  uint64_t AcknowledgedSerial();

 private:
  void RaiseBelowLocked(uint64_t n);

  // Set at construction or by SetAttributes before sharing.
  std::shared_ptr<Block> block_;
  std::shared_ptr<IBlockDuration> blockDuration_;
  std::shared_ptr<MediaAttribute> mediaAttribute_;
  std::shared_ptr<SourceFrameQueue> frameQueue_;  // capacity 2

  // Guards the two serials; every change notifies all.
  std::mutex mutex_;
  std::condition_variable condition_;
  uint64_t requestedSerial_ = 0;
  uint64_t acknowledgedSerial_ = 0;
};
