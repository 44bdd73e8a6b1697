/*
 * Lets a reload reuse what was learned about a video file, by saving the serialised resource next
 * to a stamp of the file. WriteMediaDescription stores the stamp the resource itself holds, and
 * UsableMediaDescription hands the saved object back only if that stamp equals the one passed in.
 * Both measure the object with CountJsonValues against the same limit, so a description that the
 * writer accepts is not refused for its size when read back unchanged.
 */
#include "ResourceTree/SavedMediaDescription.h"

#include <sys/stat.h>

#include <exception>
#include <vector>

#include "Decoder/Resource.h"
#include "Decoder/ResourceType.h"

std::optional<MediaFileStamp> StampMediaFile(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file gets the stamp of its target.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  MediaFileStamp stamp;
  stamp.sizeBytes = static_cast<int64_t>(info.st_size);
  // The seconds are widened to 64 bits before the multiplication; 2 s and 5 ns give 2000000005.
  stamp.mtimeNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.ctimeNs = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  return stamp;
}

size_t CountJsonValues(const rapidjson::Value& value, size_t limit) {
  // Iterative: the reader bounds nesting, but a count must not lean on that.
  std::vector<const rapidjson::Value*> pending{&value};
  size_t count = 0;
  // Stops one past the limit, which is enough to show that it was exceeded. {"a": [1, 2]} counts
  // as 4: the object, the array and the two numbers; member names are not counted.
  while (!pending.empty() && count <= limit) {
    const rapidjson::Value* next = pending.back();
    pending.pop_back();
    ++count;
    if (next->IsArray()) {
      for (const rapidjson::Value& element : next->GetArray()) pending.push_back(&element);
    } else if (next->IsObject()) {
      for (const auto& member : next->GetObject()) pending.push_back(&member.value);
    }
  }
  return count;
}

rapidjson::Value WriteMediaDescription(Resource& resource, rapidjson::Document& doc) {
  const std::optional<MediaFileStamp> stamp = resource.GetFileStamp();
  if (!stamp || resource.TypeRef() != ResourceType::VIDEO || resource.HasText())
    return rapidjson::Value();
  try {
    rapidjson::Value described = resource.Serialize(doc);
    if (!described.IsObject()) return rapidjson::Value();
    if (CountJsonValues(described, kMaxMediaDescriptionValues) > kMaxMediaDescriptionValues) {
      auto streams = described.FindMember("videostream");
      if (streams != described.MemberEnd() && streams->value.IsArray()) {
        for (rapidjson::Value& stream : streams->value.GetArray()) {
          // RemoveMember changes nothing in a stream without this member.
          if (stream.IsObject()) stream.RemoveMember("keytime");
        }
      }
      if (CountJsonValues(described, kMaxMediaDescriptionValues) > kMaxMediaDescriptionValues) return rapidjson::Value();
    }
    auto& allocator = doc.GetAllocator();
    rapidjson::Value media(rapidjson::kObjectType);
    media.AddMember("size", stamp->sizeBytes, allocator);
    media.AddMember("mtime", stamp->mtimeNs, allocator);
    media.AddMember("ctime", stamp->ctimeNs, allocator);
    media.AddMember("inode", stamp->inode, allocator);
    // AddMember moves described into media and leaves it null, so the size checks have to come
    // before this.
    media.AddMember("resource", described, allocator);
    return media;
  } catch (const std::exception&) {
    // The file is described again at the next reload.
    return rapidjson::Value();
  }
}

const rapidjson::Value* UsableMediaDescription(const rapidjson::Value& media, const MediaFileStamp& stamp) {
  if (!media.IsObject()) return nullptr;
  auto size = media.FindMember("size");
  auto mtime = media.FindMember("mtime");
  auto ctime = media.FindMember("ctime");
  auto inode = media.FindMember("inode");
  auto resource = media.FindMember("resource");
  const auto end = media.MemberEnd();
  // FindMember gives MemberEnd for a missing name, and that must not be dereferenced below.
  if (size == end || mtime == end || ctime == end || inode == end || resource == end) return nullptr;
  // RapidJSON's typed getters require a value of the matching type, so a damaged record has to be
  // turned away before they run.
  if (!size->value.IsInt64() || !mtime->value.IsInt64() || !ctime->value.IsInt64() || !inode->value.IsUint64() ||
      !resource->value.IsObject())
    return nullptr;
  // The values are positional and have to follow the field order of MediaFileStamp.
  const MediaFileStamp saved{size->value.GetInt64(), mtime->value.GetInt64(), ctime->value.GetInt64(),
                             inode->value.GetUint64()};
  if (saved != stamp) return nullptr;
  if (CountJsonValues(resource->value, kMaxMediaDescriptionValues) > kMaxMediaDescriptionValues) return nullptr;
  // Points into media, so it can be used only while media lives and is not changed.
  return &resource->value;
}
