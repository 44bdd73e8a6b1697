/*
 * Checks that a network run frame by frame gives the same numbers as one run over the whole
 * sequence, and that nets for which this cannot hold are refused at creation. A layout names the
 * inputs, their shapes and the wanted outputs; the helpers use it to make noise, cut it into
 * single frames and feed these in order to a network that keeps state between runs. The
 * whole-sequence run serves as the reference. The nets are generated into temporary folders shared
 * by the suite.
 */
#include "Audio/Denoiser/DeepFilterNet/StreamingNetwork.h"

#include <gtest/gtest.h>

#include <random>

#include "Audio/Denoiser/DeepFilterNet/DenoiserException.h"
#include "DenoiserNets.h"

namespace {

// Marks the time dimension in a declared shape; it is not a size, and Noise puts the real frame
// count in its place.
constexpr int64_t S = StreamingNetwork::kTimeAxis;

// nb_erb 8, nb_df 6, conv_ch 4, df_order 5.
StreamingNetwork::Layout EncoderLayout(int64_t channels) {
  // The first field is the name that opens the error messages, as in "encoder network: ...". The
  // order of inputs matters too, since tensors are matched to them by position.
  return {"encoder", {{"feat_erb", {channels, 1, S, 8}}, {"feat_spec", {channels, 2, S, 6}}},
          {"e0", "e1", "e2", "e3", "emb", "c0", "lsnr"}};
}
StreamingNetwork::Layout ErbDecoderLayout(int64_t channels) {
  // The output list stays empty here, which leaves the choice to the network; the reduction test
  // reads the chosen name back through OutputNames.
  return {"ERB decoder",
          {{"emb", {channels, S, 8}}, {"e3", {channels, 4, S, 2}}, {"e2", {channels, 4, S, 2}},
           {"e1", {channels, 4, S, 4}}, {"e0", {channels, 4, S, 8}}},
          {}};
}
StreamingNetwork::Layout DfDecoderLayout(int64_t channels) {
  return {"DF decoder", {{"emb", {channels, S, 8}}, {"c0", {channels, 4, S, 6}}}, {"coefs"}};
}

// The tensors come out in the layout's input order. The fixed seed makes them repeatable, so a
// failing frame can be reproduced.
std::vector<FloatTensor> Noise(const StreamingNetwork::Layout& layout, int64_t frames, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.7f);
  std::vector<FloatTensor> inputs;
  for (const auto& decl : layout.inputs) {
    FloatTensor t;
    size_t n = 1;
    for (int64_t d : decl.shape) {
      t.shape.push_back(d == S ? frames : d);
      n *= static_cast<size_t>(t.shape.back());
    }
    for (size_t i = 0; i < n; ++i) t.data.push_back(noise(random));
    inputs.push_back(std::move(t));
  }
  return inputs;
}

// Frame `frame` of a tensor along `axis`.
FloatTensor Frame(const FloatTensor& t, size_t axis, int64_t frame) {
  // Data is row-major, so a frame is one run of inner values in each outer block. For shape {1, 2,
  // 20, 6}, axis 2 and frame 3, outer is 2 and inner is 6: the runs start at 3 * 6 = 18 and (20 +
  // 3) * 6 = 138. The frame index is not checked, so it must be below the axis size.
  FloatTensor out{t.shape, {}};
  out.shape[axis] = 1;
  size_t outer = 1, inner = 1;
  for (size_t i = 0; i < axis; ++i) outer *= t.shape[i];
  for (size_t i = axis + 1; i < t.shape.size(); ++i) inner *= t.shape[i];
  for (size_t o = 0; o < outer; ++o) {
    const float* src = t.data.data() + (o * t.shape[axis] + frame) * inner;
    out.data.insert(out.data.end(), src, src + inner);
  }
  return out;
}

size_t TimeAxis(const StreamingNetwork::InputDecl& decl) {
  // Searches the declaration, as the tensors no longer hold the marker. The result is 2 for
  // {channels, 1, S, 8} and 1 for {channels, S, 8}; without a marker it would be the shape's size,
  // which is no valid axis.
  return std::find(decl.shape.begin(), decl.shape.end(), S) - decl.shape.begin();
}

// Streams `frames` frames and returns, per frame, the outputs.
std::vector<std::vector<FloatTensor>> StreamingNetworkStream(StreamingNetwork& network, const StreamingNetwork::Layout& layout,
                                             const std::vector<FloatTensor>& whole, int64_t frames) {
  // The network remembers earlier frames, so it must be fresh and get the frames in ascending
  // order to be comparable with a run from frame 0.
  std::vector<std::vector<FloatTensor>> result;
  for (int64_t f = 0; f < frames; ++f) {
    std::vector<FloatTensor> inputs;
    std::vector<const FloatTensor*> pointers;
    for (size_t k = 0; k < whole.size(); ++k) inputs.push_back(Frame(whole[k], TimeAxis(layout.inputs[k]), f));
    // Addresses are taken only once inputs is complete, because a push_back may move the tensors
    // and leave earlier pointers dangling.
    for (const auto& t : inputs) pointers.push_back(&t);
    result.push_back(network.Run(pointers));
  }
  return result;
}

// The pointers borrow from the vector, which must outlive them and not be resized meanwhile.
std::vector<const FloatTensor*> Pointers(const std::vector<FloatTensor>& tensors) {
  std::vector<const FloatTensor*> p;
  for (const auto& t : tensors) p.push_back(&t);
  return p;
}

class StreamingNetworkTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests share these nets and must only read them. The
  // second folder holds the same sizes with two channels.
  static void SetUpTestSuite() {
    folder_ = new TempFolder();
    MakeDenoiserNets(*folder_, R"({"nets":"streaming","nb_erb":8,"nb_df":6,"conv_ch":4})");
    channels2_ = new TempFolder();
    MakeDenoiserNets(*channels2_, R"({"nets":"streaming","nb_erb":8,"nb_df":6,"conv_ch":4,"channels":2})");
  }
  static void TearDownTestSuite() {
    delete folder_;
    delete channels2_;
    folder_ = channels2_ = nullptr;
  }
  static TempFolder* folder_;
  static TempFolder* channels2_;
};
TempFolder* StreamingNetworkTest::folder_ = nullptr;
TempFolder* StreamingNetworkTest::channels2_ = nullptr;

}  // namespace

TEST_F(StreamingNetworkTest, StreamedFramesEqualTheWholeSequenceRun) {
  struct Case {
    const char* file;
    StreamingNetwork::Layout layout;
    size_t states;
  };
  const Case cases[] = {
      {"enc.onnx", EncoderLayout(1), 3},  // time kernels 3 and 2, one GRU
      {"erb_dec.onnx", ErbDecoderLayout(1), 1},
      {"df_dec.onnx", DfDecoderLayout(1), 1},
  };
  constexpr int64_t kFrames = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadWholeFile(*folder_ / c.file);
    std::unique_ptr<StreamingNetwork> network;
    // Creation can throw; catching it here puts the exception's message into the test report.
    try {
      network = StreamingNetwork::Create(bytes, c.layout);
    } catch (const DenoiserException& e) {
      FAIL() << e.Message();
    }
    EXPECT_EQ(network->StateCount(), c.states);
    const auto inputs = Noise(c.layout, kFrames, 3);
    const auto whole = StreamingNetwork::RunWholeSequence(bytes, c.layout, Pointers(inputs));
    const auto streamed = StreamingNetworkStream(*network, c.layout, inputs, kFrames);
    for (size_t j = 0; j < whole.size(); ++j) {
      const auto& shape = whole[j].shape;
      // Finds time by its length, which works as long as no earlier dimension of an output is also
      // 20. An output without a time dimension gives axis == shape.size() and fails the next
      // check.
      const size_t axis = std::find(shape.begin(), shape.end(), kFrames) - shape.begin();
      ASSERT_LT(axis, shape.size()) << network->OutputNames()[j];
      for (int64_t f = 0; f < kFrames; ++f) {
        const FloatTensor expected = Frame(whole[j], axis, f);
        ASSERT_EQ(streamed[f][j].shape, expected.shape) << network->OutputNames()[j];
        // Compared with a tolerance, since the two runs may round floats differently.
        for (size_t e = 0; e < expected.data.size(); ++e)
          ASSERT_NEAR(streamed[f][j].data[e], expected.data[e], 1e-5) << network->OutputNames()[j] << " frame " << f;
      }
    }
  }
}

TEST_F(StreamingNetworkTest, RefusesNetsThatCannotStreamNamingTheNode) {
  TempFolder endPadded, mixed;
  MakeDenoiserNets(endPadded, R"({"nets":"streaming","nb_erb":8,"nb_df":6,"conv_ch":4,"end_pad":true})");
  // This net has no single node to blame, so only comparing streamed with whole-sequence output
  // reveals it. Creation therefore has to run the model, not just inspect its nodes.
  MakeDenoiserNets(mixed, R"({"nets":"streaming","nb_erb":8,"nb_df":6,"conv_ch":4,"mix_time":true})");
  struct Case {
    const char* name;
    std::string bytes;
    StreamingNetwork::Layout layout;
    const char* expected;
  };
  // Built from a valid layout, so the extra name is the only thing that can be refused.
  StreamingNetwork::Layout missingOutput = EncoderLayout(1);
  missingOutput.outputs.push_back("nothing");
  const Case cases[] = {
      {"end padding", ReadWholeFile(endPadded / "enc.onnx"), EncoderLayout(1),
       "encoder network: node erb_conv0 (Conv) pads the end of time, which needs future frames"},
      {"frames mixed where no node check sees it", ReadWholeFile(mixed / "enc.onnx"), EncoderLayout(1),
       "encoder network: streamed output lsnr differs from the whole-sequence run"},
      {"empty model", "", EncoderLayout(1), "encoder network: the model is empty"},
      {"missing output", ReadWholeFile(*folder_ / "enc.onnx"), missingOutput,
       "encoder network: the model has no output nothing"},
      {"wrong input count", ReadWholeFile(*folder_ / "enc.onnx"), ErbDecoderLayout(1),
       "ERB decoder network: the model has 2 inputs, expected 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      StreamingNetwork::Create(c.bytes, c.layout);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "created";
    } catch (const DenoiserException& e) {
      // Only the beginning is compared; a message may go on with further detail.
      EXPECT_EQ(e.Message().substr(0, std::string(c.expected).size()), c.expected);
    }
  }
}

TEST_F(StreamingNetworkTest, ReductionNodesCombineTheChannelsGains) {
  struct Case {
    MaskReduction reduction;
    TempFolder* folder;
    int64_t channels;
    const char* output;
  };
  // The array is filled when the test runs, after the suite's set-up, so the folder pointers are
  // already set.
  const Case cases[] = {
      {MaskReduction::Max, folder_, 1, "reduce_mask_max"},
      {MaskReduction::Max, channels2_, 2, "reduce_mask_max"},
      {MaskReduction::Mean, channels2_, 2, "reduce_mask_div_ch"},
      {MaskReduction::None, channels2_, 2, "m"},
  };
  constexpr int64_t kFrames = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output + std::to_string(c.channels));
    const std::string bytes = ReadWholeFile(*c.folder / "erb_dec.onnx");
    StreamingNetwork::Layout layout = ErbDecoderLayout(c.channels);
    const auto inputs = Noise(layout, kFrames, 5);
    // Taken before the layout gets its reduction, so the expected values can be worked out from
    // the separate gains of each channel.
    const auto whole = StreamingNetwork::RunWholeSequence(bytes, layout, Pointers(inputs));  // [C, 1, S, 8]
    layout.reduction = c.reduction;
    layout.channels = static_cast<size_t>(c.channels);
    auto network = StreamingNetwork::Create(bytes, layout);
    ASSERT_EQ(network->OutputNames(), std::vector<std::string>{c.output});
    const auto streamed = StreamingNetworkStream(*network, layout, inputs, kFrames);
    // Max and Mean fold the channels into one row; None keeps a row per channel.
    const int64_t rows = c.reduction == MaskReduction::None ? c.channels : 1;
    for (int64_t f = 0; f < kFrames; ++f) {
      const FloatTensor m = Frame(whole[0], 2, f);
      ASSERT_EQ(streamed[f][0].shape, (std::vector<int64_t>{rows, 1, 1, 8}));
      for (int64_t r = 0; r < rows; ++r)
        for (size_t b = 0; b < 8; ++b) {
          // Channel r starts at r * 8, as a single frame has shape [C, 1, 1, 8]. Gains of 0.2 and
          // 0.6 in one band should give 0.6 for Max and 0.4 for Mean, while None keeps both.
          float expected = m.data[r * 8 + b];
          // With one channel m holds just 8 values, so reading m.data[8 + b] would run past the
          // end.
          if (c.reduction == MaskReduction::Max && c.channels == 2) expected = std::max(m.data[b], m.data[8 + b]);
          if (c.reduction == MaskReduction::Mean) expected = (m.data[b] + m.data[8 + b]) * 0.5f;
          ASSERT_NEAR(streamed[f][0].data[r * 8 + b], expected, 1e-6) << "frame " << f << " band " << b;
        }
    }
  }
}
