/*
 * Stores and looks up codec records by atom name, and keeps the reduced size as a pair that is
 * either both positive or both 0.
 */
#include "videotoolbox/DecoderSpecification.h"

#include <utility>

void DecoderSpecification::SetAtom(const std::string& key, std::vector<uint8_t> data) {
  atoms_[key] = std::move(data);
}

const std::vector<uint8_t>* DecoderSpecification::FindAtom(const std::string& key) const {
  auto found = atoms_.find(key);
  return found == atoms_.end() ? nullptr : &found->second;
}

bool DecoderSpecification::SetReducedResolution(int width, int height) {
  // A refused size leaves the earlier one in place.
  if (width <= 0 || height <= 0) return false;
  reducedWidth_ = width;
  reducedHeight_ = height;
  return true;
}

void DecoderSpecification::RemoveReducedResolution() {
  reducedWidth_ = 0;
  reducedHeight_ = 0;
}
