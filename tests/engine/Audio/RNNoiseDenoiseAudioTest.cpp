/*
 * Mixes a known tone with known noise, runs the mixture through the denoiser frame by frame in
 * place, and measures how much closer the result is to the tone alone. Because both parts are
 * generated separately, the signal-to-noise ratio can be computed exactly before and after. A
 * second test covers an engine that was never initialised.
 */
#include "Audio/Denoiser/RNNoiseDenoiseAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/TempFolder.h"

namespace {

// A file that cannot be opened gives an empty vector, which the size checks in the test catch.
std::vector<float> ReadF32(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<float> samples;
  float value = 0.0f;
  while (file.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
  return samples;
}

// For ratios of power, hence 10 and not 20.
double Db(double ratio) { return 10.0 * std::log10(ratio); }

// A 440 Hz tone switched on and off every half second, in white noise about 8 dB below it;
// the noise the suppressor learns in the pauses is taken out of the tone.
TEST(RNNoiseDenoiseAudio, ImprovesAnInterruptedToneInWhiteNoiseByMoreThan6Db) {
  TempFolder folder;
  const std::string tone = folder / "tone.raw";
  const std::string noise = folder / "noise.raw";
  const std::string run = "ffmpeg -nostdin -v error -y -f lavfi -i ";
  ASSERT_EQ(std::system((run + "\"aevalsrc=0.3*sin(2*PI*440*t)*lt(mod(t\\,1)\\,0.5):s=48000:d=4\" -f f32le -ac 1 " +
                         tone).c_str()),
            0);
  ASSERT_EQ(std::system((run + "\"anoisesrc=c=white:a=0.1:r=48000:d=4:seed=7\" -f f32le -ac 1 " + noise).c_str()), 0);
  const auto clean = ReadF32(tone);
  const auto added = ReadF32(noise);
  ASSERT_EQ(clean.size(), 192000u);
  ASSERT_EQ(added.size(), clean.size());

  RNNoiseDenoiseAudio engine;
  ASSERT_TRUE(engine.init());
  std::vector<float> out(clean.size());
  for (size_t i = 0; i < clean.size(); ++i) out[i] = clean[i] + added[i];
  for (size_t k = 0; k + kDenoiseFrameSamples <= out.size(); k += kDenoiseFrameSamples) engine.processFrame(&out[k]);

  // After the first half second (the suppressor's learning time), compared one frame late.
  const size_t delay = kDenoiseFrameSamples;
  double signal = 0.0, noiseIn = 0.0, noiseOut = 0.0;
  // 24000 samples are half a second at 48 kHz. The start also keeps i - delay from going below
  // zero.
  for (size_t i = 24000; i < out.size(); ++i) {
    signal += double(clean[i - delay]) * clean[i - delay];
    noiseIn += double(added[i - delay]) * added[i - delay];
    // Counts damage to the tone as well as leftover noise, so muting everything would not pass.
    const double error = out[i] - clean[i - delay];
    noiseOut += error * error;
  }
  const double snrIn = Db(signal / noiseIn);
  const double snrOut = Db(signal / noiseOut);
  // The tone sounds for 1.5 of the 3.5 s measured: 0.3² / 2 * 3 / 7 = 0.0193. Uniform noise up to
  // 0.1 has 0.1² / 3 = 0.0033, a ratio of about 7.6 dB.
  EXPECT_NEAR(snrIn, 8.0, 1.0);
  EXPECT_GT(snrOut - snrIn, 6.0) << "in " << snrIn << " dB, out " << snrOut << " dB";
}

TEST(RNNoiseDenoiseAudio, WithoutAStateFramesStayUnchanged) {
  // init is left out on purpose, so processFrame has to return the buffer as it came.
  RNNoiseDenoiseAudio engine;
  std::vector<float> frame(kDenoiseFrameSamples, 0.125f);
  engine.processFrame(frame.data());
  EXPECT_EQ(frame, std::vector<float>(kDenoiseFrameSamples, 0.125f));
}

}  // namespace
