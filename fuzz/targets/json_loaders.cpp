// The JSON file loaders that read files a user or a crash leaves behind, each fed the same file:
// the plug-in JSON reader, the hardware table, a package's file list, the resource library, and
// the colour and label records.
#include <rapidjson/document.h>

#include "Base/SerializationBase.h"
#include "Decoder/ColorParameter.h"
#include "Encoder/HardwareManager.h"
#include "FuzzTarget.h"
#include "ModelPackage/LzmaTask.h"
#include "PluginManager/PluginLoad.h"
#include "ResourceTree/CellColor.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/VideoStream.h"
#include "ResourceTree/LocalResourceManager.h"
#include "ResourceTree/SavedMediaDescription.h"
#include "ResourceTree/SystemResourceManager.h"

namespace json_loaders {
template <typename F>
void Guarded(F&& body) {
  try {
    body();
  } catch (...) {
  }
}
}  // namespace json_loaders

ZENTIQ_FUZZ_TARGET(json_loaders) {
  const std::string path = fuzz::Scratch() + "/input.json";
  fuzz::WriteFile(path, data, size);
  using json_loaders::Guarded;
  Guarded([&] {
    rapidjson::Document document;
    ReadPluginJsonFile(path, document);
  });
  Guarded([&] { HardWare::HardwareManager().Load(path); });
  Guarded([&] { LzmaTask(path, "", LzmaTask::DECOMPRESS).Load(path); });
  Guarded([&] { LocalResourceManager(nullptr, nullptr).Load(path); });
  // A library record's saved description (or the description alone), read as a reload reads it;
  // its own stamp stands for the file's, so that the resource is built from it.
  Guarded([&] {
    rapidjson::Document document;
    ReadPluginJsonFile(path, document);
    const rapidjson::Value* media = &document;
    if (document.IsObject() && document.HasMember("media")) media = &document["media"];
    if (!media->IsObject()) return;
    auto size = media->FindMember("size");
    auto mtime = media->FindMember("mtime");
    auto ctime = media->FindMember("ctime");
    auto inode = media->FindMember("inode");
    const auto end = media->MemberEnd();
    if (size == end || mtime == end || ctime == end || inode == end || !size->value.IsInt64() ||
        !mtime->value.IsInt64() || !ctime->value.IsInt64() || !inode->value.IsUint64())
      return;
    const rapidjson::Value* usable = UsableMediaDescription(
        *media, MediaFileStamp{size->value.GetInt64(), mtime->value.GetInt64(), ctime->value.GetInt64(),
                               inode->value.GetUint64()});
    if (!usable) return;
    auto resource = std::make_shared<FFmpegResource>();
    resource->Unserialize(*usable);
    if (std::shared_ptr<VideoStream> video = resource->GetVideoStream()) (void)video->DisplaySize();
    rapidjson::Document again;
    resource->Serialize(again);
  });
  Guarded([&] { SystemResourceManager().Load(path); });
  Guarded([&] { ColorParameter().Load(path); });
  Guarded([&] { CellColor().Load(path); });
  return 0;
}
