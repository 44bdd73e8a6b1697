/*
 * Keeps the descriptive side of a resource: identity, paths, a lazily made thumbnail and the saved
 * JSON record. Paths enter through SetRelativePath or Unserialize and are joined with one static
 * base folder in GetFullPath, so that folder has to be in place before paths are used. Serialize
 * and Unserialize share the same five members, which subclasses extend. GetThumbnail calls down
 * into the subclass's CreateThumbnail, and the virtual defaults at the end answer false, nothing
 * or -1 ms.
 */
#include "Decoder/Resource.h"

#include "Base/BVException.h"
#include "Base/FileOperations.h"
#include "Base/HostServices.h"
#include "Base/MD5.h"
#include "Base/StringUtils.h"
#include "Decoder/HostImage.h"
#include "fs/FileSystem.h"

// Shared by every resource and read without a lock, so it must be set before other threads use
// resources. Changing it later also changes what GetFullPath returns for relative paths already
// stored.
std::string Resource::resourceBaseFolder;

std::string MakeFileId(const char* path) {
  const long long size = FileOperations::GetFileSize(path);
  const std::string text = StringFormat("%s_%lld", path, size);
  // 32 hexadecimal digits plus the terminator that the std::string constructor below relies on.
  char hex[33];
  MD5Hex(text.data(), text.size(), hex);
  return std::string(hex);
}

Resource::Resource() = default;
Resource::~Resource() = default;

Resource& Resource::SetLoaded(bool value) {
  loaded = value;
  return *this;
}

Resource& Resource::SetType(const ResourceType::Type& value) {
  type = value;
  return *this;
}

void Resource::SetUUID(const std::string& value) { uuid = value.empty() ? GenerateUUID() : value; }

void Resource::SetTitle(const std::string& value) { title = value; }

void Resource::SetRelativePath(const std::string& value) { path = RelativePath(value, resourceBaseFolder); }

std::string Resource::GetFullPath() const {
  // An absolute path is returned untouched. With base folder "/media", the stored "a/b.mp4"
  // becomes "/media/a/b.mp4".
  if (!path.empty() && path.front() == '/') return path;
  return resourceBaseFolder + "/" + path;
}

std::string Resource::GetName() const {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Resource::SetPath(const std::string& value) { auxiliaryPath = value; }

void Resource::SetDuration(const TimeKey& value) { duration = value; }

void Resource::SetThumbnail(const std::shared_ptr<HostImage>& image) {
  std::lock_guard<std::mutex> lock(thumbnailMutex_);
  thumbnail = image;
}

std::shared_ptr<HostImage> Resource::GetThumbnail() {
  {
    std::lock_guard<std::mutex> lock(thumbnailMutex_);
    if (thumbnail) return thumbnail;
  }
  // Outside the lock: the subclass may call SetThumbnail from CreateThumbnail.
  std::shared_ptr<HostImage> image;
  // Two first callers can both get here; the second check under the lock keeps whichever image is
  // stored first, and both return the held one. If creation gives null, nothing is stored and the
  // next call tries again.
  std::shared_ptr<HostImage> created = CreateThumbnail(image);
  std::lock_guard<std::mutex> lock(thumbnailMutex_);
  if (!thumbnail) thumbnail = created;  // a thumbnail set meanwhile wins
  return thumbnail;
}

void Resource::SetPluginConfig(CConfigurations* config) { pluginConfig = config; }

CConfigurations* Resource::GetPluginConfig() const { return pluginConfig; }

void Resource::SetFileStamp(const MediaFileStamp& stamp) { fileStamp_ = stamp; }

std::optional<MediaFileStamp> Resource::GetFileStamp() const { return fileStamp_; }

void Resource::SetBaseFolder(const std::string& folder) { resourceBaseFolder = folder; }

rapidjson::Value Resource::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  // Copies the characters, by explicit length, into the document's allocator, so the record does
  // not depend on this resource staying alive.
  auto text = [&allocator](const std::string& s) { return rapidjson::Value(s.c_str(), s.size(), allocator); };
  rapidjson::Value typeName = text(TypeIdName(type));
  rapidjson::Value uuidValue = text(uuid);
  rapidjson::Value titleValue = text(title);
  // Made relative again on writing, because Unserialize stores the path exactly as read and the
  // base folder may have been set since.
  rapidjson::Value pathValue = text(RelativePath(path, resourceBaseFolder));
  rapidjson::Value durationValue(duration.Value());
  rapidjson::Value object(rapidjson::kObjectType);
  // AddMember moves each value into the object and leaves the local null, so none of them can be
  // used again afterwards.
  object.AddMember("type", typeName, allocator);
  object.AddMember("uuid", uuidValue, allocator);
  object.AddMember("title", titleValue, allocator);
  object.AddMember("path", pathValue, allocator);
  object.AddMember("duration", durationValue, allocator);
  return object;
}

void Resource::Unserialize(const rapidjson::Value& value) {
  auto fail = [] {
    throw SerializationException("failed to unserialize resource", "Unserialize", __FILE__, __LINE__);
  };
  if (!value.IsObject()) fail();
  const auto end = value.MemberEnd();
  auto typeIt = value.FindMember("type");
  auto uuidIt = value.FindMember("uuid");
  auto titleIt = value.FindMember("title");
  auto pathIt = value.FindMember("path");
  auto durationIt = value.FindMember("duration");
  // All members are checked before the first assignment below; moving an assignment up would leave
  // a half-read resource after a throw.
  for (auto it : {typeIt, uuidIt, titleIt, pathIt}) {
    if (it == end || !it->value.IsString()) fail();
  }
  // IsDouble is strict: 5.0 passes, while the integer literal 5 is refused.
  if (durationIt == end || !durationIt->value.IsDouble()) fail();

  // An unrecognised type name is no error here; it yields UNKNOWN.
  type = static_cast<ResourceType::Type>(
      TypeFromName(std::string(typeIt->value.GetString(), typeIt->value.GetStringLength())));
  // Assigned directly, so an empty uuid in the record stays empty, whereas SetUUID would generate
  // one.
  uuid.assign(uuidIt->value.GetString(), uuidIt->value.GetStringLength());
  title.assign(titleIt->value.GetString(), titleIt->value.GetStringLength());
  path.assign(pathIt->value.GetString(), pathIt->value.GetStringLength());
  duration = durationIt->value.GetDouble();
  std::lock_guard<std::mutex> lock(thumbnailMutex_);
  // Once an image is held here, GetThumbnail returns it and no longer calls CreateThumbnail.
  if (!thumbnail) thumbnail = HostImage::Create(nullptr, "");
}

bool Resource::Probe(const std::string&, TimeKey) { return false; }

// Not a plain query: an answer from the host overwrites duration, so GetDuration and Serialize
// report it from then on. A result of -1 from the service call leaves the old value.
TimeKey Resource::GetDefaultDuration() {
  if (type == ResourceType::IMAGE) {
    DefaultDurationRequest request;
    if (InvokeHostService("GetResourceDefaultDuration", &request) != -1) duration = request.imageDuration;
  }
  if (type == ResourceType::TRACK_LUT) {
    DefaultDurationRequest request;
    if (InvokeHostService("GetResourceDefaultDuration", &request) != -1) duration = request.lutDuration;
  }
  return duration;
}

TimeKey Resource::GetStartTime() const { return TimeKey(-1.0); }
TimeKey Resource::GetEndTime() const { return TimeKey(-1.0); }
std::vector<std::shared_ptr<Stream>> Resource::GetStreams() const { return {}; }
bool Resource::HasVideoAndAudio() const { return false; }
bool Resource::HasExtraKind() const { return false; }

std::shared_ptr<IBlockAttribute> Resource::CreateVideoBlockAttributeWithDuration(TimeKey, bool, bool) {
  return nullptr;
}
std::shared_ptr<IBlockAttribute> Resource::CreateAudioBlockAttributeWithDuration(TimeKey, bool) { return nullptr; }
std::shared_ptr<IBlockAttribute> Resource::CreateTextBlockAttributeWithDuration(TimeKey, bool) { return nullptr; }
std::shared_ptr<IBlockAttribute> Resource::CreateEffectBlockAttributeWithDuration(TimeKey, bool) { return nullptr; }
