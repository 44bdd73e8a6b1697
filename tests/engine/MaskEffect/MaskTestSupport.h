#pragma once
// A mask folder made once per process, loaded through the mask plug-in with a test host, and a
// block whose video effect holds a mask effect.
//
// The folder lists five shapes in kind order: "line" (0), "dline" (1), "quad" (2), "circle" (3)
// and "broken" (4), whose multiple-pass shader does not compile.
// Each has a position ("pixpos", uniform uPos) and a value-key option (uniform uId); the circle's
// second option is its diameter in per cent of the block height. The multiple-pass shader writes
// (uId, 0, 1, 1) on the first pass and (previous red, uId, 0, 1) on the later ones, so a result
// shows which mask drew first and whether "IsFirstTime" was set. "quad" has no shader files.

#include <memory>
#include <string>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Base/HostServices.h"
#include "Decoder/VideoStream.h"
#include "MaskEffect/MaskChildEffect.h"
#include "MaskEffect/MaskMainEffect.h"
#include "MaskEffect/MaskMainRes.h"
#include "MaskEffect/MaskResource.h"
#include "PluginManager/PluginPlatformServices.h"
#include "VideoBlockBaseEffect/effects/Cropper/Cropper.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropperResource.h"
#include "support/TempFolder.h"

namespace masktest {

inline const char* kMultipleShader = R"(
uniform float uId;
uniform bool IsFirstTime;
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
  vec4 previous = texture01(iTexCoord);
  fragColor = IsFirstTime ? vec4(uId, 0.0, 1.0, 1.0) : vec4(previous.r, uId, 0.0, 1.0);
}
)";

inline const char* kSingleShader = R"(
uniform float uId;
void mainImage(out vec4 fragColor, in vec2 fragCoord) { fragColor = vec4(texture01(iTexCoord).rgb, uId); }
)";

inline std::string Entity(const std::string& name, const std::string& second) {
  return R"({"uuid": "mask-)" + name + R"(", "name": ")" + name + R"(", "title": ")" + name +
         R"(", "shader": ")" + name + R"(/shape.glsl", "options": [
      {"type": "pixpos", "uuid": ")" + name + R"(-pos", "title": "Position", "location": "uPos",
       "default": "0.5,0.5", "min": "-1,-1", "max": "2,2", "step": "0.01,0.01", "animate": true},
      )" + second + "]}";
}

inline std::string IdOption(const std::string& name, const char* title, double value) {
  return R"({"type": "float", "subtype": "valuekey", "uuid": ")" + name + "-" + title + R"(", "title": ")" + title +
         R"(", "location": "uId", "default": )" + std::to_string(value) + R"(, "min": 0, "max": 100, "step": 0.01, "animate": true})";
}

struct MaskFolder {
  MaskFolder() {
    folder.Write("Buildin/filter/configure.json", R"([{"title": "Masks", "child": [
        {"type": "res", "res": "line"}, {"type": "res", "res": "dline"},
        {"type": "res", "res": "quad"}, {"type": "res", "res": "circle"}, {"type": "res", "res": "broken"}]}])");
    for (const char* name : {"line", "dline", "quad", "broken"}) {
      folder.Write(std::string("Buildin/filter/entity/") + name + ".json", Entity(name, IdOption(name, "id", 0.5)));
    }
    folder.Write("Buildin/filter/entity/circle.json", Entity("circle", IdOption("circle", "diameter", 40)));
    for (const char* name : {"line", "dline", "circle"}) {
      folder.Write(std::string("Buildin/filter/") + name + "/single_shader/shape.glsl", kSingleShader);
      folder.Write(std::string("Buildin/filter/") + name + "/multiple_shader/shape.glsl", kMultipleShader);
    }
    folder.Write("Buildin/filter/broken/multiple_shader/shape.glsl", "this is not GLSL");
  }
  TempFolder folder;
};

inline MaskFolder& Folder() {
  static MaskFolder folder;
  return folder;
}

// Off: the host has no mask folder service.
inline bool& FolderServiceOn() {
  static bool on = true;
  return on;
}

inline int32_t ServeMaskFolder(const char* name, void* data, void*) {
  if (!FolderServiceOn() || std::string(name) != "GetStaticMaskEffect" || data == nullptr) return -1;
  static_cast<StaticMaskEffectRequest*>(data)->folder = Folder().folder.Path();
  return 0;
}

inline const PluginPlatformServices* Services() {
  static PluginPlatformServices table{nullptr, 1, 0, nullptr, &ServeMaskFolder};
  return &table;
}

// Loads the folder once per process; the lists stay for every later test, as in the application.
inline void LoadMasks() {
  static const bool loaded = [] {
    ResetMaskPluginForTesting();
    return InitBuildinMaskPlugin(Services()) != nullptr;
  }();
  ASSERT_TRUE(loaded);
  ASSERT_EQ(GetMaskResources().size(), 5u);
}

class SizedStream : public VideoStream {
 public:
  SizedStream(int width, int height) {
    width_ = width;
    height_ = height;
  }
  bool IsAVStream() const override { return true; }
};

// A 4 s block of a 1600 x 900 video whose cropper holds a mask effect.
struct MaskBlock {
  MaskBlock() {
    LoadMasks();  // the mask effect takes the shape list when it is made
    host = std::make_shared<Cropper>(TimeKey(0.0), TimeKey(4000.0), std::make_shared<CropperResource>());
    auto video = std::make_shared<VideoAttribute>(nullptr, std::make_shared<SizedStream>(1600, 900), EffectList{host});
    attribute = BlockAttribute::Create(nullptr, TimeKey(4000.0), false, {video});
    block = std::make_shared<Block>(nullptr, attribute);
    mask = std::dynamic_pointer_cast<MaskMainEffect>(
        std::make_shared<MaskMainRes>()->CreateEffect(attribute->GetBlockDuration()));
    host->SetMaskEffect(mask);
  }
  std::shared_ptr<MaskChildEffect> Child(size_t i) {
    return std::dynamic_pointer_cast<MaskChildEffect>(mask->GetChildren().at(i));
  }

  std::shared_ptr<Cropper> host;
  std::shared_ptr<BlockAttribute> attribute;
  std::shared_ptr<Block> block;
  std::shared_ptr<MaskMainEffect> mask;
};

}  // namespace masktest
