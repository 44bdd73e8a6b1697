/*
 * Builds an FFmpegResource without opening a file: MakeResource sets its type and duration, and
 * the Add methods then append streams and make each new one the best of its kind. When two streams
 * of a kind are added, the later one is therefore the best.
 */
#pragma once
// A media resource whose streams the test sets by hand, as an open would leave them.

#include <memory>

#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "engine/Decoder/DecoderTestKinds.h"

// Lifts coverArt_ into public access, so that AddVideo can set it from outside the stream class.
class CoverStream : public TestVideoStream {
 public:
  using VideoStream::coverArt_;
};

struct VideoShape {
  bool still = false;
  bool cover = false;
  int width = 64;
  int height = 48;
  Rational rate{25, 1};
  double durationMs = 2000.0;
};

class HandMadeResource : public FFmpegResource {
 public:
  // The default indexes 0, 1 and 2 keep one stream of each kind apart. A second stream of a kind
  // needs an index passed in.
  void AddVideo(const VideoShape& shape, int index = 0) {
    auto stream = std::make_shared<CoverStream>();
    stream->index_ = index;
    stream->width_ = shape.width;
    stream->height_ = shape.height;
    stream->framerate_ = shape.rate;
    stream->static_ = shape.still;
    stream->coverArt_ = shape.cover;
    stream->duration_ = TimeKey(shape.durationMs);
    videoStreams.push_back(stream);
    bestVideo = stream;
  }
  void AddAudio(int sampleRate = 44100, int index = 1) {
    auto stream = std::make_shared<TestAudioStream>();
    stream->index_ = index;
    stream->sampleRate_ = sampleRate;
    stream->channels_ = 1;
    stream->duration_ = TimeKey(2000.0);
    audioStreams.push_back(stream);
    bestAudio = stream;
  }
  void AddText(int index = 2) {
    auto stream = std::make_shared<TestTextStream>();
    stream->index_ = index;
    textStreams.push_back(stream);
    bestSubtitle = stream;
  }
};

inline std::shared_ptr<HandMadeResource> MakeResource(ResourceType::Type type, double durationMs) {
  auto resource = std::make_shared<HandMadeResource>();
  resource->SetType(type);
  resource->SetDuration(TimeKey(durationMs));
  return resource;
}
