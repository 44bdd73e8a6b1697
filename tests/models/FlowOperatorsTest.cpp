// The engine's own operators for the frame-interpolation graph (FlowOperators.h) against ONNX
// Runtime's own: each operator's model (written by tools/make_flownet_model.py, with the function
// of standard operators that a runtime without the kernels runs) through the engine's back-end,
// which runs the kernels, and through a bare session, which runs the function. Asymmetric
// pictures and grids whose samples reach past every border; a model of the kernels alone shows
// they are what the back-end ran, and a wrong shape is refused by name. The block matching's
// flows are whole pixels: a different choice anywhere fails.
#include <gtest/gtest.h>

#include <onnxruntime_cxx_api.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/ImageAI/ai_interface/InferenceOnnx.h"

namespace {

namespace fs = std::filesystem;

struct Tensor {
  std::string name;
  std::vector<int64_t> dims;
  std::vector<float> values;
};

// Asymmetric along every axis: a ramp in x and y of different slopes, a ripple, and noise.
std::vector<float> Picture(const std::vector<int64_t>& dims, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  const int64_t planes = dims[0] * dims[1], height = dims[2], width = dims[3];
  std::vector<float> p(static_cast<size_t>(planes * height * width));
  for (int64_t c = 0; c < planes; ++c)
    for (int64_t y = 0; y < height; ++y)
      for (int64_t x = 0; x < width; ++x)
        p[static_cast<size_t>((c * height + y) * width + x)] =
            0.1f + 0.03f * x + 0.05f * y + 0.2f * std::sin(1.1f * x + 0.7f * y + c) + noise(random);
  return p;
}

// A grid [n,h,w,2] of normalised positions from `low` to `high` along each axis, bent and
// jittered, so that samples land between pixels, on both sides of every edge and beyond it.
std::vector<float> Grid(const std::vector<int64_t>& dims, float low, float high, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> jitter(-0.07f, 0.07f);
  std::vector<float> g(static_cast<size_t>(dims[0] * dims[1] * dims[2] * 2));
  size_t at = 0;
  for (int64_t n = 0; n < dims[0]; ++n)
    for (int64_t y = 0; y < dims[1]; ++y)
      for (int64_t x = 0; x < dims[2]; ++x) {
        const float u = dims[2] > 1 ? static_cast<float>(x) / (dims[2] - 1) : 0.5f;
        const float v = dims[1] > 1 ? static_cast<float>(y) / (dims[1] - 1) : 0.5f;
        g[at++] = low + (high - low) * u + 0.1f * std::sin(3.0f * v + n) + jitter(random);
        g[at++] = low + (high - low) * v + 0.08f * std::cos(2.0f * u) + jitter(random);
      }
  return g;
}

// Picture(dims {2,3,h,w}, seed) moved by (dx, dy), the edges repeated, with noise of its own.
std::vector<float> Moved(int64_t height, int64_t width, int64_t dx, int64_t dy, unsigned seed) {
  const std::vector<int64_t> dims{2, 3, height, width};
  const std::vector<float> source = Picture(dims, 21);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
  std::vector<float> moved(source.size());
  for (int64_t p = 0; p < 6; ++p)
    for (int64_t y = 0; y < height; ++y)
      for (int64_t x = 0; x < width; ++x) {
        const int64_t sy = std::clamp<int64_t>(y - dy, 0, height - 1), sx = std::clamp<int64_t>(x - dx, 0, width - 1);
        moved[static_cast<size_t>((p * height + y) * width + x)] =
            source[static_cast<size_t>((p * height + sy) * width + sx)] + noise(random);
      }
  return moved;
}

// What the graph adds per pixel of displacement (L1), rows dy, columns dx.
std::vector<float> Penalties(int radius) {
  std::vector<float> p;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) p.push_back(static_cast<float>(1e-4 * (std::abs(dx) + std::abs(dy))));
  return p;
}

class FlowOperators : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zentiq-flow-operators-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The generator's one-node model of the operator; empty when it could not be written.
  std::vector<uint8_t> OperatorModel(const std::string& op, bool withFunction) {
    const fs::path out = folder_ / (op + (withFunction ? "" : "-kernel") + ".onnx");
    const std::string command = "/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" ZENTIQ_SOURCE_DIR
                                "/tools'); import make_flownet_model as m; m.model_tool.save_model(m.operator_model('" +
                                op + "', " + (withFunction ? "True" : "False") + "), '" + out.string() + "')\"";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(out, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Through the engine's back-end: the kernels. "" or the back-end's error.
  static std::string RunBackEnd(const std::vector<uint8_t>& model, std::vector<Tensor> inputs, const char* output,
                                Tensor& result) {
    InferenceOnnx backEnd;
    if (!backEnd.LoadModel(model.data(), model.size(), -1, 0)) return "load: " + backEnd.GetLastError();
    std::vector<IImageAIInference::Data> in, out(1);
    for (Tensor& t : inputs) {
      IImageAIInference::Data d;
      d.name = t.name;
      d.dims = t.dims;
      d.data = t.values.data();
      d.size = t.values.size() * sizeof(float);
      in.push_back(d);
    }
    out[0].name = output;
    out[0].dims = {-1, -1, -1, -1};
    if (!backEnd.DoInference(in, out)) return "run: " + backEnd.GetLastError();
    const float* values = static_cast<const float*>(out[0].data);
    result = {output, out[0].dims, std::vector<float>(values, values + out[0].size / sizeof(float))};
    return "";
  }

  // Through a session without the engine's domain: the runtime's own operators. Its convolutions
  // round alike with the back-end's only at the back-end's optimisation level and thread count.
  static Tensor RunRuntime(const std::vector<uint8_t>& model, std::vector<Tensor> inputs, const char* output,
                           bool likeTheBackEnd = false) {
    static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "flow-operators-test");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(likeTheBackEnd ? InferenceOnnx::IntraOpThreadCount() : 1);
    if (likeTheBackEnd) options.SetGraphOptimizationLevel(ORT_ENABLE_BASIC);
    Ort::Session session(env, model.data(), model.size(), options);
    Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::vector<Ort::Value> values;
    std::vector<const char*> names;
    for (Tensor& t : inputs) {
      values.push_back(Ort::Value::CreateTensor<float>(memory, t.values.data(), t.values.size(), t.dims.data(),
                                                       t.dims.size()));
      names.push_back(t.name.c_str());
    }
    std::vector<Ort::Value> outputs =
        session.Run(Ort::RunOptions{nullptr}, names.data(), values.data(), values.size(), &output, 1);
    Ort::TensorTypeAndShapeInfo info = outputs[0].GetTensorTypeAndShapeInfo();
    const float* data = outputs[0].GetTensorData<float>();
    return {output, info.GetShape(), std::vector<float>(data, data + info.GetElementCount())};
  }

  fs::path folder_;
};

struct OperatorCase {
  const char* name;
  const char* op;
  const char* output;
  std::vector<Tensor> inputs;
};

std::vector<OperatorCase> Cases() {
  auto picture = [](const char* name, std::vector<int64_t> dims, unsigned seed) {
    return Tensor{name, dims, Picture(dims, seed)};
  };
  auto grid = [](std::vector<int64_t> dims, float low, float high, unsigned seed) {
    return Tensor{"grid", dims, Grid(dims, low, high, seed)};
  };
  // The block matching's pictures; their top rows flat, where only the penalty tells the
  // displacements apart (none is lowest).
  Tensor reference = picture("reference", {2, 3, 21, 26}, 21), other{"other", {2, 3, 21, 26}, Moved(21, 26, 3, -2, 22)};
  for (int64_t p = 0; p < 6; ++p)
    for (int64_t at = 0; at < 8 * 26; ++at) reference.values[p * 21 * 26 + at] = other.values[p * 21 * 26 + at] = 0.5f;
  return {
      // A grid of the image's own size (the upsampling keeps it as it is): GridSample alone.
      {"bicubic warp, grid at full size", "UpsampledWarp", "warped",
       {picture("image", {1, 3, 11, 17}, 1), grid({1, 11, 17, 2}, -1.5f, 1.4f, 2)}},
      // Samples up to four pixels past the edges, where the taps repeat the border.
      {"bicubic warp, coarse grid", "UpsampledWarp", "warped",
       {picture("image", {1, 3, 13, 19}, 3), grid({1, 4, 6, 2}, -1.6f, 1.5f, 4)}},
      {"bicubic warp, batch of two, one channel", "UpsampledWarp", "warped",
       {picture("image", {2, 1, 9, 14}, 5), grid({2, 3, 5, 2}, -1.2f, 1.3f, 6)}},
      // Past a pixel beyond the edges, zero.
      {"bilinear warp, batch of two", "BilinearWarp", "warped",
       {picture("image", {2, 3, 9, 13}, 7), grid({2, 7, 10, 2}, -1.4f, 1.3f, 8)}},
      {"bilinear warp, four of two channels", "BilinearWarp", "warped",
       {picture("image", {4, 2, 12, 7}, 9), grid({4, 12, 7, 2}, -1.1f, 1.2f, 10)}},
      // A picture and its copy moved by (3, -2), with noise of its own: the lowest cost is
      // clear of its neighbours', and the border rows and columns search past the edges.
      {"block matching, two pictures", "BlockMatch", "flow",
       {reference, other, Tensor{"penalties", {17, 17}, Penalties(8)}}},
      // 4 x 4 blocks, the last row and column of blocks short; a picture and its moved copy.
      {"pooled difference, sizes not multiples of the block", "PooledDifference", "pooled",
       {picture("a", {2, 3, 14, 19}, 21), Tensor{"b", {2, 3, 14, 19}, Moved(14, 19, 2, 1, 24)}}},
      {"blend of four, coarse weights", "UpsampledBlend", "blended",
       {picture("p0", {1, 3, 10, 14}, 11), picture("p1", {1, 3, 10, 14}, 12), picture("p2", {1, 3, 10, 14}, 13),
        picture("p3", {1, 3, 10, 14}, 14), picture("weights", {4, 1, 3, 4}, 15), Tensor{"offset", {1}, {0.002f}}}},
      {"blend of four, weights at full size", "UpsampledBlend", "blended",
       {picture("p0", {1, 2, 6, 5}, 16), picture("p1", {1, 2, 6, 5}, 17), picture("p2", {1, 2, 6, 5}, 18),
        picture("p3", {1, 2, 6, 5}, 19), picture("weights", {4, 1, 6, 5}, 20), Tensor{"offset", {1}, {-0.25f}}}},
  };
}

TEST_F(FlowOperators, KernelsComputeWhatTheRuntimesOwnOperatorsDo) {
  for (const OperatorCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> model = OperatorModel(c.op, true);
    ASSERT_FALSE(model.empty()) << "the generator wrote no model of " << c.op;
    Tensor kernel;
    ASSERT_EQ(RunBackEnd(model, c.inputs, c.output, kernel), "");
    const Tensor runtime = RunRuntime(model, c.inputs, c.output);
    ASSERT_EQ(kernel.dims, runtime.dims);
    double largest = 0, spread = 0;
    for (size_t i = 0; i < kernel.values.size(); ++i) {
      largest = std::max(largest, std::fabs(double(kernel.values[i]) - runtime.values[i]));
      spread = std::max(spread, std::fabs(double(runtime.values[i])));
    }
    EXPECT_GT(spread, 0.1) << "the fixture computes nothing";
    EXPECT_LT(largest, 2e-6) << "largest difference from the runtime's operators";
  }
}

// The same models without their functions: only the engine's kernels can run them, so the
// agreement above is the kernels', and a session without them names what it misses.
TEST_F(FlowOperators, AModelOfTheKernelsAloneRunsOnTheBackEndAndNowhereElse) {
  for (const OperatorCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> model = OperatorModel(c.op, false);
    ASSERT_FALSE(model.empty());
    Tensor kernel;
    EXPECT_EQ(RunBackEnd(model, c.inputs, c.output, kernel), "");
    try {
      RunRuntime(model, c.inputs, c.output);
      ADD_FAILURE() << "a bare session ran " << c.op;
    } catch (const Ort::Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.op), std::string::npos) << e.what();
    }
  }
}

TEST_F(FlowOperators, AKernelRefusesInputsOfTheWrongShapeByName) {
  struct Refusal {
    const char* op;
    const char* output;
    std::vector<Tensor> inputs;
    const char* expected;
  };
  auto flat = [](const char* name, std::vector<int64_t> dims) {
    size_t count = 1;
    for (int64_t d : dims) count *= static_cast<size_t>(d);
    return Tensor{name, dims, std::vector<float>(count, 0.5f)};
  };
  const Refusal refusals[] = {
      {"UpsampledWarp", "warped", {flat("image", {1, 3, 8, 8}), flat("grid", {1, 4, 4, 3})},
       "UpsampledWarp: an image [1,3,8,8] and a grid [1,4,4,3] are not [N,C,H,W] and [N,h,w,2]"},
      {"BilinearWarp", "warped", {flat("image", {2, 3, 8, 8}), flat("grid", {1, 4, 4, 2})},
       "BilinearWarp: an image [2,3,8,8] and a grid [1,4,4,2] are not [N,C,H,W] and [N,h,w,2]"},
      {"UpsampledBlend", "blended",
       {flat("p0", {1, 3, 4, 4}), flat("p1", {1, 3, 4, 4}), flat("p2", {1, 3, 4, 5}), flat("p3", {1, 3, 4, 4}),
        flat("weights", {4, 1, 2, 2}), flat("offset", {1})},
       "UpsampledBlend: pictures [1,3,4,4] and [1,3,4,5] differ"},
      {"UpsampledBlend", "blended",
       {flat("p0", {1, 3, 4, 4}), flat("p1", {1, 3, 4, 4}), flat("p2", {1, 3, 4, 4}), flat("p3", {1, 3, 4, 4}),
        flat("weights", {2, 1, 2, 2}), flat("offset", {1})},
       "UpsampledBlend: weights [2,1,2,2] are not [4,1,h,w]"},
      {"PooledDifference", "pooled", {flat("a", {1, 3, 8, 8}), flat("b", {1, 3, 8, 9})},
       "PooledDifference: pictures [1,3,8,8] and [1,3,8,9] are not two [N,C,H,W] alike"},
      {"BlockMatch", "flow", {flat("reference", {1, 3, 6, 6}), flat("other", {1, 3, 6, 6}), flat("penalties", {4, 4})},
       "BlockMatch: penalties [4,4] are not [2r+1,2r+1] with r at most 64"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.expected);
    const std::vector<uint8_t> model = OperatorModel(r.op, false);
    ASSERT_FALSE(model.empty());
    Tensor ignored;
    const std::string error = RunBackEnd(model, r.inputs, r.output, ignored);
    EXPECT_NE(error.find(r.expected), std::string::npos) << error;
  }
}

// The PRelu of the converted super-resolution networks (tools/ncnn2onnx.py): the shipped model
// with its function, through the back-end (the kernel) and a bare session (the runtime's PRelu),
// on noise, which gives the activations every sign; then without the function, which only the
// back-end runs. The same floats, bit for bit: the kernel computes the runtime's formula.
TEST_F(FlowOperators, PReluKernelGivesTheRuntimesFloatsOnTheShippedNetworks) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> level(0.0f, 1.0f);
  Tensor noise{"input", {1, 3, 24, 40}, std::vector<float>(3 * 24 * 40)};
  for (float& v : noise.values) v = level(random);
  for (const std::string key : {"VIDEO-MoDetail_x4", "VIDEO-MoDetail_x2"}) {
    SCOPED_TRACE(key);
    const fs::path shipped = fs::path(ZENTIQ_TEMP_MODELS_DIR) / (key + ".onnx");
    const fs::path kernelOnly = folder_ / (key + "-kernel.onnx");
    const std::string strip = "/usr/bin/python3 -c \"import onnx; m = onnx.load('" + shipped.string() +
                              "'); assert m.functions; del m.functions[:]; onnx.save(m, '" + kernelOnly.string() + "')\"";
    ASSERT_EQ(std::system(strip.c_str()), 0) << key << " has no function to strip: " << strip;
    auto bytes = [](const fs::path& path) {
      std::ifstream in(path, std::ios::binary);
      return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const Tensor runtime = RunRuntime(bytes(shipped), {noise}, "output", true);
    for (const fs::path& model : {shipped, kernelOnly}) {
      SCOPED_TRACE(model.filename().string());
      Tensor kernel;
      ASSERT_EQ(RunBackEnd(bytes(model), {noise}, "output", kernel), "");
      ASSERT_EQ(kernel.dims, runtime.dims);
      size_t differing = 0;
      for (size_t i = 0; i < kernel.values.size(); ++i)
        differing += std::memcmp(&kernel.values[i], &runtime.values[i], sizeof(float)) != 0;
      EXPECT_EQ(differing, 0u) << "of " << kernel.values.size() << " values";
    }
    try {
      RunRuntime(bytes(kernelOnly), {noise}, "output");
      ADD_FAILURE() << "a bare session ran the engine's PRelu";
    } catch (const Ort::Exception& e) {
      EXPECT_NE(std::string(e.what()).find("PRelu"), std::string::npos) << e.what();
    }
  }
}

// The slope broadcast as ONNX's PRelu broadcasts it, against the runtime's own PRelu on one model
// of a graph input each: one slope for all (ncnn's shared slope), one a channel, one along the
// rows, the columns, the batch or every value; a slope the standard refuses is refused, in words
// that say which dimensions fit.
TEST_F(FlowOperators, PReluBroadcastsItsSlopeAsTheRuntimesPRelu) {
  auto model = [&](const std::string& name, bool engines) {
    const fs::path out = folder_ / (name + ".onnx");
    const std::string command =
        "/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" ZENTIQ_SOURCE_DIR
        "/tools'); import ncnn2onnx as c; from onnx import helper, TensorProto as T; "
        "x = helper.make_tensor_value_info('x', T.FLOAT, None); "
        "s = helper.make_tensor_value_info('slope', T.FLOAT, None); "
        "y = helper.make_tensor_value_info('y', T.FLOAT, None); "
        "g = helper.make_graph([helper.make_node('PRelu', ['x', 'slope'], ['y'], domain='" +
        std::string(engines ? "' + c.DOMAIN + '" : "") +
        "')], 'p', [x, s], [y]); "
        "m = helper.make_model(g, opset_imports=[helper.make_opsetid('', c.OPSET), helper.make_opsetid(c.DOMAIN, 1)]); "
        "c.model_tool.save_model(m, '" + out.string() + "')\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::vector<uint8_t> kernel = model("prelu-kernel", true), runtime = model("prelu-runtime", false);
  ASSERT_FALSE(kernel.empty());
  ASSERT_FALSE(runtime.empty());
  const std::vector<int64_t> dims{2, 4, 3, 5};
  std::mt19937 random(11);
  std::uniform_real_distribution<float> level(-1.0f, 1.0f);
  std::vector<float> picture(2 * 4 * 3 * 5);
  for (float& v : picture) v = level(random);
  struct Slope {
    std::vector<int64_t> dims;
    const char* refusal;  // "" where the runtime's PRelu broadcasts it
    bool runtimeRefuses = true;
  };
  const Slope slopes[] = {
      {{1}, ""},
      {{1, 1, 1, 1}, ""},
      {{4, 1, 1}, ""},
      {{1, 4, 1, 1}, ""},
      {{5}, ""},
      {{3, 1}, ""},
      {{2, 1, 1, 1}, ""},
      {{4, 3, 5}, ""},
      {{2, 4, 3, 5}, ""},
      {{4}, "PRelu: a slope [4] does not broadcast to an input [2,4,3,5]: counted from the last axis, each of its "
            "dimensions must be 1 or the input's"},
      {{4, 1}, "PRelu: a slope [4,1] does not broadcast to an input [2,4,3,5]"},
      // The runtime's kernel broadcasts both ways, to an output larger than the input; ONNX's
      // PRelu broadcasts the slope to the input, whose shape the output has.
      {{1, 2, 4, 3, 5}, "PRelu: a slope [1,2,4,3,5] does not broadcast to an input [2,4,3,5]", false},
  };
  for (const Slope& s : slopes) {
    SCOPED_TRACE(::testing::PrintToString(s.dims));
    int64_t count = 1;
    for (int64_t d : s.dims) count *= d;
    std::vector<float> values(static_cast<size_t>(count));
    for (size_t i = 0; i < values.size(); ++i) values[i] = 0.05f + 0.01f * static_cast<float>(i);
    const std::vector<Tensor> inputs{Tensor{"x", dims, picture}, Tensor{"slope", s.dims, values}};
    Tensor engines, runtimes;
    const std::string error = RunBackEnd(kernel, inputs, "y", engines);
    const std::string runtimeError = RunBackEnd(runtime, inputs, "y", runtimes);
    if (*s.refusal != '\0') {
      EXPECT_NE(error.find(s.refusal), std::string::npos) << error;
      if (s.runtimeRefuses) {
        EXPECT_NE(runtimeError, "") << "the runtime's PRelu took it";
      }
      continue;
    }
    ASSERT_EQ(error, "");
    ASSERT_EQ(runtimeError, "");
    ASSERT_EQ(engines.dims, dims);
    ASSERT_EQ(runtimes.dims, dims);
    size_t differing = 0;
    for (size_t i = 0; i < engines.values.size(); ++i)
      differing += std::memcmp(&engines.values[i], &runtimes.values[i], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0u) << "of " << engines.values.size() << " values";
  }
}

// ncnn's PReLU of one slope for all channels, converted (tools/ncnn2onnx.py) in both forms, runs
// through the back-end: the engine's PRelu gives the floats ONNX's PRelu gives.
TEST_F(FlowOperators, AConvertedPReluOfOneSharedSlopeRunsAsOnnxsPRelu) {
  auto converted = [&](bool plain) {
    const fs::path out = folder_ / (plain ? "shared-plain.onnx" : "shared.onnx");
    const std::string command = "/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" ZENTIQ_SOURCE_DIR
                                "/tools'); import ncnn2onnx as c; c.model_tool.save_model(c.tiny_model(1, " +
                                std::string(plain ? "True" : "False") + "), '" + out.string() + "')\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::mt19937 random(3);
  std::uniform_real_distribution<float> level(0.0f, 1.0f);
  Tensor noise{"input", {1, 3, 6, 10}, std::vector<float>(3 * 6 * 10)};
  for (float& v : noise.values) v = level(random);
  Tensor engines, onnxs;
  ASSERT_EQ(RunBackEnd(converted(false), {noise}, "output", engines), "");
  ASSERT_EQ(RunBackEnd(converted(true), {noise}, "output", onnxs), "");
  ASSERT_EQ(engines.dims, (std::vector<int64_t>{1, 3, 24, 40}));
  ASSERT_EQ(onnxs.dims, engines.dims);
  size_t differing = 0;
  for (size_t i = 0; i < engines.values.size(); ++i)
    differing += std::memcmp(&engines.values[i], &onnxs.values[i], sizeof(float)) != 0;
  EXPECT_EQ(differing, 0u) << "of " << engines.values.size() << " values";
}

}  // namespace
