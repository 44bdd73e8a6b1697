#pragma once
// KeytimeReader: one worker of the key-frame index, reused for many streams. For one video
// stream it lists the times of the key frames and hands the set to the stream once:
//   MP4 and MOV files: every sync sample of the first video track, from the sample tables;
//   anything else, or an MP4 the ISO-BMFF reader refuses: a packet scan, which stops after
//   the 101st key frame and then adds the time of the last packet it read.
// A scan that a stop request cuts short hands nothing to the stream.
// Key times are on the base of the demuxers' packet times (ticks of the stream's time base,
// measured from the stream's start), so seek planning compares like with like.
//
// Threads: StartRead runs on the manager's thread, Pause and Resume on the throttle timer's,
// StopAndWait on whoever stops the manager; Run on the reader's own thread. mutex_ guards
// paused_ only. path_ and stream_ are written by StartRead after the previous run was joined
// and read by the run: no lock needed.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "SecureThread/SecureThread.h"

class KeytimeReaderMgr;
class Resource;
class VideoStream;

class KeytimeReader : public SecureThread {
 public:
  // manager: where the reader returns after each run; may be null for a synchronous ReadKeyTimes.
  explicit KeytimeReader(KeytimeReaderMgr* manager);
  ~KeytimeReader() override;

  // Starts indexing the resource's stream; returns the reader to the manager at once when the
  // stream is missing, not a moving FFmpeg video stream, or indexed already.
  void StartRead(const std::shared_ptr<Resource>& resource, int streamIndex);
  void Pause();
  void Resume();
  void StopAndWait();

  // The key times of the stream in the file at path, on the calling thread (the work of Run
  // without handing the set over).
  static std::set<int64_t> ReadKeyTimes(const std::string& path, std::shared_ptr<VideoStream> stream);

 protected:
  void Run() override;

 private:
  // cutShort: a stop request ended the packet scan before its end.
  std::set<int64_t> ReadKeyTimes(bool& cutShort);
  // False when the file is not an MP4 the reader takes or has no video track.
  bool ReadSyncSamples(std::set<int64_t>& keyTimes);
  // False when a stop request ended the scan before the end of the file or the 101st key frame.
  bool ScanPackets(std::set<int64_t>& keyTimes);
  void WaitWhilePaused();

  KeytimeReaderMgr* const manager_;  // not owned; outlives the reader

  std::string path_;
  std::shared_ptr<VideoStream> stream_;

  // Guards paused_.
  std::mutex mutex_;
  std::condition_variable condition_;
  bool paused_ = false;
};
