// The embedded super-resolution models, run on a bare ONNX Runtime session: right output size for a
// non-square input, a picture that still looks like the input, and figures recorded once from the
// converted models, so a change of converter or pinned weights that alters results shows up here.
#include <onnxruntime_cxx_api.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Planar RGB, 0..1 (unclamped on output).
struct Picture {
  int64_t height = 0;
  int64_t width = 0;
  std::vector<float> data;

  float At(int channel, int64_t y, int64_t x) const {
    return data[static_cast<size_t>((channel * height + y) * width + x)];
  }
};

// Smooth colour ramps with two hard-edged squares, so flat areas, gradients and edges all reach
// the network. Non-square, so swapped axes show.
Picture KnownImage() {
  Picture p;
  p.height = 24;
  p.width = 40;
  p.data.resize(static_cast<size_t>(3 * p.height * p.width));
  for (int64_t y = 0; y < p.height; ++y) {
    for (int64_t x = 0; x < p.width; ++x) {
      std::array<float, 3> rgb = {static_cast<float>(x) / (p.width - 1), static_cast<float>(y) / (p.height - 1),
                                  0.5f + 0.35f * std::sin(0.25f * x + 0.15f * y)};
      if (y >= 6 && y < 14 && x >= 10 && x < 20) rgb = {0.9f, 0.15f, 0.2f};
      if (y >= 12 && y < 20 && x >= 26 && x < 36) rgb = {0.1f, 0.1f, 0.1f};
      for (int c = 0; c < 3; ++c) p.data[static_cast<size_t>((c * p.height + y) * p.width + x)] = rgb[c];
    }
  }
  return p;
}

Ort::Env& TestEnv() {
  static Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "models-test");
  return env;
}

Picture Upscale(const std::string& key, const Picture& in) {
  std::filesystem::path path = std::filesystem::path(ZENTIQ_TEMP_MODELS_DIR) / (key + ".onnx");
  if (!std::filesystem::is_regular_file(path))
    throw std::runtime_error(path.string() + " is missing: run scripts/install-deps.sh");
  Ort::SessionOptions options;
  options.SetIntraOpNumThreads(2);
  Ort::Session session(TestEnv(), path.c_str(), options);

  std::array<int64_t, 4> shape = {1, 3, in.height, in.width};
  Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  std::vector<float> input = in.data;
  Ort::Value tensor =
      Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape.data(), shape.size());
  const char* inputName = "input";
  const char* outputName = "output";
  std::vector<Ort::Value> outputs = session.Run(Ort::RunOptions{nullptr}, &inputName, &tensor, 1, &outputName, 1);

  std::vector<int64_t> outShape = outputs.at(0).GetTensorTypeAndShapeInfo().GetShape();
  if (outShape.size() != 4 || outShape[0] != 1 || outShape[1] != 3)
    throw std::runtime_error(key + ": output is not [1,3,H,W]");
  Picture out;
  out.height = outShape[2];
  out.width = outShape[3];
  const float* data = outputs[0].GetTensorData<float>();
  out.data.assign(data, data + 3 * out.height * out.width);
  return out;
}

// Each model runs once per process on the known image; the tests share the results.
const Picture& UpscaledKnownImage(const std::string& key) {
  static std::map<std::string, Picture> results;
  auto it = results.find(key);
  if (it == results.end()) it = results.emplace(key, Upscale(key, KnownImage())).first;
  return it->second;
}

// Samples are taken at fractions of the output size, so the same places serve every scale.
constexpr std::array<std::array<double, 2>, 4> kSamplePlaces = {{{0.1, 0.1}, {0.4, 0.35}, {0.65, 0.75}, {0.9, 0.5}}};

struct Figures {
  const char* key;
  int scale;
  std::array<double, 3> means;
  std::array<std::array<float, 3>, 4> samples;  // per place, RGB
};

std::array<int64_t, 2> SamplePoint(const Picture& p, size_t place) {
  return {static_cast<int64_t>(kSamplePlaces[place][0] * p.height),
          static_cast<int64_t>(kSamplePlaces[place][1] * p.width)};
}

std::string Describe(const std::string& key, int scale, const Picture& p) {
  std::ostringstream s;
  s.precision(6);
  s << std::fixed << "{\"" << key << "\", " << scale << ", {";
  for (int c = 0; c < 3; ++c) {
    double sum = 0;
    for (int64_t y = 0; y < p.height; ++y)
      for (int64_t x = 0; x < p.width; ++x) sum += p.At(c, y, x);
    s << (c ? ", " : "") << sum / static_cast<double>(p.height * p.width);
  }
  s << "}, {{";
  for (size_t i = 0; i < kSamplePlaces.size(); ++i) {
    auto [y, x] = SamplePoint(p, i);
    s << (i ? ", {" : "{") << p.At(0, y, x) << "f, " << p.At(1, y, x) << "f, " << p.At(2, y, x) << "f}";
  }
  s << "}}}";
  return s.str();
}

// Recorded once from the converted models on KnownImage().
const std::vector<Figures> kRecorded = {
    {"VIDEO-MoDetail_x4", 4, {0.493942, 0.420546, 0.456842},
     {{{0.104715f, 0.074678f, 0.789007f}, {0.899018f, 0.143586f, 0.197588f},
       {0.095930f, 0.091045f, 0.094817f}, {0.504672f, 0.912128f, 0.817124f}}}},
    {"VIDEO-smooth_x4", 4, {0.487325, 0.412062, 0.443341},
     {{{0.089896f, 0.061677f, 0.810564f}, {0.931901f, 0.102076f, 0.126889f},
       {0.075925f, 0.072362f, 0.078708f}, {0.467593f, 0.908139f, 0.832827f}}}},
    {"VIDEO-MoDetail_x2", 2, {0.493942, 0.420546, 0.456842},
     {{{0.106781f, 0.070278f, 0.788094f}, {0.898671f, 0.143161f, 0.197995f},
       {0.096403f, 0.090471f, 0.094297f}, {0.509434f, 0.918100f, 0.819752f}}}},
    {"VIDEO-smooth_x2", 2, {0.487325, 0.412062, 0.443341},
     {{{0.095392f, 0.055102f, 0.801751f}, {0.932065f, 0.105954f, 0.126841f},
       {0.075979f, 0.074759f, 0.079914f}, {0.464942f, 0.917293f, 0.835508f}}}},
};

}  // namespace

TEST(EmbeddedModelsTest, UpscaleTheKnownImageToTheRecordedFigures) {
  const Picture in = KnownImage();
  for (const Figures& f : kRecorded) {
    SCOPED_TRACE(f.key);
    Picture out;
    ASSERT_NO_THROW(out = UpscaledKnownImage(f.key));
    ASSERT_EQ(out.height, in.height * f.scale);
    ASSERT_EQ(out.width, in.width * f.scale);
    // The recorded figures, in the form of kRecorded, for when the models change on purpose.
    SCOPED_TRACE(Describe(f.key, f.scale, out));

    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int64_t y = 0; y < out.height; ++y)
        for (int64_t x = 0; x < out.width; ++x) sum += out.At(c, y, x);
      EXPECT_NEAR(sum / static_cast<double>(out.height * out.width), f.means[c], 1e-3) << "channel " << c;
    }
    for (size_t i = 0; i < kSamplePlaces.size(); ++i) {
      auto [y, x] = SamplePoint(out, i);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(out.At(c, y, x), f.samples[i][c], 5e-3) << "sample " << i << " channel " << c;
    }

    // Independently of the recorded figures: averaged back down to the input size, the picture is
    // close to the input, channel by channel (swapped colour planes or axes fail this; the models
    // sharpen edges and shift contrast, by up to 0.055 on average here).
    for (int c = 0; c < 3; ++c) {
      double diff = 0;
      for (int64_t y = 0; y < in.height; ++y) {
        for (int64_t x = 0; x < in.width; ++x) {
          double block = 0;
          for (int dy = 0; dy < f.scale; ++dy)
            for (int dx = 0; dx < f.scale; ++dx) block += out.At(c, y * f.scale + dy, x * f.scale + dx);
          diff += std::abs(block / (f.scale * f.scale) - in.At(c, y, x));
        }
      }
      EXPECT_LT(diff / static_cast<double>(in.height * in.width), 0.08) << "channel " << c;
    }
  }
}

TEST(EmbeddedModelsTest, TwoTimesModelsAreTheFourTimesNetworksAveragedOverTwoByTwo) {
  for (auto [x4, x2] : {std::pair{"VIDEO-MoDetail_x4", "VIDEO-MoDetail_x2"},
                        std::pair{"VIDEO-smooth_x4", "VIDEO-smooth_x2"}}) {
    SCOPED_TRACE(x2);
    Picture big, small;
    ASSERT_NO_THROW(big = UpscaledKnownImage(x4));
    ASSERT_NO_THROW(small = UpscaledKnownImage(x2));
    ASSERT_EQ(small.height * 2, big.height);
    ASSERT_EQ(small.width * 2, big.width);
    float worst = 0;
    for (int c = 0; c < 3; ++c) {
      for (int64_t y = 0; y < small.height; ++y) {
        for (int64_t x = 0; x < small.width; ++x) {
          float block = (big.At(c, 2 * y, 2 * x) + big.At(c, 2 * y, 2 * x + 1) + big.At(c, 2 * y + 1, 2 * x) +
                         big.At(c, 2 * y + 1, 2 * x + 1)) / 4;
          worst = std::max(worst, std::abs(block - small.At(c, y, x)));
        }
      }
    }
    EXPECT_LT(worst, 1e-4f);
  }
}
