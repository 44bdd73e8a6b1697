/*
 * Feeds AudioNodeDenoise with noise and tones and compares what comes out, sample for sample where
 * nothing should change. Samples go in through putSamples, wait until a whole 480-sample frame is
 * there, and are taken with receiveSamples; flush pushes out the remainder. The fixture points the
 * resource variable at an empty folder, so the DeepFilterNet types find no model and hand their
 * input through, while type 2 does alter it. The last test drives the two DeepFilterNet engines
 * directly.
 */
#include "Audio/Denoiser/AudioNodeDenoise.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Audio/Denoiser/AudioDenoiseEffectResource.h"
#include "Audio/Denoiser/DeepFilterNetDenoiseAudio.h"
#include "AudioTestUtil.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"
#include "support/TempFolder.h"

namespace {

const TimeKey kAudioNodeDenoiseZero(0.0);

// The application's resources point at an empty folder: no denoiser archives.
class AudioNodeDenoiseTest : public ::testing::Test {
 protected:
  // The old value is copied into a string before setenv, because setenv may invalidate the pointer
  // getenv returned. A separate flag tells a variable that was unset from one that was set but
  // empty.
  void SetUp() override {
    const char* old = std::getenv("ZENTIQ_RESOURCES_DIR");
    hadResources_ = old != nullptr;
    if (old) oldResources_ = old;
    setenv("ZENTIQ_RESOURCES_DIR", resources_.Path().c_str(), 1);
  }
  // The environment belongs to the whole process, so it is put back for the tests that run after
  // this one; a variable that was not there before is removed again.
  void TearDown() override {
    if (hadResources_) {
      setenv("ZENTIQ_RESOURCES_DIR", oldResources_.c_str(), 1);
    } else {
      unsetenv("ZENTIQ_RESOURCES_DIR");
    }
  }

  // Enable and type are dynamic settings, so they are given a value at time zero. Tests that keep
  // the returned effect can change a setting later, while the node is already using it.
  static std::shared_ptr<AudioDenoiseEffect> Effect(bool enable, int type) {
    auto effect = std::dynamic_pointer_cast<AudioDenoiseEffect>(
        std::make_shared<AudioDenoiseEffectResource>()->CreateEffect(
            BlockDuration::Create(TimeKey(10000.0), true, nullptr)));
    effect->GetEnableSetting()->SetValue(kAudioNodeDenoiseZero, enable);
    effect->GetTypeSetting()->SetValue(kAudioNodeDenoiseZero, type);
    return effect;
  }

  // The seed is fixed, so a run gets the same samples each time and two different seeds give
  // different signals.
  static std::vector<float> Noise(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> samples(count);
    for (auto& s : samples) s = uniform(generator);
    return samples;
  }

  // Mono float: put count samples starting at offset of input.
  static void PutMono(AudioNodeDenoise& node, const std::vector<float>& input, size_t offset, int count) {
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(input.data() + offset)};
    ASSERT_TRUE(node.putSamples(planes, count));
  }
  // Takes all that is ready, so the size of the result is itself a check on how many samples the
  // node let go.
  static std::vector<float> TakeMono(AudioNodeDenoise& node) {
    std::vector<float> out(node.numSamples());
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    EXPECT_EQ(node.receiveSamples(planes, static_cast<int>(out.size())), static_cast<int>(out.size()));
    return out;
  }

  TempFolder resources_;
  std::string oldResources_;
  bool hadResources_ = false;
};

const AudioParams kMono48k(AV_SAMPLE_FMT_FLT, 1, 48000);

TEST_F(AudioNodeDenoiseTest, PassesThroughUntilReadyAndWhileTheEffectIsOff) {
  struct Case {
    const char* name;
    bool createEngines;
    bool enable;
  };
  // Two separate reasons to pass through: an enabled effect without engines, and ready engines
  // with the effect off. In both, the 1000 samples come back unchanged at once, although 1000 is
  // no multiple of 480, and flush adds nothing.
  const Case cases[] = {{"no engines", false, true}, {"effect off", true, false}};
  const auto input = Noise(1000, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioNodeDenoise node;
    ASSERT_TRUE(node.init(kMono48k, c.createEngines, true));
    EXPECT_EQ(node.isReady(), c.createEngines);
    node.setEffect(Effect(c.enable, 2));
    PutMono(node, input, 0, 1000);
    EXPECT_EQ(TakeMono(node), input);
    EXPECT_TRUE(node.flush());
    EXPECT_EQ(node.numSamples(), 0);
  }
}

TEST_F(AudioNodeDenoiseTest, WithoutArchivesDeepFilterNetTypesPassWholeFramesAndFlushPadsTheRest) {
  struct Case {
    int type;
    int typeLogsPerFrame;
  };
  // Type 7 logs a line for each frame it is given, types 0 and 1 log none, so the multiplier turns
  // frame counts into expected log counts.
  const Case cases[] = {{0, 0}, {1, 0}, {7, 1}};
  const auto input = Noise(1480, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    AudioLogCapture log;
    AudioNodeDenoise node;
    ASSERT_TRUE(node.init(kMono48k, true, true));
    // Both archives are tried during init, before an effect has chosen a type, and each failure is
    // logged once. Init still succeeds.
    for (const char* archive : {"DeepFilterNet3_onnx.tar.gz", "DeepFilterNet3_ll_onnx.tar.gz"}) {
      EXPECT_EQ(log.Count("DeepFilterNetDenoiseAudio::init model fail " + resources_.Path() +
                          "/model/deep_filter_net3/" + archive),
                1);
    }
    node.setEffect(Effect(true, c.type));
    // Drops the lines from init so that the counts below cover just the frames processed from here
    // on.
    log.Clear();
    const std::string typeLine = "DenoiseAudioMaster::processFrame() denoiseType=" + std::to_string(c.type);
    // One sample short of a 480-sample frame, so nothing may come out yet.
    PutMono(node, input, 0, 479);
    EXPECT_EQ(node.numSamples(), 0);
    // The three warm-up frames went to the engine of the effect's type, not to a master
    // without one.
    EXPECT_EQ(log.Count("DenoiseAudioMaster::processFrame() denoiseType=-1"), 0);
    EXPECT_EQ(log.Count(typeLine), 3 * c.typeLogsPerFrame);
    PutMono(node, input, 479, 1);
    EXPECT_EQ(node.numSamples(), 480);
    PutMono(node, input, 480, 1000);  // 960 come out, 40 wait for a whole frame
    std::vector<float> out = TakeMono(node);
    ASSERT_EQ(out.size(), 1440u);
    EXPECT_EQ(out, std::vector<float>(input.begin(), input.begin() + 1440));
    // Three warm-up frames plus the three whole frames in 1480 samples make 6; the 40 samples left
    // over have not been processed.
    EXPECT_EQ(log.Count(typeLine), 6 * c.typeLogsPerFrame);

    // The 40 waiting samples are filled up with 440 zeros to make one last frame, and the padding
    // is handed out along with them.
    ASSERT_TRUE(node.flush());
    out = TakeMono(node);
    ASSERT_EQ(out.size(), 480u);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 40), std::vector<float>(input.begin() + 1440, input.end()));
    EXPECT_EQ(std::vector<float>(out.begin() + 40, out.end()), std::vector<float>(440, 0.0f));
  }
}

TEST_F(AudioNodeDenoiseTest, SwitchingOffPassesTheWaitingSamplesFirst) {
  AudioNodeDenoise node;
  ASSERT_TRUE(node.init(kMono48k, true, true));
  auto effect = Effect(true, 1);
  node.setEffect(effect);
  const auto input = Noise(300, 3);
  PutMono(node, input, 0, 200);
  EXPECT_EQ(node.numSamples(), 0);
  // 200 samples are waiting for a frame that will now never fill. The next put must release them
  // ahead of its own 100, or the output would lose samples or change their order.
  effect->GetEnableSetting()->SetValue(kAudioNodeDenoiseZero, false);
  PutMono(node, input, 200, 100);
  EXPECT_EQ(TakeMono(node), input);
}

TEST_F(AudioNodeDenoiseTest, ChannelsBeyondTheEighthPassThroughWithOneWarning) {
  AudioLogCapture log;
  const int channels = 9;
  // Ten whole frames of 480, so flushing adds no padding and the output count equals the input
  // count.
  const int count = 4800;
  const AudioParams params(AV_SAMPLE_FMT_FLTP, channels, 48000);
  AudioNodeDenoise node;
  ASSERT_TRUE(node.init(params, true, true));
  ASSERT_TRUE(node.init(params, true, true));  // a second init warns no more
  node.setEffect(Effect(true, 2));
  std::vector<std::vector<float>> input;
  std::vector<const uint8_t*> in;
  for (int c = 0; c < channels; ++c) {
    // Each channel gets its own seed, so swapped planes would show up in the comparison.
    input.push_back(Noise(count, 10 + c));
    // The pointer stays good while input grows: the inner vectors are moved, and a moved vector
    // keeps its heap buffer.
    in.push_back(reinterpret_cast<const uint8_t*>(input.back().data()));
  }
  ASSERT_TRUE(node.putSamples(in.data(), count));
  ASSERT_TRUE(node.flush());
  ASSERT_EQ(node.numSamples(), count);
  std::vector<std::vector<float>> output(channels, std::vector<float>(count));
  std::vector<uint8_t*> out;
  for (auto& plane : output) out.push_back(reinterpret_cast<uint8_t*>(plane.data()));
  ASSERT_EQ(node.receiveSamples(out.data(), count), count);
  EXPECT_EQ(output[8], input[8]) << "delayed like the denoised channels, then brought back in step";
  for (int c = 0; c < 8; ++c) EXPECT_NE(output[c], input[c]) << c;
  int warnings = 0;
  for (const auto& line : log.Lines()) warnings += line.find("beyond 8") != std::string::npos ? 1 : 0;
  EXPECT_EQ(warnings, 1);
}

TEST_F(AudioNodeDenoiseTest, OtherRatesAreDenoisedAt48kAndComeBackInTheirOwnFormat) {
  const AudioParams params(AV_SAMPLE_FMT_S16, 2, 44100);
  AudioNodeDenoise node;
  ASSERT_TRUE(node.init(params, true, true));
  node.setEffect(Effect(true, 2));
  const int total = 44100;
  std::vector<int16_t> input(2 * total);
  for (int i = 0; i < total; ++i) {
    input[2 * i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
    // Right is the exact negative of left, which lets the output be checked for channel mixing
    // without knowing what the denoiser does to the tone.
    input[2 * i + 1] = static_cast<int16_t>(-input[2 * i]);
  }
  // Blocks of 1000 fit neither the 480-sample frame nor the total: 44 full blocks are followed by
  // one of 100.
  for (int start = 0; start < total; start += 1000) {
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(input.data() + 2 * start)};
    ASSERT_TRUE(node.putSamples(planes, std::min(1000, total - start)));
  }
  ASSERT_TRUE(node.flush());
  // Everything given comes back, plus at most the padding of the last frame.
  EXPECT_GE(node.numSamples(), total - 2);
  // A 480-sample frame at 48000 Hz is 441 samples at 44100 Hz, the most that padding can add. The
  // 2 allows for rounding in the rate conversion.
  EXPECT_LE(node.numSamples(), total + 441 + 2);
  std::vector<int16_t> out(2 * node.numSamples());
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
  const int got = node.receiveSamples(planes, node.numSamples());
  // Stereo kept apart: the two channels stay opposite.
  double energy = 0.0;
  for (int i = 0; i < got; ++i) {
    EXPECT_NEAR(out[2 * i], -out[2 * i + 1], 2) << i;
    energy += double(out[2 * i]) * out[2 * i];
  }
  // Silence would also pass the opposite-channels check, so some energy has to be left.
  EXPECT_GT(energy, 0.0);
}

TEST_F(AudioNodeDenoiseTest, DeepFilterNetEnginesFailInitWithoutALoadableArchive) {
  AudioLogCapture log;
  DeepFilterNetDenoiseAudio full;
  DeepFilterNetLLDenoiseAudio lowLatency;
  EXPECT_EQ(full.modelPath(), resources_ / "model/deep_filter_net3/DeepFilterNet3_onnx.tar.gz");
  EXPECT_EQ(lowLatency.modelPath(), resources_ / "model/deep_filter_net3/DeepFilterNet3_ll_onnx.tar.gz");
  EXPECT_FALSE(full.init());
  EXPECT_EQ(log.Count("DeepFilterNetDenoiseAudio::init model fail " + full.modelPath()), 1);

  // An archive that is no model: the runtime refuses it.
  std::filesystem::create_directories(resources_ / "model/deep_filter_net3");
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // init opens the file.
  std::ofstream(lowLatency.modelPath()) << "not a model";
  EXPECT_FALSE(lowLatency.init());
  // With a file in place the failure comes one stage later and logs a different line from that of
  // a missing archive.
  EXPECT_EQ(log.Count("DeepFilterNetDenoiseAudio::init df_create fail " + lowLatency.modelPath()), 1);
  std::vector<float> frame(kDenoiseFrameSamples, 0.25f);
  lowLatency.setLimit(6.0f);
  // An engine whose init failed leaves the frame as it was, yet still remembers the limit set on
  // it.
  lowLatency.processFrame(frame.data());
  EXPECT_EQ(frame, std::vector<float>(kDenoiseFrameSamples, 0.25f));
  EXPECT_EQ(lowLatency.getLimit(), 6.0f);
}

}  // namespace
