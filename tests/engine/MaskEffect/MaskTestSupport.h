#pragma once
// A mask folder made once per process, loaded through the mask plug-in with a test host, and a
// block whose video effect holds a mask effect.
//
// The folder lists five shapes in kind order: "line" (0), "dline" (1), "quad" (2), "circle" (3)
// and "broken" (4), whose multiple-pass shader does not compile.
// Their options come in the order the mask control reads them (see MaskFolder), then a value-key
// option with uniform uId; the circle's diameter (per cent of the block height) feeds uId itself. The multiple-pass shader writes
// (uId, 0, 1, 1) on the first pass and (previous red, uId, 0, 1) on the later ones, so a result
// shows which mask drew first and whether "IsFirstTime" was set. "quad" has no shader files (the default body).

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

inline std::string Entity(const std::string& name, const std::string& options) {
  return R"({"uuid": "mask-)" + name + R"(", "name": ")" + name + R"(", "title": ")" + name +
         R"(", "shader": ")" + name + R"(/shape.glsl", "options": [)" + options + "]}";
}

inline std::string Option(const std::string& shape, const std::string& type, const std::string& id,
                          const std::string& uniform, const std::string& values) {
  return R"({"type": ")" + type + R"(", "uuid": ")" + shape + "-" + id + R"(", "title": ")" + id +
         R"(", "location": ")" + uniform + R"(", "animate": true, )" + values + "}";
}

inline std::string Position(const std::string& shape) {
  return Option(shape, "pixpos", "pos", "uPos", R"("default": "0.5,0.5", "min": "-1,-1", "max": "2,2", "step": "0.01,0.01")");
}
inline std::string Key(const std::string& shape, const std::string& id, const std::string& uniform, double value) {
  return Option(shape, "float", id, uniform,
                R"("subtype": "valuekey", "min": 0, "max": 100, "step": 0.01, "default": )" + std::to_string(value));
}
inline std::string AngleOption(const std::string& shape) {
  return Option(shape, "angle", "angle", "uAngle", R"("default": 0, "min": -36000, "max": 36000, "step": 0.1)");
}

// The options of each kind in the order the mask control reads them, then the test's uId.
struct MaskFolder {
  MaskFolder() {
    folder.Write("Buildin/filter/configure.json", R"([{"title": "Masks", "child": [
        {"type": "res", "res": "line"}, {"type": "res", "res": "dline"}, {"type": "res", "res": "quad"},
        {"type": "res", "res": "circle"}, {"type": "res", "res": "broken"}]}])");
    auto write = [this](const std::string& name, const std::string& options) {
      folder.Write("Buildin/filter/entity/" + name + ".json", Entity(name, options));
    };
    write("line", Position("line") + "," + AngleOption("line") + "," + Key("line", "id", "uId", 0.5));
    write("dline", Position("dline") + "," + Key("dline", "width", "uWidth", 0.2) + "," + AngleOption("dline") + "," +
                       Key("dline", "id", "uId", 0.5));
    write("quad", Position("quad") + "," +
                      Option("quad", "pixsize", "size", "uSize",
                             R"("default": "0.5,0.5", "min": "0,0", "max": "2,2", "step": "0.01,0.01")") +
                      "," + AngleOption("quad") + "," + Key("quad", "scale", "uScale", 1.0) + "," +
                      Key("quad", "id", "uId", 0.5));
    write("circle", Position("circle") + "," + Key("circle", "diameter", "uId", 40));
    write("broken", Position("broken") + "," + AngleOption("broken") + "," + Key("broken", "id", "uId", 0.5));
    for (const char* name : {"line", "dline", "circle", "broken"}) {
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

// A block (4 s unless told) of a 1600 x 900 video whose cropper holds a mask effect.
struct MaskBlock {
  explicit MaskBlock(double durationMs = 4000.0) {
    LoadMasks();  // the mask effect takes the shape list when it is made
    host = std::make_shared<Cropper>(TimeKey(0.0), TimeKey(durationMs), std::make_shared<CropperResource>());
    auto video = std::make_shared<VideoAttribute>(nullptr, std::make_shared<SizedStream>(1600, 900), EffectList{host});
    attribute = BlockAttribute::Create(nullptr, TimeKey(durationMs), false, {video});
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
