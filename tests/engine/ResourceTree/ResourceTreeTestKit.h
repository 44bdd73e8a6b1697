#pragma once
// Test doubles of the resource-library tests: a media resource with one video stream of a given
// size (or only sound) and a decoder plug-in that opens files with FFmpeg's probe or a given
// function, counting its calls.

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "PluginManager/IDecoderPlugin.h"
#include "Decoder/Resource.h"
#include "support/StubResource.h"
#include "Decoder/VideoStream.h"
#include "ResourceTree/ReadMediaInfoTask.h"

namespace tree_test {

class SizedVideoStream : public VideoStream {
 public:
  SizedVideoStream(int width, int height) {
    width_ = width;
    height_ = height;
  }
  bool IsAVStream() const override { return true; }
};

class FakeMediaResource : public StubResource {
 public:
  // width 0: a resource of sound only (type AUDIO).
  FakeMediaResource(const std::string& path, int width, int height) {
    SetRelativePath(path);
    SetTitle(FileOperations::GetFileName(path));
    SetUUID(MakeFileId(path.c_str()));
    if (width > 0) {
      SetType(ResourceType::VIDEO);
      video_ = std::make_shared<SizedVideoStream>(width, height);
    } else {
      SetType(ResourceType::AUDIO);
    }
  }
  bool HasVideo() const override { return video_ != nullptr; }
  bool HasAudio() const override { return video_ == nullptr; }
  std::shared_ptr<VideoStream> GetVideoStream() const override { return video_; }

 private:
  std::shared_ptr<VideoStream> video_;
};

// The size of the file's first video stream that is not cover art, through FFmpeg's probe;
// (0, 0) for a file of sound only; false when FFmpeg cannot read it.
inline bool ProbeVideoSize(const std::string& path, int& width, int& height) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(context, nullptr) >= 0;
  width = height = 0;
  for (unsigned i = 0; ok && i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      width = stream->codecpar->width;
      height = stream->codecpar->height;
      break;
    }
  }
  avformat_close_input(&context);
  return ok;
}

class TestDecoderPlugin : public IDecoderPlugin {
 public:
  using OpenFunction = std::function<std::shared_ptr<Resource>(const std::string& path)>;

  // Without a function, files are probed with FFmpeg.
  explicit TestDecoderPlugin(OpenFunction open = {}) : open_(std::move(open)) {
    table_ = {{ResourceType::VIDEO, {{"common video", {".mp4", ".mkv", ".mov", ".ts", ".webm"}}}},
              {ResourceType::AUDIO, {{"common audio", {".mp3", ".aac"}}}}};
  }
  const DecoderExtensionTable& GetSupportedExtensions() override { return table_; }
  std::shared_ptr<Resource> OpenResource(const std::string& path) override {
    const int now = ++inside_;
    for (int seen = maxInside_.load(); now > seen && !maxInside_.compare_exchange_weak(seen, now);) {
    }
    ++opens_;
    struct Leave {
      std::atomic<int>& inside;
      ~Leave() { --inside; }
    } leave{inside_};
    {
      std::lock_guard<std::mutex> guard(mutex_);
      opened_.push_back(path);
    }
    if (open_) return open_(path);
    int width = 0;
    int height = 0;
    if (!ProbeVideoSize(path, width, height)) return nullptr;
    return std::make_shared<FakeMediaResource>(path, width, height);
  }

  std::shared_ptr<Resource> CreateResourceFromJson(const rapidjson::Value&) override { return nullptr; }
  std::shared_ptr<IDecoder> CreateDecoder(std::shared_ptr<Resource>) override { return nullptr; }

  DecoderPluginLookup Lookup() {
    return [this](const std::string&) { return std::vector<IDecoderPlugin*>{this}; };
  }
  int Opens() const { return opens_; }
  int MaxConcurrentOpens() const { return maxInside_; }
  std::vector<std::string> Opened() {
    std::lock_guard<std::mutex> guard(mutex_);
    return opened_;
  }
  DecoderExtensionTable& Table() { return table_; }

 private:
  OpenFunction open_;
  DecoderExtensionTable table_;
  std::atomic<int> opens_{0};
  std::atomic<int> inside_{0};
  std::atomic<int> maxInside_{0};
  std::mutex mutex_;
  std::vector<std::string> opened_;
};

}  // namespace tree_test

namespace tree_test {

// Collects the log lines written while it lives. The sink calls back under its own lock, so the
// lines need no lock of their own.
class LogLines {
 public:
  LogLines() {
    Lines().clear();
    SetLogCallback(&Capture);
    InitLog(LOG_DEBUG, 4096, nullptr);
  }
  ~LogLines() {
    SetLogCallback(nullptr);
    ReleaseLog();
  }
  int Count(int level, const std::string& text) const {
    int count = 0;
    for (const auto& line : Lines()) count += line.first == level && line.second.find(text) != std::string::npos;
    return count;
  }
  int CountLevel(int level) const {
    int count = 0;
    for (const auto& line : Lines()) count += line.first == level;
    return count;
  }

 private:
  static std::vector<std::pair<int, std::string>>& Lines() {
    static std::vector<std::pair<int, std::string>> lines;
    return lines;
  }
  static void Capture(void*, int level, const char* text, const char*, int, void*) {
    Lines().emplace_back(level, text);
  }
};

}  // namespace tree_test
