/*
 * Reads option values out of a request and falls back instead of failing: a missing or unreadable
 * scale becomes 1, a missing option an empty string.
 */
#include "common/ImageAI/ModelParams.h"

#include <algorithm>
#include <sstream>

int ScaleFromText(const std::string& text) {
  if (text.empty()) return 1;
  // "x4" gives 4 and "x2.5" gives 2; "x-3" and a bare "4" both end as 1.
  std::istringstream stream(text.substr(1));
  int value = 0;
  // An unreadable or out-of-range number counts as nothing read.
  if (!(stream >> value)) value = 0;
  return std::max(value, 1);
}

int ModelParams::Scale() const {
  auto found = options.find("scale");
  if (found == options.end()) return 1;
  return ScaleFromText(found->second);
}

std::string ModelParams::Param(const std::string& name) const {
  auto found = options.find(name);
  return found == options.end() ? std::string() : found->second;
}
