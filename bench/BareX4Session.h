#pragma once
// A bare ONNX Runtime session of a 4x super-resolution network with the engine back-end's
// optimisation level and thread count and otherwise the runtime's defaults, on a width x height
// input, constant (0.5) unless given: what the AI benchmarks set their effects beside. Without
// the engine's operators it runs the networks' PRelu as ONNX Runtime's own, which takes a branch
// per value: a flat input always predicts it, a picture does not, so the input's content counts.

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/ImageAI/ai_interface/InferenceOnnx.h"

class BareX4Session {
 public:
  // countThreads, when given, is called just before the session is made (threadsBeforeSession).
  BareX4Session(const std::string& modelPath, int64_t width, int64_t height,
                const std::function<int()>& countThreads = nullptr)
      : bytes_(ReadModel(modelPath)),
        env_(ORT_LOGGING_LEVEL_ERROR, "bench"),
        threadsBefore_(countThreads ? countThreads() : 0),
        session_(env_, bytes_.data(), bytes_.size(), Options()),
        input_(static_cast<size_t>(3 * width * height), 0.5f),
        output_(static_cast<size_t>(3 * width * 4 * height * 4)),
        inShape_{1, 3, height, width},
        outShape_{1, 3, height * 4, width * 4},
        memory_(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault)),
        in_(Ort::Value::CreateTensor<float>(memory_, input_.data(), input_.size(), inShape_.data(), 4)),
        out_(Ort::Value::CreateTensor<float>(memory_, output_.data(), output_.size(), outShape_.data(), 4)) {}

  int threadsBeforeSession() const { return threadsBefore_; }

  // Planar RGB, 0..1, 3 x height x width values; other sizes are ignored.
  void SetInput(const std::vector<float>& planes) {
    if (planes.size() == input_.size()) std::copy(planes.begin(), planes.end(), input_.begin());
  }

  void Run() {
    const char* inNames[] = {"input"};
    const char* outNames[] = {"output"};
    session_.Run(Ort::RunOptions{nullptr}, inNames, &in_, 1, outNames, &out_, 1);
  }

 private:
  static std::vector<char> ReadModel(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  static Ort::SessionOptions Options() {
    Ort::SessionOptions options;
    options.SetGraphOptimizationLevel(ORT_ENABLE_BASIC);
    options.SetIntraOpNumThreads(InferenceOnnx::IntraOpThreadCount());
    return options;
  }

  std::vector<char> bytes_;  // declared before the session, which is made from it
  Ort::Env env_;
  int threadsBefore_;
  Ort::Session session_;
  std::vector<float> input_, output_;
  std::vector<int64_t> inShape_, outShape_;
  Ort::MemoryInfo memory_;
  Ort::Value in_, out_;
};
