/*
 * Pulls audio out of AudioNodeGraph in its two forms: an export graph that opens a file and a
 * player graph fed by an AudioTargetSource. Helpers collect the output and measure where the sound
 * ends, its pitch and its lag behind the source. A graph that has failed or run out still answers
 * with the requested number of samples, filled with silence, so the tests stop on isFailed and
 * tell a clean end from a failed set-up with isSourceEnded.
 */
#include "Audio/AudioNode/AudioNodeGraph.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <vector>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Audio/Denoiser/AudioDenoiseEffectResource.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "Player/AudioPlayer/AudioTargetSource.h"
#include "plugin_base/SimpleDynamicSetting.h"
#include "support/MediaFixtures.h"
#include "support/TempFolder.h"

namespace {

// Player-side frames: mono float at 44100 Hz, 1000 samples each, values 0.5.
class FrameTarget : public AudioTargetSource::Target {
 public:
  explicit FrameTarget(int frames) {
    for (int i = 0; i < frames; ++i) {
      AVFrame* frame = av_frame_alloc();
      // Format, sample count and channel layout must be set before av_frame_get_buffer, which
      // works out the buffer size from them.
      frame->format = AV_SAMPLE_FMT_FLT;
      frame->sample_rate = 44100;
      frame->nb_samples = 1000;
      av_channel_layout_default(&frame->ch_layout, 1);
      av_frame_get_buffer(frame, 0);
      for (int s = 0; s < 1000; ++s) reinterpret_cast<float*>(frame->data[0])[s] = 0.5f;
      auto media = FFmpegAudioFrame::Create(frame);
      // Each frame starts where the last one stopped, 1000 ticks of 1/44100 s later, so the stream
      // has no gaps.
      media->SetPts(Rational(1, 44100), i * 1000);
      frames_.push_back(media);
    }
  }
  std::shared_ptr<MediaFrame> PopFrame() override {
    if (frames_.empty()) return nullptr;
    auto frame = frames_.front();
    frames_.pop_front();
    return frame;
  }
  void Detach() override {}
  std::shared_ptr<AudioDenoiseEffect> GetDenoiseEffect() override { return nullptr; }

 private:
  std::deque<std::shared_ptr<MediaFrame>> frames_;
};

// Interleaved float stereo pulled from an export graph until it turns silent for good.
struct Pulled {
  std::vector<float> samples;  // interleaved stereo
  int64_t requested = 0;
};

Pulled PullExport(AudioNodeGraph& graph, int rate) {
  Pulled pulled;
  const int chunk = 1024;
  std::vector<float> buffer(chunk * 2);
  // The bound is about four seconds of output, 187 pulls at 48000 Hz. A graph that never reports
  // its end therefore stops the loop too, and the caller's check on isFailed catches it.
  for (int i = 0; i < rate * 4 / chunk && !graph.isFailed(); ++i) {
    uint8_t* plane = reinterpret_cast<uint8_t*>(buffer.data());
    EXPECT_EQ(graph.receiveSamples(&plane, chunk), chunk);
    pulled.samples.insert(pulled.samples.end(), buffer.begin(), buffer.end());
    pulled.requested += chunk;
  }
  return pulled;
}

// Index one past the last stereo frame with a sample above the noise floor.
int64_t SoundEnd(const std::vector<float>& samples) {
  // Walks back over interleaved values, so i / 2 is the stereo frame: a last loud value at index 7
  // lies in frame 3 and gives 4. Silence throughout gives 0.
  for (int64_t i = static_cast<int64_t>(samples.size()) - 1; i >= 0; --i)
    if (std::fabs(samples[i]) > 1e-3f) return i / 2 + 1;
  return 0;
}

// Frequency of the left channel by counting rising zero crossings over [begin, end).
double Frequency(const std::vector<float>& samples, int64_t begin, int64_t end, int rate) {
  int crossings = 0;
  // Starts one past begin because each step also looks at the frame before it. A sine rises
  // through zero once per cycle, so 440 crossings in 48000 frames at 48000 Hz mean 440 Hz.
  for (int64_t i = begin + 1; i < end; ++i)
    if (samples[2 * (i - 1)] < 0.0f && samples[2 * i] >= 0.0f) ++crossings;
  return crossings * static_cast<double>(rate) / (end - begin);
}

const AudioParams kStereoFloat48k(AV_SAMPLE_FMT_FLT, 2, 48000);

}  // namespace

TEST(AudioNodeGraph, ExportKeepsItsLastSamplesBeforeTheSilence) {
  // 2 s of a 440 Hz sine at 48000 Hz, read at 1 and 2 times the speed, to 48000 and 44100 Hz.
  struct Case {
    const char* name;
    float speed;
    int rate;
  };
  const Case cases[] = {{"same-rate", 1.0f, 48000}, {"resampled", 1.0f, 44100}, {"speed-2", 2.0f, 48000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioNodeGraph graph;
    ASSERT_TRUE(graph.init(MediaFixture("stereo.wav"), 0, 0.0, nullptr, AudioParams(AV_SAMPLE_FMT_FLT, 2, c.rate)));
    // The speed is set after init and before the first pull, so it holds for the whole export.
    graph.setSpeed(c.speed);
    Pulled pulled = PullExport(graph, c.rate);
    ASSERT_TRUE(graph.isFailed()) << "the export ends in silence";
    EXPECT_TRUE(graph.isSourceEnded()) << "at the source's clean end";
    // Two seconds of source give 88200 samples at 44100 Hz, and 48000 at 48000 Hz when played
    // twice as fast.
    const int64_t expected = static_cast<int64_t>(2 * c.rate / c.speed);
    // The sine crosses zero near its last sample; a few samples' slack, no more.
    EXPECT_NEAR(SoundEnd(pulled.samples), expected, c.speed == 1.0f ? 8 : 0.01 * expected);
    // Measures the middle half, away from the start and the end. Speeding up by plain resampling
    // would give 880 Hz at speed 2, far outside the 2 percent allowed.
    EXPECT_NEAR(Frequency(pulled.samples, expected / 4, expected * 3 / 4, c.rate), 440.0, 440.0 * 0.02)
        << "tempo changes, pitch stays";
  }
}

// The lag of b behind a (in samples, within +-range) at which the two correlate best.
int BestLag(const std::vector<float>& a, const std::vector<float>& b, int range) {
  int best = 0;
  double bestScore = -1e300;
  // A positive lag means b is late, since a[i] is set against b[i + lag].
  for (int lag = -range; lag <= range; ++lag) {
    double score = 0.0;
    // Keeping range samples clear at both ends holds i + lag inside b for each lag, and every lag
    // sums over the same positions, so the scores can be compared.
    for (size_t i = static_cast<size_t>(range); i + range < a.size() && i + range < b.size(); ++i)
      score += double(a[i]) * b[i + lag];
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

// Denoised audio keeps the time of its source: the engine's own delay is taken out.
TEST(AudioNodeGraph, DenoisedExportAudioIsNotLate) {
  // Rising tone bursts of 100 ms every 250 ms: speech-like, so the denoiser lets them through.
  const int rate = 48000;
  const int count = 2 * rate;
  std::vector<float> source(count, 0.0f);
  for (int i = 0; i < count; ++i) {
    const double t = std::fmod(static_cast<double>(i) / rate, 0.25);
    // The phase (300 + 9000 t) t gives a momentary frequency of 300 + 18000 t, which climbs from
    // 300 Hz to 2100 Hz in the 0.1 s of a burst. The bursts' changing pitch gives the correlation
    // a distinct peak.
    if (t < 0.1) source[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * (300.0 + 9000.0 * t) * t));
  }
  TempFolder folder;
  const std::string path = folder / "bursts.wav";
  {
    // The enclosing braces close the stream, so the file is complete before the graph opens it.
    std::ofstream wav(path, std::ios::binary);
    auto put32 = [&wav](uint32_t v) { wav.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&wav](uint16_t v) { wav.write(reinterpret_cast<const char*>(&v), 2); };
    wav << "RIFF";
    // The RIFF size leaves out the first 8 bytes: 36 bytes of remaining header plus 2 bytes for
    // each of the 96000 samples, 192036 in all.
    put32(36 + count * 2);
    wav << "WAVEfmt ";
    put32(16);  // PCM, mono, 16 bits
    put16(1);
    put16(1);
    put32(rate);
    // Bytes per second: one channel of 2-byte samples at 48000 Hz is 96000.
    put32(rate * 2);
    put16(2);
    put16(16);
    wav << "data";
    put32(count * 2);
    for (float v : source) put16(static_cast<uint16_t>(static_cast<int16_t>(std::lrint(v * 32767.0f))));
  }
  auto effect = std::dynamic_pointer_cast<AudioDenoiseEffect>(
      std::make_shared<AudioDenoiseEffectResource>()->CreateEffect(
          BlockDuration::Create(TimeKey(10000.0), true, nullptr)));
  effect->GetEnableSetting()->SetValue(TimeKey(0.0), true);
  effect->GetTypeSetting()->SetValue(TimeKey(0.0), 2);
  AudioNodeGraph graph;
  ASSERT_TRUE(graph.init(path, 0, 0.0, effect, kStereoFloat48k));
  Pulled pulled = PullExport(graph, rate);
  std::vector<float> left;
  // The graph puts out interleaved stereo while the source is mono, so one channel is picked out
  // for the comparison.
  for (size_t i = 0; i < pulled.samples.size(); i += 2) left.push_back(pulled.samples[i]);
  ASSERT_GE(left.size(), static_cast<size_t>(count));
  // The search covers 1500 samples either way, about 31 ms at 48000 Hz.
  EXPECT_EQ(BestLag(source, left, 1500), 0);
}

TEST(AudioNodeGraph, FailedGraphAnswersWithSilenceAndCountsIt) {
  AudioNodeGraph graph;
  EXPECT_FALSE(graph.init(MediaFixture("h264.mp4"), 0, 0.0, nullptr, kStereoFloat48k)) << "stream 0 is video";
  // Filled with ones, so zeros in it later prove that the graph wrote the silence itself.
  std::vector<float> buffer(2 * 512, 1.0f);
  uint8_t* plane = reinterpret_cast<uint8_t*>(buffer.data());
  EXPECT_EQ(graph.receiveSamples(&plane, 0), 0);
  EXPECT_EQ(buffer[0], 1.0f) << "a request of 0 touches nothing";
  EXPECT_EQ(graph.receiveSamples(&plane, 512), 512);
  EXPECT_EQ(buffer[0], 0.0f);
  EXPECT_EQ(buffer[1023], 0.0f);
  EXPECT_EQ(graph.receiveSamples(&plane, 300), 300);
  // Silence counts as produced: 512 + 300, with nothing for the empty request.
  EXPECT_EQ(graph.producedSamples(), 812);
  EXPECT_FALSE(graph.isSourceEnded()) << "a failed set-up is no end of the source";
}

TEST(AudioNodeGraph, SpeedWithinToleranceOfOneLeavesTheTempoNodeOut) {
  AudioNodeGraph player;
  player.init(AudioTargetSource(std::make_shared<FrameTarget>(1), AudioParams(AV_SAMPLE_FMT_FLT, 1, 44100), 0.0),
              kStereoFloat48k);
  player.setSpeed(2.0f);
  EXPECT_FALSE(player.isSpeedEnabled()) << "the player form has no tempo node";

  AudioNodeGraph graph;
  ASSERT_TRUE(graph.init(MediaFixture("stereo.wav"), 0, 0.0, nullptr, kStereoFloat48k));
  // The speeds are applied in turn to one graph. 1.000001 still counts as normal speed and 1.001
  // does not; the last 1.0 shows that the tempo node goes away again after use.
  const std::pair<float, bool> cases[] = {{1.0f, false}, {1.000001f, false}, {1.001f, true}, {0.5f, true}, {1.0f, false}};
  for (auto [speed, enabled] : cases) {
    graph.setSpeed(speed);
    EXPECT_EQ(graph.isSpeedEnabled(), enabled) << speed;
  }
}

TEST(AudioNodeGraph, PlayerGraphUpmixesAndRecountsOnAnOutputChange) {
  AudioNodeGraph graph;
  // 60 frames hold 60000 samples, more than the 48000 pulled, so the source does not run dry and
  // the values checked are real audio.
  graph.init(AudioTargetSource(std::make_shared<FrameTarget>(60), AudioParams(AV_SAMPLE_FMT_FLT, 1, 44100), 0.0),
             AudioParams(AV_SAMPLE_FMT_S16P, 2, 44100));
  ASSERT_FALSE(graph.isFailed());
  std::vector<int16_t> left(48000), right(48000);
  uint8_t* planes[] = {reinterpret_cast<uint8_t*>(left.data()), reinterpret_cast<uint8_t*>(right.data())};
  EXPECT_EQ(graph.receiveSamples(planes, 48000), 48000);
  EXPECT_EQ(graph.producedSamples(), 48000);
  EXPECT_NEAR(left[40000], right[40000], 1) << "mono reaches both channels";
  EXPECT_GT(left[40000], 8000);

  graph.changeOutAudioParams(AudioParams(AV_SAMPLE_FMT_S16P, 2, 48000));
  // The count is restated at the new rate: 48000 * 48000 / 44100 is 52244.9, cut to 52244.
  EXPECT_EQ(graph.producedSamples(), 52244);
  EXPECT_FALSE(graph.isFailed());
}
