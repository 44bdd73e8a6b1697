// The shipped frame-interpolation graph (resources/TempModels/flownet.onnx, written at set-up by
// tools/make_flownet_model.py) on the engine's ONNX Runtime back-end, with the tensors the effect
// hands it: a square moving over a textured, still background lands where it should at t, with
// no trace left where it was or will be, a still pair comes back as it went in, and where the
// motion is too small and too noisy to follow, the result is no worse than the plain blend.
#include <gtest/gtest.h>

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/ImageAI/ai_interface/InferenceOnnx.h"

namespace {

constexpr int kWidth = 256;  // a listed input size
constexpr int kHeight = 128;
constexpr int kSquare = 20;
constexpr int kSquareX = 60, kSquareY = 40;  // in frame 0
constexpr int kMoveX = 16, kMoveY = 8;       // frame 0 to frame 1

// Planar RGB, 0..1, as the effect's tensors hold it.
using Planes = std::vector<float>;

float Background(int channel, int x, int y) {
  return 0.35f + 0.2f * std::sin(0.21f * x + 0.9f * channel) * std::cos(0.17f * y) + 0.001f * x;
}

// The background moved by (dx, dy), in byte values.
float Panned(int channel, int x, int y, double dx, double dy) {
  const double u = x - dx, v = y - dy;
  return static_cast<float>(std::round((0.35 + 0.2 * std::sin(0.21 * u + 0.9 * channel) * std::cos(0.17 * v) + 0.001 * u) *
                                       255.0) / 255.0);
}

// The background, and the square (pure red) with its top left at (sx, sy) unless sx < 0.
Planes Frame(double sx, double sy) {
  Planes p(static_cast<size_t>(3 * kWidth * kHeight));
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool inside = sx >= 0 && x >= sx && x < sx + kSquare && y >= sy && y < sy + kSquare;
        p[static_cast<size_t>((c * kHeight + y) * kWidth + x)] = inside ? (c == 0 ? 0.95f : 0.05f) : Background(c, x, y);
      }
  return p;
}

std::vector<uint8_t> ModelBytes() {
  const std::filesystem::path path = std::filesystem::path(ZENTIQ_TEMP_MODELS_DIR) / "flownet.onnx";
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FlowModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::vector<uint8_t> bytes = ModelBytes();
    ASSERT_FALSE(bytes.empty()) << "resources/TempModels/flownet.onnx is missing: run scripts/install-models.sh";
    ASSERT_TRUE(backEnd_.LoadModel(bytes.data(), bytes.size(), -1, 0)) << backEnd_.GetLastError();
  }

  // The back-end's picture at t, as floats.
  static Planes RunBackEnd(Planes image0, Planes image1, float t) {
    Planes output(image0.size());
    const std::vector<int64_t> dims{1, 3, kHeight, kWidth};
    auto tensor = [](const char* name, std::vector<int64_t> shape, float* data, size_t count) {
      IImageAIInference::Data d;
      d.name = name;
      d.dims = std::move(shape);
      d.data = data;
      d.size = count * sizeof(float);
      return d;
    };
    std::vector<IImageAIInference::Data> inputs{tensor("BrevantoInputImg0", dims, image0.data(), image0.size()),
                                                tensor("BrevantoInputImg1", dims, image1.data(), image1.size()),
                                                tensor("BrevantoInputTimestep", {1}, &t, 1)};
    std::vector<IImageAIInference::Data> outputs{tensor("BrevantoOutput", dims, output.data(), output.size())};
    EXPECT_TRUE(backEnd_.DoInference(inputs, outputs)) << backEnd_.GetLastError();
    return output;
  }

  // The picture at t, converted to bytes as the effect's result converter does (x 255, truncated).
  static std::vector<uint8_t> Interpolate(Planes image0, Planes image1, float t) {
    const Planes output = RunBackEnd(std::move(image0), std::move(image1), t);
    std::vector<uint8_t> bytes(output.size());
    for (size_t i = 0; i < output.size(); ++i)
      bytes[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(output[i] * 255.0), 0, 255));
    return bytes;
  }

  static InferenceOnnx backEnd_;
};

InferenceOnnx FlowModel::backEnd_;

bool IsSquare(const std::vector<uint8_t>& p, int x, int y) {
  const size_t plane = static_cast<size_t>(kWidth) * kHeight;
  const size_t at = static_cast<size_t>(y) * kWidth + x;
  return p[at] > 200 && p[plane + at] < 60 && p[2 * plane + at] < 60;
}

TEST_F(FlowModel, AMovingSquareLandsWhereItIsAtTheTimeStep) {
  const Planes image0 = Frame(kSquareX, kSquareY);
  const Planes image1 = Frame(kSquareX + kMoveX, kSquareY + kMoveY);
  for (float t : {0.5f, 0.25f, 0.75f}) {
    SCOPED_TRACE(t);
    const std::vector<uint8_t> out = Interpolate(image0, image1, t);
    const double trueX = kSquareX + t * kMoveX, trueY = kSquareY + t * kMoveY;
    double sumX = 0, sumY = 0;
    int count = 0, inside = 0, stray = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool truly = x >= trueX && x < trueX + kSquare && y >= trueY && y < trueY + kSquare;
        if (!IsSquare(out, x, y)) continue;
        sumX += x;
        sumY += y;
        ++count;
        (truly ? inside : stray) += 1;
      }
    ASSERT_GT(count, 0) << "no square at all";
    // Centroid of whole pixels: the true square's is its top left plus (size - 1) / 2.
    EXPECT_NEAR(sumX / count, trueX + (kSquare - 1) / 2.0, 1.0);
    EXPECT_NEAR(sumY / count, trueY + (kSquare - 1) / 2.0, 1.0);
    EXPECT_GE(inside, kSquare * kSquare * 8 / 10) << "the square is not whole";
    EXPECT_LE(stray, kSquare * 2) << "square colour outside the square";

    // At the midpoint, no faded copy of the square where it was or where it goes (the plain blend
    // leaves two at half strength): reddish pixels outside the square, its edges aside, are few.
    if (t != 0.5f) continue;
    std::vector<uint8_t> blend(out.size());
    for (size_t i = 0; i < blend.size(); ++i)
      blend[i] = static_cast<uint8_t>(((1.0f - t) * image0[i] + t * image1[i]) * 255.0f + 0.5f);
    auto ghostPixels = [&](const std::vector<uint8_t>& picture) {
      const size_t plane = static_cast<size_t>(kWidth) * kHeight;
      int count = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          if (x >= trueX - 2 && x < trueX + kSquare + 2 && y >= trueY - 2 && y < trueY + kSquare + 2) continue;
          const size_t at = static_cast<size_t>(y) * kWidth + x;
          count += picture[at] - std::max(picture[plane + at], picture[2 * plane + at]) > 50;
        }
      return count;
    };
    const int blendGhosts = ghostPixels(blend);
    EXPECT_GT(blendGhosts, kSquare * kSquare / 2) << "the check does not see the blend's ghosts";
    EXPECT_LT(ghostPixels(out), blendGhosts / 4) << "a ghost of the square";
  }
}

// The whole picture panned: the sources of the pixels near the edges lie outside the frame, where
// every warp repeats the border; a warp that samples black there, or clamps one axis at the
// other's size, bends the flow it estimates and the picture inside goes off by codes.
TEST_F(FlowModel, APannedPictureComesBackWhereItIsAtTheTimeStep) {
  auto panned = [](double dx, double dy) {
    Planes p(static_cast<size_t>(3 * kWidth * kHeight));
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          p[static_cast<size_t>((c * kHeight + y) * kWidth + x)] = Panned(c, x, y, dx, dy);
    return p;
  };
  const std::vector<uint8_t> out = Interpolate(panned(0, 0), panned(6, 3), 0.5f);
  const Planes truth = panned(3, 1.5);
  const int margin = 16;
  double error = 0;
  int count = 0;
  for (int c = 0; c < 3; ++c)
    for (int y = margin; y < kHeight - margin; ++y)
      for (int x = margin; x < kWidth - margin; ++x, ++count) {
        const size_t at = static_cast<size_t>((c * kHeight + y) * kWidth + x);
        error += std::fabs(out[at] - truth[at] * 255.0);
      }
  EXPECT_LT(error / count, 1.0) << "mean error inside the frame, in codes";
}

TEST_F(FlowModel, AStillPairComesBackAsItWentIn) {
  const Planes image = Frame(kSquareX, kSquareY);
  std::vector<uint8_t> expected(image.size());
  // Byte values, as the effect's tensors carry them (v / 255).
  Planes quantised(image.size());
  for (size_t i = 0; i < image.size(); ++i) {
    expected[i] = static_cast<uint8_t>(std::lround(image[i] * 255.0f));
    quantised[i] = static_cast<float>(expected[i] * (1.0 / 255.0));
  }
  for (float t : {0.5f, 0.3f}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(Interpolate(quantised, quantised, t), expected);
  }
}

// Fine texture (periods of a few pixels, below what the flow's quarter-size estimate resolves)
// drifting by a fraction of a pixel, under compression-like noise: 8x8 blocks of their own offset
// and grain, new in every frame. Byte values, as a decoder gives them.
Planes NoisyFrame(double shift, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> block(-4.0, 4.0), grain(-2.0, 2.0);
  std::vector<double> offsets(static_cast<size_t>(3 * (kWidth / 8) * (kHeight / 8)));
  for (double& o : offsets) o = block(random);
  Planes p(static_cast<size_t>(3 * kWidth * kHeight));
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const double u = x - shift;
        const double texture = 0.45 + 0.2 * (std::sin(0.9 * u + 0.9 * c) * std::cos(0.7 * y) +
                                             0.5 * std::sin(1.7 * u + 1.1 * y + c));
        const double noise = offsets[static_cast<size_t>((c * (kHeight / 8) + y / 8) * (kWidth / 8) + x / 8)] +
                             grain(random);
        p[static_cast<size_t>((c * kHeight + y) * kWidth + x)] =
            static_cast<float>(std::clamp(std::round(texture * 255.0 + noise), 0.0, 255.0) / 255.0);
      }
  return p;
}

double SquaredError(const std::vector<uint8_t>& picture, const Planes& truth) {
  double sum = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    const double d = picture[i] - truth[i] * 255.0;
    sum += d * d;
  }
  return sum / static_cast<double>(picture.size());
}

TEST_F(FlowModel, ATinyNoisyMotionIsNoFurtherFromTheTruthThanThePlainBlend) {
  const double move = 0.3;  // pixels from frame 0 to frame 1
  const Planes image0 = NoisyFrame(0.0, 11), middle = NoisyFrame(move / 2, 12), image1 = NoisyFrame(move, 13);
  const std::vector<uint8_t> out = Interpolate(image0, image1, 0.5f);
  std::vector<uint8_t> blend(out.size());
  for (size_t i = 0; i < blend.size(); ++i)
    blend[i] = static_cast<uint8_t>((0.5 * image0[i] + 0.5 * image1[i]) * 255.0 + 0.5);
  const double flowError = SquaredError(out, middle), blendError = SquaredError(blend, middle);
  // A tenth of a decibel: which way a value halfway between two codes goes is chance.
  EXPECT_LE(flowError, blendError * 1.025) << "mean squared error " << flowError << " against the blend's " << blendError;
}

// The full-size steps run on the engine's kernels; a runtime without them runs the functions of
// standard operators the file carries. Both give the same picture, to float rounding: the moving
// square's frames, so that the warps, the fallback and the blend all take part.
TEST_F(FlowModel, TheEnginesKernelsGiveThePictureTheRuntimesOperatorsGive) {
  Planes image0 = Frame(kSquareX, kSquareY), image1 = Frame(kSquareX + kMoveX, kSquareY + kMoveY);
  float t = 0.4f;
  const Planes kernels = RunBackEnd(image0, image1, t);
  Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "flow-model-test");
  Ort::SessionOptions options;
  options.SetIntraOpNumThreads(1);
  const std::vector<uint8_t> bytes = ModelBytes();
  Ort::Session session(env, bytes.data(), bytes.size(), options);
  Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  const int64_t dims[] = {1, 3, kHeight, kWidth}, one = 1;
  Ort::Value inputs[] = {Ort::Value::CreateTensor<float>(memory, image0.data(), image0.size(), dims, 4),
                         Ort::Value::CreateTensor<float>(memory, image1.data(), image1.size(), dims, 4),
                         Ort::Value::CreateTensor<float>(memory, &t, 1, &one, 1)};
  const char* inputNames[] = {"BrevantoInputImg0", "BrevantoInputImg1", "BrevantoInputTimestep"};
  const char* outputName = "BrevantoOutput";
  std::vector<Ort::Value> outputs = session.Run(Ort::RunOptions{nullptr}, inputNames, inputs, 3, &outputName, 1);
  const float* runtime = outputs[0].GetTensorData<float>();
  double largest = 0;
  for (size_t i = 0; i < kernels.size(); ++i) largest = std::max(largest, std::fabs(double(kernels[i]) - runtime[i]));
  EXPECT_LT(largest, 1e-5) << "largest difference between the two runs";
}

}  // namespace
