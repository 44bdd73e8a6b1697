#include "Audio/AudioNode/AudioNodeSpeed.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <rapidjson/document.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Base/ValueJson.h"

namespace {

// Subnormal numbers as the calling thread reads and writes them (a new thread inherits its
// creator's floating-point modes).
void ExpectSubnormalsKept() {
  // Bit for bit: with denormals-are-zero on, a subnormal compares equal to zero.
  EXPECT_EQ(std::bit_cast<uint32_t>(std::strtof("1e-40", nullptr)), std::bit_cast<uint32_t>(1e-40f));
  for (double value : {-std::numeric_limits<double>::denorm_min(), -1e-310, 1e-310}) {
    SCOPED_TRACE(value);
    const std::string text = CompactJsonText(rapidjson::Value(value));
    rapidjson::Document read;
    read.Parse(text.c_str());
    ASSERT_TRUE(read.IsDouble()) << text;
    EXPECT_EQ(std::bit_cast<uint64_t>(read.GetDouble()), std::bit_cast<uint64_t>(value)) << text;
  }
}

#if defined(__SSE__)
// The floating-point modes the process had when its initialisers ran, SoundTouch's load among
// them: a test that ran earlier may have changed the main thread's since.
const unsigned int kModesAtStart = _mm_getcsr();
#endif

// Debian's SoundTouch turns on flush-to-zero and denormals-are-zero for the whole process as it
// loads; a negative subnormal lost its sign on the way through JSON. The thread that stretches
// audio has its own modes back after each call. Checked on a thread that starts with the modes
// the process started with, so that a test run before this one cannot hide the fault.
TEST(AudioNodeSpeed, SoundTouchLeavesSubnormalNumbersAlone) {
  void* loaded = dlopen("libSoundTouch.so.1", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(loaded, nullptr) << "SoundTouch is not loaded";
  dlclose(loaded);
  std::thread([] {
#if defined(__SSE__)
    _mm_setcsr(kModesAtStart);
#endif
    ExpectSubnormalsKept();
    std::thread([] { ExpectSubnormalsKept(); }).join();

    AudioNodeSpeed speed;
    ASSERT_TRUE(speed.init(2, 48000));
    speed.setSpeed(1.5);
    std::vector<float> samples(2 * 4800);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 1e-30f * static_cast<float>(std::sin(0.05 * static_cast<double>(i / 2)));
    ASSERT_TRUE(speed.putSamples(samples.data(), 4800));
    ASSERT_TRUE(speed.flush());
    EXPECT_GT(speed.numSamples(), 0);
    ExpectSubnormalsKept();
  }).join();
}


constexpr int kWorkRate = 48000;
constexpr int kWorkChannels = 2;

// A quiet 220 Hz tone (a little louder on the right) with 1 ms clicks every kClickSpacing s from
// 0.25 s: a spacing that is no multiple of SoundTouch's blocks puts each click at another place
// in its block.
constexpr double kClickSpacing = 0.4817;
constexpr double kToneLevel = 0.05;
std::vector<float> ToneWithClicks(double seconds, bool clicks) {
  const auto frames = static_cast<size_t>(seconds * kWorkRate);
  std::vector<float> sound(frames * kWorkChannels);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kWorkRate;
    double x = kToneLevel * std::sin(2 * M_PI * 220 * t);
    if (clicks && t >= 0.25 && std::fmod(t - 0.25, kClickSpacing) < 0.001) x += 0.8;
    sound[i * kWorkChannels] = static_cast<float>(x);
    sound[i * kWorkChannels + 1] = static_cast<float>(1.1 * x);
  }
  return sound;
}

// sound through the tempo node at speed, put in chunk frames at a time.
std::vector<float> Stretched(const std::vector<float>& sound, double speed, size_t chunk) {
  AudioNodeSpeed node;
  EXPECT_TRUE(node.init(kWorkChannels, kWorkRate));
  node.setSpeed(speed);
  std::vector<float> out;
  auto take = [&] {
    const int ready = node.numSamples();
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(ready) * kWorkChannels);
    EXPECT_EQ(node.receiveSamples(out.data() + at, ready), ready);
  };
  const size_t frames = sound.size() / kWorkChannels;
  for (size_t at = 0; at < frames; at += chunk) {
    EXPECT_TRUE(node.putSamples(&sound[at * kWorkChannels], static_cast<int>(std::min(chunk, frames - at))));
    take();
  }
  EXPECT_TRUE(node.flush());
  take();
  return out;
}

// Slowed two and four times, each click comes out once, whole, where its time over the speed
// puts it: nothing of it is left elsewhere (SoundTouch's overlapping blocks made two to four
// copies of it, up to 10 ms apart). The sound is as long as the source over the speed to the
// sample, and the same however the input is divided.
TEST(AudioNodeSpeed, EachClickComesOnceAtItsOwnTime) {
  const double seconds = 3.0;
  const std::vector<float> sound = ToneWithClicks(seconds, true);
  for (const double ratio : {2.0, 4.0, 0.5}) {
    SCOPED_TRACE(ratio);
    const std::vector<float> out = Stretched(sound, 1.0 / ratio, 4096);
    EXPECT_GE(out.size() / kWorkChannels, static_cast<size_t>(std::lround(seconds * kWorkRate * ratio)));
    EXPECT_EQ(Stretched(sound, 1.0 / ratio, 997), out) << "divided otherwise, the input gave other output";
    EXPECT_EQ(Stretched(sound, 1.0 / ratio, sound.size()), out) << "put in at once, the input gave other output";
    int clicks = 0;
    for (double source = 0.25; (source + 0.1) * ratio < seconds * ratio; source += kClickSpacing, ++clicks) {
      SCOPED_TRACE(source);
      const double centre = (source + 0.0005) * ratio * kWorkRate;
      // Where the click's samples lie, anywhere within 80 ms of its place.
      double first = 1e18, last = -1e18, moment = 0, weight = 0;
      for (auto i = static_cast<long>(centre - 0.08 * kWorkRate); i < static_cast<long>(centre + 0.08 * kWorkRate); ++i) {
        const double level = std::fabs(out[static_cast<size_t>(i) * kWorkChannels]) - 0.3;
        if (level <= 0) continue;
        first = std::min(first, static_cast<double>(i));
        last = std::max(last, static_cast<double>(i));
        moment += level * static_cast<double>(i);
        weight += level;
      }
      ASSERT_GT(weight, 0) << "the click is lost";
      EXPECT_NEAR((moment / weight - centre) / kWorkRate * 1000.0, 0.0, 0.1) << "ms from its place";
      EXPECT_LE((last - first) / kWorkRate * 1000.0, 1.0) << "ms over which the click is spread";
    }
    EXPECT_GE(clicks, 5);
  }
}


// A steady tone keeps its level and pitch through the stretch, clicks or none: between the
// clicks' copies, in 10 ms windows, the tone's level stays within 1 dB of the source's and the
// crossings of each 100 ms give its frequency within 1 %; the joins into and out of the copies
// are matched as SoundTouch's own joins are, where a crossfade at a chance place would dip.
TEST(AudioNodeSpeed, AToneKeepsItsLevelAndPitchThroughTheStretch) {
  const double seconds = 3.0;
  const int window = kWorkRate / 100;
  for (const bool clicks : {false, true}) {
    const std::vector<float> sound = ToneWithClicks(seconds, clicks);
    for (const double ratio : {2.0, 4.0, 0.5}) {
      SCOPED_TRACE(std::string(clicks ? "clicks, " : "no clicks, ") + std::to_string(ratio));
      const std::vector<float> out = Stretched(sound, 1.0 / ratio, 4096);
      // What the reader takes: the source's length over the speed.
      const auto frames = static_cast<size_t>(std::lround(seconds * kWorkRate * ratio));
      ASSERT_GE(out.size() / kWorkChannels, frames);
      auto nearClick = [&](size_t from, size_t to) {
        if (!clicks) return false;
        for (double source = 0.25; source < seconds; source += kClickSpacing) {
          const double at = (source + 0.0005) * ratio * kWorkRate;
          if (static_cast<double>(to) > at - 0.01 * kWorkRate && static_cast<double>(from) < at + 0.01 * kWorkRate) return true;
        }
        return false;
      };
      double lowest = 1e9, highest = -1e9;
      // The first and last 50 ms hold SoundTouch's start and end.
      for (size_t from = kWorkRate / 20; from + window < frames - kWorkRate / 20; from += window / 2) {
        if (nearClick(from, from + window)) continue;
        double sum = 0;
        for (size_t i = from; i < from + window; ++i) sum += out[i * kWorkChannels] * out[i * kWorkChannels];
        const double db = 10 * std::log10(sum / window / (kToneLevel * kToneLevel / 2));
        lowest = std::min(lowest, db), highest = std::max(highest, db);
      }
      double slowest = 1e9, fastest = -1e9;
      const size_t span = kWorkRate / 10;
      for (size_t from = kWorkRate / 20; from + span < frames - kWorkRate / 20; from += span) {
        if (nearClick(from, from + span)) continue;
        // The median period between rising zero crossings (placed between samples): a splice
        // that cuts out or repeats whole periods changes their count, not the tone's pitch.
        std::vector<double> periods;
        double last = -1;
        for (size_t i = from + 1; i < from + span; ++i) {
          const double x0 = out[(i - 1) * kWorkChannels], x1 = out[i * kWorkChannels];
          if (x0 >= 0 || x1 < 0) continue;
          const double at = static_cast<double>(i - 1) + x0 / (x0 - x1);
          if (last >= 0) periods.push_back(at - last);
          last = at;
        }
        ASSERT_GT(periods.size(), 10u);
        std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
        const double hz = kWorkRate / periods[periods.size() / 2];
        slowest = std::min(slowest, hz), fastest = std::max(fastest, hz);
      }
      std::printf("[ measured ] %s, slowed %gx: tone %+.2f to %+.2f dB, %.1f to %.1f Hz\n",
                  clicks ? "clicks" : "no clicks", ratio, lowest, highest, slowest, fastest);
      EXPECT_GT(lowest, -1.0);
      EXPECT_LT(highest, 1.0);
      EXPECT_NEAR(slowest, 220, 2.2);
      EXPECT_NEAR(fastest, 220, 2.2);
    }
  }
}


// Between the onsets the sound keeps its time as well: SoundTouch takes its output from a little
// ahead of the input's time, which the stretch after each copy makes up, so the noise a click
// stands on comes where the speed puts it, on the mean within 3 ms (as a sound without onsets
// does), not 10 to 60 ms early.
TEST(AudioNodeSpeed, TheSoundBetweenTheOnsetsKeepsItsTime) {
  const double seconds = 3.0;
  std::vector<float> sound = ToneWithClicks(seconds, true);
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  for (size_t i = 0; i < sound.size(); i += kWorkChannels) sound[i] = sound[i + 1] = sound[i] + noise(random);
  const int window = kWorkRate / 500, reach = kWorkRate / 50;
  for (const double ratio : {2.0, 4.0}) {
    SCOPED_TRACE(ratio);
    const std::vector<float> out = Stretched(sound, 1.0 / ratio, 4096);
    double sum = 0;
    int matched = 0;
    for (double click = 0.25; click + kClickSpacing < seconds; click += kClickSpacing) {
      // The middle of the stretch between two clicks, 20 ms windows apart.
      for (double t = click + 0.1; t < click + kClickSpacing - 0.1; t += 0.02) {
        const auto at = static_cast<size_t>(std::lround(t * ratio * kWorkRate));
        const auto nominal = static_cast<long>(std::lround(t * kWorkRate));
        double best = -1;
        long bestLag = 0;
        for (long lag = -reach; lag <= reach; ++lag) {
          double product = 0, a = 0, b = 0;
          for (int k = 0; k < window; ++k) {
            const double x = out[(at + k) * kWorkChannels], y = sound[static_cast<size_t>(nominal + lag + k) * kWorkChannels];
            product += x * y, a += x * x, b += y * y;
          }
          const double match = product / std::sqrt(a * b + 1e-20);
          if (match > best) best = match, bestLag = lag;
        }
        if (best < 0.9) continue;  // a window across one of SoundTouch's joins
        sum += static_cast<double>(bestLag) * ratio / kWorkRate * 1000.0;
        ++matched;
      }
    }
    ASSERT_GT(matched, 50);
    std::printf("[ measured ] slowed %gx: the sound between the clicks %+.2f ms from its place\n", ratio, sum / matched);
    EXPECT_NEAR(sum / matched, 0.0, 3.0) << "ms from its place, on the mean";
  }
}

}  // namespace
