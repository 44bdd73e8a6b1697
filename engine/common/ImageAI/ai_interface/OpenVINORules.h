#pragma once
// The rules the OpenVINO back-end applies to its inputs, kept apart from the runtime itself
// (which this platform does not ship): device choice, precision hint, IR file test and the
// detection model's output size.

#include <cstdint>
#include <string>

// "GPU" for 0 and above, "CPU" for -1, "MULTI" for -2 and -3, "" below.
std::string DeviceNameForIndex(int32_t deviceIndex);
// The "MULTI_DEVICE_PRIORITIES" value of a MULTI device: "NPU" for -2, "NPU,GPU,CPU" for -3,
// otherwise "" (no extra configuration).
std::string MultiDevicePriorities(int32_t deviceIndex);
// The OpenVINO element type name of a precision code ("f32" for 3 and for any unknown code).
std::string PrecisionToElementType(int32_t precisionCode);
// The file name ends in ".xml", any letter case: the description file of an IR pair.
bool IsIrModelFile(const std::string& name);

// Output {1, kDetectionChannels, anchors} of the detection model for an input size.
constexpr int64_t kDetectionChannels = 84;
int32_t DetectionOutputSize(uint32_t width, uint32_t height);
