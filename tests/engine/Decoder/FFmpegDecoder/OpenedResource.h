#pragma once
// Media resources opened once per test process and shared by the tests: opening decodes frames.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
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

// Whether every moving video stream of the resource holds its key times within the time allowed:
// opening or restoring a resource only queues their reading in the background.
inline bool KeyTimesArrive(const FFmpegResource& resource, std::chrono::seconds allowed = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + allowed;
  for (const auto& stream : resource.VideoStreams()) {
    while (!stream->IsStatic() && !stream->HasKeyTimes()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}
