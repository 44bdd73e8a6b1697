/*
 * Checks the probe that finds out which hardware encoders open and gathers the answers in one set
 * of flags per device. The first test asks the machine itself, and the second passes a callback
 * that plays the drivers, so the mapping from device and codec to flag can be checked without a
 * GPU.
 */
#include "Encoder/HwEncoderCapProbe.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// Fixes the flag order for the expected lists below: h264, h265, av1, prores, extra.
std::vector<bool> Flags(const HwEncoderCap& cap) { return {cap.h264, cap.h265, cap.av1, cap.prores, cap.extra}; }

// No GPU, no VAAPI render node and no vendor driver on the build machines: nothing opens.
TEST(HwEncoderCapProbeTest, ASoftwareOnlyMachineHasNoHardwareFlag) {
  const HwEncoderCapMap caps = HwEncoderCapProbe::Probe();
  // Each device has an entry even when nothing opens, so callers find flags set to false and not a
  // missing key.
  ASSERT_EQ(caps.size(), 4u);
  for (const auto& [device, cap] : caps) {
    SCOPED_TRACE(device);
    EXPECT_GE(device, HW_DEVICE_NVENC);
    EXPECT_LE(device, HW_DEVICE_VIDEOTOOLBOX);
    EXPECT_EQ(Flags(cap), std::vector<bool>(5, false));
  }
  // Encoders this FFmpeg does not have, and codecs no device encodes, answer without a driver.
  EXPECT_FALSE(HwEncoderCapProbe::EncoderOpens(HW_DEVICE_AMF, VIDEO_CODEC_H264));
  EXPECT_FALSE(HwEncoderCapProbe::EncoderOpens(HW_DEVICE_NVENC, VIDEO_CODEC_PRORES));
  EXPECT_FALSE(HwEncoderCapProbe::EncoderOpens(HW_DEVICE_NVENC, VIDEO_CODEC_VP9));
  EXPECT_FALSE(HwEncoderCapProbe::EncoderOpens(HW_DEVICE_VIDEOTOOLBOX, VIDEO_CODEC_GIF));
}

TEST(HwEncoderCapProbeTest, EachOpenedEncoderSetsItsDevicesFlagForItsCodec) {
  const std::set<std::pair<HW_ENCODE_DEVICE, VIDEO_CODEC>> opening = {
      {HW_DEVICE_NVENC, VIDEO_CODEC_H264}, {HW_DEVICE_NVENC, VIDEO_CODEC_AV1}, {HW_DEVICE_QSV, VIDEO_CODEC_H265},
      {HW_DEVICE_VIDEOTOOLBOX, VIDEO_CODEC_PRORES}};
  std::vector<std::pair<HW_ENCODE_DEVICE, VIDEO_CODEC>> asked;
  const HwEncoderCapMap caps = HwEncoderCapProbe::Probe([&](HW_ENCODE_DEVICE device, VIDEO_CODEC codec) {
    asked.emplace_back(device, codec);
    return opening.count({device, codec}) > 0;
  });
  EXPECT_EQ(asked.size(), 16u);  // four devices by four codecs, nothing else
  ASSERT_EQ(caps.size(), 4u);
  // The extra parentheses keep the macro from splitting the braced list at its commas. The last
  // flag, extra, stays false because none of the four probed codecs sets it.
  EXPECT_EQ(Flags(caps.at(HW_DEVICE_NVENC)), (std::vector<bool>{true, false, true, false, false}));
  EXPECT_EQ(Flags(caps.at(HW_DEVICE_AMF)), (std::vector<bool>{false, false, false, false, false}));
  EXPECT_EQ(Flags(caps.at(HW_DEVICE_QSV)), (std::vector<bool>{false, true, false, false, false}));
  EXPECT_EQ(Flags(caps.at(HW_DEVICE_VIDEOTOOLBOX)), (std::vector<bool>{false, false, false, true, false}));
}

}  // namespace
