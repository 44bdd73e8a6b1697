#pragma once
// FFmpegResource: the resource of a media file (video, audio, still image or subtitles) opened
// through libavformat. Init probes the file once: it describes every video, audio and subtitle
// stream, picks the best of each kind, decides type, identity, title and duration, decodes a
// first frame (the thumbnail), reads text subtitles into memory and closes the file again. Once
// the streams' starts are settled it queues the key-frame index of each moving video stream.
// Afterwards it holds only descriptions: demuxers and decoders reopen the file through the
// handles CreateFileHandle makes. It also builds the block attributes of new blocks over itself,
// with the default effects of each kind of stream.
//
// Saved form: the Resource members, then "bestvideo", "videostream", "bestaudio",
// "audiostream", "bestsub", "subtitlestream" (best positions are -1 when there is none). A
// resource read back from it has not opened its file: its thumbnail (and the key-frame index of
// a stream saved without one) is made later, by MakeThumbnailLater on a background thread.
//
// Threads: opened (Init, Probe or Unserialize) on one thread before it is shared, then only read.
// Ownership: must be owned by a std::shared_ptr before Init or Probe (the probes and the
// attributes take shared pointers to it). It owns its streams; each stream points back at it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Decoder/Resource.h"

struct AVFormatContext;
class AudioAttribute;
class AudioStream;
class IBlockDuration;
class TextAttribute;
class TextStream;
class VideoAttribute;
class VideoStream;

class FFmpegResource : public Resource {
 public:
  FFmpegResource();
  ~FFmpegResource() override;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Reads the Resource members, then the streams. Throws SerializationException "error
  // unserialize ffmpeg resource object" (function "Unserialize") for a missing or mistyped key;
  // the stream lists are replaced, never appended to, so reading twice gives the same streams.
  void Unserialize(const rapidjson::Value& value) override;

  // Probe with a duration of 0.
  bool Init(const std::string& path) override;
  // The open sequence; duration > 0 replaces the file's duration. False when the file cannot be
  // opened (logged by the file opening), has no usable stream, or its first picture cannot be
  // decoded (audio files excepted). A relative path is taken against the working directory and
  // kept absolute.
  bool Probe(const std::string& path, TimeKey duration) override;
  // Whether other can stand for this resource: a placeholder of the same type, or a media
  // resource of the same type whose best stream matches (video: size, frame rate and duration;
  // audio: sample bits, rate, channels and duration; others: always).
  bool IsSameMedia(const std::shared_ptr<Resource>& other) const override;

  // Video, then audio, then text streams.
  std::vector<std::shared_ptr<Stream>> GetStreams() const override;
  bool HasVideoAndAudio() const override;
  // A best video stream that is not cover art.
  bool HasVideo() const override;
  bool HasAudio() const override;
  bool HasText() const override;
  bool HasEffect() const override;
  std::shared_ptr<VideoStream> GetVideoStream() const override;
  std::shared_ptr<AudioStream> GetAudioStream() const override;
  std::shared_ptr<TextStream> GetTextStream() const;

  // Block builders: the context is handed to the new block attribute. Empty when the resource
  // lacks the kind. The default effects are made on every call; the ones not part of the engine
  // yet throw BVException naming them.
  std::shared_ptr<IBlockAttribute> CreateVideoBlockAttribute(const std::shared_ptr<EventManagerSender>& context,
                                                             bool withoutAudio) override;
  std::shared_ptr<IBlockAttribute> CreateAudioBlockAttribute(
      const std::shared_ptr<EventManagerSender>& context) override;
  std::shared_ptr<IBlockAttribute> CreateTextBlockAttribute(
      const std::shared_ptr<EventManagerSender>& context) override;
  // A media file makes no effect block: empty.
  std::shared_ptr<IBlockAttribute> CreateEffectBlockAttribute(
      const std::shared_ptr<EventManagerSender>& context) override;
  // The same for a block restored from JSON: the given length and speed-curve flag, no stream
  // selected, no event context.
  std::shared_ptr<IBlockAttribute> CreateVideoBlockAttributeWithDuration(TimeKey defaultDuration, bool curveSpeed,
                                                                         bool withoutAudio) override;
  std::shared_ptr<IBlockAttribute> CreateAudioBlockAttributeWithDuration(TimeKey defaultDuration,
                                                                         bool curveSpeed) override;
  std::shared_ptr<IBlockAttribute> CreateTextBlockAttributeWithDuration(TimeKey defaultDuration,
                                                                        bool curveSpeed) override;

  // A closed handle for the stream with that container index: an MP4 handle for moving H.264,
  // HEVC or MPEG-4 video in ".mp4"/".mov" files that the MP4 reader accepts, else an FFmpeg
  // handle. Empty when no stream has the index.
  std::shared_ptr<FileHandle> CreateFileHandle(int streamIndex) override;
  // A new MediaDecoder, not yet given this resource.
  std::shared_ptr<IDecoder> CreateDecoder() override;
  // The thumbnail is made while opening: nothing to create here (empty).
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override;
  void CancelCreateThumbnail(std::shared_ptr<HostImage>& image) override;
  // For a resource read back from its saved form: queues the making of its thumbnail into the
  // image GetThumbnail already hands out (not ready until then), and after it the key-frame
  // index of each moving stream that has none, on DeferredThumbnails' low-priority thread.
  // Nothing when the thumbnail is ready or there is no video stream.
  void MakeThumbnailLater();
  // DeferredThumbnails' thread: opens the file and makes the thumbnail into image; an image that
  // cannot be made is left the empty ready picture, so that nothing waits on it for ever.
  void MakeThumbnailNow(const std::shared_ptr<HostImage>& image);

  // The video attribute of a new block: lists 0 to 5 with the default picture effects
  // (video settings and stabilization only for moving video), the best video stream selected.
  virtual std::shared_ptr<VideoAttribute> CreateDefaultEffects(std::shared_ptr<IBlockDuration> blockDuration);
  // No audio attribute of its own: always empty.
  virtual std::shared_ptr<AudioAttribute> CreateDefaultAudioEffects(std::shared_ptr<IBlockDuration> blockDuration);
  // The text attribute of a new block: a subtitle effect (list 0) and a blender (list 5).
  virtual std::shared_ptr<TextAttribute> CreateDefaultSubtitleEffects(std::shared_ptr<IBlockDuration> blockDuration);

  // The first stream (video, then audio, then text) with that container index, or empty.
  std::shared_ptr<Stream> FindStreamByIndex(int index) const;
  // 1 for an IMAGE resource; else 0 for a video stream's index, 2 for an audio stream's, 3
  // otherwise.
  int32_t GetStreamKind(int index) const;

  const std::vector<std::shared_ptr<VideoStream>>& VideoStreams() const { return videoStreams; }
  const std::vector<std::shared_ptr<AudioStream>>& AudioStreams() const { return audioStreams; }
  const std::vector<std::shared_ptr<TextStream>>& TextStreams() const { return textStreams; }
  // Why the last Init or Probe failed, in plain words, when the file itself is the reason
  // (a moving picture whose duration cannot be found); empty otherwise.
  const std::string& OpenError() const { return openError_; }

 protected:
  // The open sequence; returns the open context (the caller closes it) or null.
  AVFormatContext* OpenFormat(const std::string& path, TimeKey duration, bool thumbnails);
  // Completes one stream from its first packet and frame through a context of its own; with
  // thumbnail, returns the resource's thumbnail made from the stream, else the stream's own
  // picture (stills and cover art only) or empty.
  std::shared_ptr<HostImage> ProbeStream(const std::string& path, const std::shared_ptr<Stream>& stream,
                                         bool thumbnail, std::shared_ptr<HostImage> into = nullptr);
  std::shared_ptr<HostImage> RunStreamInitTool(const std::shared_ptr<FileHandle>& handle, bool thumbnail,
                                               std::shared_ptr<HostImage> into = nullptr);
  bool HasThumbnail() const;

  std::vector<std::shared_ptr<VideoStream>> videoStreams;  // container order
  std::vector<std::shared_ptr<AudioStream>> audioStreams;
  std::vector<std::shared_ptr<TextStream>> textStreams;
  std::shared_ptr<VideoStream> bestVideo;  // one of videoStreams, or empty
  std::shared_ptr<AudioStream> bestAudio;
  std::shared_ptr<TextStream> bestSubtitle;
  std::string openError_;
};
