#pragma once
// Opening a VAAPI device on one of this machine's render nodes: the hardware under both sides of
// the layer, decoding sessions and encoders.
//
// Threads: no shared state; any thread.

#include <string>

struct AVBufferRef;

// Opens the first render node ("renderD*", in name order) of folder that VAAPI accepts and
// returns "". On failure *device stays null and the result says why.
std::string OpenVaapiDevice(const std::string& folder, AVBufferRef** device);
