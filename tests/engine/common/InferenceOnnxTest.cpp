#include "common/ImageAI/ai_interface/InferenceOnnx.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "Exporter/Exporter.h"
#include "support/FreshProcess.h"
#include "support/OnnxTestModels.h"

namespace {

// Loads a test model by name; the bytes stay with the store's file, read per call.
bool Load(InferenceOnnx& backend, const std::string& model) {
  static std::map<std::string, std::vector<uint8_t>> bytes;
  std::vector<uint8_t>& held = bytes[model];
  if (held.empty()) held = OnnxTestModelBytes(model);
  IImageAIInference::File file{model, held.data(), held.size()};
  return backend.LoadModel({file}, -1, 3);
}

// A planar 3-channel image whose every value is distinct.
std::vector<float> Image(uint32_t width, uint32_t height) {
  std::vector<float> image(3u * width * height);
  std::iota(image.begin(), image.end(), 0.0f);
  return image;
}

// The nearest upscale of a planar image by an integer factor.
std::vector<float> Upscaled(const std::vector<float>& image, uint32_t width, uint32_t height, uint32_t scale) {
  std::vector<float> out;
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t y = 0; y < height * scale; ++y)
      for (uint32_t x = 0; x < width * scale; ++x) out.push_back(image[(c * height + y / scale) * width + x / scale]);
  return out;
}

IImageAIInference::Data Tensor(const std::string& name, std::vector<int64_t> dims, void* data, uint64_t size,
                               IImageAIInference::DataType type = IImageAIInference::Float32) {
  IImageAIInference::Data d;
  d.name = name;
  d.dataType = type;
  d.dims = std::move(dims);
  d.data = data;
  d.size = size;
  return d;
}

// Bytes the process has allocated and not freed (under AddressSanitizer its own allocator's
// figure: freed blocks wait in its quarantine and still count in the C library's).
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime has it; GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace

TEST(InferenceOnnxTest, LoadTakesExactlyOneFileAndKeepsTheModelOtherwise) {
  InferenceOnnx backend;
  ASSERT_TRUE(Load(backend, "resize_x2.onnx")) << backend.GetLastError();
  EXPECT_EQ(backend.GetLastError(), "");
  std::vector<uint8_t> bytes = OnnxTestModelBytes("resize_x2.onnx");
  IImageAIInference::File file{"a.onnx", bytes.data(), bytes.size()};
  for (const std::vector<IImageAIInference::File>& files :
       {std::vector<IImageAIInference::File>{}, std::vector<IImageAIInference::File>{file, file}}) {
    EXPECT_FALSE(backend.LoadModel(files, -1, 3));
    EXPECT_EQ(backend.GetLastError(), "Load model file size error, currently only support size == 1.");
  }
  std::vector<float> input = Image(2, 2);
  std::vector<float> output(3 * 4 * 4);
  EXPECT_TRUE(backend.DoInference(2, 2, input.data(), nullptr, 4, 4, output.data())) << backend.GetLastError();
}

TEST(InferenceOnnxTest, BytesThatAreNoModelFailWithTheRuntimesCodeAndText) {
  InferenceOnnx backend;
  ASSERT_TRUE(Load(backend, "resize_x2.onnx"));
  EXPECT_FALSE(Load(backend, "not_a_model.onnx"));
  std::string error = backend.GetLastError();
  // "<code name>,<runtime message>", no blank after the comma.
  std::string::size_type comma = error.find(',');
  ASSERT_NE(comma, std::string::npos) << error;
  std::string code = error.substr(0, comma);
  bool named = false;
  for (int c = 1; c < 12; ++c) named = named || code == InferenceOnnx::ErrorCodeName(c);
  EXPECT_TRUE(named) << error;
  EXPECT_GT(error.size(), comma + 1);
  EXPECT_NE(error[comma + 1], ' ');

  // The failed load left nothing loaded; the reason outlives a release.
  std::vector<IImageAIInference::Data> inputs, outputs;
  EXPECT_FALSE(backend.DoInference(inputs, outputs));
  EXPECT_EQ(backend.GetInputShape(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  ASSERT_FALSE(Load(backend, "not_a_model.onnx"));
  backend.ReleaseModel();
  EXPECT_EQ(backend.GetLastError(), error);

  EXPECT_EQ(InferenceOnnx::ErrorCodeName(0), "OK");
  EXPECT_EQ(InferenceOnnx::ErrorCodeName(7), "INVALID_PROTOBUF");
  EXPECT_EQ(InferenceOnnx::ErrorCodeName(11), "EP_FAIL");
  EXPECT_EQ(InferenceOnnx::ErrorCodeName(12), "Unknow");
}

TEST(InferenceOnnxTest, ShapeQueriesReportDeclaredDimensions) {
  InferenceOnnx backend;
  ASSERT_TRUE(Load(backend, "resize_x2.onnx"));
  int64_t d[5] = {7, 7, 7, 7, 7};
  EXPECT_EQ(backend.GetInputShape(0, &d[0], &d[1], &d[2], nullptr, nullptr), 4u);
  EXPECT_EQ(std::vector<int64_t>(d, d + 5), (std::vector<int64_t>{1, 3, -1, 7, 7}));
  EXPECT_EQ(backend.GetInputShape(0, &d[0], &d[1], &d[2], &d[3], &d[4]), 4u);
  EXPECT_EQ(d[3], -1);
  EXPECT_EQ(d[4], 7);

  ASSERT_TRUE(Load(backend, "two_outputs.onnx"));
  int64_t o[4] = {};
  EXPECT_EQ(backend.GetOutputShape(1, &o[0], &o[1], &o[2], &o[3], nullptr), 4u);
  EXPECT_EQ(std::vector<int64_t>(o, o + 4), (std::vector<int64_t>{1, 1, 4, 4}));
  EXPECT_EQ(backend.GetOutputShape(0, nullptr, &o[1], nullptr, nullptr, nullptr), 4u);
  EXPECT_EQ(o[1], 3);
  EXPECT_EQ(backend.GetOutputShape(2, &o[0], nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST(InferenceOnnxTest, FormZeroWritesTheCallersBufferAndVerifiesItsShape) {
  InferenceOnnx backend;
  ASSERT_TRUE(Load(backend, "resize_x2.onnx"));
  const uint32_t w = 5, h = 3;
  std::vector<float> input = Image(w, h);
  std::vector<float> output(3 * 2 * w * 2 * h);
  ASSERT_TRUE(backend.DoInference(w, h, input.data(), nullptr, 2 * w, 2 * h, output.data())) << backend.GetLastError();
  EXPECT_EQ(output, Upscaled(input, w, h, 2));
  EXPECT_EQ(backend.GetLastError(), "");
  int64_t d[4] = {};
  EXPECT_EQ(backend.GetInputShape(0, &d[0], &d[1], &d[2], &d[3], nullptr), 4u);
  EXPECT_EQ(std::vector<int64_t>(d, d + 4), (std::vector<int64_t>{1, 3, h, w}));

  // A request unlike the model's output fails and never writes past the buffer it names.
  struct Case {
    const char* name;
    int64_t channels;  // 0: no description
    uint32_t outWidth, outHeight;
  } cases[] = {{"too small", 0, w, h}, {"too wide", 0, 2 * w + 1, 2 * h}, {"one channel", 1, 2 * w, 2 * h},
               {"no channels", -1, 2 * w, 2 * h}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IImageAIInference::OutputDescription description{c.channels};
    const uint64_t wanted = uint64_t(c.channels > 0 ? c.channels : 3) * c.outWidth * c.outHeight;
    std::vector<float> guarded(wanted + 16, -1.0f);
    EXPECT_FALSE(backend.DoInference(w, h, input.data(), c.channels ? &description : nullptr, c.outWidth,
                                     c.outHeight, guarded.data()));
    EXPECT_FALSE(backend.GetLastError().empty());
    for (size_t i = wanted; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], -1.0f) << i;
  }
}

TEST(InferenceOnnxTest, FormOneHandsOutTheRuntimesBufferUntilTheNextRun) {
  InferenceOnnx backend;
  ASSERT_TRUE(Load(backend, "resize_x4.onnx"));
  const uint32_t w = 3, h = 2;
  std::vector<float> input = Image(w, h);
  float* data = nullptr;
  int64_t count = 0, dim1 = 0, dim2 = 0;
  ASSERT_TRUE(backend.DoInference(w, h, input.data(), &data, &count, &dim1, &dim2)) << backend.GetLastError();
  EXPECT_EQ(count, 3 * 4 * w * 4 * h);
  EXPECT_EQ(dim1, 3);
  EXPECT_EQ(dim2, 4 * h);
  EXPECT_EQ(std::vector<float>(data, data + count), Upscaled(input, w, h, 4));
  // A form 0 run leaves it alone.
  std::vector<float> output(3 * 16 * w * h);
  ASSERT_TRUE(backend.DoInference(w, h, input.data(), nullptr, 4 * w, 4 * h, output.data()));
  EXPECT_EQ(std::vector<float>(data, data + count), output);
  int64_t d3 = 0;
  EXPECT_EQ(backend.GetOutputShape(0, nullptr, nullptr, nullptr, &d3, nullptr), 4u);
  EXPECT_EQ(d3, 4 * w);
}

// A run's tensors go back when the run is over: a memory arena would keep the largest run's for
// as long as the model stays loaded (at 4K some hundred MiB per model).
TEST(InferenceOnnxTest, TheMemoryOfLargeRunsComesBackAfterThem) {
  InferenceOnnx backend;
  ASSERT_TRUE(Load(backend, "resize_x4.onnx"));
  std::vector<float> tiny = Image(2, 2);
  float* data = nullptr;
  ASSERT_TRUE(backend.DoInference(2, 2, tiny.data(), &data, nullptr, nullptr, nullptr)) << backend.GetLastError();
  const size_t before = HeapInUse();
  // 48 MiB and 45 MiB of output, each the runtime's own.
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{512, 512}, {640, 384}}) {
    const std::vector<float> input(3u * w * h, 0.5f);
    ASSERT_TRUE(backend.DoInference(w, h, input.data(), &data, nullptr, nullptr, nullptr)) << backend.GetLastError();
    EXPECT_EQ(data[3u * 16 * w * h - 1], 0.5f);
  }
  // The last large output is the backend's until the next run.
  ASSERT_TRUE(backend.DoInference(2, 2, tiny.data(), &data, nullptr, nullptr, nullptr)) << backend.GetLastError();
  const long grown = static_cast<long>(HeapInUse()) - static_cast<long>(before);
  EXPECT_LT(grown, 8l << 20) << "bytes still held after the large runs";
}

// An export runs one model on frames of one size for hours: its intermediates (here six of
// 6 MiB) are mapped once, not at every frame, where the application's C library maps and unmaps
// every block of 1 MiB and more (which the kernel then faulted in page by page, a tenth of the
// frame's time). Its own process: the application's allocation settings stay with it.
TEST(InferenceOnnxTest, RunsOfOneSizeMapTheirMemoryOnce) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer's allocator maps blocks its own way, and the shadow memory of "
                  "every page touched is faulted in besides";
#endif
  InFreshProcess([] {
    Exporter::HoldLargeBuffersApart();
    InferenceOnnx backend;
    ASSERT_TRUE(Load(backend, "slow_x2.onnx")) << backend.GetLastError();
    std::vector<float> input = Image(128, 96);
    std::vector<float> output(3u * 256 * 192);
    auto run = [&] {
      std::vector<IImageAIInference::Data> in{Tensor("", {1, 3, 96, 128}, input.data(), input.size() * 4)};
      std::vector<IImageAIInference::Data> out{Tensor("", {1, 3, 192, 256}, output.data(), output.size() * 4)};
      return backend.DoInference(in, out);
    };
    for (int warmUp = 0; warmUp < 2; ++warmUp) ASSERT_TRUE(run()) << backend.GetLastError();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    constexpr int kRuns = 5;
    for (int i = 0; i < kRuns; ++i) ASSERT_TRUE(run()) << backend.GetLastError();
    getrusage(RUSAGE_SELF, &after);
    // An intermediate alone is 1536 pages.
    EXPECT_LT((after.ru_minflt - before.ru_minflt) / kRuns, 64) << "pages faulted in per run";
  });
}

// Kept run memory stands beside what a caller makes between runs, which grows with its frames:
// around a run whose caller's tensors pass 64 MiB nothing is kept, while a run under that keeps
// its intermediates (here 28 MiB, three of 9 MiB) for the next. Its own process: other tests' allocations
// stay out of the figures.
TEST(InferenceOnnxTest, NothingIsKeptAroundARunWhoseTensorsPass64MiB) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the C library's figures do not see the thread sanitizer's allocator";
#endif
  InFreshProcess([] {
    InferenceOnnx backend;
    ASSERT_TRUE(Load(backend, "convolved_x1.onnx")) << backend.GetLastError();
    struct Picture {
      uint32_t width, height;
      std::vector<float> input, output;
    };
    // 18 MiB of tensors, and 72 MiB.
    Picture small{1024, 768, Image(1024, 768), std::vector<float>(3u * 1024 * 768)};
    Picture large{2048, 1536, Image(2048, 1536), std::vector<float>(3u * 2048 * 1536)};
    auto run = [&](Picture& p) {
      const std::vector<int64_t> dims{1, 3, p.height, p.width};
      std::vector<IImageAIInference::Data> in{Tensor("", dims, p.input.data(), p.input.size() * 4)};
      std::vector<IImageAIInference::Data> out{Tensor("", dims, p.output.data(), p.output.size() * 4)};
      return backend.DoInference(in, out);
    };
    Picture tiny{8, 8, Image(8, 8), std::vector<float>(3u * 8 * 8)};
    ASSERT_TRUE(run(tiny)) << backend.GetLastError();
    const long before = static_cast<long>(HeapInUse());
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(run(small)) << backend.GetLastError();
    EXPECT_GT(static_cast<long>(HeapInUse()) - before, 8l << 20) << "bytes kept after a run under the bound";
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(run(large)) << backend.GetLastError();
      EXPECT_EQ(large.output[large.output.size() - 1], large.input[large.input.size() - 1]);
      EXPECT_LT(static_cast<long>(HeapInUse()) - before, 2l << 20) << "bytes kept after run " << i + 1;
    }
  });
}

TEST(InferenceOnnxTest, FormTwoRefusesMalformedRecordsWithTheirTexts) {
  InferenceOnnx backend;
  ASSERT_TRUE(Load(backend, "resize_x2.onnx"));
  std::vector<float> in(3 * 4), out(3 * 16), shortOut(3 * 16 - 1);
  const uint64_t inBytes = in.size() * 4, outBytes = out.size() * 4;
  using D = IImageAIInference::Data;
  D input = Tensor("input", {1, 3, 2, 2}, in.data(), inBytes);
  D output = Tensor("output", {1, 3, 4, 4}, out.data(), outBytes);
  struct Case {
    const char* name;
    std::vector<D> inputs, outputs;
    const char* error;
  } cases[] = {
      {"no inputs", {}, {output}, "inputs is empty."},
      {"unnamed among two", {input, Tensor("", {1, 3, 2, 2}, in.data(), inBytes)}, {output},
       "input.name is empty and inputs size > 1."},
      {"no dims", {Tensor("input", {}, in.data(), inBytes)}, {output}, "input.dims is empty."},
      {"no data", {Tensor("input", {1, 3, 2, 2}, nullptr, inBytes)}, {output}, "input.data is nullptr."},
      {"half floats", {Tensor("image", {1, 3, 2, 2}, in.data(), inBytes, IImageAIInference::Float16)}, {output},
       "image's dataType is not supported."},
      {"unnamed half floats", {Tensor("", {1, 3, 2, 2}, in.data(), inBytes, IImageAIInference::Float16)}, {output},
       "'s dataType is not supported."},
      {"code 12", {Tensor("input", {1, 3, 2, 2}, in.data(), inBytes, IImageAIInference::DataType(12))}, {output},
       "input's dataType is not supported."},
      {"short input", {Tensor("input", {1, 3, 2, 2}, in.data(), inBytes - 1)}, {output},
       "input's size does not match its dims."},
      {"no outputs", {input}, {}, "outputs is empty."},
      {"unnamed output among two", {input}, {output, Tensor("", {1}, out.data(), 4)},
       "output.name is empty and outputs size > 1."},
      {"no output dims", {input}, {Tensor("output", {}, out.data(), outBytes)}, "output.dims is empty."},
      {"short output", {input}, {Tensor("output", {1, 3, 4, 4}, shortOut.data(), shortOut.size() * 4)},
       "output's size does not match its dims."},
      {"null output", {input}, {Tensor("output", {1, 3, 4, 4}, nullptr, outBytes)},
       "output's size does not match its dims."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(backend.DoInference(c.inputs, c.outputs));
    EXPECT_EQ(backend.GetLastError(), c.error);
  }

  // A run that succeeds keeps the earlier failure's text; one unnamed record binds to the first.
  std::vector<D> inputs = {Tensor("", {1, 3, 2, 2}, in.data(), inBytes)};
  std::vector<D> outputs = {Tensor("", {1, 3, 4, 4}, out.data(), outBytes)};
  std::iota(in.begin(), in.end(), 1.0f);
  ASSERT_TRUE(backend.DoInference(inputs, outputs));
  EXPECT_EQ(backend.GetLastError(), "output's size does not match its dims.");
  EXPECT_EQ(out, Upscaled(in, 2, 2, 2));

  // The runtime's own refusal (an output of another shape) names its code.
  outputs = {Tensor("output", {1, 3, 2, 8}, out.data(), outBytes)};
  EXPECT_FALSE(backend.DoInference(inputs, outputs));
  EXPECT_NE(backend.GetLastError().find(','), std::string::npos) << backend.GetLastError();
}

TEST(InferenceOnnxTest, FormTwoCarriesEverySupportedElementType) {
  struct Case {
    const char* model;
    IImageAIInference::DataType type;
  } cases[] = {
      {"identity_bool.onnx", IImageAIInference::Bool},     {"identity_int8.onnx", IImageAIInference::Int8},
      {"identity_uint8.onnx", IImageAIInference::UInt8},   {"identity_int16.onnx", IImageAIInference::Int16},
      {"identity_uint16.onnx", IImageAIInference::UInt16}, {"identity_int32.onnx", IImageAIInference::Int32},
      {"identity_uint32.onnx", IImageAIInference::UInt32}, {"identity_int64.onnx", IImageAIInference::Int64},
      {"identity_uint64.onnx", IImageAIInference::UInt64}, {"identity_float.onnx", IImageAIInference::Float32},
      {"identity_double.onnx", IImageAIInference::Float64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    InferenceOnnx backend;
    ASSERT_TRUE(Load(backend, c.model)) << backend.GetLastError();
    const uint64_t bytes = 6 * IImageAIInference::ElementSize(c.type);
    std::vector<uint8_t> in(bytes), out(bytes, 0xEE);
    for (size_t i = 0; i < in.size(); ++i) in[i] = c.type == IImageAIInference::Bool ? i % 2 : uint8_t(i * 7 + 1);
    std::vector<IImageAIInference::Data> inputs = {Tensor("in", {2, 3}, in.data(), bytes, c.type)};
    std::vector<IImageAIInference::Data> outputs = {Tensor("out", {2, 3}, out.data(), bytes, c.type)};
    ASSERT_TRUE(backend.DoInference(inputs, outputs)) << backend.GetLastError();
    EXPECT_EQ(out, in);
    // The same buffer declared as another type is the runtime's refusal, not a reinterpretation.
    IImageAIInference::DataType other = c.type == IImageAIInference::Float32 ? IImageAIInference::Int32
                                                                             : IImageAIInference::Float32;
    std::vector<uint8_t> wide(6 * 8);
    inputs = {Tensor("in", {2, 3}, wide.data(), wide.size(), other)};
    EXPECT_FALSE(backend.DoInference(inputs, outputs));
  }
}

TEST(InferenceOnnxTest, FormTwoWithOpenDimensionsHandsOutRuntimeBuffersByName) {
  InferenceOnnx backend;
  ASSERT_TRUE(Load(backend, "resize_x2.onnx"));
  const uint32_t w = 3, h = 2;
  std::vector<float> in = Image(w, h);
  std::vector<IImageAIInference::Data> inputs = {Tensor("input", {1, 3, h, w}, in.data(), in.size() * 4)};
  std::vector<IImageAIInference::Data> outputs = {Tensor("output", {1, 3, -1, -1}, nullptr, 0)};
  ASSERT_TRUE(backend.DoInference(inputs, outputs)) << backend.GetLastError();
  EXPECT_EQ(outputs[0].dims, (std::vector<int64_t>{1, 3, 2 * h, 2 * w}));
  ASSERT_EQ(outputs[0].size, 4u * 3 * 4 * w * h);
  const float* data = static_cast<const float*>(outputs[0].data);
  EXPECT_EQ(std::vector<float>(data, data + outputs[0].size / 4), Upscaled(in, w, h, 2));

  // Records in another order than the model's outputs each get their own.
  ASSERT_TRUE(Load(backend, "two_outputs.onnx"));
  std::vector<float> image = Image(4, 4);
  inputs = {Tensor("input", {1, 3, 4, 4}, image.data(), image.size() * 4)};
  outputs = {Tensor("second", {1, 1, -1, -1}, nullptr, 0), Tensor("first", {-1}, nullptr, 0)};
  ASSERT_TRUE(backend.DoInference(inputs, outputs)) << backend.GetLastError();
  EXPECT_EQ(outputs[0].dims, (std::vector<int64_t>{1, 1, 4, 4}));
  EXPECT_EQ(outputs[0].size, 16u * 4);
  EXPECT_EQ(outputs[1].dims, (std::vector<int64_t>{1, 3, 4, 4}));
  EXPECT_EQ(outputs[1].size, 48u * 4);
  const float* first = static_cast<const float*>(outputs[1].data);
  const float* second = static_cast<const float*>(outputs[0].data);
  EXPECT_EQ(std::vector<float>(first, first + 48), image);
  EXPECT_FLOAT_EQ(second[5], (image[5] + image[21] + image[37]) / 3);

  // An open record whose type differs from the output's is refused, not sized by the wrong type.
  outputs = {Tensor("first", {-1}, nullptr, 0, IImageAIInference::Float64), Tensor("second", {-1}, nullptr, 0)};
  EXPECT_FALSE(backend.DoInference(inputs, outputs));
  EXPECT_EQ(backend.GetLastError(), "first's dataType does not match the model's output.");
}

namespace {

int ThreadsOfThisProcess() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

}  // namespace

// The runtime's own default found one core on some machines and ran every model on one
// thread: a session gets the processors this process may run on, and really starts them.
TEST(InferenceOnnxTest, SessionsRunOnTheProcessorsThisProcessMayUse) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(InferenceOnnx::IntraOpThreadCount(), CPU_COUNT(&all));
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor: nothing to share";

  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  // Later tests of the process get every processor back, however this one ends.
  struct Restore {
    cpu_set_t set;
    ~Restore() { sched_setaffinity(0, sizeof(set), &set); }
  } restore{all};
  ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
  EXPECT_EQ(InferenceOnnx::IntraOpThreadCount(), 2);
  InferenceOnnx backend;
  const int before = ThreadsOfThisProcess();
  ASSERT_TRUE(Load(backend, "resize_x2.onnx")) << backend.GetLastError();
  // The calling thread is one of the two.
  EXPECT_EQ(ThreadsOfThisProcess() - before, 1);
}
