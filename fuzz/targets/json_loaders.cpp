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
#include "ResourceTree/LocalResourceManager.h"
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
  Guarded([&] { SystemResourceManager().Load(path); });
  Guarded([&] { ColorParameter().Load(path); });
  Guarded([&] { CellColor().Load(path); });
  return 0;
}
