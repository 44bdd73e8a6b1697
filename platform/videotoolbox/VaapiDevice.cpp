/*
 * Collects the render nodes of a folder, sorts them and tries each in turn until VAAPI opens one,
 * gathering the error of each refusal for the final message.
 */
#include "videotoolbox/VaapiDevice.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
}

#include <algorithm>
#include <filesystem>
#include <vector>

std::string OpenVaapiDevice(const std::string& folder, AVBufferRef** device) {
  *device = nullptr;
  std::vector<std::string> nodes;
  std::error_code ec;
  // The error_code forms don't throw: a missing folder just leaves the list empty.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind("renderD", 0) == 0) nodes.push_back(it->path().string());
  if (nodes.empty()) return "no render node in " + folder;
  // Directory order is unspecified; sorting as text puts renderD128 before renderD129.
  std::sort(nodes.begin(), nodes.end());
  std::string reasons;
  for (const std::string& node : nodes) {
    int ret = av_hwdevice_ctx_create(device, AV_HWDEVICE_TYPE_VAAPI, node.c_str(), nullptr, 0);
    if (ret >= 0) return {};
    *device = nullptr;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(ret, text, sizeof(text));
    reasons += (reasons.empty() ? "" : "; ") + node + ": " + text;
  }
  return "VAAPI could not open a render node (" + reasons + ")";
}
