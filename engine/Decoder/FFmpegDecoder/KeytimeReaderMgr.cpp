/*
 * Pairs queued tasks with idle readers. AddTask queues a task and starts the thread; Run takes the
 * oldest task, waits for a reader and starts it, and the reader comes back through ReturnReader.
 * One condition variable carries all the wake-ups: a new task, a returned reader and the stop. Run
 * also creates the throttle timer with the first task and retires it when idle.
 */
#include "Decoder/FFmpegDecoder/KeytimeReaderMgr.h"

#include "Base/CTimer.h"
#include "Decoder/FFmpegDecoder/KeytimeReader.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/Resource.h"

KeytimeReaderMgr& KeytimeReaderMgr::Instance() {
  // Readers allocate tracked packets; the tracker's register must be made first so that it is
  // still there when this manager stops its readers at process exit.
  TrackedPacketCount();
  static KeytimeReaderMgr manager;
  return manager;
}

KeytimeReaderMgr::KeytimeReaderMgr() {
  for (int i = 0; i < kReaderCount; ++i) readers_.push_back(new KeytimeReader(this));
  // Copies the pointers only: readers_ keeps ownership while idleReaders_ shrinks and grows.
  idleReaders_ = readers_;
}

KeytimeReaderMgr::~KeytimeReaderMgr() {
  Release();
}

void KeytimeReaderMgr::AddTask(std::shared_ptr<Resource> resource, int streamIndex) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    auto task = std::make_shared<ReadKeytimeTask>();
    task->resource = std::move(resource);
    task->streamIndex = streamIndex;
    tasks_.push_back(std::move(task));
  }
  condition_.notify_all();
  Start("KeytimeReaderMgr");
}

void KeytimeReaderMgr::ReturnReader(KeytimeReader* reader) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idleReaders_.push_back(reader);
  }
  condition_.notify_all();
}

KeytimeReader* KeytimeReaderMgr::TakeIdleReader() {
  std::unique_lock<std::mutex> lock(mutex_);
  condition_.wait(lock, [this] { return stopping_ || !idleReaders_.empty(); });
  // Stopping wins even when a reader is idle, so no scan starts during shutdown.
  if (stopping_ || idleReaders_.empty()) return nullptr;
  KeytimeReader* reader = idleReaders_.back();
  idleReaders_.pop_back();
  return reader;
}

// The caller holds mutex_.
bool KeytimeReaderMgr::IdleLocked() const { return tasks_.empty() && idleReaders_.size() == readers_.size(); }

void KeytimeReaderMgr::StopTimer(std::shared_ptr<CTimer> timer) {
  if (!timer) return;
  timer->Interrupt();
  // After this wait no tick can pause a reader again, so the Resume calls below are final.
  timer->WaitFinished();
  // A reader left paused by the last tick would sit out its wait for nothing.
  std::lock_guard<std::mutex> lock(mutex_);
  pausePhase_ = false;
  for (KeytimeReader* reader : readers_) reader->Resume();
}

void KeytimeReaderMgr::Run() {
  while (!IsStopRequested()) {
    std::shared_ptr<ReadKeytimeTask> task;
    std::shared_ptr<CTimer> idleTimer;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The last condition wakes the loop to retire the timer. Without its throttleTimer_ test, an
      // idle manager would never sleep here.
      condition_.wait(lock, [this] { return stopping_ || !tasks_.empty() || (throttleTimer_ && IdleLocked()); });
      if (stopping_) break;
      if (tasks_.empty()) {
        // The move leaves throttleTimer_ null, so the next task creates a new timer.
        idleTimer = std::move(throttleTimer_);
      } else {
        task = tasks_.front();
        tasks_.pop_front();
        if (!throttleTimer_) throttleTimer_ = CTimer::Create([this] { OnThrottleTick(); }, 1, false, 0);
      }
    }
    if (idleTimer) {
      StopTimer(std::move(idleTimer));
      continue;
    }
    KeytimeReader* reader = TakeIdleReader();
    if (reader == nullptr) break;  // stopping: the task is dropped
    // Called without mutex_, since StartRead may give the reader back at once through
    // ReturnReader, which locks it.
    reader->StartRead(task->resource, task->streamIndex);
  }
}

void KeytimeReaderMgr::OnThrottleTick() {
  std::lock_guard<std::mutex> lock(mutex_);
  // One phase for all readers: the first tick pauses them, the second resumes them.
  pausePhase_ = !pausePhase_;
  for (KeytimeReader* reader : readers_) {
    if (pausePhase_) {
      reader->Pause();
    } else {
      reader->Resume();
    }
  }
}

void KeytimeReaderMgr::StopAll() {
  std::shared_ptr<CTimer> timer;
  std::vector<KeytimeReader*> readers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Null if Run has already moved the timer out; Run's own StopTimer call then finishes it.
    timer = throttleTimer_;
    if (timer) timer->Interrupt();
    readers = readers_;
  }
  condition_.notify_all();
  // The manager thread first: once it is gone no reader can be started behind our back.
  Stop(true);
  // Called without mutex_, because a reader finishing its run needs it in ReturnReader.
  for (KeytimeReader* reader : readers) reader->StopAndWait();
  if (timer) timer->WaitFinished();
  std::lock_guard<std::mutex> lock(mutex_);
  throttleTimer_.reset();
  tasks_.clear();
}

void KeytimeReaderMgr::Release() {
  {
    // Before Exit, so that no task slips in to a manager thread that can no longer start.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  Exit(false);
  StopAll();
  std::vector<KeytimeReader*> readers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap empties readers_, so the destructor's Release after an explicit one has nothing
    // left to delete.
    readers.swap(readers_);
    idleReaders_.clear();
  }
  for (KeytimeReader* reader : readers) delete reader;
}

bool KeytimeReaderMgr::IsThrottling() {
  std::lock_guard<std::mutex> lock(mutex_);
  return throttleTimer_ != nullptr;
}

int KeytimeReaderMgr::BusyCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  // With 2 tasks queued and 5 of 8 readers idle, this gives 2 + 8 - 5 = 5.
  return static_cast<int>(tasks_.size() + readers_.size() - idleReaders_.size());
}
