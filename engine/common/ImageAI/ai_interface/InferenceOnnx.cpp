#include "common/ImageAI/ai_interface/InferenceOnnx.h"

#include <onnxruntime_cxx_api.h>

#include "common/ImageAI/ai_interface/FlowOperators.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>

// The processor memory of one session: every block the runtime asks for is a buffer of its own,
// kept when the runtime gives it back and handed out again for a request of its size, so that a
// frame's intermediates are mapped once rather than at every run (the kernel faulted them in
// page by page, some tenth of an x4 frame's time, as the C library maps and unmaps blocks of
// that size). The runtime plans a run's intermediates as one block per set of input dimensions
// (its memory pattern), from the second run on; each kernel asks for scratch blocks of its own.
// What is kept is bounded: freed before the first two runs of other dimensions, freed after a
// run that did not take it again, and, for a new block, freed as far as the blocks in use and
// kept would go past the most the last run had in use; so a run holds no more than the last one
// needed. Around a run whose caller's tensors are larger than kKeptRunTensorBytes nothing is
// kept: a block given back is freed at once. The runtime's own arena does not fit: it grows in
// powers of two, up to twice a frame's needs, keeps the first run's blocks beside the planned
// one, and one small block in use (an output a caller was given) holds a whole region of it.
// Threads: Take and Give come from the session's threads during a run, under mutex_; BeforeRun and
// AfterRun from the thread that runs the session, between runs. Nothing is thrown into the
// runtime: a block that cannot be had or recorded is a null block, or freed.
class OnnxRunBuffers : public OrtAllocator {
 public:
  OnnxRunBuffers() : OrtAllocator{}, info_("Cpu", OrtDeviceAllocator, 0, OrtMemTypeDefault) {
    version = ORT_API_VERSION;
    Alloc = [](OrtAllocator* self, size_t size) { return static_cast<OnnxRunBuffers*>(self)->Take(size); };
    Free = [](OrtAllocator* self, void* block) { static_cast<OnnxRunBuffers*>(self)->Give(block); };
    Info = [](const OrtAllocator* self) -> const OrtMemoryInfo* { return static_cast<const OnnxRunBuffers*>(self)->info_; };
  }
  // The session that used the blocks is gone: none is in use any more.
  ~OnnxRunBuffers() {
    for (auto& [block, state] : blocks_) std::free(block);
  }
  OnnxRunBuffers(const OnnxRunBuffers&) = delete;
  OnnxRunBuffers& operator=(const OnnxRunBuffers&) = delete;

  const OrtMemoryInfo* MemoryInfo() const { return info_; }

  void BeforeRun(bool freeKept, bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keeping_ = keep;
    if (freeKept || !keep) FreeKeptLocked([](const State&) { return true; });
    limitBytes_ = freeKept ? 0 : peakBytes_;
    peakBytes_ = inUseBytes_;
    for (auto& [block, state] : blocks_) state.taken = false;
  }
  void AfterRun() {
    std::lock_guard<std::mutex> lock(mutex_);
    FreeKeptLocked([](const State& state) { return !state.taken; });
  }

 private:
  struct State {
    size_t size = 0;
    bool inUse = false;
    bool taken = false;  // handed out since BeforeRun
  };

  void* Take(size_t size) noexcept {
    // As the runtime's own allocator aligns them: its kernels read whole vectors.
    constexpr size_t kAlignment = 64;
    if (size == 0 || size > std::numeric_limits<size_t>::max() - kAlignment) return nullptr;
    const size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
    std::lock_guard<std::mutex> lock(mutex_);
    void* block = nullptr;
    if (auto kept = kept_.find(rounded); kept != kept_.end()) {
      block = kept->second;
      kept_.erase(kept);
      keptBytes_ -= rounded;
    } else {
      // The largest first: they free the most for the fewest blocks mapped again.
      while (!kept_.empty() && inUseBytes_ + keptBytes_ + rounded > limitBytes_) {
        auto largest = std::prev(kept_.end());
        keptBytes_ -= largest->first;
        std::free(largest->second);
        blocks_.erase(largest->second);
        kept_.erase(largest);
      }
      block = std::aligned_alloc(kAlignment, rounded);
      if (!block) return nullptr;
      try {
        blocks_[block].size = rounded;
      } catch (const std::bad_alloc&) {
        std::free(block);
        return nullptr;
      }
    }
    State& state = blocks_[block];
    state.inUse = state.taken = true;
    inUseBytes_ += rounded;
    peakBytes_ = std::max(peakBytes_, inUseBytes_);
    return block;
  }
  void Give(void* block) noexcept {
    if (!block) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = blocks_.find(block);
    if (found == blocks_.end() || !found->second.inUse) return;
    inUseBytes_ -= found->second.size;
    if (!keeping_) {
      std::free(block);
      blocks_.erase(found);
      return;
    }
    try {
      kept_.emplace(found->second.size, block);
    } catch (const std::bad_alloc&) {
      std::free(block);
      blocks_.erase(found);
      return;
    }
    found->second.inUse = false;
    keptBytes_ += found->second.size;
  }
  template <typename Drop>
  void FreeKeptLocked(Drop drop) {
    for (auto it = kept_.begin(); it != kept_.end();) {
      auto state = blocks_.find(it->second);
      if (!drop(state->second)) {
        ++it;
        continue;
      }
      keptBytes_ -= it->first;
      std::free(it->second);
      blocks_.erase(state);
      it = kept_.erase(it);
    }
  }

  Ort::MemoryInfo info_;
  // Guards everything below; taken alone.
  std::mutex mutex_;
  std::unordered_map<void*, State> blocks_;  // every block, in use or kept
  std::multimap<size_t, void*> kept_;          // the kept ones by size
  size_t inUseBytes_ = 0;
  size_t keptBytes_ = 0;
  size_t peakBytes_ = 0;   // the most in use since BeforeRun
  size_t limitBytes_ = 0;  // in use and kept together, for a new block: the last run's peak
  bool keeping_ = true;
};

// The caller's tensors of a run after which its memory is kept, at most. What a caller makes
// between runs grows with its frames, and kept run memory stands beside it: up to 33 MB of the
// picture at 4K out of super-resolution, the 300 MB of tensors the frame-interpolation export
// at 4K makes then, so that the model's peak meets only its own frame's. The faults weigh less
// the larger the frame: a twentieth of an x4 frame at 480x270 in (26 MB of tensors, some 110 MB
// kept), a hundredth at 960x540 (106 MB of tensors).
constexpr uint64_t kKeptRunTensorBytes = 64ULL << 20;

// Members go in reverse order: the environment outlives everything made with it, the run
// buffers the session that takes its memory from them.
struct InferenceOnnx::Runtime {
  std::unique_ptr<Ort::Env> environment;
  std::unique_ptr<OnnxRunBuffers> buffers;
  std::unique_ptr<Ort::Session> session;
  std::unique_ptr<Ort::SessionOptions> sessionOptions;
  std::vector<const char*> inputNames;   // point into the holders
  std::vector<const char*> outputNames;
  std::vector<Ort::AllocatedStringPtr> inputNameHolders;
  std::vector<Ort::AllocatedStringPtr> outputNameHolders;
  std::vector<std::vector<int64_t>> inputShapes;   // declared, -1 for an open dimension; rewritten by runs
  std::vector<std::vector<int64_t>> outputShapes;
  // Runtime-allocated outputs whose buffers a caller was given; they live until the next such
  // run, ReleaseModel or destruction.
  std::vector<Ort::Value> keptOutputs;
  // The input dimensions of the last run, which the kept run buffers are sized for, and the
  // number of runs on them so far.
  std::vector<std::vector<int64_t>> bufferedInputs;
  int bufferedRuns = 0;
};

namespace {

void Print(const char* format, const char* a) {
  std::printf(format, a);
  std::fflush(stdout);
}

void Print(const char* format, const char* a, const char* b) {
  std::printf(format, a, b);
  std::fflush(stdout);
}

// The runtime's element type of a data type code, or UNDEFINED where this back-end has none.
ONNXTensorElementDataType OrtElementType(int32_t dataType) {
  switch (dataType) {
    case IImageAIInference::Bool: return ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL;
    case IImageAIInference::Int8: return ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8;
    case IImageAIInference::UInt8: return ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8;
    case IImageAIInference::Int16: return ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16;
    case IImageAIInference::UInt16: return ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT16;
    case IImageAIInference::Int32: return ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32;
    case IImageAIInference::UInt32: return ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT32;
    case IImageAIInference::Int64: return ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
    case IImageAIInference::UInt64: return ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT64;
    case IImageAIInference::Float32: return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
    case IImageAIInference::Float64: return ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE;
    default: return ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  }
}

// A tensor over memory someone else owns; the memory description lives only as long as needed.
Ort::Value CreateTensor(void* data, uint64_t bytes, const std::vector<int64_t>& dims, ONNXTensorElementDataType type) {
  Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeCPU);
  return Ort::Value::CreateTensor(memory, data, static_cast<size_t>(bytes), dims.data(), dims.size(), type);
}

bool HoldsTensor(const Ort::Value& value) {
  return static_cast<const OrtValue*>(value) != nullptr && value.IsTensor();
}

// The element count of dims, or -1 when a dimension is negative or the count overflows.
int64_t ElementCount(const std::vector<int64_t>& dims) {
  int64_t count = 1;
  for (int64_t d : dims) {
    if (d < 0) return -1;
    if (d != 0 && count > std::numeric_limits<int64_t>::max() / d) return -1;
    count *= d;
  }
  return count;
}

// Bytes of count elements of the type, or 0 on overflow (callers have refused empty counts).
uint64_t ByteLength(int64_t count, int32_t dataType) {
  uint64_t size = IImageAIInference::ElementSize(dataType);
  if (count < 0 || static_cast<uint64_t>(count) > std::numeric_limits<uint64_t>::max() / size) return 0;
  return static_cast<uint64_t>(count) * size;
}

uint32_t ReportShape(const std::vector<std::vector<int64_t>>& shapes, uint32_t index, int64_t* d0, int64_t* d1,
                     int64_t* d2, int64_t* d3, int64_t* d4) {
  if (index >= shapes.size()) return 0;
  const std::vector<int64_t>& shape = shapes[index];
  int64_t* out[5] = {d0, d1, d2, d3, d4};
  for (size_t k = 0; k < 5; ++k)
    if (out[k] && shape.size() > k) *out[k] = shape[k];
  return static_cast<uint32_t>(shape.size());
}

std::vector<int64_t> DeclaredShape(const Ort::TypeInfo& info) {
  if (info.GetONNXType() != ONNX_TYPE_TENSOR) return {};
  return info.GetTensorTypeAndShapeInfo().GetShape();
}

// The session over the model's bytes, its processor memory taken from buffers. A session takes
// its allocator only from the environment, at creation, and holds on to it: registered for the
// creation alone, the buffers are this session's.
std::unique_ptr<Ort::Session> SessionOnBuffers(Ort::Env& environment, const uint8_t* data, uint64_t size,
                                               Ort::SessionOptions& options, OnnxRunBuffers& buffers) {
  // The environment is one for the process: another load must not register in between.
  static std::mutex registering;
  std::lock_guard<std::mutex> lock(registering);
  options.AddConfigEntry("session.use_env_allocators", "1");
  environment.RegisterAllocator(&buffers);
  std::unique_ptr<Ort::Session> session;
  try {
    session = std::make_unique<Ort::Session>(environment, data, static_cast<size_t>(size), options);
  } catch (...) {
    environment.UnregisterAllocator(buffers.MemoryInfo());
    throw;
  }
  environment.UnregisterAllocator(buffers.MemoryInfo());
  return session;
}

// Runs body, turning whatever it throws into the last error and false.
template <typename Body>
bool RunGuarded(std::string& lastError, Body&& body) {
  try {
    return body();
  } catch (const Ort::Exception& e) {
    std::string code = InferenceOnnx::ErrorCodeName(e.GetOrtErrorCode());
    lastError = code + "," + e.what();
    Print("[OnnxInstance]DoInference error, code: %s, %s", code.c_str(), e.what());
  } catch (const std::exception& e) {
    lastError = e.what();
    Print("[OnnxInstance]DoInference std::exception error: %s", e.what());
  } catch (...) {
    lastError = "another exception error.";
    Print("[OnnxInstance]DoInference another exception error.%s", "");
  }
  return false;
}

}  // namespace

std::string InferenceOnnx::ErrorCodeName(int code) {
  static const char* const kNames[] = {"OK",           "FAIL",          "INVALID_ARGUMENT",  "NO_SUCHFILE",
                                       "NO_MODEL",     "ENGINE_ERROR",  "RUNTIME_EXCEPTION", "INVALID_PROTOBUF",
                                       "MODEL_LOADED", "NOT_IMPLEMENTED", "INVALID_GRAPH",   "EP_FAIL"};
  if (code < 0 || code >= 12) return "Unknow";
  return kNames[code];
}

int32_t InferenceOnnx::IntraOpThreadCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int count = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, count);
}

// Registered for one session call (a temporary of the call's full expression), around which
// the run buffers are kept for this run's input dimensions; tensorBytes, the caller's tensors.
class InferenceOnnx::RunningOptions {
 public:
  RunningOptions(InferenceOnnx& owner, std::vector<std::vector<int64_t>> inputs, uint64_t tensorBytes)
      : owner_(owner) {
    Runtime& r = *owner_.runtime_;
    if (r.bufferedInputs != inputs) {
      r.bufferedInputs = std::move(inputs);
      r.bufferedRuns = 0;
    }
    // The second run is the first on the runtime's plan, whose block replaces the first run's.
    r.buffers->BeforeRun(r.bufferedRuns < 2, tensorBytes <= kKeptRunTensorBytes);
    ++r.bufferedRuns;
    std::lock_guard<std::mutex> lock(owner_.runningMutex_);
    owner_.running_ = &options_;
  }
  ~RunningOptions() {
    owner_.runtime_->buffers->AfterRun();
    std::lock_guard<std::mutex> lock(owner_.runningMutex_);
    owner_.running_ = nullptr;
  }
  RunningOptions(const RunningOptions&) = delete;
  RunningOptions& operator=(const RunningOptions&) = delete;
  Ort::RunOptions& Get() { return options_; }

 private:
  InferenceOnnx& owner_;
  Ort::RunOptions options_;
};

void InferenceOnnx::AbortInference() {
  std::lock_guard<std::mutex> lock(runningMutex_);
  if (running_ != nullptr) running_->SetTerminate();
}

InferenceOnnx::InferenceOnnx() : runtime_(std::make_unique<Runtime>()) {}

InferenceOnnx::~InferenceOnnx() {
  if (loaded_) InferenceOnnx::ReleaseModel();
}

bool InferenceOnnx::LoadModel(const std::vector<File>& files, int32_t deviceIndex, int32_t precisionCode) {
  if (files.size() != 1) {
    lastError_ = "Load model file size error, currently only support size == 1.";
    Print("[OnnxInstance]Load model file size error %s", lastError_.c_str());
    return false;
  }
  return LoadModel(files[0].data, files[0].size, deviceIndex, precisionCode);
}

bool InferenceOnnx::LoadModel(const uint8_t* data, uint64_t size, int32_t /*deviceIndex*/, int32_t /*precisionCode*/) {
  if (loaded_) ReleaseModel();
  loaded_ = false;
  Runtime& r = *runtime_;
  try {
    // What a failed earlier load left goes before the environment is replaced under it.
    DropRuntimeObjects();
    r.environment = std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_ERROR, "");
    // Mutes its events only; the library's uploader, device id and command-line scan never
    // started, as ORT_DISABLE_TELEMETRY is set before main (third_party/onnxruntime/TelemetryOff.cpp).
    r.environment->DisableTelemetryEvents();
    r.sessionOptions = std::make_unique<Ort::SessionOptions>();
    r.sessionOptions->SetGraphOptimizationLevel(ORT_ENABLE_BASIC);
    r.sessionOptions->SetIntraOpNumThreads(IntraOpThreadCount());
    // The workers spin during a run, not after it: the frame's own host work (tensor layout,
    // GL transfers, the next frame's preparation) follows at once and needs those cores.
    r.sessionOptions->AddConfigEntry("session.force_spinning_stop", "1");
    // The engine's own operators (the frame-interpolation graph's full-size steps, the
    // super-resolution networks' PRelu); a model without them never calls them.
    flow_operators::AddTo(*r.sessionOptions);
    r.buffers = std::make_unique<OnnxRunBuffers>();
    r.session = SessionOnBuffers(*r.environment, data, size, *r.sessionOptions, *r.buffers);
    Ort::AllocatorWithDefaultOptions allocator;

    size_t inputCount = r.session->GetInputCount();
    r.inputNames.resize(inputCount);
    r.inputNameHolders.clear();
    r.inputShapes.resize(inputCount);
    for (size_t i = 0; i < inputCount; ++i) {
      r.inputNameHolders.push_back(r.session->GetInputNameAllocated(i, allocator));
      r.inputNames[i] = r.inputNameHolders.back().get();
      r.inputShapes[i] = DeclaredShape(r.session->GetInputTypeInfo(i));
    }
    size_t outputCount = r.session->GetOutputCount();
    r.outputNames.resize(outputCount);
    r.outputNameHolders.clear();
    r.outputShapes.resize(outputCount);
    for (size_t i = 0; i < outputCount; ++i) {
      r.outputNameHolders.push_back(r.session->GetOutputNameAllocated(i, allocator));
      r.outputNames[i] = r.outputNameHolders.back().get();
      r.outputShapes[i] = DeclaredShape(r.session->GetOutputTypeInfo(i));
    }
  } catch (const Ort::Exception& e) {
    std::string code = ErrorCodeName(e.GetOrtErrorCode());
    lastError_ = code + "," + e.what();
    Print("[OnnxInstance]Load model file error, code: %s, %s", code.c_str(), e.what());
    return false;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    Print("[OnnxInstance]Load model file error, msg: %s", e.what());
    return false;
  } catch (...) {
    lastError_ = "another exception error.";
    Print("[OnnxInstance]Load model file error %s", "...");
    return false;
  }
  lastError_.clear();
  loaded_ = true;
  return true;
}

void InferenceOnnx::DropRuntimeObjects() {
  Runtime& r = *runtime_;
  r.inputNames.clear();
  r.inputNameHolders.clear();
  r.outputNames.clear();
  r.outputNameHolders.clear();
  r.inputShapes.clear();
  r.outputShapes.clear();
  r.keptOutputs.clear();
  r.bufferedInputs.clear();
  r.bufferedRuns = 0;
  r.sessionOptions.reset();
  r.session.reset();
  r.buffers.reset();
}

void InferenceOnnx::ReleaseModel() {
  loaded_ = false;
  DropRuntimeObjects();
}

bool InferenceOnnx::Fail(const std::string& text) {
  lastError_ = text;
  Print("[OnnxInstance]DoInference error: %s", text.c_str());
  return false;
}

bool InferenceOnnx::DoInference(uint32_t width, uint32_t height, const float* input,
                                const OutputDescription* description, uint32_t outWidth, uint32_t outHeight,
                                float* output) {
  Runtime& r = *runtime_;
  const int64_t channels = description ? description->channels : 3;
  if (!loaded_ || r.inputNames.empty() || r.outputNames.empty()) return Fail("model is not loaded.");
  if (!input || !output) return Fail("input or output is nullptr.");
  if (channels < 1) return Fail("output tensor channel verification failed");
  return RunGuarded(lastError_, [&]() -> bool {
    std::vector<int64_t> inputDims = {1, 3, height, width};
    std::vector<int64_t> outputDims = {1, channels, outHeight, outWidth};
    const uint64_t inputBytes = uint64_t{width} * height * 12;
    const int64_t expected = ElementCount(outputDims);
    if (expected < 0) return Fail("output tensor size verification failed");
    Ort::Value inputTensor = CreateTensor(const_cast<float*>(input), inputBytes, inputDims,
                                          ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    // The runtime refuses to write an output of another shape into this buffer.
    Ort::Value outputTensor = CreateTensor(output, ByteLength(expected, Float32), outputDims,
                                           ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    r.session->Run(RunningOptions(*this, {inputDims}, inputBytes + ByteLength(expected, Float32)).Get(),
                   r.inputNames.data(), &inputTensor, 1, r.outputNames.data(), &outputTensor, 1);
    if (!HoldsTensor(outputTensor)) return Fail("output tensor is empty");
    Ort::TensorTypeAndShapeInfo info = outputTensor.GetTensorTypeAndShapeInfo();
    std::vector<int64_t> dims = info.GetShape();
    r.inputShapes = {inputDims};
    r.outputShapes = {dims};
    const int64_t count = static_cast<int64_t>(info.GetElementCount());
    if (count != expected) {
      lastError_ = "output tensor size verification failed";
      std::printf("[OnnxInstance]DoInference error, %s, %lld != %lld", lastError_.c_str(),
                  static_cast<long long>(expected), static_cast<long long>(count));
      std::fflush(stdout);
      return false;
    }
    if (dims.size() != 4) return Fail("output tensor size verification failed");
    if (dims[1] != channels) {
      lastError_ = "output tensor channel verification failed";
      std::printf("[OnnxInstance]DoInference error, %s, %lld != %d", lastError_.c_str(),
                  static_cast<long long>(channels), static_cast<int>(dims[1]));
      std::fflush(stdout);
      return false;
    }
    const char* mismatch = dims[2] != outHeight  ? "output tensor height verification failed"
                           : dims[3] != outWidth ? "output tensor width verification failed"
                                                 : nullptr;
    if (mismatch) {
      lastError_ = mismatch;
      std::printf("[OnnxInstance]DoInference error, %s, %d != %d", mismatch,
                  static_cast<int>(dims[2] != outHeight ? outHeight : outWidth),
                  static_cast<int>(dims[2] != outHeight ? dims[2] : dims[3]));
      std::fflush(stdout);
      return false;
    }
    lastError_.clear();
    return true;
  });
}

bool InferenceOnnx::DoInference(uint32_t width, uint32_t height, const float* input, float** output,
                                int64_t* elementCount, int64_t* dim1, int64_t* dim2) {
  Runtime& r = *runtime_;
  if (!loaded_ || r.inputNames.empty() || r.outputNames.empty()) return Fail("model is not loaded.");
  if (!input) return Fail("input.data is nullptr.");
  return RunGuarded(lastError_, [&]() -> bool {
    std::vector<int64_t> inputDims = {1, 3, height, width};
    Ort::Value inputTensor = CreateTensor(const_cast<float*>(input), uint64_t{width} * height * 12, inputDims,
                                          ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    // Released before the run, so that a run on other dimensions frees their buffers.
    r.keptOutputs.clear();
    r.keptOutputs = r.session->Run(RunningOptions(*this, {inputDims}, uint64_t{width} * height * 12).Get(),
                                   r.inputNames.data(), &inputTensor, 1, r.outputNames.data(), r.outputNames.size());
    if (r.keptOutputs.empty() || !HoldsTensor(r.keptOutputs[0])) return Fail("output tensor is empty");
    Ort::TensorTypeAndShapeInfo info = r.keptOutputs[0].GetTensorTypeAndShapeInfo();
    std::vector<int64_t> dims = info.GetShape();
    // A caller reads floats through the pointer, and dimensions 1 and 2 of the shape.
    if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return Fail("output tensor is not float.");
    if (dims.size() < 3) return Fail("output tensor has fewer than three dimensions.");
    std::vector<int64_t> stored = r.outputShapes.empty() ? std::vector<int64_t>() : r.outputShapes[0];
    if (stored.size() < 3) stored = dims;
    for (size_t k = 0; k < 3; ++k) stored[k] = dims[k];
    r.inputShapes = {inputDims};
    r.outputShapes = {stored};
    if (output) *output = r.keptOutputs[0].GetTensorMutableData<float>();
    if (elementCount) *elementCount = static_cast<int64_t>(info.GetElementCount());
    if (dim1) *dim1 = stored[1];
    if (dim2) *dim2 = stored[2];
    lastError_.clear();
    return true;
  });
}

bool InferenceOnnx::DoInference(std::vector<Data>& inputs, std::vector<Data>& outputs) {
  Runtime& r = *runtime_;
  if (!loaded_ || r.inputNames.empty() || r.outputNames.empty()) return Fail("model is not loaded.");
  return RunGuarded(lastError_, [&]() -> bool {
    if (inputs.empty()) return Fail("inputs is empty.");
    std::vector<const char*> inputNames;
    std::vector<Ort::Value> inputTensors;
    for (Data& in : inputs) {
      const int64_t count = ElementCount(in.dims);
      if (in.name.empty() && inputs.size() > 1) return Fail("input.name is empty and inputs size > 1.");
      inputNames.push_back(in.name.empty() ? r.inputNames[0] : in.name.c_str());
      if (in.dims.empty()) return Fail("input.dims is empty.");
      if (!in.data) return Fail("input.data is nullptr.");
      ONNXTensorElementDataType type = OrtElementType(in.dataType);
      if (type == ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED) return Fail(in.name + "'s dataType is not supported.");
      // The runtime would read count elements whatever the buffer holds.
      const uint64_t bytes = ByteLength(count, in.dataType);
      if (count < 0 || (count > 0 && bytes == 0) || in.size < bytes)
        return Fail(in.name + "'s size does not match its dims.");
      inputTensors.push_back(CreateTensor(in.data, bytes, in.dims, type));
    }

    if (outputs.empty()) return Fail("outputs is empty.");
    bool open = false;
    std::vector<const char*> outputNames;
    std::vector<Ort::Value> outputTensors;
    for (Data& out : outputs) {
      const int64_t count = ElementCount(out.dims);
      for (int64_t d : out.dims) open = open || d < 0;
      if (out.name.empty() && outputs.size() > 1) return Fail("output.name is empty and outputs size > 1.");
      outputNames.push_back(out.name.empty() ? r.outputNames[0] : out.name.c_str());
      if (out.dims.empty()) return Fail("output.dims is empty.");
      if (open) continue;
      ONNXTensorElementDataType type = OrtElementType(out.dataType);
      if (type == ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED) return Fail(out.name + "'s dataType is not supported.");
      // A short buffer fails here rather than being written past its end.
      const uint64_t bytes = ByteLength(count, out.dataType);
      if (count < 0 || (count > 0 && bytes == 0) || !out.data || out.size < bytes)
        return Fail(out.name + "'s size does not match its dims.");
      outputTensors.push_back(CreateTensor(out.data, bytes, out.dims, type));
    }

    std::vector<std::vector<int64_t>> inputDims;
    uint64_t tensorBytes = 0;
    for (const Data& in : inputs) {
      inputDims.push_back(in.dims);
      tensorBytes += in.size;
    }
    for (const Data& out : outputs) tensorBytes += open ? 0 : out.size;
    if (!open) {
      r.session->Run(RunningOptions(*this, std::move(inputDims), tensorBytes).Get(), inputNames.data(),
                     inputTensors.data(), inputTensors.size(), outputNames.data(), outputTensors.data(),
                     outputTensors.size());
      if (outputTensors.empty()) return Fail("output ort_output_values is empty");
      r.outputShapes.resize(outputTensors.size());
      for (size_t i = 0; i < outputTensors.size(); ++i) {
        if (!HoldsTensor(outputTensors[i])) return Fail("output tensor is empty");
        r.outputShapes[i] = outputTensors[i].GetTensorTypeAndShapeInfo().GetShape();
      }
      return true;
    }

    r.keptOutputs.clear();
    r.keptOutputs = r.session->Run(RunningOptions(*this, std::move(inputDims), tensorBytes).Get(), inputNames.data(),
                                   inputTensors.data(), inputTensors.size(), outputNames.data(), outputNames.size());
    if (r.keptOutputs.empty()) return Fail("output output_tensor_vec is empty");
    r.outputShapes.resize(r.keptOutputs.size());
    for (size_t i = 0; i < r.keptOutputs.size(); ++i) {
      Ort::Value& value = r.keptOutputs[i];
      if (!HoldsTensor(value)) return Fail("output tensor is empty");
      Ort::TensorTypeAndShapeInfo info = value.GetTensorTypeAndShapeInfo();
      std::vector<int64_t> dims = info.GetShape();
      Data* record = nullptr;
      if (outputs.size() == 1 && r.keptOutputs.size() == 1) {
        record = &outputs[0];
      } else {
        for (Data& out : outputs)
          if (out.name == outputNames[i]) {
            record = &out;
            break;
          }
      }
      if (record) {
        // The size handed out is read by the caller as dataType elements: they must be that type.
        if (info.GetElementType() != OrtElementType(record->dataType))
          return Fail(record->name + "'s dataType does not match the model's output.");
        record->data = value.GetTensorMutableRawData();
        record->dims = dims;
        record->size = ByteLength(static_cast<int64_t>(info.GetElementCount()), record->dataType);
      }
      r.outputShapes[i] = dims;
    }
    return true;
  });
}

uint32_t InferenceOnnx::GetInputShape(uint32_t index, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3,
                                      int64_t* d4) {
  return ReportShape(runtime_->inputShapes, index, d0, d1, d2, d3, d4);
}

uint32_t InferenceOnnx::GetOutputShape(uint32_t index, int64_t* d0, int64_t* d1, int64_t* d2, int64_t* d3,
                                       int64_t* d4) {
  return ReportShape(runtime_->outputShapes, index, d0, d1, d2, d3, d4);
}

std::string InferenceOnnx::GetLastError() { return lastError_; }

size_t InferenceOnnx::InputCount() const { return loaded_ ? runtime_->inputNames.size() : 0; }

size_t InferenceOnnx::OutputCount() const { return loaded_ ? runtime_->outputNames.size() : 0; }
