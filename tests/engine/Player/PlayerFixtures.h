#pragma once
// Shared pieces of the player tests: a video source over the tiny 25 fps, 2 s testsrc2 clip
// (key frame every 480 ms) and a bounded real-time wait for conditions on worker threads.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/FrontEnd/SimpleSource.h"
#include "Decoder/VideoStream.h"
#include "support/MediaFixtures.h"

namespace {

[[maybe_unused]] std::shared_ptr<SimpleSource> VideoSource(const std::string& fixture = "h264-video.mp4") {
  const std::string path = MediaFixture(fixture);
  if (path.empty()) return nullptr;
  auto resource = std::make_shared<FFmpegResource>();
  if (!resource->Init(path)) return nullptr;
  // Over an attribute of its own: the block's default attribute would want effects not built here.
  auto video = std::make_shared<VideoAttribute>(resource, resource->VideoStreams().at(0), EffectMap{});
  auto block = std::make_shared<Block>(resource, BlockAttribute::Create(nullptr, TimeKey(2000.0), true, {video}));
  auto source = std::make_shared<SimpleSource>(block);
  source->SetAttributes(block->GetVideoAttribute(), block->GetBlockAttribute()->GetBlockDuration());
  return source;
}

// Real-time bound for waits on the decode threads; a hang fails instead of blocking CTest.
[[maybe_unused]] bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace
