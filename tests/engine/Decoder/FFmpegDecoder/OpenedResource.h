#pragma once
// Media resources opened once per test process and shared by the tests: opening decodes frames.

#include <map>
#include <memory>
#include <string>

#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "support/MediaFixtures.h"

// The fixture opened as a media resource; null when it does not open.
inline std::shared_ptr<FFmpegResource> Opened(const std::string& fixture) {
  static std::map<std::string, std::shared_ptr<FFmpegResource>> opened;
  auto found = opened.find(fixture);
  if (found != opened.end()) return found->second;
  const std::string path = MediaFixture(fixture);
  if (path.empty()) return nullptr;
  auto resource = std::make_shared<FFmpegResource>();
  if (!resource->Init(path)) resource.reset();
  opened[fixture] = resource;
  return resource;
}
