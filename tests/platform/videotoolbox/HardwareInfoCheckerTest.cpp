/*
 * Pins down when the hardware query must answer false: for certain codes and sizes on any machine,
 * and for every listed codec where no render node exists.
 */
#include "videotoolbox/HardwareInfoChecker.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Packs the first character into the highest byte, so "avc1" gives 0x61766331; code must have at
// least four readable characters.
uint32_t FourCC(const char* code) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
         uint8_t(code[3]);
}

}  // namespace

TEST(HardwareInfoCheckerTest, ProResRawAndUnknownCodesHaveNoHardwareEncoder) {
  EXPECT_FALSE(HardwareInfoChecker::isHardwareDecoderSupported(FourCC("aprn"), 1280, 720));
  EXPECT_FALSE(HardwareInfoChecker::isHardwareDecoderSupported(0, 1280, 720));
  // A listed codec with unusable sizes; unlike the test below, this one has no skip, so false must
  // hold even with a GPU.
  EXPECT_FALSE(HardwareInfoChecker::isHardwareDecoderSupported(FourCC("avc1"), 0, 720));
  EXPECT_FALSE(HardwareInfoChecker::isHardwareDecoderSupported(FourCC("avc1"), -5, 1e300));
}

TEST(HardwareInfoCheckerTest, WithoutARenderNodeEveryCodecAnswersFalse) {
  // The build machines have no GPU; where one exists this test says nothing.
  if (std::filesystem::exists("/dev/dri/renderD128")) GTEST_SKIP() << "a render node exists";
  for (const char* code : {"avc1", "hvc1", "av01"}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(HardwareInfoChecker::isHardwareDecoderSupported(FourCC(code), 1280.9, 720.9));
  }
}
