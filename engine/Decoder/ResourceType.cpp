/*
 * Translates resource type codes to their saved names and back, using one table for both
 * directions.
 */
#include "Decoder/ResourceType.h"

const std::map<int32_t, std::string> ResourceTypeName = {
    {ResourceType::VIDEO, "VIDEO"},
    {ResourceType::AUDIO, "AUDIO"},
    {ResourceType::IMAGE, "IMAGE"},
    {ResourceType::TEXT, "TEXT"},
    {ResourceType::EFFECT, "EFFECT"},
    {ResourceType::BINARY, "BINARY"},
    {ResourceType::TRANSITION, "TRANSITION"},
    {ResourceType::TRACK_LUT, "TRACK_LUT"},
    {ResourceType::BLOCK_LUT, "BLOCK_LUT"},
};

std::string TypeIdName(int type) {
  auto it = ResourceTypeName.find(type);
  return it == ResourceTypeName.end() ? std::string() : it->second;
}

int TypeFromName(const std::string& name) {
  // The map is keyed by code, so names need a scan. The empty name that TypeIdName gives for
  // UNKNOWN matches no entry and comes back as UNKNOWN.
  for (const auto& [code, text] : ResourceTypeName) {
    if (text == name) return code;
  }
  return ResourceType::UNKNOWN;
}
