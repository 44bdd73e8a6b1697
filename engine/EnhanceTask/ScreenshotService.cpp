/*
 * Takes a task's thumbnails on worker threads. addTask cancels the task's earlier requests, files
 * the new one in the books and hands it to the pool, whose worker runs the shot and then Finished,
 * which takes it out again. The shot decodes each time point through a queue of its own, picks a
 * frame, renders the clip's effects over it and passes the image to the callback. A cancel sets a
 * flag and closes the queue being waited on, so a shot ends early but still passes through
 * Finished. The pool's mutex, the books' mutex and each task's queue mutex are separate, and no
 * thread may be joined while the books are locked.
 */
#include "EnhanceTask/ScreenshotService.h"

#include <chrono>

#include "Attribute/AttributeEffectType.h"
#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/UniversalInfo.h"
#include "Attribute/VideoAttribute.h"
#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "Base/ThreadName.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/FileHandle.h"
#include "Decoder/HostImage.h"
#include "Decoder/IDecoder.h"
#include "Decoder/Resource.h"
#include "Decoder/SourceFrameQueue.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "EnhanceTask/EnhanceTask.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "common/ImageAI/ProcessingLog.h"

namespace screenshot {
namespace {

const char kScreenshotServiceSourceName[] = "screenshot";
// Start and Pop must use the same key. One constant is enough, since each time point has its own
// queue.
constexpr unsigned long long kRequestKey = 1;

// The text goes in as an argument, not as the format, so a percent sign in it is printed as it is.
void Report(int logLevel, int processingLevel, int line, const std::string& text) {
  LogPrint(logLevel, kScreenshotServiceSourceName, line, "%s", text.c_str());
  ProcessingLog::Instance().SendMessage(text, processingLevel);
}

// The decoder's further pushes are refused and every wait on the queue ends.
void Close(const std::shared_ptr<SourceFrameQueue>& queue) { queue->SetEnabled(false); }

// By the request's key: the decoder may end a request with nothing but its end marker (the done
// index), which the queue's unindexed pop never returns.
std::shared_ptr<MediaFrame> PopWithStream(SourceFrameQueue& queue, const std::shared_ptr<VideoStream>& stream) {
  std::shared_ptr<MediaFrame> frame = queue.Pop(kRequestKey);
  if (auto video = std::dynamic_pointer_cast<VideoFrame>(frame)) video->SetVideoStream(stream);
  return frame;
}

// The last frame below t - 100 ms, else the first one; none when the queue ends first.
std::shared_ptr<MediaFrame> ChooseFrame(ImageTask& task, SourceFrameQueue& queue,
                                        const std::shared_ptr<VideoStream>& stream, const TimeKey& t) {
  // With t = 5000 the limit is 4900: of frames at 4880 and 4920 the loop pops both and returns
  // 4880. If the first frame is already at 4920, the loop doesn't run and that frame is returned.
  // A flagged or null frame later on ends the search with the last good one. So does a cancel,
  // which the check before delivery then catches.
  std::shared_ptr<MediaFrame> current = PopWithStream(queue, stream);
  if (!current || current->GetFlag()) return nullptr;
  std::shared_ptr<MediaFrame> previous = current;
  const TimeKey limit(t.Value() - 100.0);
  while (current && !current->GetFlag() && current->GetTime() < limit && !task.IsCancelled()) {
    previous = current;
    current = PopWithStream(queue, stream);
  }
  return previous;
}

}  // namespace

GLDevice* ImageTask::GetDevice() {
  static std::mutex creation;
  static GLDevice* device = nullptr;
  std::lock_guard<std::mutex> guard(creation);
  // Made under the lock, so two workers asking at once get the same device. A null result isn't
  // kept as final: the next call tries again.
  if (!device) device = GlobalOpenGL::Create()->CreateDevice("Timeline Screenshot", true);
  return device;
}

void ImageTask::Run() {
  // The shot comes first, then the callable that takes the request out of the books. A shot that
  // returned early, cancelled or failed, is therefore unfiled too.
  generateDecodeInfo(this);
  Task::Run();
}

void ImageTask::Cancel() {
  // The flag is set before the lock is taken, while WatchQueue stores the queue and then reads the
  // flag under that lock. Whichever comes first, one of the two closes the queue; setting the flag
  // after the unlock could leave a shot waiting.
  Task::Cancel();
  std::lock_guard<std::mutex> guard(queueMutex_);
  if (queue_) Close(queue_);
}

void ImageTask::WatchQueue(std::shared_ptr<SourceFrameQueue> queue) {
  std::lock_guard<std::mutex> guard(queueMutex_);
  queue_ = std::move(queue);
  // A cancel that came before the wait began.
  if (queue_ && IsCancelled()) Close(queue_);
}

void generateDecodeInfo(ImageTask* task) {
  if (task->IsCancelled()) return;
  Report(LOG_INFO, 0, __LINE__, "[Screenshot]Screen shot start");

  TaskAttribute& attribute = task->info.task->GetAttribute();
  std::shared_ptr<Resource> resource = attribute.resource;
  std::shared_ptr<VideoAttribute> video;
  if (attribute.blockAttribute) {
    video = std::dynamic_pointer_cast<VideoAttribute>(attribute.blockAttribute->GetAttribute("VideoAttribute"));
  }
  std::shared_ptr<VideoStream> stream = video ? std::dynamic_pointer_cast<VideoStream>(video->GetStream()) : nullptr;
  if (!resource || !video || !stream) {
    Report(LOG_ERR, 3, __LINE__,
           StringFormat("[Screenshot]Screen shot error because null pointer, resource: %s, videoattribute: %s, "
                        "videostream: %s",
                        resource ? "not null" : "null", video ? "not null" : "null", stream ? "not null" : "null"));
    return;
  }

  auto settings = std::make_shared<FFmpegDecoderSettings>();
  settings->hwDec = DECODER_HARDWARE_NONE;
  settings->maxWidth = -1;
  settings->maxHeight = -1;
  settings->graphicsMMP = true;
  settings->pixelFormat = 2;  // AV_PIX_FMT_RGB24: the filter graph converts, as the ffmpeg tool does

  // An open end means the end of the stream, not its first frame.
  const TimeKey start = attribute.start;
  const TimeKey end = attribute.end < TimeKey(0.0) ? stream->Duration() : attribute.end;
  // The earlier time goes first, and equal times give one picture. Start 2000 with end -1 on a
  // clip of 60000 gives 2000 and 60000; start 9000 with end 3000 gives 3000, then 9000.
  std::vector<TimeKey> times{std::min(start, end)};
  if (!(start == end)) times.push_back(std::max(start, end));
  if (task->IsCancelled()) return;

  GLDevice* device = ImageTask::GetDevice();
  for (const TimeKey& t : times) {
    if (task->IsCancelled()) break;
    auto queue = std::make_shared<SourceFrameQueue>(2);
    std::shared_ptr<IDecoder> decoder = resource->CreateDecoder();
    if (!decoder) {
      Report(LOG_ERR, 3, __LINE__, "[Screenshot]Create decoder failed");
      break;
    }
    std::shared_ptr<FileHandle> handle = resource->CreateFileHandle(stream->Index());
    DecodeRanges ranges{{t, stream->Duration()}};
    DecodeOptions options;
    options.sizeMode = 0;
    options.newRequest = true;
    options.reverse = false;
    options.exactStart = true;
    options.deinterlace = false;
    if (!decoder->Start(kRequestKey, resource, handle, settings, queue, &ranges, options)) continue;

    bool deliverMore = true;
    {
      // Taken only after the decoder was started, so frames can be decoded while this worker waits
      // for its turn on the device.
      GLEnvironment environment(device);
      auto info = std::make_shared<UniversalInfo>(environment.GetDevice(), stream->DisplaySize());
      info->videoStream = stream;
      task->WatchQueue(queue);
      std::shared_ptr<MediaFrame> chosen = ChooseFrame(*task, *queue, stream, t);
      task->WatchQueue(nullptr);
      // Closed before the stop, so a push still waiting on the queue ends instead of holding the
      // decoder up.
      Close(queue);
      decoder->Stop();
      if (!chosen) continue;
      auto frame = std::dynamic_pointer_cast<VideoFrame>(chosen);
      if (!frame) {
        Report(LOG_ERR, 3, __LINE__, "[Screenshot]No video frame get");
        continue;
      }
      if (!frame->HasTexture()) {
        std::shared_ptr<VideoFrame> uploaded = frame->ToTextureFrame(device, false);
        if (uploaded && uploaded != frame) frame = uploaded;
      }
      // Each effect draws on the result of the one before. One that returns null ends the chain,
      // and this time point is skipped without a delivery.
      for (const std::shared_ptr<Effect>& effect : video->GetEffectsByType(kAttributeEffectBase)) {
        if (!effect || !frame) continue;
        frame = effect->Render(info, {frame});
      }
      if (!frame) continue;
      std::shared_ptr<HostImage> image = frame->ToHostImage(device, PairF(-1.0, -1.0));
      if (!image) {
        Report(LOG_ERR, 3, __LINE__, "[Screenshot]Save to hostimage failed");
        continue;
      }
      image->WaitReady();
      HostImageInfo description;
      void* pixels = image->Request(&description, nullptr, nullptr);
      ScreenshotResult result;
      result.time = t;
      result.width = description.width;
      result.height = description.height;
      result.bytesPerRow = description.stride;
      result.rotation = description.rotation;
      result.pixels = pixels;
      // The result shares ownership of the image, so the pixels stay valid for as long as the
      // callback keeps its copy.
      result.image = image;
      // The last look at the cancel flag. A cancelled request, or one without a callback, also
      // gives up its second time point.
      if (task->info.callback && !task->IsCancelled()) {
        task->info.callback(result, task->userData);
      } else {
        deliverMore = false;
      }
    }
    if (!deliverMore) break;
  }
  Report(LOG_INFO, 0, __LINE__, "[Screenshot]Screen shot end");
}

// ---- pool ----------------------------------------------------------------------------------

ThreadPool::ThreadPool(int32_t minimum, int32_t maximum)
    : slots_(static_cast<size_t>(maximum)), minimum_(minimum), maximum_(maximum) {
  // New threads block on this mutex until the constructor is done, so none sees the counts half
  // set.
  std::lock_guard<std::mutex> guard(mutex_);
  for (int32_t i = 0; i < minimum; ++i) StartWorkerLocked();
  supervisor_ = std::thread(&ThreadPool::SupervisorLoop, this);
}

ThreadPool::~ThreadPool() { Stop(); }

void ThreadPool::Stop() {
  {
    // Set under the mutex, so a worker between its test of stop_ and its wait can't miss the
    // wake-up below.
    std::lock_guard<std::mutex> guard(mutex_);
    stop_ = true;
  }
  condition_.notify_all();
  supervisorWake_.notify_all();
  if (supervisor_.joinable()) supervisor_.join();
  // The supervisor starts no worker once it has ended: the slots are settled.
  for (std::thread& slot : slots_) {
    if (slot.joinable()) slot.join();
  }
  std::lock_guard<std::mutex> guard(mutex_);
  for (Task* task : queue_) delete task;
  queue_.clear();
}

// The caller holds mutex_. When every slot holds a thread, nothing starts and live_ keeps its
// value.
void ThreadPool::StartWorkerLocked() {
  for (std::thread& slot : slots_) {
    if (slot.joinable()) continue;
    slot = std::thread(&ThreadPool::WorkerLoop, this);
    ++live_;
    return;
  }
}

bool ThreadPool::AddTask(Task* task) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (stop_) {
      delete task;
      return false;
    }
    queue_.push_back(task);
  }
  // Wakes every waiter: a single one might use its wake-up to retire and leave the task lying in
  // the queue.
  condition_.notify_all();
  return true;
}

void ThreadPool::WorkerLoop() {
  SetCurrentThreadName("ScreenShotThread");
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (queue_.empty() && !stop_) {
      condition_.wait(lock);
      if (toRetire_ > 0) {
        --toRetire_;
        if (live_ > minimum_) {
          --live_;
          // The slot's handle is left for the destructor to join; a retired thread only ends.
          return;
        }
      }
    }
    // Stopping goes before queued work: tasks still in the queue are left for Stop to delete.
    if (stop_) return;
    Task* task = queue_.front();
    queue_.pop_front();
    ++busy_;
    // Unlocked for the run, so that other workers can take tasks and AddTask doesn't wait for a
    // whole shot.
    lock.unlock();
    task->Run();
    delete task;
    lock.lock();
    --busy_;
  }
}

void ThreadPool::SupervisorLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    supervisorWake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_.load(); });
    if (stop_) break;
    const auto queued = static_cast<int32_t>(queue_.size());
    // With 4 live workers, a maximum of 8 and 5 tasks queued, two are added; the next look is a
    // second later. In the manager's pool, where minimum and maximum are both 4, neither this
    // branch nor the next is taken.
    if (queued > live_ && live_ < maximum_) {
      for (int added = 0; added < 2 && live_ < maximum_; ++added) StartWorkerLocked();
    }
    // With 6 live, 1 busy and a minimum of 4, 2 < 6 lets two idle workers go. Each checks the
    // minimum again before it ends.
    if (2 * busy_ < live_ && live_ > minimum_) {
      toRetire_ = 2;
      condition_.notify_all();
      condition_.notify_all();
    }
  }
}

}  // namespace screenshot

// ---- manager -------------------------------------------------------------------------------

DecodeManager::DecodeManager() : pool_(std::make_unique<screenshot::ThreadPool>(4, 4)) {}

namespace {
std::mutex g_decodeManagerMutex;
DecodeManager* g_decodeManager = nullptr;
}  // namespace

DecodeManager* DecodeManager::Instance() {
  std::lock_guard<std::mutex> guard(g_decodeManagerMutex);
  if (!g_decodeManager) g_decodeManager = new DecodeManager();
  return g_decodeManager;
}

// The pointer stays set, so a later Instance() returns this same manager, whose stopped pool
// refuses requests, rather than starting new threads.
void DecodeManager::Shutdown() {
  DecodeManager* manager = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_decodeManagerMutex);
    manager = g_decodeManager;
  }
  if (!manager) return;
  {
    // A running shot sees the cancel at its next frame and before its delivery.
    std::lock_guard<std::mutex> guard(manager->booksMutex_);
    for (const auto& filed : manager->books_) {
      for (screenshot::Task* pending : filed.second) pending->Cancel();
    }
  }
  // The books must be unlocked here: Stop joins workers that may still have to enter Finished,
  // which takes booksMutex_, and holding it would deadlock.
  manager->pool_->Stop();
  // The queued requests were deleted unrun: their books go with them.
  std::lock_guard<std::mutex> guard(manager->booksMutex_);
  manager->books_.clear();
}

void DecodeManager::addTask(TaskInfo info, void* userData) {
  if (!info.task) return;
  CancelTasks(info.task);
  // Read before info is moved into the task below, which empties info.task.
  const std::string key = info.task->GetUuid();
  auto* task = new screenshot::ImageTask(std::move(info), userData);
  task->callable = [this, key](void* argument) { Finished(key, static_cast<screenshot::Task*>(argument)); };
  task->argument = task;
  {
    std::lock_guard<std::mutex> guard(booksMutex_);
    // Filed before the pool gets the task. A fast worker could otherwise finish and delete it
    // first, and the late entry would keep a dead pointer for CancelTasks to call.
    books_[key].insert(task);
  }
  if (!pool_->AddTask(task)) Finished(key, task);  // refused and deleted: only its address is used
}

void DecodeManager::CancelTasks(const std::shared_ptr<EnhanceTask>& task) {
  if (!task) return;
  const std::string key = task->GetUuid();
  std::lock_guard<std::mutex> guard(booksMutex_);
  auto filed = books_.find(key);
  if (filed == books_.end()) return;
  // Entries are only flagged here; each leaves through Finished. Cancel takes the task's queue
  // mutex while the books are locked, so code holding that mutex must not call into the manager.
  for (screenshot::Task* pending : filed->second) pending->Cancel();
}

void DecodeManager::Finished(const std::string& key, screenshot::Task* task) {
  std::lock_guard<std::mutex> guard(booksMutex_);
  auto filed = books_.find(key);
  // The key may be gone already, for instance once Shutdown has cleared the books.
  if (filed == books_.end()) return;
  filed->second.erase(task);
  // An empty set is dropped with its key, so the map doesn't grow with every task ever shot.
  if (filed->second.empty()) books_.erase(filed);
}

// Cancelled requests count until a worker has passed them through Finished.
size_t DecodeManager::PendingCount() {
  std::lock_guard<std::mutex> guard(booksMutex_);
  size_t count = 0;
  for (const auto& entry : books_) count += entry.second.size();
  return count;
}
