#include "Audio/Denoiser/DeepFilterNet/deep_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Audio/Denoiser/DeepFilterNet/DenoiserLog.h"
#include "DenoiserNets.h"

namespace {

constexpr size_t kHop = 480;
constexpr size_t kDelay = 1440;  // (fft_size - hop_size) + conv_lookahead * hop_size

// One second of a 440 Hz sine plus white noise at 48 kHz, made by ffmpeg once per process.
const std::vector<float>& SinePlusNoise() {
  static const std::vector<float> samples = [] {
    TempFolder folder;
    const std::string raw = folder / "sn.raw";
    const std::string command =
        "ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -f lavfi -i "
        "anoisesrc=color=white:amplitude=0.1:sample_rate=48000:duration=1:seed=1 -filter_complex "
        "amix=inputs=2:normalize=0 -f f32le -ac 1 -y '" + raw + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string bytes = ReadWholeFile(raw);
    std::vector<float> s(bytes.size() / sizeof(float));
    std::memcpy(s.data(), bytes.data(), s.size() * sizeof(float));
    return s;
  }();
  return samples;
}

struct StateCloser {
  void operator()(DenoiserState* st) const { df_free(st); }
};
using StatePtr = std::unique_ptr<DenoiserState, StateCloser>;

StatePtr Create(const std::string& options, float limit, const char* level = nullptr) {
  return StatePtr(df_create(DenoiserArchive(options).c_str(), limit, level));
}

}  // namespace

TEST(DeepFilter, OutputIsTheInputDelayedAndScaledByTheNets) {
  struct Case {
    const char* options;
    float limit;
    float scale;
    float lsnr;
  };
  const Case cases[] = {
      {"{}", 100, 1.0f, 10},                                   // gains 1, coefficient 1 at tap 2
      {R"({"lsnr":40})", 100, 1.0f, 40},                       // no stage runs
      {R"({"gain":0.5,"coef":0.5})", 100, 0.5f, 10},
      {R"({"gain":0.5,"coef":0.5})", 6, 0.7505936f, 10},       // half, mixed with 0.501 of the input
      {R"({"lsnr":-20})", -100, 0.0f, -20},                    // zero gains
  };
  const std::vector<float>& input = SinePlusNoise();
  ASSERT_EQ(input.size(), 48000u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " limit " + std::to_string(c.limit));
    StatePtr st = Create(c.options, c.limit);
    ASSERT_TRUE(st);
    ASSERT_EQ(df_get_frame_length(st.get()), kHop);
    std::vector<float> buffer = input;
    for (size_t f = 0; f < buffer.size() / kHop; ++f)
      ASSERT_FLOAT_EQ(df_process_frame(st.get(), &buffer[f * kHop], &buffer[f * kHop]), c.lsnr);  // in place
    for (size_t n = 0; n < buffer.size(); ++n) {
      const float expected = n < kDelay ? 0.0f : c.scale * input[n - kDelay];
      ASSERT_NEAR(buffer[n], expected, 1e-5) << n;
    }
  }
}

TEST(DeepFilter, PostFilterOnlyTouchesFramesInTheLsnrWindow) {
  const std::vector<float>& input = SinePlusNoise();
  auto run = [&](const std::string& options, float beta) {
    StatePtr st = Create(options, 100);
    df_set_post_filter_beta(st.get(), beta);
    std::vector<float> buffer(input.begin(), input.begin() + 20 * kHop);
    for (size_t f = 0; f < 20; ++f) df_process_frame(st.get(), &buffer[f * kHop], &buffer[f * kHop]);
    return buffer;
  };
  // lsnr 40: no stage runs and the post-filter stays out.
  EXPECT_EQ(run(R"({"lsnr":40})", 0.02f), run(R"({"lsnr":40})", 0.0f));
  // lsnr 10 with half gains: the post-filter attenuates further.
  const auto plain = run(R"({"gain":0.5,"coef":0.5})", 0.0f);
  const auto filtered = run(R"({"gain":0.5,"coef":0.5})", 0.02f);
  double plainEnergy = 0, filteredEnergy = 0;
  for (size_t n = kDelay; n < plain.size(); ++n) {
    plainEnergy += plain[n] * plain[n];
    filteredEnergy += filtered[n] * filtered[n];
  }
  EXPECT_LT(filteredEnergy, plainEnergy * 0.99);
  // Turned off again with a negative beta.
  EXPECT_EQ(run(R"({"gain":0.5,"coef":0.5})", -0.5f), plain);
}

TEST(DeepFilter, SilentFramesShortCutOnceTheCountPassesFive) {
  const std::vector<float>& input = SinePlusNoise();
  const std::vector<float> silence(kHop, 0.0f);
  std::vector<float> out(kHop, 1.0f);
  struct Case {
    const char* options;
    float limit;
    size_t signalFirst;                // frames with signal before the silent run
    std::vector<float> silentReturns;  // for consecutive silent frames
    float signalReturn;
  };
  const Case cases[] = {
      // No gains: each silent frame counts twice (2, 4, 6), the fourth is short-cut.
      {R"({"lsnr":40})", 100, 0, {40, 40, 40, -15, -15}, 40},
      // A clean signal frame leaves the count at 1, so the third is short-cut.
      {R"({"lsnr":40})", 100, 3, {40, 40, -15}, 40},
      // Gains (zero ones too) reset the count: never short-cut.
      {"{}", 100, 3, {10, 10, 10, 10, 10, 10, 10, 10}, 10},
      {R"({"lsnr":-20})", 100, 3, {-20, -20, -20, -20, -20, -20, -20}, -20},
      // Pass-through: the input, undelayed, with 35, until the sixth silent frame.
      {"{}", 0.005f, 3, {35, 35, 35, 35, 35, -15, -15}, 35},
      {"{}", -0.005f, 3, {35, 35, 35, 35, 35, -15}, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " limit " + std::to_string(c.limit) + " after " +
                 std::to_string(c.signalFirst));
    StatePtr st = Create(c.options, c.limit);
    ASSERT_TRUE(st);
    for (size_t f = 0; f < c.signalFirst; ++f) {
      EXPECT_FLOAT_EQ(df_process_frame(st.get(), const_cast<float*>(&input[f * kHop]), out.data()), c.signalReturn);
      if (c.signalReturn == 35) {
        for (size_t n = 0; n < kHop; ++n) ASSERT_EQ(out[n], input[f * kHop + n]);
      }
    }
    for (size_t i = 0; i < c.silentReturns.size(); ++i) {
      std::fill(out.begin(), out.end(), 1.0f);
      EXPECT_FLOAT_EQ(df_process_frame(st.get(), const_cast<float*>(silence.data()), out.data()), c.silentReturns[i])
          << "silent frame " << i + 1;
      if (c.silentReturns[i] == -15 || c.signalReturn == 35) {
        for (float v : out) ASSERT_EQ(v, 0.0f);
      }
    }
    EXPECT_FLOAT_EQ(df_process_frame(st.get(), const_cast<float*>(&input[3 * kHop]), out.data()), c.signalReturn);
  }
}

TEST(DeepFilter, RawFrameHandsOutGainsAndOrderMajorCoefficients) {
  std::vector<float> spectrum(481 * 2, 0.25f);
  std::vector<float> gains(32, -1.0f), coefs(5 * 96 * 2, -1.0f);
  {
    StatePtr st = Create("{}", 100);
    ASSERT_TRUE(st);
    float* g = gains.data();
    float* c = coefs.data();
    EXPECT_FLOAT_EQ(df_process_frame_raw(st.get(), spectrum.data(), &g, &c), 10.0f);
    ASSERT_EQ(g, gains.data());
    ASSERT_EQ(c, coefs.data());
    for (float v : gains) EXPECT_FLOAT_EQ(v, 1.0f);
    for (size_t k = 0; k < 5; ++k)
      for (size_t f = 0; f < 96; ++f) {
        ASSERT_FLOAT_EQ(coefs[(k * 96 + f) * 2], k == 2 ? 1.0f : 0.0f) << k << " " << f;
        ASSERT_FLOAT_EQ(coefs[(k * 96 + f) * 2 + 1], 0.0f);
      }
  }
  StatePtr clean = Create(R"({"lsnr":40})", 100);
  float* g = gains.data();
  float* c = coefs.data();
  EXPECT_FLOAT_EQ(df_process_frame_raw(clean.get(), spectrum.data(), &g, &c), 40.0f);
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(c, nullptr);
}

TEST(DeepFilter, CreationFailuresAndFailedFramesComeOutSilent) {
  EXPECT_EQ(df_create("/nonexistent/model.tar.gz", 100, nullptr), nullptr);
  EXPECT_EQ(df_create("\xff\xfe.tar.gz", 100, nullptr), nullptr);
  EXPECT_EQ(df_create(DenoiserArchive("{}").c_str(), 100, "OFF"), nullptr);
  EXPECT_EQ(df_create(DenoiserArchive("{}").c_str(), 100, "verbose"), nullptr);
  EXPECT_EQ(Create(R"({"model_type":"deepfilternet2"})", 100).get(), nullptr);

  // The configuration asks for six taps of nets that give five: every frame fails.
  StatePtr st = Create(R"({"config_extra":"[df]\ndf_order = 6\n"})", 100);
  ASSERT_TRUE(st);
  std::vector<float> frame(SinePlusNoise().begin(), SinePlusNoise().begin() + kHop);
  EXPECT_FLOAT_EQ(df_process_frame(st.get(), frame.data(), frame.data()), -15.0f);
  for (float v : frame) ASSERT_EQ(v, 0.0f);
}

// The process-wide logger is installed once, so every check of the queue sits in this one test.
TEST(DeepFilter, LogQueueDrainsDfRecordsOnly) {
  StatePtr quiet = Create("{}", 100);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(df_next_log_msg(quiet.get()), nullptr);

  StatePtr first = Create("{}", 100, "info");
  ASSERT_TRUE(first);
  auto drain = [](DenoiserState* st) {
    char* text = df_next_log_msg(st);
    if (text == nullptr) return std::string("<null>");
    std::string line = text;
    df_free_log_msg(text);
    return line;
  };
  EXPECT_EQ(drain(first.get()), "<null>");
  DenoiserLog::Write({DenoiserLogLevel::Info, "df::x", "df::reexport_dataset_modules::x", 7, "loaded"});
  DenoiserLog::Write({DenoiserLogLevel::Warn, "df::y", std::nullopt, std::nullopt, "careful"});
  DenoiserLog::Write({DenoiserLogLevel::Debug, "df::x", "df::x", 8, "too chatty"});
  DenoiserLog::Write({DenoiserLogLevel::Error, "other::module", "other::module", 9, "not ours"});
  df_set_post_filter_beta(first.get(), -0.5f);  // the runtime's own warning is not queued
  df_set_atten_lim(first.get(), 0.001f);
  EXPECT_EQ(drain(first.get()), "df:x:7 | INFO | loaded");
  EXPECT_EQ(drain(first.get()), "WARN | careful");
  EXPECT_EQ(drain(first.get()), "<null>");

  // A later state's logger is dropped: its queue is disconnected from the start.
  StatePtr second = Create("{}", 100, "TRACE");
  ASSERT_TRUE(second);
  testing::internal::CaptureStderr();
  EXPECT_EQ(drain(second.get()), "<null>");
  EXPECT_EQ(drain(second.get()), "<null>");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "DF logger disconnected unexpectetly!\nDF logger disconnected unexpectetly!\n");

  // Once the receiving state is gone, accepted records go to standard output.
  first.reset();
  testing::internal::CaptureStdout();
  DenoiserLog::Write({DenoiserLogLevel::Error, "df::z", "df::z", 1, "orphan"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "DfDataloader | ERROR | orphan\n");
}
