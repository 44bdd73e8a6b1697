#pragma once
// Fakes for the model manager and the inference service: a catalogue description held in
// memory, a model file of in-memory bytes, and a back-end whose inferences can be held at a
// gate until the test lets them through.

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Base/LogSink.h"
#include "common/ImageAI/IImageAIInference.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelFile.h"
#include "common/ImageAI/ModelInfo.h"
#include "common/ImageAI/ModelSource.h"

namespace imageai_test {

// Collects the log lines written while it lives.
class LogLines {
 public:
  LogLines() {
    SetLogCallback(&LogLines::Collect);
    InitLog(LOG_DEBUG, 8192, this);
  }
  ~LogLines() {
    SetLogCallback(nullptr);
    InitLog(LOG_DEBUG, 8192, nullptr);
  }
  bool Contains(const std::string& text, int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [lineLevel, line] : lines_) {
      if (lineLevel == level && line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static void Collect(void* userData, int level, const char* text, const char*, int, void*) {
    auto* self = static_cast<LogLines*>(userData);
    if (!self) return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.emplace_back(level, text);
  }

  std::mutex mutex_;
  std::vector<std::pair<int, std::string>> lines_;
};

class FakeModelInfo : public ModelInfo {
 public:
  FakeModelInfo(std::vector<std::string> options, std::map<std::string, std::vector<std::string>> parameters,
                std::vector<std::string> names)
      : options_(std::move(options)), parameters_(std::move(parameters)), names_(std::move(names)) {}

  const std::vector<std::string>& GetOptions() const override { return options_; }
  std::vector<std::string> GetParameters(const std::string& option) const override {
    auto found = parameters_.find(option);
    return found == parameters_.end() ? std::vector<std::string>{} : found->second;
  }
  std::vector<std::string> GetModelNames() const override { return names_; }
  std::shared_ptr<ModelFile> OpenModelFile(const std::string&) const override { return nullptr; }
  std::string GetModelTag(const std::string&) const override { return ""; }
  std::string GetParamTitle(const std::string& value, const std::string&, const std::string&) const override {
    return value;
  }
  std::string GetParamDescription(const std::string&, const std::string&, const std::string&) const override {
    return "";
  }

 private:
  std::vector<std::string> options_;
  std::map<std::string, std::vector<std::string>> parameters_;
  std::vector<std::string> names_;
};

class MemoryModelFile : public ModelFile {
 public:
  explicit MemoryModelFile(const std::string& key) : ModelFile(key), bytes_(key.begin(), key.end()) {}
  bool IsValid() override { return true; }
  std::vector<std::string> GetFileNames() override { return {GetModelKey() + ".onnx"}; }
  Bytes GetModelFile(const std::string&) override { return {bytes_.data(), bytes_.size()}; }
  Bytes GetModelFile(uint64_t) override { return {bytes_.data(), bytes_.size()}; }

 private:
  std::vector<uint8_t> bytes_;
};

inline std::shared_ptr<ModelSource> MakeSource(const std::string& key, ImageAIPlatform platform = ONNXRuntime,
                                               int scale = 1) {
  ModelKey modelKey("test", key, -1, -1, scale, ModelParams{}, -1, ImageAIMemory{}, platform);
  return std::make_shared<ModelSource>(modelKey, std::make_shared<MemoryModelFile>(key));
}

// Loads whatever it is given (unless told to fail) and infers by doubling each input float into
// the output of the same position. With the gate closed an inference waits for a permit.
class GatedInference : public IImageAIInference {
 public:
  bool LoadModel(const std::vector<File>& files, int32_t, int32_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++loads;
    if (failLoad) {
      lastError_ = "broken model";
      return false;
    }
    lastError_.clear();
    loadedName = files.empty() ? "" : files[0].name;
    return true;
  }
  bool LoadModel(const uint8_t*, uint64_t, int32_t, int32_t) override { return false; }
  void ReleaseModel() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++releases;
    loadedName.clear();
  }
  bool DoInference(uint32_t, uint32_t, const float*, const OutputDescription*, uint32_t, uint32_t, float*) override {
    return false;
  }
  bool DoInference(uint32_t, uint32_t, const float*, float**, int64_t*, int64_t*, int64_t*) override { return false; }
  bool DoInference(std::vector<Data>& inputs, std::vector<Data>& outputs) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++entered;
    condition_.notify_all();
    ++waiting_;
    condition_.wait(lock, [&] { return !gated || permits > 0 || abort_; });
    --waiting_;
    if (abort_) {
      // Ended as a runtime ends an aborted session call: failing, its outputs not written.
      abort_ = false;
      ++aborted;
      lastError_ = "aborted";
      return false;
    }
    if (gated) --permits;
    ++inferences;
    inputNames.push_back(inputs.empty() ? "" : inputs[0].name);
    if (!inputs.empty() && inputs[0].name == "fail") {
      lastError_ = "inference refused";
      return false;
    }
    for (size_t i = 0; i < inputs.size() && i < outputs.size(); ++i) {
      const float* in = static_cast<const float*>(inputs[i].data);
      float* out = static_cast<float*>(outputs[i].data);
      for (size_t k = 0; k < outputs[i].size / sizeof(float) && k < inputs[i].size / sizeof(float); ++k) {
        out[k] = in[k] * 2.0f;
      }
    }
    return true;
  }
  uint32_t GetInputShape(uint32_t, int64_t* d0, int64_t*, int64_t*, int64_t*, int64_t*) override {
    if (d0) *d0 = 1;
    return 4;
  }
  uint32_t GetOutputShape(uint32_t, int64_t*, int64_t*, int64_t*, int64_t*, int64_t*) override { return 4; }
  std::string GetLastError() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
  }

  // Ends a held inference (failing), as a session call ends once told to terminate.
  void AbortInference() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_ == 0) return;
    abort_ = true;
    condition_.notify_all();
  }

  // Lets count held inferences through.
  void Release(int count = 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    permits += count;
    condition_.notify_all();
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    gated = false;
    condition_.notify_all();
  }
  // Waits until count inferences have started (held at the gate or past it).
  void WaitEntered(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [&] { return entered >= count; });
  }
  int Count(const int& counter) {
    std::lock_guard<std::mutex> lock(mutex_);
    return counter;
  }
  std::vector<std::string> InputNames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return inputNames;
  }

  // Set before use, or read through Count.
  bool gated = false;
  bool failLoad = false;
  int permits = 0;
  int loads = 0;
  int releases = 0;
  int entered = 0;
  int inferences = 0;
  int aborted = 0;
  std::string loadedName;
  std::vector<std::string> inputNames;

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  std::string lastError_;
  int waiting_ = 0;     // calls held at the gate
  bool abort_ = false;  // the next held call ends failing
};

}  // namespace imageai_test
