#pragma once
// Type codes of resources and their names as saved records spell them.

#include <cstdint>
#include <map>
#include <string>

namespace ResourceType {
// A 32-bit code; -1 is no known type and has no name.
enum Type : int32_t {
  UNKNOWN = -1,
  VIDEO = 0,
  AUDIO = 1,
  IMAGE = 2,
  TEXT = 3,
  EFFECT = 4,
  BINARY = 5,
  TRANSITION = 6,
  TRACK_LUT = 7,
  BLOCK_LUT = 8,
};
}  // namespace ResourceType

// Code to name, the nine known types.
extern const std::map<int32_t, std::string> ResourceTypeName;

// Empty for a code without a name.
std::string TypeIdName(int type);
// Exact, case-sensitive; -1 for an unknown name.
int TypeFromName(const std::string& name);
