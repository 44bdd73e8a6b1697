#include "Audio/AudioNode/AudioNodeSpeed.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <rapidjson/document.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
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

}  // namespace
