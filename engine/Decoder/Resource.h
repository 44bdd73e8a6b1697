#pragma once
// The serialisable description of something a timeline block can be made from: a media file
// (video, audio, still image, subtitles) or an effect type. It carries identity and display
// data (type, uuid, title, path, duration), a thumbnail, and virtual operations through which
// the engine asks what it holds and has it build block attributes, file handles, decoders and
// thumbnails. The media resource of the decoder plug-in and every effect type derive from it.
//
// Threads: no lock on the description. A resource is filled by one thread before it is shared
// and read by many afterwards; only the thumbnail may still be written then (first
// GetThumbnail, SetThumbnail), which thumbnailMutex_ serialises.
// Ownership: always owned through std::shared_ptr; streams reach their resource through its
// weak self-reference.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Base/SerializationBase.h"
#include "Base/TimeKey.h"
#include "Decoder/MediaFileStamp.h"
#include "Decoder/ResourceType.h"

class AudioStream;
class BlockDuration;
class CConfigurations;
class Effect;
class EventManagerSender;
class FileHandle;
class HostImage;
class IBlockAttribute;
class IDecoder;
class Stream;
class VideoStream;

// 32 upper-case hexadecimal characters identifying a file by its path and size: the MD5 of
// "<path>_<size>", the size -1 for a file that cannot be examined. Never fails.
std::string MakeFileId(const char* path);

class Resource : public SerializationBase, public std::enable_shared_from_this<Resource> {
 public:
  Resource();
  ~Resource() override;

  Resource& SetLoaded(bool value);
  bool IsLoaded() const { return loaded; }
  Resource& SetType(const ResourceType::Type& value);
  ResourceType::Type& TypeRef() { return type; }
  // An empty text stores a new identifier (36 upper-case characters).
  void SetUUID(const std::string& value);
  std::string& UUIDRef() { return uuid; }
  void SetTitle(const std::string& value);
  std::string& TitleRef() { return title; }
  // Stores the path relative to the base folder when it lies under it.
  void SetRelativePath(const std::string& value);
  // The stored path made absolute again; the path every user opens.
  std::string GetFullPath() const;
  // The file-name part of the stored path ("" when there is no path).
  std::string GetName() const;
  // Sets the auxiliary path, not the media path.
  void SetPath(const std::string& value);
  std::string& AuxiliaryPathRef() { return auxiliaryPath; }
  void SetDuration(const TimeKey& value);
  TimeKey GetDuration() const { return duration; }
  void SetThumbnail(const std::shared_ptr<HostImage>& image);
  // Created on first use through CreateThumbnail.
  std::shared_ptr<HostImage> GetThumbnail();
  void SetPluginConfig(CConfigurations* config);
  CConfigurations* GetPluginConfig() const;
  static void SetBaseFolder(const std::string& folder);
  // The stamp the file had when it was described, taken before it was opened; a saved
  // description is reused only while the file still has it. None unless set. Not part of
  // Serialize.
  void SetFileStamp(const MediaFileStamp& stamp);
  std::optional<MediaFileStamp> GetFileStamp() const;

  // {"type", "uuid", "title", "path", "duration"}; subclasses add their members after these.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Throws SerializationException "failed to unserialize resource" for a value that is not an
  // object or a missing or mistyped member; nothing changes then. "duration" must be written
  // as a floating-point number.
  void Unserialize(const rapidjson::Value& value) override;

  virtual bool Init(const std::string& path) = 0;
  virtual bool Probe(const std::string& path, TimeKey time);
  virtual bool IsSameMedia(const std::shared_ptr<Resource>& other) const = 0;
  // IMAGE and TRACK_LUT take their default from the host service "GetResourceDefaultDuration"
  // when one answers; the duration otherwise stays as it is.
  virtual TimeKey GetDefaultDuration();
  virtual TimeKey GetStartTime() const;  // -1 ms unless overridden
  virtual TimeKey GetEndTime() const;    // -1 ms unless overridden
  // Video first, then audio, then text.
  virtual std::vector<std::shared_ptr<Stream>> GetStreams() const;
  virtual bool HasVideoAndAudio() const;
  virtual bool HasVideo() const = 0;
  virtual bool HasAudio() const = 0;
  virtual bool HasText() const = 0;
  virtual bool HasEffect() const = 0;
  virtual bool HasExtraKind() const;
  virtual std::shared_ptr<VideoStream> GetVideoStream() const = 0;
  virtual std::shared_ptr<AudioStream> GetAudioStream() const = 0;
  // The context is handed unchanged to the new block attribute; none when the resource lacks
  // that kind.
  virtual std::shared_ptr<IBlockAttribute> CreateVideoBlockAttribute(
      const std::shared_ptr<EventManagerSender>& context, bool withoutAudio) = 0;
  virtual std::shared_ptr<IBlockAttribute> CreateAudioBlockAttribute(
      const std::shared_ptr<EventManagerSender>& context) = 0;
  virtual std::shared_ptr<IBlockAttribute> CreateTextBlockAttribute(
      const std::shared_ptr<EventManagerSender>& context) = 0;
  virtual std::shared_ptr<IBlockAttribute> CreateEffectBlockAttribute(
      const std::shared_ptr<EventManagerSender>& context) = 0;
  // A handle already given the full path and the stream with that index.
  virtual std::shared_ptr<FileHandle> CreateFileHandle(int streamIndex) = 0;
  virtual std::shared_ptr<IDecoder> CreateDecoder() = 0;
  // Fills the given image when it is set, else makes a new one owned by this resource and
  // stores it into the argument too; returns the thumbnail.
  virtual std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) = 0;
  virtual void CancelCreateThumbnail(std::shared_ptr<HostImage>& image) = 0;
  // For blocks restored from JSON; none unless overridden.
  virtual std::shared_ptr<IBlockAttribute> CreateVideoBlockAttributeWithDuration(TimeKey defaultDuration,
                                                                                 bool curveSpeed,
                                                                                 bool withoutAudio);
  virtual std::shared_ptr<IBlockAttribute> CreateAudioBlockAttributeWithDuration(TimeKey defaultDuration,
                                                                                 bool curveSpeed);
  virtual std::shared_ptr<IBlockAttribute> CreateTextBlockAttributeWithDuration(TimeKey defaultDuration,
                                                                                bool curveSpeed);
  virtual std::shared_ptr<IBlockAttribute> CreateEffectBlockAttributeWithDuration(TimeKey defaultDuration,
                                                                                  bool curveSpeed);

 protected:
  bool loaded = true;  // cleared by every effect resource; nothing reads it back
  ResourceType::Type type = ResourceType::UNKNOWN;
  std::string uuid;   // MakeFileId for a media file, the effect's identifier for an effect type
  std::string title;  // display title
  std::string path;   // relative to the base folder when it lies under it; empty for effects
  std::string auxiliaryPath;  // neither saved nor read
  TimeKey duration{0.0};
  // Guards thumbnail once the resource is shared. Nothing else is taken while it is held.
  mutable std::mutex thumbnailMutex_;
  std::shared_ptr<HostImage> thumbnail;
  CConfigurations* pluginConfig = nullptr;  // not owned; the host's configuration store
  std::optional<MediaFileStamp> fileStamp_;

 private:
  static std::string resourceBaseFolder;  // empty unless SetBaseFolder is called
};
