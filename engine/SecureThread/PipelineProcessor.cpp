#include "SecureThread/PipelineProcessor.h"


#include <cstdio>
#include <cstdlib>
#include <utility>

namespace Pipeline {

Processor::Processor(const char* name, uint32_t inputCapacity)
    : name_(name), input_(std::make_shared<FrameQueue>(inputCapacity)), tasks_(std::make_shared<TaskQueue>()) {
  input_->RegisterExtraCV(this);
  tasks_->RegisterExtraCV(this);
}

Processor::~Processor() {
  input_->RegisterExtraCV(nullptr);
  tasks_->RegisterExtraCV(nullptr);
  input_.reset();
}

void Processor::SetOutput(std::shared_ptr<Processor> output) { output_ = std::move(output); }

void Processor::Push(std::shared_ptr<Task> task) {
  // A null push would end the task queue's input for good.
  if (!task) return;
  tasks_->Push(std::move(task));
  Start(name_);
}

bool Processor::PushFrame(unsigned long long index, std::shared_ptr<Frame> frame) {
  if (frame) frame->SetIndex(index);
  return input_->Push(index, std::move(frame));
}

void Processor::StopProcessing() {
  input_->SetEnabled(false);
  Stop(false);
  Join();
  input_->SetEnabled(true);
}

void Processor::Reset() {
  WaitUntilIdle();
  Lock();
  currentTask_.reset();
  UnlockAndNotify();
}

void Processor::Shutdown() {
  Exit(false);
  StopProcessing();
}

void Processor::Run() {
  while (!IsStopRequested() && WaitForWork() && currentTask_) ExecuteTask(currentTask_);
}

bool Processor::HasWork() { return !tasks_->Empty(); }

bool Processor::CanContinue() { return NextTask(); }

bool Processor::NextTask() {
  previousTask_ = currentTask_;
  currentTask_.reset();
  if (!tasks_->Empty()) currentTask_ = tasks_->Pop();
  return currentTask_ != nullptr;
}

void Processor::ExecuteTask(std::shared_ptr<Task> task) {
  for (;;) {
    if (IsStopRequested() || !input_->IsEnabled()) break;
    std::shared_ptr<Frame> frame = input_->PopFrame(task->GetIndex());
    std::shared_ptr<Frame> result = Process(task, std::move(frame));
    if (!result) break;
    if (!Output(std::move(result))) break;
  }
  input_->PushEnd(task->GetIndex());
  Output(nullptr);
}

bool Processor::Output(std::shared_ptr<Frame> frame) {
  if (!output_ || !currentTask_) return false;
  return output_->PushFrame(currentTask_->GetIndex(), std::move(frame));
}

}  // namespace Pipeline

void CheckFatal(const char* what, bool ok, const char* detail) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s\n", what != nullptr ? what : "", detail != nullptr ? detail : "");
  std::fflush(stderr);
  // Not assert(): it must stop the process in release builds too, where NDEBUG removes it.
  std::fprintf(stderr, "%s:%d: %s: Assertion `0 && error' failed.\n", __FILE__, __LINE__, __func__);
  std::abort();
}
