#pragma once
// DeferredThumbnails: the process-wide queue that makes the thumbnails of resources read back
// from their saved form (which opened no file), one at a time, first in first out, on a thread
// of lower priority than the window's and the loaders', so that a restore of a thousand clips
// is not held up by a thousand files opened and decoded.
//
// Threads: Add from any thread; the queue's own thread runs the jobs; Release from the thread
// that shuts the engine down (or the destructor at exit).
// Shutdown: refuse new jobs, stop and join the thread (a job being made is finished first),
// drop the waiting ones; their images stay not ready.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "SecureThread/SecureThread.h"

class FFmpegResource;
class HostImage;

class DeferredThumbnails : public SecureThread {
 public:
  static DeferredThumbnails& Instance();

  DeferredThumbnails();
  ~DeferredThumbnails() override;

  // Queues the making of resource's thumbnail into image. The queue keeps only a weak reference
  // to the resource: one dropped before its turn is skipped. Ignored once released.
  void Add(const std::shared_ptr<FFmpegResource>& resource, std::shared_ptr<HostImage> image);
  void Release();

 protected:
  void Run() override;

 private:
  using Job = std::pair<std::weak_ptr<FFmpegResource>, std::shared_ptr<HostImage>>;

  // Guards every field below.
  std::mutex mutex_;
  std::condition_variable condition_;
  bool stopping_ = false;
  std::deque<Job> jobs_;
};
