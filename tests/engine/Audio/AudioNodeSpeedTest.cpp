#include "Audio/AudioNode/AudioNodeSpeed.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <rapidjson/document.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

#include "Base/ValueJson.h"

namespace {

// Subnormal numbers as the process reads and writes them: the main thread's and, as every
// worker inherits its creator's floating-point modes, a new thread's.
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

// Debian's SoundTouch turns on flush-to-zero and denormals-are-zero for the whole process as it
// loads; a negative subnormal lost its sign on the way through JSON.
TEST(AudioNodeSpeed, SoundTouchLeavesSubnormalNumbersAlone) {
  AudioNodeSpeed speed;
  ASSERT_TRUE(speed.init(2, 48000));
  void* loaded = dlopen("libSoundTouch.so.1", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(loaded, nullptr) << "SoundTouch is not loaded";
  dlclose(loaded);
  ExpectSubnormalsKept();
  std::thread([] { ExpectSubnormalsKept(); }).join();
}

}  // namespace
