#pragma once
// What the wrapper tests share: clips made once per process with the ffmpeg tool, real blocks
// over them, and a resource-list node that records its modified mark.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "Attribute/BlockAttribute/Block.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ImageAIModelInfo.h"
#include "common/ImageAI/OnnxModelFile.h"
#include "engine/common/ImageAI/ImageAITestSupport.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
#include "Player/Player.h"
#include "engine/Audio/NullAudioOutput.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "ResourceTree/PackResource.h"
#include "ResourceTree/ProjectResource.h"
#include "others/ZTResourceNode.h"
#include "support/TempFolder.h"

namespace wrappertest {

struct Clip {
  int width;
  int height;
  const char* rate;  // ffmpeg rate text
  bool audio;
  const char* duration = "1";
};

// The clip's path, made on first use; empty (and a test failure) when ffmpeg fails.
inline std::string ClipPath(const Clip& clip) {
  static TempFolder folder;
  static std::map<std::string, std::string> made;
  const std::string name = std::to_string(clip.width) + "x" + std::to_string(clip.height) + "-" +
                           std::to_string(std::hash<std::string>()(clip.rate)) + (clip.audio ? "-a" : "") + "-" +
                           clip.duration + ".mp4";
  auto found = made.find(name);
  if (found != made.end()) return found->second;
  const std::string path = folder.Path() + "/" + name;
  // Odd sizes need a chroma plane of full size: 4:4:4 before the crop.
  std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(clip.width + 1) +
                        "x" + std::to_string(clip.height + 1) + ":rate=" + clip.rate + ":duration=" + clip.duration;
  if (clip.audio) command += std::string(" -f lavfi -i sine=frequency=440:duration=") + clip.duration;
  command += " -vf format=yuv444p,crop=" + std::to_string(clip.width) + ":" + std::to_string(clip.height) +
             ":0:0 -c:v libx264 -preset ultrafast -g 5";
  if (clip.audio) command += " -c:a mp2 -b:a 128k -metadata:s:a:0 language=eng -shortest";
  command += " '" + path + "'";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << command;
    return std::string();
  }
  made[name] = path;
  return path;
}

// A clip with two video streams and three audio streams, made once.
inline std::string ThreeAudioClip() {
  static TempFolder folder;
  static std::string path;
  if (!path.empty()) return path;
  const std::string out = folder.Path() + "/three-audio.mkv";
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=64x36:rate=12:duration=0.5"
      " -f lavfi -i sine=frequency=440:duration=0.5 -f lavfi -i sine=frequency=660:duration=0.5"
      " -f lavfi -i sine=frequency=880:duration=0.5 -f lavfi -i testsrc=size=48x32:rate=12:duration=0.5"
      " -map 0 -map 1 -map 2 -map 3 -map 4 -c:v libx264 -preset ultrafast"
      " -c:a mp2 '" + out + "'";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << command;
    return std::string();
  }
  path = out;
  return path;
}

inline std::shared_ptr<FFmpegResource> ClipResource(const Clip& clip) {
  auto resource = std::make_shared<FFmpegResource>();
  const std::string path = ClipPath(clip);
  if (path.empty() || !resource->Init(path)) {
    ADD_FAILURE() << "cannot open " << path;
    return nullptr;
  }
  return resource;
}

// A block with the default attribute of a new file: every enhancement effect.
inline std::shared_ptr<Block> ClipBlock(const Clip& clip) {
  auto resource = ClipResource(clip);
  return resource ? std::make_shared<Block>(resource) : nullptr;
}

// The catalogues of the process: super-resolution in three styles at x1, x2 and x4, and the three
// HDR styles; files are the converted models of the bundle where they exist.
class BundleModelInfo : public imageai_test::FakeModelInfo {
 public:
  using FakeModelInfo::FakeModelInfo;
  std::shared_ptr<ModelFile> OpenModelFile(const std::string& key) const override {
    return std::make_shared<OnnxModelFile>(key);
  }
};

// The process's catalogue entries, to build on (a test adding a category of its own).
inline std::map<std::string, std::map<ImageAIPlatform, ImageAIModelInfo>> ProcessCatalogue() {
  std::vector<std::string> names;
  const std::vector<std::string> styles{"VIDEO-MoDetail", "VIDEO-smooth", "rozavADERU-MoDetail"};
  for (const auto& style : styles)
    for (const char* scale : {"_x1", "_x2", "_x4"}) names.push_back(style + scale);
  auto info = std::make_shared<BundleModelInfo>(
      std::vector<std::string>{"style", "scale"},
      std::map<std::string, std::vector<std::string>>{{"style", styles}, {"scale", {"x1", "x2", "x4"}}}, names);
  const std::vector<std::string> hdrStyles{"itm-neutral", "itm-bright", "itm-graded"};
  auto hdr = std::make_shared<BundleModelInfo>(std::vector<std::string>{"style"},
                                               std::map<std::string, std::vector<std::string>>{{"style", hdrStyles}},
                                               hdrStyles);
  return {{"video_super_resolution", {{ONNXRuntime, ImageAIModelInfo{"video_super_resolution", ONNXRuntime, info}}}},
          {"InverseToneMapping", {{ONNXRuntime, ImageAIModelInfo{"InverseToneMapping", ONNXRuntime, hdr}}}}};
}

inline void InstallCatalogue() {
  static const bool installed = [] {
    ImageAI& ai = ImageAI::Instance();
    ai.LoadInferenceLibraries({ONNXRuntime});
    ai.InitModelInfo(ProcessCatalogue());
    ImageAIMemory memory;
    ai.SetPriorityPlatform(ONNXRuntime, -1, -1, memory);
    return true;
  }();
  (void)installed;
}

// The resource list's node of a file, over a library cell of its own.
inline std::shared_ptr<ZTResourceVideoNode> VideoNode(std::shared_ptr<Resource> resource) {
  auto cell = std::make_shared<ProjectResource>(std::make_shared<PackResource>(std::move(resource)), "clip");
  return ZTResourceVideoNode::initWithCResource(cell);
}

// Runs the event loop until done answers true; false after ms milliseconds.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Players made by the preview wrapper from here on sound through a null output: tests never
// need a sound server.
inline void UseNullAudioPlayers() {
  ZTPreviewPlayerWrapper::SetPlayerEnvironmentFactory([] {
    static NullAudioOutput::Shared shared;
    shared.devices = {NullAudioOutput::Device("null", 2, true)};
    Player::Environment environment;
    environment.audioOutput = std::make_unique<NullAudioOutput>(shared);
    return environment;
  });
}

}  // namespace wrappertest
