// The shipped SDR-to-HDR graphs, run through the project's ONNX Runtime back-end as the HDR filter
// runs them (one unnamed [1,3,H,W] input and output): each gives the values its generator's curve
// gives for the sample colours written beside it, at tile sizes the filter uses, and lands on the
// anchors the curves are built on.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/ImageAI/ai_interface/InferenceOnnx.h"

namespace {

using Colour = std::array<float, 3>;

std::string ModelsFile(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(ZENTIQ_TEMP_MODELS_DIR) / name;
  if (!std::filesystem::is_regular_file(path))
    throw std::runtime_error(path.string() + " is missing: run scripts/install-models.sh");
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture of height rows whose pixels repeat the colours in order, row by row, each row starting
// one colour further on: swapped axes or planes move every sample.
std::vector<Colour> Infer(const std::string& style, const std::vector<Colour>& colours, int64_t height, int64_t width) {
  const std::string bytes = ModelsFile(style + ".onnx");
  InferenceOnnx backend;
  if (!backend.LoadModel(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1, 3))
    throw std::runtime_error(style + ": " + backend.GetLastError());
  const int64_t plane = height * width;
  std::vector<float> input(static_cast<size_t>(3 * plane)), output(input.size(), -1.0f);
  for (int64_t p = 0; p < plane; ++p) {
    const Colour& c = colours[static_cast<size_t>((p + p / width) % static_cast<int64_t>(colours.size()))];
    for (int k = 0; k < 3; ++k) input[static_cast<size_t>(k * plane + p)] = c[static_cast<size_t>(k)];
  }
  std::vector<IImageAIInference::Data> inputs(1), outputs(1);
  inputs[0].dims = outputs[0].dims = {1, 3, height, width};
  inputs[0].data = input.data();
  outputs[0].data = output.data();
  inputs[0].size = outputs[0].size = input.size() * sizeof(float);
  if (!backend.DoInference(inputs, outputs)) throw std::runtime_error(style + ": " + backend.GetLastError());
  std::vector<Colour> out(static_cast<size_t>(plane));
  for (int64_t p = 0; p < plane; ++p)
    for (int k = 0; k < 3; ++k) out[static_cast<size_t>(p)][static_cast<size_t>(k)] = output[static_cast<size_t>(k * plane + p)];
  return out;
}

std::vector<Colour> Colours(const rapidjson::Value& list) {
  std::vector<Colour> colours;
  for (const auto& c : list.GetArray()) colours.push_back({c[0].GetFloat(), c[1].GetFloat(), c[2].GetFloat()});
  return colours;
}

double PQ(double nits) {
  const double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
  const double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
  const double p = std::pow(nits / 10000.0, m1);
  return std::pow((c1 + c2 * p) / (1.0 + c3 * p), m2);
}

const char* const kStyles[] = {"itm-neutral", "itm-bright", "itm-graded"};

}  // namespace

TEST(InverseToneMappingModelsTest, EachGraphGivesItsCurvesValuesAtTheFiltersTileSizes) {
  rapidjson::Document samples;
  ASSERT_NO_THROW(samples.Parse(ModelsFile("itm-samples.json").c_str()));
  ASSERT_TRUE(samples.IsObject() && samples.HasMember("inputs"));
  const std::vector<Colour> inputs = Colours(samples["inputs"]);
  ASSERT_GT(inputs.size(), 30u);
  for (const char* style : kStyles) {
    SCOPED_TRACE(style);
    ASSERT_TRUE(samples.HasMember(style));
    const std::vector<Colour> expected = Colours(samples[style]);
    ASSERT_EQ(expected.size(), inputs.size());
    // A short strip and a tile of the filter's smallest size, neither square.
    for (auto [height, width] : {std::pair<int64_t, int64_t>{2, 41}, {288, 320}}) {
      std::vector<Colour> out;
      ASSERT_NO_THROW(out = Infer(style, inputs, height, width));
      float worst = 0;
      for (size_t p = 0; p < out.size(); ++p) {
        const size_t i = (p + p / static_cast<size_t>(width)) % inputs.size();
        for (size_t k = 0; k < 3; ++k) worst = std::max(worst, std::abs(out[p][k] - expected[i][k]));
      }
      EXPECT_LT(worst, 3e-5f) << height << "x" << width;
    }
  }
}

// The anchors the curves are made from, computed here without the generator: SDR white at 203
// cd/m2 by BT.1886 for neutral and below the knee for all, white at 1000 and 451 cd/m2 for the
// expanding styles, red staying in the red plane; above white (Y' 255 is E' 1.0913) neutral goes on
// as BT.1886 and the others rise further, below 1.5 times their white.
TEST(InverseToneMappingModelsTest, GreysAndWhiteLandWhereTheCurvesPlaceThem) {
  const float top = 1.0913f;
  const std::vector<Colour> colours = {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0.75f, 0.75f, 0.75f}, {1, 1, 1}, {0.6f, 0, 0},
                                       {top, top, top}};
  std::map<std::string, std::vector<Colour>> out;
  for (const char* style : kStyles) ASSERT_NO_THROW(out[style] = Infer(style, colours, 1, 6));
  const std::map<std::string, double> white = {
      {"itm-neutral", 203.0}, {"itm-bright", 1000.0}, {"itm-graded", std::sqrt(203.0 * 1000.0)}};
  for (const char* style : kStyles) {
    SCOPED_TRACE(style);
    const std::vector<Colour>& o = out[style];
    EXPECT_NEAR(o[0][1], PQ(0.0), 1e-6);
    EXPECT_NEAR(o[1][1], PQ(203.0 * std::pow(0.5, 2.4)), 2e-5);
    EXPECT_NEAR(o[2][1], PQ(203.0 * std::pow(0.75, 2.4)), 2e-5);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(o[3][k], PQ(white.at(style)), 2e-5);
    EXPECT_GT(o[4][0], o[4][1] + 0.1f);
    EXPECT_GT(o[4][1], o[4][2] - 1e-3f);
    if (std::string(style) == "itm-neutral") {
      EXPECT_NEAR(o[5][1], PQ(203.0 * std::pow(top, 2.4)), 2e-5);
    } else {
      EXPECT_GT(o[5][1], PQ(1.4 * white.at(style)));
      EXPECT_LT(o[5][1], PQ(1.5 * white.at(style)));
    }
  }
  EXPECT_GT(out["itm-graded"][4][0] - out["itm-graded"][4][2], out["itm-neutral"][4][0] - out["itm-neutral"][4][2] - 1e-6)
      << "graded's lift takes no colour away";
}
