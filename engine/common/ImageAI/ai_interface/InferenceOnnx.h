#pragma once
// InferenceOnnx: the inference back-end that runs ONNX models through ONNX Runtime on the
// processor execution provider. Runtime types stay behind Runtime, in the .cpp file.
//
// Threads: every operation rewrites members, so the owner (ImageAI) makes one call at a time;
// AbortInference alone may come from any other thread. Separate objects are independent.
// Errors: runtime exceptions are caught; the text goes to GetLastError and standard output with
// the "[OnnxInstance]" prefix. A run never writes beyond a caller's buffer: an output whose
// size, type or shape disagrees with the caller's record fails the call.
// Memory: what the runtime takes for a run's intermediates is kept for the next run on inputs of
// the same dimensions, bounded by what the last run needed, and given back before a run on
// others, after a run whose caller's tensors are over 64 MiB, and with the model.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/ImageAI/IImageAIInference.h"

namespace Ort {
struct RunOptions;
}

class InferenceOnnx : public IImageAIInference {
 public:
  InferenceOnnx();
  ~InferenceOnnx() override;
  InferenceOnnx(const InferenceOnnx&) = delete;
  InferenceOnnx& operator=(const InferenceOnnx&) = delete;

  // Exactly one file; any other count fails and leaves the loaded model alone.
  bool LoadModel(const std::vector<File>& files, int32_t deviceIndex, int32_t precisionCode) override;
  // deviceIndex and precisionCode are ignored. Releases a loaded model first, so a failed load
  // ends with nothing loaded; the last error names the runtime's code and message.
  bool LoadModel(const uint8_t* data, uint64_t size, int32_t deviceIndex, int32_t precisionCode) override;
  void ReleaseModel() override;

  bool DoInference(uint32_t width, uint32_t height, const float* input, const OutputDescription* description,
                   uint32_t outWidth, uint32_t outHeight, float* output) override;
  bool DoInference(uint32_t width, uint32_t height, const float* input, float** output, int64_t* elementCount,
                   int64_t* dim1, int64_t* dim2) override;
  // Does not clear an earlier failure's text on success.
  bool DoInference(std::vector<Data>& inputs, std::vector<Data>& outputs) override;

  // Index beyond the stored shapes answers 0 and writes nothing.
  uint32_t GetInputShape(uint32_t index, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3, int64_t* d4) override;
  uint32_t GetOutputShape(uint32_t index, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3, int64_t* d4) override;
  std::string GetLastError() override;
  // The loaded model's inputs and outputs (those without a default in the file); 0 when none is
  // loaded. The image forms bind the first of each, whatever the others are.
  size_t InputCount() const;
  size_t OutputCount() const;
  // The runtime stops a running session between two of its nodes.
  void AbortInference() override;

  // The name of a runtime error code as the last error shows it; "Unknow" beyond the table.
  static std::string ErrorCodeName(int code);
  // The intra-op threads a session is given: one per processor this process may run on. The
  // runtime's own default is not used: on some machines it finds a single core and runs every
  // model on one thread.
  static int32_t IntraOpThreadCount();

 private:
  struct Runtime;

  bool Fail(const std::string& text);  // sets and prints a DoInference failure; answers false
  void DropRuntimeObjects();

  // The options of the running session call, for AbortInference. Each call has its own, so an
  // abort never reaches a later call.
  class RunningOptions;

  bool loaded_ = false;
  std::unique_ptr<Runtime> runtime_;
  std::string lastError_;
  // Guards running_; taken alone, never across a session call.
  std::mutex runningMutex_;
  Ort::RunOptions* running_ = nullptr;
};
