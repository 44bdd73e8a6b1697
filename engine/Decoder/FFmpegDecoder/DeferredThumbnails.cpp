#include "Decoder/FFmpegDecoder/DeferredThumbnails.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/FFmpegDecoder/KeytimeReaderMgr.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/HostImage.h"

namespace {
// Below the default 0 of every other thread of the process: thumbnails wait for the restore, the
// window and the exports, not the other way round.
constexpr int kNiceness = 10;
}  // namespace

DeferredThumbnails& DeferredThumbnails::Instance() {
  // Made before this queue, so both are still there when the queue's last job ends at exit.
  TrackedPacketCount();
  KeytimeReaderMgr::Instance();
  static DeferredThumbnails queue;
  return queue;
}

DeferredThumbnails::DeferredThumbnails() = default;

DeferredThumbnails::~DeferredThumbnails() { Release(); }

void DeferredThumbnails::Add(const std::shared_ptr<FFmpegResource>& resource, std::shared_ptr<HostImage> image) {
  if (!resource || !image) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    jobs_.emplace_back(resource, std::move(image));
  }
  condition_.notify_all();
  Start("Thumbnails");
}

void DeferredThumbnails::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  condition_.notify_all();
  Exit(true);
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.clear();
}

void DeferredThumbnails::Run() {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kNiceness);
  while (!IsStopRequested()) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      condition_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    std::shared_ptr<FFmpegResource> resource = job.first.lock();
    if (!resource) continue;
    try {
      resource->MakeThumbnailNow(job.second);
    } catch (const std::exception& e) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "thumbnail of %s: %s", resource->GetFullPath().c_str(), e.what());
    }
  }
}
